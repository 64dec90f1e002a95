// The widget kit at 1280 × 720: one interface pass with 200 navigation items (with hint badges on
// every fourth) and 100 glyph buttons (the CPU side), the same as whole frames on the software
// device, and 100 progress rails in each of the four modes (building, static, busy moving, busy still).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "frame.hpp"
#include "zarn_gui/harness.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_ui/glyphs.hpp"
#include "zarn_ui/nav.hpp"
#include "zarn_ui/progress.hpp"

namespace {

using namespace zarn_gui;
using zarn_bench_ui::screen;
namespace widgets = zarn_ui::widgets;

void paint(Context& ctx) {
  for (int column = 0; column < 5; ++column) {
    const float x = static_cast<float>(column) * 200.0F;
    Region nav(ctx, {Order::Middle, 1}, Id::of("nav").with(uint64_t(column)), {{x, 0}, {x + 196, 720}},
               ctx.layer_painter({Order::Middle, 1}));
    for (int i = 0; i < 40; ++i) {
      std::optional<widgets::NavHint> hint;
      if (i % 4 == 0) hint = widgets::NavHint{"NEW", {120, 214, 92, 255}};
      widgets::nav_item_hinted(nav, static_cast<widgets::NavIcon>(i % widgets::kNavIcons), "ACCESSIBILITY", hint,
                               i == 3, {}, 17);
    }
  }
  Region glyphs(ctx, {Order::Middle, 2}, Id::of("glyphs"), {{1000, 0}, {1280, 720}}, ctx.layer_painter({Order::Middle, 2}));
  glyphs.with_layout(Layout::left_to_right().with_wrap(), [&](Region& row) {
    for (int i = 0; i < 100; ++i) {
      widgets::glyph_button(row, static_cast<widgets::Glyph>(i % 17), static_cast<uint8_t>(i % 3), i % 10 != 0, 26, 26);
    }
  });
}

void BM_WidgetsPass(benchmark::State& state) {
  Harness harness = screen();
  zarn_bench_ui::time_passes(state, harness, paint);
  state.counters["nav_items"] = 200;
  state.counters["glyph_buttons"] = 100;
}
BENCHMARK(BM_WidgetsPass)->Unit(benchmark::kMillisecond);

void BM_WidgetsFrame(benchmark::State& state) {
  Harness harness = screen();
  zarn_bench_ui::time_frames(state, harness, paint);
}
BENCHMARK(BM_WidgetsFrame)->Unit(benchmark::kMillisecond);

// Mode 0 building, 1 static, 2 busy moving, 3 busy still: 100 rails 240 × 16 in a 5 × 20 grid.
void BM_Rails(benchmark::State& state) {
  const auto mode = state.range(0);
  Harness harness = screen();
  for (auto _ : state) {
    harness.run([&](Context& ctx) {
      Painter painter = ctx.layer_painter({Order::Middle, 1});
      for (int i = 0; i < 100; ++i) {
        const float x = static_cast<float>(i % 5) * 250.0F;
        const float y = static_cast<float>(i / 5) * 34.0F;
        zarn_ui::progress::paint_at(ctx, painter, {{x, y}, {x + 240, y + 16}}, mode < 2, mode != 1 && mode != 3,
                                    0.01F * static_cast<float>(i), 5.0 + 0.01 * i);
      }
    });
  }
  state.counters["rails"] = 100;
}
BENCHMARK(BM_Rails)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
