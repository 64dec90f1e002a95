// Test helpers of the renderer's GPU layer: one headless GPU context per process, off-screen
// targets, WGSL compiled under an error scope, and a fixed scene whose every pixel is known.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_render/gpu.hpp"
#include "zarn_render/handles.hpp"

namespace zarn_render::testing {

// Keeps the software graphics drivers loaded until the process ends. The Vulkan loader unloads a
// driver when its last instance goes; memory the driver still held then looks leaked to the leak
// checker. Called by headless_gpu; tests that make their own contexts call it first.
void keep_graphics_drivers_loaded();

// Starts SDL's video on the test display's X server. A connection that fails under load makes SDL
// quietly take a driver without window handles; this retries until the X11 driver is in use (a few
// tries, 200 ms apart). Empty on success, else why not.
std::string init_test_video();

// The process's headless context (made on first use); aborts the test run when none can be made.
const gpu::Gpu& headless_gpu();

struct Target {
  gpu::Texture texture;
  gpu::TextureView view;
};
Target make_target(const gpu::Gpu& gpu, uint32_t width, uint32_t height, WGPUTextureFormat format);

// Compiles WGSL under a validation scope: the module, or the compiler's message.
std::expected<gpu::ShaderModule, std::string> compile_wgsl(const gpu::Gpu& gpu, std::string_view label,
                                                           std::string_view code);

// A render pipeline with one colour target, drawing triangle lists without vertex buffers.
struct PipelineInit {
  std::string_view label;
  WGPUShaderModule module = nullptr;
  // None: the layout is derived from the shader.
  WGPUPipelineLayout layout = nullptr;
  std::string_view vertex_entry = "vs_fullscreen";
  std::string_view fragment_entry;
  WGPUTextureFormat format = WGPUTextureFormat_RGBA8Unorm;
  uint32_t samples = 1;
  std::span<const WGPUConstantEntry> fragment_constants;
};
// Makes the pipeline under a validation scope: the pipeline, or the GPU layer's message.
std::expected<gpu::RenderPipeline, std::string> make_pipeline(const gpu::Gpu& gpu, const PipelineInit& init);

// Records one render pass that clears `view` to `clear` and draws one triangle (three vertices) with
// the pipeline and, when given, `group` as bind group 0.
void draw_triangle(const gpu::CommandEncoder& encoder, const gpu::TextureView& view,
                   const gpu::RenderPipeline& pipeline, const gpu::BindGroup* group, std::string_view label,
                   WGPUColor clear);

// Waits until the card has done everything submitted so far.
void wait_idle(const gpu::Gpu& gpu);

// A full-screen triangle whose pixel (x, y) is (x mod 256, y mod 256, 90, 255) as 8-bit RGBA.
class PatternScene {
 public:
  PatternScene(const gpu::Gpu& gpu, WGPUTextureFormat format);
  // Records one render pass drawing the pattern into `view`.
  void encode(const gpu::CommandEncoder& encoder, const gpu::TextureView& view) const;
  static std::vector<uint8_t> expected(uint32_t width, uint32_t height);
  const gpu::RenderPipeline& pipeline() const { return pipeline_; }

 private:
  gpu::RenderPipeline pipeline_;
};

// Finishes and submits an encoder.
void submit(const gpu::Gpu& gpu, const gpu::CommandEncoder& encoder);
gpu::CommandEncoder make_encoder(const gpu::Gpu& gpu, std::string_view label);

}  // namespace zarn_render::testing
