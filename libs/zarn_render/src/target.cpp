#include "zarn_render/target.hpp"

#include <algorithm>

#include "zarn_render/layer.hpp"

namespace zarn_render::util {

Target::Target(const gpu::Device& device, std::string_view label, uint32_t width, uint32_t height,
               WGPUTextureFormat format, uint32_t sample_count, WGPUTextureUsage usage)
    : width_(std::max(width, 1U)),
      height_(std::max(height, 1U)),
      sample_count_(sample_count),
      format_(format),
      usage_(usage) {
  WGPUTextureDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.usage = usage;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {width_, height_, 1};
  descriptor.format = format;
  descriptor.mipLevelCount = 1;
  descriptor.sampleCount = sample_count;
  descriptor.viewFormatCount = 0;
  descriptor.viewFormats = nullptr;
  texture_ = gpu::Texture::adopt(wgpuDeviceCreateTexture(device.get(), &descriptor));
  view_ = gpu::TextureView::adopt(wgpuTextureCreateView(texture_.get(), nullptr));
}

}  // namespace zarn_render::util
