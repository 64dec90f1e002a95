// Test helpers of the renderer's GPU layer: one headless GPU context per process, off-screen
// targets, WGSL compiled under an error scope, and a fixed scene whose every pixel is known.
#pragma once

#include <cstdint>
#include <expected>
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
