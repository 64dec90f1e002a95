// Test helpers for the shared WGSL texts: full-screen passes assembled with common.wgsl and drawn
// with the real "frame layout" as bind group 0 over a frame uniform, lights and small maps that the
// caller fills; and a function harness that evaluates one WGSL case per pixel of an RGBA32Float
// target and reads the floats back. Used by tests, the picture tool and benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_render/frame.hpp"
#include "zarn_render/gpu.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/lights.hpp"
#include "zarn_render/target.hpp"

namespace zarn_render::testing {

// A small 8-bit RGBA texture's texels, row after row from the top.
struct Texels8 {
  uint32_t width = 1;
  uint32_t height = 1;
  std::vector<uint8_t> rgba = std::vector<uint8_t>(4, 255);
};

// A small 32-bit float RGBA texture's texels, row after row from the top.
struct TexelsF {
  uint32_t width = 1;
  uint32_t height = 1;
  std::vector<float> rgba = std::vector<float>(4, 0.0F);
};

// What the frame bind group binds. With ray tracing the result, reflections and a 1 x 1 feature
// shadow map are bound as bindings 10 to 12.
struct FrameInputs {
  Frame frame{};
  std::vector<lights::PointLightGpu> point_lights;
  std::vector<uint32_t> light_grid;
  Texels8 los;
  Texels8 occlusion;
  Texels8 cloud;
  Texels8 ground;
  TexelsF rt_result;
  TexelsF rt_reflections;
  // A depth texture bound as the shadow map; none binds a 1 x 1 map the pass never drew into.
  gpu::TextureView shadow_map;
  // Storage buffers bound in place of buffers made from `point_lights` and `light_grid`.
  gpu::Buffer point_light_buffer;
  gpu::Buffer light_grid_buffer;
};

// The frame layout and a frame bind group over inputs the caller fills, for pipelines that read
// group 0 like the renderer's own.
class FrameBindings {
 public:
  FrameBindings(const gpu::Gpu& gpu, bool ray_tracing);
  // Uploads the inputs and makes the frame bind group over them.
  void set_inputs(const FrameInputs& inputs);
  const gpu::BindGroupLayout& layout() const { return layout_; }
  const gpu::BindGroup& group() const { return group_; }

 private:
  const gpu::Gpu* gpu_ = nullptr;
  bool ray_tracing_ = false;
  gpu::BindGroupLayout layout_;
  gpu::BindGroup group_;
  // Everything the group binds, kept alive with it.
  std::vector<gpu::Buffer> buffers_;
  std::vector<util::Target> textures_;
  std::vector<gpu::Sampler> samplers_;
};

// One full-screen pipeline: fullscreen.wgsl's vs_fullscreen and a fragment stage of the caller's
// text, assembled after common.wgsl, laid out with the frame layout as group 0.
class FramePass {
 public:
  // The pass, or the compiler's or the pipeline's error message.
  static std::expected<FramePass, std::string> make(const gpu::Gpu& gpu, bool ray_tracing, std::string_view own_text,
                                                    std::string_view fragment_entry, WGPUTextureFormat format);
  // Uploads the inputs and makes the frame bind group over them.
  void set_inputs(const FrameInputs& inputs) { bindings_.set_inputs(inputs); }
  // Records one render pass drawing the triangle into `view`.
  void encode(const gpu::CommandEncoder& encoder, const gpu::TextureView& view) const;
  // The frame layout and the frame bind group over the inputs, for other pipelines to draw with.
  const gpu::BindGroupLayout& layout() const { return bindings_.layout(); }
  const gpu::BindGroup& group() const { return bindings_.group(); }

 private:
  FramePass(const gpu::Gpu& gpu, bool ray_tracing) : bindings_(gpu, ray_tracing) {}
  FrameBindings bindings_;
  gpu::RenderPipeline pipeline_;
};

using Rgba = std::array<float, 4>;

// Evaluates `fn case_value(index: u32) -> vec4<f32>` of `case_text` (which may use everything of
// common.wgsl, the ray-tracing text and noise.wgsl) for index 0 .. count - 1, one pixel each, and
// gives the values in index order, or the compiler's message.
std::expected<std::vector<Rgba>, std::string> evaluate_cases(const gpu::Gpu& gpu, const FrameInputs& inputs,
                                                            std::string_view case_text, uint32_t count,
                                                            bool ray_tracing = false);

// Reads an RGBA32Float texture back (waits for the card): width x height texels, rows from the top.
std::expected<std::vector<Rgba>, std::string> read_floats(const gpu::Gpu& gpu, const gpu::Texture& texture);
// Reads a level of any uncompressed 2D texture back (the first by default): its width x height texels
// of `bytes_per_texel` bytes, rows from the top without padding.
std::expected<std::vector<uint8_t>, std::string> read_texels(const gpu::Gpu& gpu, const gpu::Texture& texture,
                                                            uint32_t bytes_per_texel, uint32_t level = 0);

// A probe module: a scene module that calls every shared function, reads every binding of the
// frame layout, reads a scene depth through "texture_depth_multisampled_2d" (group 1, binding 0 of
// the "water scene" layout) and picks its samples; assembled like the terrain's modules.
struct ProbeVariant {
  bool ray_traced = false;
  uint32_t samples = 1;
  bool far_land = false;
};
std::string_view probe_wgsl();
std::string probe_source(const ProbeVariant& variant);

// Compiles a scene module's source and makes its pipeline ("vs_main", "fs_main"; the frame layout as
// group 0 and the water scene layout as group 1; RGBA16Float at `samples` samples with SCENE_SAMPLES
// set to that count): the pipeline, or the compiler's or the pipeline's message.
std::expected<gpu::RenderPipeline, std::string> make_probe_pipeline(const gpu::Gpu& gpu, std::string_view source,
                                                                    const ProbeVariant& variant);

}  // namespace zarn_render::testing
