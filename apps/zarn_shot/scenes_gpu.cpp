// Scenes of the GPU layer itself.
#include "scene.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

// The GPU layer's test pattern: pixel (x, y) is (x mod 256, y mod 256, 90).
std::expected<zarn_render::Picture, std::string> render_pattern(zarn_shot::Size size) {
  namespace testing = zarn_render::testing;
  const zarn_render::gpu::Gpu& gpu = testing::headless_gpu();
  const testing::PatternScene scene(gpu, WGPUTextureFormat_RGBA8Unorm);
  const testing::Target target = testing::make_target(gpu, size.width, size.height, WGPUTextureFormat_RGBA8Unorm);
  const auto encoder = testing::make_encoder(gpu, "pattern");
  scene.encode(encoder, target.view);
  zarn_render::PendingReadback pending = zarn_render::encode_readback(gpu.device(), encoder, target.texture);
  testing::submit(gpu, encoder);
  auto picture = zarn_render::finish_readback(gpu, std::move(pending));
  if (!picture) return std::unexpected("the frame could not be read back");
  return std::move(*picture);
}

const zarn_shot::Register kPattern{"pattern", "the GPU layer's test pattern", &render_pattern};

}  // namespace
