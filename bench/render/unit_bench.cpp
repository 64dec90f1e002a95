// The model shader on the software adapter: whole frames at 1280x720 of a 32 x 32 grid of lit
// quads (1024 instances, 2048 triangles, filling the frame) drawn through the "unit" module, with a
// livery on every quad (one pattern per column: 32 draws) and without (one instanced draw).
#include <benchmark/benchmark.h>

#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/unit_fixture.hpp"

namespace {

using namespace zarn_render;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr uint32_t kGrid = 32;

void run_grid(benchmark::State& state, bool liveries) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  auto rig = testing::UnitRig::make(gpu, {}, kWidth, kHeight);
  if (!rig) {
    state.SkipWithError(rig.error().c_str());
    return;
  }
  rig->set_frame(testing::livery_grid_frame(kGrid, kGrid));
  rig->set_models(testing::livery_grid(kGrid, kGrid, liveries));
  const auto draw = [&] {
    rig->draw();
    testing::wait_idle(gpu);
  };
  // The software driver compiles the stages at the first draw.
  draw();
  for (auto _ : state) draw();
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["instances"] = kGrid * kGrid;
}

void BM_UnitGrid32x32Liveries1280x720(benchmark::State& state) { run_grid(state, true); }
BENCHMARK(BM_UnitGrid32x32Liveries1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnitGrid32x32Plain1280x720(benchmark::State& state) { run_grid(state, false); }
BENCHMARK(BM_UnitGrid32x32Plain1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
