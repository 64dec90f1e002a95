// The themed scroll areas and the leave controls: a metal area of mixed rows scrolled part way (both
// fades, the bar, a row hidden at the bottom edge from the gap above it), a dark area whose two
// columns are cut separately, a text well with its bar, the Back button, key caps with their hints,
// and a page leaving to the left while the next one enters.
#include <string>

#include "scene.hpp"
#include "zarn_gui/harness.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_ui/grime.hpp"
#include "zarn_ui/metal.hpp"
#include "zarn_ui/panel.hpp"
#include "zarn_ui/scroll.hpp"

namespace {

using namespace zarn_gui;
namespace scroll = zarn_ui::scroll;
namespace panel = zarn_ui::panel;

const Color32 kText{216, 211, 196, 255};

void row_text(Region& r, const std::string& text, float size = 14.0F) {
  r.painter().galley(r.cursor(), r.text_galley(text, TextStyle::Body, kText));
  r.allocate_space({r.available_rect().width(), size + 4.0F});
}

std::expected<zarn_render::Picture, std::string> render_ui_scroll(zarn_shot::Size size) {
  HarnessOptions options;
  options.screen_size = {static_cast<float>(size.width), static_cast<float>(size.height)};
  options.frame_seconds = 0.04;
  auto harness = Harness::create(options);
  if (!harness) return std::unexpected(harness.error());
  const float w = options.screen_size.x;
  const float h = options.screen_size.y;
  std::optional<Id> list_id;
  int frame = 0;
  const auto body = [&](Context& ctx) {
    Painter back = ctx.layer_painter({Order::Background, 1});
    back.add(zarn_ui::metal::backdrop(ctx, ctx.screen_rect(), {20, 19, 16, 255}));
    Area left = Area::anchored(Id::of("list"), {0.0F, 0.0F}, {16.0F, 16.0F});
    left.fade_in = false;
    left.show(ctx, [&](Region& r) {
      r.set_width(w * 0.4F);
      r.painter().add(zarn_ui::metal::plate(ctx, Rect::from_min_size(r.max_rect().min, {w * 0.4F, h * 0.62F}), {31, 30, 26, 255}));
      r.add_space(8.0F);
      ScrollArea builder;
      builder.id_salt = "mixed";
      builder.max_height = h * 0.62F - 16.0F;
      builder.min_scrolled_height = builder.max_height;
      const ScrollOutput out = scroll::show(r, builder, scroll::ScrollBackdrop::metal(), [&](Region& inner) {
        for (int i = 0; i < 40; ++i) {
          const Rect row = Rect::from_min_size(inner.cursor() + Vec2{8.0F, 0.0F}, {inner.available_rect().width() - 16.0F,
                                                                                  i % 5 == 2 ? 34.0F : 22.0F});
          inner.painter().rect_filled(row, CornerRadius::same(2.0F), i % 2 ? Color32{44, 42, 36, 255} : Color32{54, 52, 45, 255});
          inner.painter().galley(row.min + Vec2{8.0F, 4.0F},
                                 inner.text_galley("Row " + std::to_string(i + 1) + (i % 5 == 2 ? "  (tall)" : ""),
                                                   TextStyle::Body, kText));
          inner.advance_cursor_after_rect(row);
          inner.add_space(4.0F);
        }
      });
      list_id = out.id;
    });
    Area right = Area::anchored(Id::of("cols"), {0.0F, 0.0F}, {w * 0.45F, 16.0F});
    right.fade_in = false;
    right.show(ctx, [&](Region& r) {
      r.set_width(w * 0.5F);
      ScrollArea builder;
      builder.id_salt = "columns";
      builder.max_height = h * 0.3F;
      builder.min_scrolled_height = builder.max_height;
      scroll::show(r, builder, scroll::ScrollBackdrop::dark(), [&](Region& inner) {
        const float half = inner.available_rect().width() * 0.5F;
        const Vec2 top = inner.cursor();
        for (int i = 0; i < 12; ++i) {
          const Rect a = Rect::from_min_size(top + Vec2{4.0F, 30.0F * static_cast<float>(i)}, {half - 12.0F, 24.0F});
          const Rect b = Rect::from_min_size(top + Vec2{half + 4.0F, 30.0F * static_cast<float>(i) + 13.0F}, {half - 12.0F, 24.0F});
          inner.painter().rect_filled(a, CornerRadius::same(2.0F), {60, 57, 50, 255});
          inner.painter().rect_filled(b, CornerRadius::same(2.0F), {96, 78, 32, 255});
          inner.advance_cursor_after_rect(a.union_with(b));
        }
      });
      r.add_space(12.0F);
      ScrollArea well;
      well.max_height = h * 0.22F;
      well.min_scrolled_height = well.max_height;
      scroll::text_well(r, well, {}, [&](Region& text) {
        for (int i = 0; i < 12; ++i) row_text(text, "Briefing line " + std::to_string(i + 1) + ": hold the ridge.");
      });
      r.add_space(12.0F);
      r.with_layout(Layout::left_to_right(), [&](Region& row) {
        panel::back_button(row, "BACK");
        panel::back_button(row, "LEAVE");
      });
      r.add_space(8.0F);
      const panel::KeyHint hints[] = {{"Esc", "RESUME"}, {"F9", "PHOTO MODE"}, {"F12", "SCREENSHOT"}};
      panel::key_hints(r, hints);
    });
    // A page leaving to the left while the next one is held and then enters.
    const bool first = frame < 3;
    if (first) {
      panel::page(ctx, "scene-first", [&](Region& r) {
        r.painter().add(zarn_ui::metal::plate(ctx, Rect::from_min_size(r.cursor(), {220.0F, 60.0F}), {44, 42, 36, 255}));
        r.painter().galley(r.cursor() + Vec2{12.0F, 20.0F}, r.text_galley("LEAVING PAGE", TextStyle::Heading, kText));
        r.allocate_space({220.0F, 60.0F});
      });
    } else {
      panel::page(ctx, "scene-second", [&](Region& r) {
        r.painter().add(zarn_ui::metal::plate(ctx, Rect::from_min_size(r.cursor(), {220.0F, 120.0F}), {56, 46, 21, 255}));
        r.painter().galley(r.cursor() + Vec2{12.0F, 80.0F}, r.text_galley("ENTERING PAGE", TextStyle::Heading, kText));
        r.allocate_space({220.0F, 120.0F});
      });
    }
    panel::exits(ctx);
  };
  // Settle the areas, scroll the list part way with a row cut at the top edge, and catch the pages
  // half way through their leave and entrance.
  for (; frame < 3; ++frame) harness->run(body);
  if (list_id) ScrollArea::store(harness->context(), *list_id, {{0.0F, 131.0F}, {}});
  for (; frame < 5; ++frame) harness->run(body);
  return harness->render(zarn_render::testing::headless_gpu(), Color32::black());
}

const zarn_shot::Register kUiScroll{"ui-scroll",
                                    "themed scroll areas (metal and dark, per-column cuts, a text well), the Back button, key hints and a page leaving while the next enters",
                                    &render_ui_scroll};

}  // namespace
