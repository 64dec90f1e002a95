// The water: whole 1280 x 720 frames (ground, wakes and the water surface, read back) over a
// generated 1024 x 1024-cell hilly map with a sea at level 50 on the software device, and the wakes'
// preparation of 200 hulls of 64 trail points (ribbons alone, and ribbons with their upload).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "zarn_render/frame.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"
#include "zarn_render/testing/terrain_scene.hpp"
#include "zarn_render/testing/water_scene.hpp"
#include "zarn_render/wakes.hpp"

namespace {

using namespace zarn_render;

constexpr uint32_t kSide = 1024;
constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr float kMapUnits = kSide * 16.0F;

void BM_WaterFrame(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  static const auto fixture = testing::hilly(kSide);
  auto water = testing::WaterFixture::make(gpu, fixture);
  if (!water) std::abort();
  const auto view = testing::classic_camera(kWidth, kHeight, {kMapUnits / 2, 50.0F, kMapUnits / 2}, 1.0F);
  Frame frame = testing::terrain_frame(view);
  frame.world = {10.0F, 50.0F, kMapUnits, kMapUnits};
  frame.screen = {float(kWidth), float(kHeight), 1.0F / kWidth, 1.0F / kHeight};
  frame.water = {1.0F, 1.0F, 0.85F, 0.0F};
  frame.water_color = {0.012F, 0.066F, 0.16F, 0.05F};
  const auto rect = view.scene_bounds(false, std::nullopt, 255.0F, 50.0F);
  for (auto _ : state) {
    auto pixels = (*water)->render(kWidth, kHeight, frame, rect);
    if (!pixels) std::abort();
    benchmark::DoNotOptimize(pixels->data());
  }
  state.counters["chunks"] = double((*water)->surface().visible_count());
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WaterFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Fleet {
  std::vector<wakes::WakePoint> points;
  std::vector<wakes::WakeTrack> tracks;
};

Fleet fleet(uint32_t hulls, uint32_t length) {
  Fleet f;
  for (uint32_t h = 0; h < hulls; ++h) {
    const auto first = uint32_t(f.points.size());
    float x = 100.0F + float(h % 20) * 700.0F;
    float z = 100.0F + float(h / 20) * 1500.0F;
    float heading = 0.3F * float(h);
    for (uint32_t i = 0; i < length; ++i) {
      f.points.push_back({.x = x, .z = z, .heading = heading, .age = i * 0.2F, .speed = 40.0F, .travelled = 500.0F - i * 8.0F});
      x -= std::sin(heading) * 8.0F;
      z -= std::cos(heading) * 8.0F;
      heading += 0.02F;
    }
    f.tracks.push_back({.first = first, .count = int32_t(length), .bow_ahead = 12, .stern_behind = 12, .beam = 6});
  }
  return f;
}

void BM_WakeRibbons(benchmark::State& state) {
  const Fleet f = fleet(uint32_t(state.range(0)), uint32_t(state.range(1)));
  std::vector<wakes::WakeVertex> vertices;
  std::vector<uint32_t> indices;
  for (auto _ : state) {
    wakes::build_ribbons(f.points, f.tracks, vertices, indices);
    benchmark::DoNotOptimize(vertices.data());
  }
  state.counters["vertices"] = double(vertices.size());
}
BENCHMARK(BM_WakeRibbons)->Args({200, 64});

void BM_WakePrepare(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  const auto layout = make_frame_layout(gpu.device(), false);
  wakes::WakeRenderer renderer(gpu.device(), layout);
  const Fleet f = fleet(uint32_t(state.range(0)), uint32_t(state.range(1)));
  for (auto _ : state) {
    renderer.prepare(gpu.device(), gpu.queue(), f.points, f.tracks);
    testing::wait_idle(gpu);
  }
  state.counters["indices"] = double(renderer.index_count());
}
BENCHMARK(BM_WakePrepare)->Args({200, 64})->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
