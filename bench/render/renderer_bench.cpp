// The renderer record on the software adapter: building it with its own sub-renderers (the total
// and the four slowest steps in the label, one second each as counters), loading a 256 x 256 and a
// 1024 x 1024-cell map (hills and a sea at level 50), and uploading a 512 x 512-cell fog of war.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "zarn_render/building.hpp"
#include "zarn_render/renderer.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"

namespace {

using namespace zarn_render;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;

void BM_RendererWithGpu1280x720x4(benchmark::State& state) {
  std::vector<std::pair<std::string_view, float>> steps;
  for (auto _ : state) {
    Renderer renderer = Renderer::with_gpu(testing::headless_gpu(), kWidth, kHeight, 4);
    steps = renderer.build_steps;
    testing::wait_idle(renderer.gpu);
  }
  float total = 0;
  for (const auto& [label, seconds] : steps) total += seconds;
  state.counters["steps_s"] = total;
  state.SetLabel("slowest: " + slowest_steps(steps));
}
BENCHMARK(BM_RendererWithGpu1280x720x4)->Unit(benchmark::kMillisecond)->Iterations(3);

Renderer& shared_renderer() {
  // Kept to the end of the process: its objects outlive every benchmark.
  static Renderer* renderer = new Renderer(Renderer::with_gpu(testing::headless_gpu(), kWidth, kHeight, 4));
  return *renderer;
}

void BM_LoadMap(benchmark::State& state) {
  const auto side = static_cast<uint32_t>(state.range(0));
  const testing::TerrainFixture fixture = testing::hilly(side);
  Renderer& renderer = shared_renderer();
  for (auto _ : state) {
    const auto loaded = renderer.load_map(fixture.map, fixture.palette);
    if (!loaded) {
      state.SkipWithError(loaded.error().c_str());
      return;
    }
    testing::wait_idle(renderer.gpu);
  }
  state.counters["cells"] = double(side) * side;
}
BENCHMARK(BM_LoadMap)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_SetFogOfWar512(benchmark::State& state) {
  constexpr uint32_t kSide = 512;
  std::vector<uint8_t> cells(size_t{kSide} * kSide * 4);
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<uint8_t>((i * 37) & 0xFF);
  Renderer& renderer = shared_renderer();
  for (auto _ : state) {
    renderer.set_fog_of_war({cells, kSide, kSide, 32.0F});
    benchmark::DoNotOptimize(renderer.fog);
  }
  testing::wait_idle(renderer.gpu);
  state.counters["cells"] = double(kSide) * kSide;
}
BENCHMARK(BM_SetFogOfWar512)->Unit(benchmark::kMicrosecond);

}  // namespace
