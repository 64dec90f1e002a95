// The small widgets of the kit: figure fields (07, 7 and an overhanging 123), tags, chips on, off and
// disabled, check boxes ticked and clear, both footer links, soft glows of three sizes, the seventeen
// glyph buttons (one disabled), the program emblem, key binding fields, and a column of navigation
// items with a hint badge, a cut label and the marker beside the selected one; progress rails
// building (30, 10 and 8 high), static, complete and busy; along the foot, achievement badges earned,
// not yet earned (grey) and secret at 96 points, smaller ones drawn from the 64- and 32-pixel cells,
// and rank insignia 3, 25 (shown as 20) and 9. Best seen at 800x600.
#include <optional>
#include <string>
#include <string_view>

#include "scene.hpp"
#include "zarn_gui/harness.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_ui/badges.hpp"
#include "zarn_ui/glyphs.hpp"
#include "zarn_ui/nav.hpp"
#include "zarn_ui/progress.hpp"
#include "zarn_ui/small_widgets.hpp"

namespace {

using namespace zarn_gui;
namespace widgets = zarn_ui::widgets;
namespace badges = zarn_ui::badges;

// The achievement table stand-in of the scene: "feat_0" … "feat_133".
std::optional<size_t> find_feat(std::string_view id) {
  if (!id.starts_with("feat_") || id.size() > 8) return std::nullopt;
  size_t n = 0;
  for (const char c : id.substr(5)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n;
}

std::expected<zarn_render::Picture, std::string> render_ui_widgets(zarn_shot::Size size) {
  HarnessOptions options;
  options.screen_size = {static_cast<float>(size.width), static_cast<float>(size.height)};
  auto harness = Harness::create(options);
  if (!harness) return std::unexpected(harness.error());
  badges::set_achievement_find(&find_feat);
  bool ticked = true;
  bool clear = false;
  const auto body = [&](Context& ctx) {
    Painter back = ctx.layer_painter({Order::Background, 1});
    back.rect_filled(ctx.screen_rect(), {}, {34, 33, 29, 255});
    widgets::soft_glow(back, {242, 210, 124, 255}, 520, 300, 0, 90);
    widgets::soft_glow(back, {60, 110, 150, 180}, 380, 330, 20, 60);
    widgets::soft_glow(back, {224, 94, 74, 255}, 560, 120, 4, 10);
    Region page(ctx, {Order::Middle, 2}, Id::of("page"), {{16, 16}, {static_cast<float>(size.width) - 16, 440}},
                ctx.layer_painter({Order::Middle, 2}));
    const FontId font{30.0F, "proportional"};
    const Color32 light{216, 211, 196, 255};
    page.with_layout(Layout::left_to_right(), [&](Region& row) {
      widgets::figures(row, 7, 2, true, font, light);
      row.add_space(40);
      widgets::figures(row, 7, 2, false, font, light);
      row.add_space(40);
      widgets::figures(row, 123, 2, true, font, light);
    });
    page.add_space(10);
    page.with_layout(Layout::left_to_right(), [&](Region& row) {
      widgets::tag(row, "OTHER VERSION", {224, 94, 74, 255});
      widgets::tag(row, "PASSWORD", {216, 180, 86, 255});
    });
    page.add_space(10);
    page.with_layout(Layout::left_to_right(), [&](Region& row) {
      widgets::chip(row, "SEE ALL", true);
      widgets::chip(row, "FOLLOW", false);
      row.set_enabled(false);
      widgets::chip(row, "CAST", true);
    });
    page.add_space(10);
    page.with_layout(Layout::left_to_right(), [&](Region& row) {
      widgets::check_box_named(row, ticked, "Cast");
      widgets::check_box_named(row, clear, "Film");
    });
    page.add_space(10);
    page.with_layout(Layout::left_to_right(), [&](Region& row) {
      widgets::footer_link_with(row, "Watch", true);
      widgets::footer_link_with(row, "Jukebox", false);
    });
    page.add_space(10);
    page.with_layout(Layout::left_to_right(), [&](Region& row) {
      for (size_t g = 0; g < widgets::kGlyphNames.size(); ++g) {
        widgets::glyph_button(row, static_cast<widgets::Glyph>(g), static_cast<uint8_t>(g % 3), g != 16, 26, 26);
      }
    });
    page.add_space(10);
    page.with_layout(Layout::left_to_right(), [&](Region& row) {
      widgets::key_binding(row, "Ctrl + Shift + S", false, 60);
      widgets::key_binding(row, "F5", false, 60);
      widgets::key_binding(row, "Alt + G", true, 120);
      widgets::paint_emblem(row.painter(), ctx, Rect::from_min_size(row.cursor() + Vec2{10, -14}, {40, 40}));
    });
    Region nav(ctx, {Order::Middle, 3}, Id::of("nav"), {{16, 300}, {236, 470}}, ctx.layer_painter({Order::Middle, 3}));
    Rect chosen;
    const struct {
      widgets::NavIcon icon;
      const char* label;
    } items[] = {{widgets::NavIcon::Crosshair, "GAMEPLAY"}, {widgets::NavIcon::Mouse, "CONTROLS"},
                 {widgets::NavIcon::Figure, "ACCESSIBILITY AND COMFORT"}, {widgets::NavIcon::Picture, "GRAPHICS"}};
    for (size_t i = 0; i < 4; ++i) {
      std::optional<widgets::NavHint> hint;
      if (i == 3) hint = widgets::NavHint{"NEW", {120, 214, 92, 255}};
      const Response r = widgets::nav_item_hinted(nav, items[i].icon, items[i].label, hint, i == 1, {}, 40);
      if (i == 1) chosen = r.rect;
    }
    widgets::nav_marker(nav, "categories", chosen);
    Painter icons = ctx.layer_painter({Order::Middle, 3});
    for (size_t i = 0; i < widgets::kNavIcons; ++i) {
      const float x = 250.0F + static_cast<float>(i % 7) * 26.0F;
      const float y = 400.0F + static_cast<float>(i / 7) * 26.0F;
      widgets::paint_nav_icon(icons, static_cast<widgets::NavIcon>(i), {{x, y}, {x + 18, y + 18}}, {216, 211, 196, 255});
    }
    Painter rails = ctx.layer_painter({Order::Middle, 4});
    const struct {
      float y, height, fraction;
      bool given, animated;
    } rows[] = {{270, 30, 0.62F, true, true}, {310, 10, 0.4F, true, true}, {330, 8, 0.7F, true, true},
                {350, 14, 0.5F, true, false}, {374, 14, 1.0F, true, true}, {398, 18, 0.0F, false, true}};
    for (const auto& row : rows) {
      zarn_ui::progress::paint_at(ctx, rails, {{420, row.y}, {630, row.y + row.height}}, row.given, row.animated,
                                  row.fraction, 7.3);
    }
    Region shelf(ctx, {Order::Middle, 5}, Id::of("badges"), {{16, 488}, {static_cast<float>(size.width) - 16, 592}},
                 ctx.layer_painter({Order::Middle, 5}));
    shelf.with_layout(Layout::left_to_right(), [&](Region& row) {
      badges::badge(row, "feat_5", badges::kEarned, 96);
      badges::badge(row, "feat_5", badges::kNotEarned, 96);
      badges::badge(row, "feat_77", badges::kSecret, 96);
      badges::badge(row, "feat_40", badges::kEarned, 40);
      badges::badge(row, "feat_41", badges::kNotEarned, 30);
      badges::badge(row, "feat_133", badges::kEarned, 16);
      badges::badge(row, "unknown", badges::kEarned, 30);
      badges::insignia(row, 3, 60);
      badges::insignia(row, 25, 60);
      badges::insignia(row, 9, 34);
    });
  };
  harness->run(body);
  harness->run(body);
  return harness->render(zarn_render::testing::headless_gpu(), Color32::black());
}

const zarn_shot::Register kUiWidgets{"ui-widgets",
                                     "figure fields, tags, chips, check boxes, the footer links, soft glows, glyph buttons, the emblem, key bindings, navigation items, progress rails, badges and insignia",
                                     &render_ui_widgets};

}  // namespace
