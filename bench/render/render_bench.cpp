// The GPU layer on the software adapter: off-screen frames of a fixed small scene at 640x360, and
// readback bandwidth.
#include <benchmark/benchmark.h>

#include "zarn_render/layer.hpp"
#include "zarn_render/readback.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

using namespace zarn_render;

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;

void BM_OffscreenFrame640x360(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  const testing::PatternScene scene(gpu, WGPUTextureFormat_RGBA8Unorm);
  const testing::Target target = testing::make_target(gpu, kWidth, kHeight, WGPUTextureFormat_RGBA8Unorm);
  for (auto _ : state) {
    const auto encoder = testing::make_encoder(gpu, "frame");
    scene.encode(encoder, target.view);
    testing::submit(gpu, encoder);
    testing::wait_idle(gpu);
  }
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OffscreenFrame640x360)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Readback640x360(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  const testing::PatternScene scene(gpu, WGPUTextureFormat_RGBA8Unorm);
  const testing::Target target = testing::make_target(gpu, kWidth, kHeight, WGPUTextureFormat_RGBA8Unorm);
  {
    const auto encoder = testing::make_encoder(gpu, "frame");
    scene.encode(encoder, target.view);
    testing::submit(gpu, encoder);
  }
  for (auto _ : state) {
    const auto encoder = testing::make_encoder(gpu, "readback");
    PendingReadback pending = encode_readback(gpu.device(), encoder, target.texture);
    testing::submit(gpu, encoder);
    const auto picture = finish_readback(gpu, std::move(pending));
    benchmark::DoNotOptimize(picture);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_Readback640x360)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
