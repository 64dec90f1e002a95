// The shared shader texts on the software adapter: compiling each assembled probe module into a
// pipeline (ray tracing off/on x 1 and 4 samples x the map itself or beyond it), and a 1280x720
// full-screen pass evaluating apply_fog per pixel with the perspective camera, the sky on and a fog of
// war with edges (the soft state's wobble runs along them).
#include <benchmark/benchmark.h>

#include <string>

#include "zarn_render/layer.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

using namespace zarn_render;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr uint32_t kFogCells = 64;

// Args: ray traced (0/1), samples, far land (0/1).
void BM_CompileProbe(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  const testing::ProbeVariant variant{state.range(0) != 0, static_cast<uint32_t>(state.range(1)),
                                      state.range(2) != 0};
  const std::string source = testing::probe_source(variant);
  uint64_t round = 0;
  for (auto _ : state) {
    // A text of its own each round, so no cache of the GPU layer answers instead of the compiler.
    const std::string text = source + "// round " + std::to_string(++round) + "\n";
    auto pipeline = testing::make_probe_pipeline(gpu, text, variant);
    if (!pipeline) {
      state.SkipWithError(pipeline.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(pipeline);
  }
}
BENCHMARK(BM_CompileProbe)
    ->ArgNames({"traced", "samples", "far_land"})
    ->ArgsProduct({{0, 1}, {1, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ApplyFog1280x720(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  auto pass = testing::FramePass::make(gpu, false, R"(
@fragment
fn fs_fog(in: VsOut) -> @location(0) vec4<f32> {
  let p = vec3<f32>(in.uv.x * 2048.0, 0.0, in.uv.y * 2048.0);
  return vec4<f32>(apply_fog(vec3<f32>(0.4, 0.5, 0.3), p), 1.0);
}
)",
                                       "fs_fog", WGPUTextureFormat_RGBA16Float);
  if (!pass) {
    state.SkipWithError(pass.error().c_str());
    return;
  }
  testing::FrameInputs inputs;
  inputs.frame.camera_pos = {1024, 900, 2600, 1};
  inputs.frame.los = {1.0F / 2048, 1.0F / 2048, 1, 1200};
  inputs.frame.fog = {0.6F, 0.65F, 0.7F, 0.0004F};
  inputs.frame.sky = {0.01F, 10, 9000, 1};
  inputs.frame.sun_dir = {0.3F, 0.8F, 0.52F, 1};
  inputs.frame.sun_color = {1, 0.95F, 0.9F, 0};
  inputs.frame.ground_beyond = {500, 0.4F, 0, 0};
  inputs.los = {kFogCells, kFogCells, {}};
  for (uint32_t y = 0; y < kFogCells; ++y) {
    for (uint32_t x = 0; x < kFogCells; ++x) {
      const bool sight = (x / 8 + y / 8) % 2 == 0;
      inputs.los.rgba.insert(inputs.los.rgba.end(), {static_cast<uint8_t>(sight ? 255 : 0), 255,
                                                     static_cast<uint8_t>(x > 40 ? 255 : 0), 255});
    }
  }
  pass->set_inputs(inputs);
  const testing::Target target = testing::make_target(gpu, kWidth, kHeight, WGPUTextureFormat_RGBA16Float);
  const auto draw = [&] {
    const auto encoder = testing::make_encoder(gpu, "fog");
    pass->encode(encoder, target.view);
    testing::submit(gpu, encoder);
    testing::wait_idle(gpu);
  };
  // The software driver compiles the fragment stage at its first draw.
  draw();
  for (auto _ : state) {
    draw();
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApplyFog1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
