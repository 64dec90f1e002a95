// Scroll areas and leaves at 1280 × 720: a metal scroll area of 2,000 mixed rows (plain 22-point
// rows, 34-point rows with a second line, every tenth a group of two shapes) scrolled to a row cut by
// the top edge and the bottom edge, so every pass measures rows, hides a cut row and snaps; and the
// leave step repainting a page picture of 5,000 captured shapes. The CPU side (one interface pass) and
// whole frames on the software device.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "frame.hpp"
#include "zarn_gui/area.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_ui/panel.hpp"
#include "zarn_ui/scroll.hpp"

namespace {

using namespace zarn_gui;
using zarn_bench_ui::screen;
namespace scroll = zarn_ui::scroll;
namespace panel = zarn_ui::panel;

constexpr int kRows = 2000;
constexpr int kShapes = 5000;

struct Rows {
  Id area;
  void operator()(Context& ctx) {
    // Back to a cut before every pass: the area eases from it in the pass after.
    if (!area.is_null()) ScrollArea::store(ctx, area, {{0.0F, 24000.0F + 9.0F}, {}});
    Area where = Area::anchored(Id::of("rows"), {0.0F, 0.0F}, {40.0F, 40.0F});
    where.fade_in = false;
    where.show(ctx, [&](Region& r) {
      r.set_width(600.0F);
      ScrollArea builder;
      builder.max_height = 640.0F;
      builder.min_scrolled_height = 640.0F;
      const ScrollOutput out = scroll::show(r, builder, scroll::ScrollBackdrop::metal(), [&](Region& inner) {
        for (int i = 0; i < kRows; ++i) {
          const float height = i % 3 == 1 ? 34.0F : 22.0F;
          const Rect row = Rect::from_min_size(inner.cursor(), {560.0F, height});
          if (i % 10 == 0) {
            inner.painter().add(Shape{GroupShape{{Shape{RectShape{.rect = row, .fill = {44, 42, 36, 255}}},
                                                  Shape{RectShape{.rect = row.expand(-2.0F), .fill = {54, 52, 45, 255}}}}}});
          } else {
            inner.painter().rect_filled(row, CornerRadius::same(2.0F), {44, 42, 36, 255});
          }
          inner.advance_cursor_after_rect(row);
        }
      });
      area = out.id;
    });
  }
};

void BM_ScrollAreaPass2000Rows(benchmark::State& state) {
  Harness harness = screen();
  Rows rows;
  zarn_bench_ui::time_passes(state, harness, std::ref(rows));
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_ScrollAreaPass2000Rows)->Unit(benchmark::kMillisecond);

void BM_ScrollAreaFrame2000Rows(benchmark::State& state) {
  Harness harness = screen();
  Rows rows;
  zarn_bench_ui::time_frames(state, harness, std::ref(rows));
}
BENCHMARK(BM_ScrollAreaFrame2000Rows)->Unit(benchmark::kMillisecond);

// A page of 5,000 shapes that has just left, played out by the leave step every pass.
void leave(Context& ctx) {
  static const auto shapes = [] {
    auto list = std::make_shared<PaintList>();
    for (int i = 0; i < kShapes; ++i) {
      const float x = static_cast<float>(i % 100) * 12.0F;
      const float y = static_cast<float>(i / 100) * 14.0F;
      list->add(Rect::everything(), Shape{RectShape{.rect = Rect::from_min_size({x, y}, {10.0F, 12.0F}),
                                                    .radius = CornerRadius::same(2.0F),
                                                    .fill = {96, 78, 32, 255}}});
    }
    return std::shared_ptr<const PaintList>(std::move(list));
  }();
  panel::Picture picture;
  picture.layer = {Order::Middle, 77};
  picture.pass = ctx.pass();
  picture.time = ctx.time();
  picture.shapes = shapes;
  // Started half a leave ago, so it moves and fades.
  ctx.memory().insert(panel::exits_id(), panel::Exits{{}, {panel::Going{ctx.time() - 0.08, picture, false}}});
  panel::exits(ctx);
}

void BM_ExitsPass5000Shapes(benchmark::State& state) {
  Harness harness = screen();
  zarn_bench_ui::time_passes(state, harness, leave);
  state.counters["shapes"] = kShapes;
}
BENCHMARK(BM_ExitsPass5000Shapes)->Unit(benchmark::kMillisecond);

void BM_ExitsFrame5000Shapes(benchmark::State& state) {
  Harness harness = screen();
  zarn_bench_ui::time_frames(state, harness, leave);
}
BENCHMARK(BM_ExitsFrame5000Shapes)->Unit(benchmark::kMillisecond);

}  // namespace
