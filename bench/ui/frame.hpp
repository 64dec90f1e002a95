// The frame set-up the interface benchmarks share: a harness of a 1280 × 720 screen, and the loops
// that time one interface pass (the CPU side) and one whole frame rendered off-screen on the software
// device.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <utility>

#include "zarn_gui/harness.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_bench_ui {

inline zarn_gui::Harness screen() {
  zarn_gui::HarnessOptions options;
  options.screen_size = {1280.0F, 720.0F};
  auto harness = zarn_gui::Harness::create(options);
  if (!harness) std::abort();
  return std::move(*harness);
}

inline void time_passes(benchmark::State& state, zarn_gui::Harness& harness,
                        const std::function<void(zarn_gui::Context&)>& paint) {
  for (auto _ : state) benchmark::DoNotOptimize(harness.run(paint).draw_lists.size());
}

inline void time_frames(benchmark::State& state, zarn_gui::Harness& harness,
                        const std::function<void(zarn_gui::Context&)>& paint) {
  const auto& gpu = zarn_render::testing::headless_gpu();
  for (auto _ : state) {
    harness.run(paint);
    auto picture = harness.render(gpu);
    if (!picture) std::abort();
    benchmark::DoNotOptimize(picture->rgba.data());
  }
}

}  // namespace zarn_bench_ui
