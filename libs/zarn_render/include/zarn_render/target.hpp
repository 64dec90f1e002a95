// An off-screen render target: a 2D texture with one mip level, its default view and the values it
// was made with. Used throughout the renderer (shadow maps, the fog of war, post-processing targets).
#pragma once

#include <cstdint>
#include <string_view>

#include "zarn_render/handles.hpp"

namespace zarn_render::util {

class Target {
 public:
  // Creates a texture of max(width, 1) x max(height, 1) x 1 under `label`, so a side of 0 gives one
  // pixel, never an error, and its default view (no label). A refusal by the GPU layer goes to an open
  // error scope or the uncaptured-error handler; the target then holds the invalid texture. Any
  // thread that uses the device.
  Target(const gpu::Device& device, std::string_view label, uint32_t width, uint32_t height, WGPUTextureFormat format,
         uint32_t sample_count, WGPUTextureUsage usage);
  // No texture (a member filled later).
  Target() = default;

  const gpu::Texture& texture() const { return texture_; }
  const gpu::TextureView& view() const { return view_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t depth_or_array_layers() const { return 1; }
  uint32_t mip_level_count() const { return 1; }
  uint32_t sample_count() const { return sample_count_; }
  WGPUTextureDimension dimension() const { return WGPUTextureDimension_2D; }
  WGPUTextureFormat format() const { return format_; }
  WGPUTextureUsage usage() const { return usage_; }

 private:
  gpu::Texture texture_;
  gpu::TextureView view_;
  uint32_t width_ = 1;
  uint32_t height_ = 1;
  uint32_t sample_count_ = 1;
  WGPUTextureFormat format_ = WGPUTextureFormat_Undefined;
  WGPUTextureUsage usage_ = WGPUTextureUsage_TextureBinding;
};

}  // namespace zarn_render::util
