// Panels and what stands in them: a page panel with its header, Back control, pipe rule, setting,
// switch and table rows, a well with a list, progress and busy bars and a footer with a hero button;
// a glowing title over the page's vignette; a strip pinned to the bottom edge; and a modal dialog
// with a footer over its scrim.
#include <string>

#include "scene.hpp"
#include "zarn_gui/harness.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_ui/fonts.hpp"
#include "zarn_ui/grime.hpp"
#include "zarn_ui/metal.hpp"
#include "zarn_ui/panel.hpp"
#include "zarn_ui/text_widgets.hpp"

namespace {

using namespace zarn_gui;
namespace panel = zarn_ui::panel;
namespace widgets = zarn_ui::widgets;

void page_body(Region& r, bool& grid, bool& fog) {
  panel::setting(r, "SCROLL SPEED", "How far one wheel step moves the view", [](Region& c) { panel::progress_bar(c, 0.62F, 260.0F); });
  panel::switch_row(r, "SHOW GRID", "Lines between tiles", grid);
  panel::switch_row(r, "FOG OF WAR", "", fog);
  panel::rule(r);
  panel::well(r, [&](Region& w) {
    w.set_width(r.available_size().x - 12.0F);
    const char* maps[] = {"Ridge of Ash", "Coastal Approach", "The Long Causeway", "Crater Fields"};
    for (uint64_t i = 0; i < 4; ++i) {
      std::optional<panel::RowTag> tag;
      if (i == 1) tag = panel::RowTag{"NEW", {120, 214, 92, 255}};
      panel::row(w, i == 0, i != 3, panel::RowIndex{i + 1, 12}, {.text = maps[i]}, tag,
                 widgets::RichText{.text = std::to_string(2 + 2 * i) + " players"});
    }
  });
  r.add_space(6.0F);
  panel::busy_bar(r);
}

std::expected<zarn_render::Picture, std::string> render_ui_panels(zarn_shot::Size size) {
  HarnessOptions options;
  options.screen_size = {static_cast<float>(size.width), static_cast<float>(size.height)};
  options.frame_seconds = 0.05;
  auto harness = Harness::create(options);
  if (!harness) return std::unexpected(harness.error());
  zarn_ui::theme::install_fonts(harness->context());
  const float w = options.screen_size.x;
  const float h = options.screen_size.y;
  bool grid = true;
  bool fog = false;
  const auto body = [&](Context& ctx) {
    Painter back = ctx.layer_painter({Order::Background, 1});
    back.add(zarn_ui::metal::backdrop(ctx, ctx.screen_rect(), {44, 42, 36, 255}));
    panel::page_backdrop(back, ctx.screen_rect(), 1.0F);

    Area title = Area::anchored(Id::of("banner"), {0.5F, 0.0F}, {0.0F, 8.0F});
    title.fade_in = false;
    title.show(ctx, [&](Region& r) {
      r.set_width(w * 0.5F);
      panel::glow_title(r, "VICTORY", {242, 210, 124, 255}, 40.0F);
    });

    Area page = Area::anchored(Id::of("page"), {0.0F, 0.0F}, {12.0F, 64.0F});
    page.fade_in = false;
    page.show(ctx, [&](Region& r) {
      const panel::Panel p{.title = "GAME OPTIONS",
                           .subtitle = "Changes apply at once",
                           .width = w * 0.42F,
                           .max_height = h - 100.0F,
                           .exit = panel::PanelExit::Back};
      p.show_with_footer(
          r, 48.0F, [&](Region& b) { page_body(b, grid, fog); },
          [](Region& f) {
            f.with_layout(Layout::left_to_right(), [](Region& row) {
              panel::hero_button(row, "APPLY", true, 170.0F, 48.0F);
              panel::hero_button(row, "RESET", false, 150.0F, 48.0F);
            });
          });
    });

    panel::strip(ctx, "notice", {0.5F, 1.0F}, {0.0F, -10.0F}, [](Region& r) {
      r.label("Game paused by the host", TextStyle::Body);
    });

    ctx.memory().insert(Id::of(panel::kModalDimKey), uint8_t{110});
    const Rect target{{w * 0.5F, 80.0F}, {w - 10.0F, h - 60.0F}};
    const panel::Panel question{.title = "LEAVE BATTLE?", .width = 300.0F, .exit = panel::PanelExit::Close};
    panel::modal_shown(
        ctx, "leave_battle", true, target, question,
        [](Region& b) {
          zarn_ui::widgets::pretty_label(b, widgets::RichText{.text = "Your units will be handed to your allies.",
                                                              .size = 14.0F,
                                                              .color = Color32{216, 211, 196, 255}});
          panel::list_entry(b, 0, [](Region& e) { e.label("Score so far: 1,240", TextStyle::Body); });
        },
        [](Region& f) { panel::hero_button(f, "LEAVE", true, 300.0F, 40.0F); }, 40.0F);
  };
  for (int frame = 0; frame < 12; ++frame) harness->run(body);
  return harness->render(zarn_render::testing::headless_gpu(), Color32::black());
}

const zarn_shot::Register kUiPanels{"ui-panels",
                                    "a page panel with rows, a well, bars and a footer, a glowing title, a strip and a "
                                    "modal dialog over its scrim",
                                    &render_ui_panels};

}  // namespace
