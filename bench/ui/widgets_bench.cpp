// The widget kit at 1280 × 720: one interface pass with 200 navigation items (with hint badges on
// every fourth), 100 glyph buttons and 60 achievement badges (40 points wide over the foot of the
// navigation columns: 40 earned, 20 grey, from the 64-pixel cell textures) (the CPU side), the same
// as whole frames on the software device, and 100 progress rails in each of the four modes
// (building, static, busy moving, busy still).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "frame.hpp"
#include "zarn_gui/harness.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_ui/badges.hpp"
#include "zarn_ui/glyphs.hpp"
#include "zarn_ui/nav.hpp"
#include "zarn_ui/progress.hpp"

namespace {

using namespace zarn_gui;
using zarn_bench_ui::screen;
namespace widgets = zarn_ui::widgets;

// The achievement table stand-in: "feat_0" … "feat_133".
std::optional<size_t> find_feat(std::string_view id) {
  if (!id.starts_with("feat_")) return std::nullopt;
  size_t n = 0;
  for (const char c : id.substr(5)) n = n * 10 + static_cast<size_t>(c - '0');
  return n;
}

// The shared screen with the achievement stand-in installed.
Harness badge_screen() {
  zarn_ui::badges::set_achievement_find(&find_feat);
  return screen();
}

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
  Region shelf(ctx, {Order::Middle, 3}, Id::of("badges"), {{0, 560}, {1000, 720}}, ctx.layer_painter({Order::Middle, 3}));
  shelf.with_layout(Layout::left_to_right().with_wrap(), [&](Region& row) {
    for (int i = 0; i < 60; ++i) {
      zarn_ui::badges::badge(row, "feat_" + std::to_string(i * 2), i % 3 == 2 ? 1 : 0, 40);
    }
  });
}

void BM_WidgetsPass(benchmark::State& state) {
  Harness harness = badge_screen();
  zarn_bench_ui::time_passes(state, harness, paint);
  state.counters["nav_items"] = 200;
  state.counters["glyph_buttons"] = 100;
  state.counters["badges"] = 60;
}
BENCHMARK(BM_WidgetsPass)->Unit(benchmark::kMillisecond);

void BM_WidgetsFrame(benchmark::State& state) {
  Harness harness = badge_screen();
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
