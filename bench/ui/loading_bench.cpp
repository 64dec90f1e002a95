// The seasonal weather over one 3840 × 2160 strip for each season (99/54/27 flakes; 75 mist vertices,
// 40 embers and 9 bats; 6 fireworks of 20 sparks and 110 confetti pieces), the CPU side of one pass;
// and one loading-screen frame at 1280 × 720 in the Christmas season (two weather strips, two trims,
// the emblem art and the notes plate), the CPU side and whole frames on the software device.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "zarn_gui/harness.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_ui/fonts.hpp"
#include "zarn_ui/loading.hpp"
#include "zarn_ui/seasonal.hpp"

namespace {

using namespace zarn_gui;

Harness screen(Vec2 size) {
  HarnessOptions options;
  options.screen_size = size;
  auto harness = Harness::create(options);
  if (!harness) std::abort();
  zarn_ui::theme::install_fonts(harness->context());
  return std::move(*harness);
}

void BM_Background(benchmark::State& state) {
  zarn_config::Launcher settings;
  settings.seasonal_theme = static_cast<zarn_config::SeasonalTheme>(state.range(0));
  Harness harness = screen({3840.0F, 2160.0F});
  for (auto _ : state) {
    harness.run([&](Context& ctx) {
      zarn_ui::seasonal::begin(ctx, settings, false);
      Painter p = ctx.layer_painter({Order::Middle, 1});
      zarn_ui::seasonal::background(ctx, p, ctx.screen_rect());
    });
  }
}
// 1 Christmas, 2 New Year, 3 Halloween.
BENCHMARK(BM_Background)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_LoadingScreen(benchmark::State& state) {
  Harness harness = screen({1280.0F, 720.0F});
  zarn_ui::loading::LoadingScreen loading;
  loading.season = zarn_config::Launcher{};
  loading.season->seasonal_theme = zarn_config::SeasonalTheme::Christmas;
  const bool render = state.range(0) != 0;
  double clock = 0.0;
  for (auto _ : state) {
    clock += 1.0 / 60.0;
    harness.run([&](Context& ctx) { loading.show_leaving(ctx, "Loading units", "Reading the unit scripts", clock, 0.0F); });
    if (render && !harness.render(zarn_render::testing::headless_gpu(), Color32::black())) state.SkipWithError("render");
  }
}
// 0: the pass alone; 1: the whole frame.
BENCHMARK(BM_LoadingScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
