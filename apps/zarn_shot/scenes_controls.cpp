// The interface controls: the Core and Arm emblems, the program emblem at 64 and 40 pixels (40 is
// resampled), a pipe frame with collars and a tinted pipe rule, outlined, embossed and chrome
// lettering, a card with an accent and a title, action buttons of each tone and a disabled one, the
// toggle off and on, figure cells and a tooltip plate.
#include <string>

#include "scene.hpp"
#include "zarn_gui/harness.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_ui/button.hpp"
#include "zarn_ui/cards.hpp"
#include "zarn_ui/faction.hpp"
#include "zarn_ui/icon.hpp"
#include "zarn_ui/metal.hpp"
#include "zarn_ui/text_widgets.hpp"
#include "zarn_ui/tooltip.hpp"

namespace {

using namespace zarn_gui;
namespace metal = zarn_ui::metal;
namespace widgets = zarn_ui::widgets;

std::expected<zarn_render::Picture, std::string> render_ui_controls(zarn_shot::Size size) {
  HarnessOptions options;
  options.screen_size = {static_cast<float>(size.width), static_cast<float>(size.height)};
  auto harness = Harness::create(options);
  if (!harness) return std::unexpected(harness.error());
  std::vector<TextureId> emblems;
  for (const uint32_t side : {64U, 40U}) {
    auto id = harness->context().textures().set("emblem-" + std::to_string(side),
                                                ImageData{{side, side}, zarn_ui::icon::emblem_rgba(side)}, {});
    if (!id) return std::unexpected("the emblem texture was refused");
    emblems.push_back(*id);
  }
  bool off = false;
  bool on = true;
  const auto body = [&](Context& ctx) {
    Painter p = ctx.layer_painter({Order::Background, 1});
    p.rect_filled(ctx.screen_rect(), {}, {34, 33, 29, 255});
    // Emblems.
    p.rect_filled({{16, 16}, {64, 64}}, CornerRadius::same(3), {114, 37, 41, 255});
    zarn_ui::faction::paint(p, {{16, 16}, {64, 64}}, true);
    p.rect_filled({{72, 16}, {120, 64}}, CornerRadius::same(3), {31, 75, 110, 255});
    zarn_ui::faction::paint(p, {{72, 16}, {120, 64}}, false);
    p.image(emblems[0], {{128, 8}, {192, 72}}, {{0, 0}, {1, 1}}, Color32::white());
    p.image(emblems[1], {{200, 20}, {240, 60}}, {{0, 0}, {1, 1}}, Color32::white());
    // Pipework.
    p.add(metal::pipe_frame({{250, 8}, {632, 150}}, 5));
    p.add(metal::pipe_rule(Color32{216, 180, 86, 255}, 270, 612, 120, 4));
    TextFormat big;
    big.size = 30.0F;
    TextFormat small;
    small.size = 16.0F;
    metal::chrome(p, ctx.fonts().layout_no_wrap("CHROME", big), 280, 30);
    metal::embossed(p, ctx.fonts().layout_no_wrap("Embossed", small), {226, 222, 182, 255}, 450, 36);
    metal::outlined(p, ctx.fonts().layout_no_wrap("Outlined", small), {216, 211, 196, 255}, 450, 72);
    // A card with controls.
    Region page(ctx, {Order::Middle, 2}, Id::of("page"), {{16, 170}, {400, static_cast<float>(size.height) - 8}},
                ctx.layer_painter({Order::Middle, 2}));
    widgets::card_accent(page, Color32{120, 214, 92, 255}, [&](Region& card) {
      widgets::card_title(card, "Forces");
      card.with_layout(Layout::left_to_right(), [&](Region& row) {
        auto primary = widgets::ActionButton::make("JOIN");
        primary.tone = widgets::ButtonTone::Primary;
        primary.ui(row);
        widgets::ActionButton::make("KEEP IT").ui(row);
        auto danger = widgets::ActionButton::make("DELETE");
        danger.tone = widgets::ButtonTone::Danger;
        danger.ui(row);
      });
      card.add_space(6);
      card.with_layout(Layout::left_to_right(), [&](Region& row) {
        row.set_enabled(false);
        widgets::ActionButton::make("ABANDON").ui(row);
      });
      card.add_space(6);
      card.with_layout(Layout::left_to_right(), [&](Region& row) {
        widgets::toggle_named(row, off, "Off");
        widgets::toggle_named(row, on, "On");
      });
      widgets::fitted_title(card, "A TITLE FAR TOO LONG FOR ITS CARD, CUT", {226, 222, 182, 255}, 24);
    });
    // Figures and a tooltip plate.
    const FontId font{18.0F, "proportional"};
    widgets::paint_figures(p, ctx, "1111", font, {216, 211, 196, 255}, 520, 190);
    widgets::paint_figures(p, ctx, "8888", font, {216, 211, 196, 255}, 520, 214);
    Region tip(ctx, {Order::Middle, 3}, Id::of("tip"), {{430, 240}, {630, 400}}, ctx.layer_painter({Order::Middle, 3}));
    tip.set_max_width(190);
    zarn_ui::tooltip::plate(tip, [](Region& r) { r.label("Builds faster on metal ground; needs power."); });
  };
  harness->run(body);
  harness->run(body);
  return harness->render(zarn_render::testing::headless_gpu(), Color32::black());
}

const zarn_shot::Register kUiControls{"ui-controls",
                                      "the side emblems, the program emblem, pipework and lettering, a card with "
                                      "buttons of each tone, a disabled button, toggles, figures and a tooltip plate",
                                      &render_ui_controls};

}  // namespace
