// The interface layer's renderer on the GPU layer: one WGSL pipeline per target format that blends
// premultiplied colours (One, OneMinusSrcAlpha), 16-bit indices with a vertex offset per command,
// scissors from clip rectangles, and a sampler per texture (linear or nearest, clamped or repeated).
// It draws draw lists into the window surface's texture or an off-screen target, and is the texture
// registry's device. Draw thread.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "zarn_gui/color.hpp"
#include "zarn_gui/tessellator.hpp"
#include "zarn_gui/textures.hpp"
#include "zarn_render/gpu.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/memory_guard.hpp"
#include "zarn_render/readback.hpp"

namespace zarn_gui {

// The uniform block of the WGSL module (`Uniforms`): the screen size in points, padded to 16 bytes.
struct RendererUniforms {
  float screen_size_points[2];
  float padding[2];
};
static_assert(sizeof(RendererUniforms) == 16);

// The renderer's WGSL module, as compiled.
std::string_view renderer_wgsl();

// The pixel rectangle a clip rectangle in points scissors within a target, or none when empty.
struct ScissorRect {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const ScissorRect&, const ScissorRect&) = default;
};
std::optional<ScissorRect> scissor_of(const Rect& clip_points, float pixels_per_point, uint32_t target_width,
                                      uint32_t target_height);

struct FrameTarget {
  const zarn_render::gpu::TextureView* view = nullptr;
  WGPUTextureFormat format = WGPUTextureFormat_RGBA8Unorm;
  uint32_t width = 0;
  uint32_t height = 0;
  float pixels_per_point = 1.0F;
  // Cleared to this colour first; none draws over what the target holds.
  std::optional<Color32> clear;
};

class Renderer final : public TextureDevice {
 public:
  // Errors carry the shader compiler's or the GPU layer's message.
  static std::expected<std::unique_ptr<Renderer>, std::string> create(const zarn_render::gpu::Gpu& gpu);
  ~Renderer() override;

  // Uploads what the registry holds for the card, then records one render pass of the lists.
  // Errors: a pipeline for the target's format could not be made.
  std::expected<void, std::string> encode(TextureRegistry& registry, const zarn_render::gpu::CommandEncoder& encoder,
                                          const FrameTarget& target, std::span<const DrawList> lists);
  // After the encoder with the frame was submitted: frees textures retired in that frame.
  void submitted(TextureRegistry& registry) { registry.frame_submitted(*this); }

  // Draws the lists into a new off-screen RGBA target of the given pixel size and reads it back.
  std::expected<zarn_render::Picture, std::string> render_offscreen(TextureRegistry& registry,
                                                                    std::span<const DrawList> lists, uint32_t width,
                                                                    uint32_t height, float pixels_per_point,
                                                                    Color32 clear);

  uint32_t max_side() const override { return max_side_; }
  bool create(uint64_t slot, ImageSize size, const TextureOptions& options,
              std::span<const uint8_t> premultiplied_rgba) override;
  void release(uint64_t slot) override;
  size_t live_textures() const { return slots_.size(); }

 private:
  struct Slot {
    zarn_render::gpu::Texture texture;
    zarn_render::gpu::TextureView view;
    zarn_render::gpu::BindGroup group;
  };
  explicit Renderer(const zarn_render::gpu::Gpu& gpu);
  std::expected<const zarn_render::gpu::RenderPipeline*, std::string> pipeline_for(WGPUTextureFormat format);
  const zarn_render::gpu::Sampler& sampler_for(const TextureOptions& options) const;

  zarn_render::gpu::Gpu gpu_;
  zarn_render::gpu::GuardDevice guard_;
  zarn_render::gpu::ShaderModule module_;
  zarn_render::gpu::BindGroupLayout uniform_layout_;
  zarn_render::gpu::BindGroupLayout texture_layout_;
  zarn_render::gpu::PipelineLayout pipeline_layout_;
  std::map<WGPUTextureFormat, zarn_render::gpu::RenderPipeline> pipelines_;
  // Indexed by filter × 2 + wrap.
  zarn_render::gpu::Sampler samplers_[4];
  std::map<uint64_t, Slot> slots_;
  uint32_t max_side_ = 0;
};

// Slot of the renderer's own 1×1 white texture, drawn for TextureId 0 (plain colours).
inline constexpr uint64_t kWhiteSlot = 0;

}  // namespace zarn_gui
