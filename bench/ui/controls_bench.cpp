// The interface controls: the program emblem at 1024 (enlarged from the 512-pixel picture) and at 17
// (reduced from the 20-pixel one), decoding included; and one interface pass at 1280 × 720 with 300
// action buttons (a 20 × 15 grid), 100 hover tips noted for the focused control and 50 cards with
// an accent and a title (the CPU side), plus the same as whole frames on the software device.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "frame.hpp"
#include "zarn_gui/harness.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_ui/button.hpp"
#include "zarn_ui/cards.hpp"
#include "zarn_ui/icon.hpp"
#include "zarn_ui/tooltip.hpp"

namespace {

using namespace zarn_gui;
using zarn_bench_ui::screen;
namespace widgets = zarn_ui::widgets;

void BM_EmblemRgba(benchmark::State& state) {
  const auto size = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(zarn_ui::icon::emblem_rgba(size).data());
}
BENCHMARK(BM_EmblemRgba)->Arg(1024)->Arg(17)->Unit(benchmark::kMicrosecond);

void paint(Context& ctx) {
  ctx.memory().insert(Id::of(zarn_ui::tooltip::kFollowFocusKey), true);
  Region page(ctx, {Order::Middle, 1}, Id::of("page"), ctx.screen_rect(), ctx.layer_painter({Order::Middle, 1}));
  page.with_layout(Layout::left_to_right().with_wrap(), [&](Region& grid) {
    for (int i = 0; i < 300; ++i) {
      const Response r = widgets::ActionButton::make("APPLY").ui(grid);
      if (i < 100) zarn_ui::tooltip::TooltipExt(ctx, r).hover_tip("Applies these settings");
    }
  });
  Region cards(ctx, {Order::Middle, 2}, Id::of("cards"), ctx.screen_rect(), ctx.layer_painter({Order::Middle, 2}));
  cards.with_layout(Layout::left_to_right().with_wrap(), [&](Region& row) {
    for (int i = 0; i < 50; ++i) {
      Region cell = row.child(Rect::from_min_size({static_cast<float>(i % 10) * 128.0F, static_cast<float>(i / 10) * 144.0F},
                                                  {120.0F, 136.0F}),
                              Layout::top_down());
      widgets::card_accent(cell, Color32{216, 180, 86, 255}, [](Region& card) { widgets::card_title(card, "Forces"); });
    }
  });
}

void BM_ControlsPass(benchmark::State& state) {
  Harness harness = screen();
  zarn_bench_ui::time_passes(state, harness, paint);
  state.counters["buttons"] = 300;
  state.counters["tips"] = 100;
  state.counters["cards"] = 50;
}
BENCHMARK(BM_ControlsPass)->Unit(benchmark::kMillisecond);

void BM_ControlsFrame(benchmark::State& state) {
  Harness harness = screen();
  zarn_bench_ui::time_frames(state, harness, paint);
}
BENCHMARK(BM_ControlsFrame)->Unit(benchmark::kMillisecond);

}  // namespace
