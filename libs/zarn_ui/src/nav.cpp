#include "zarn_ui/nav.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "pen.hpp"
#include "zarn_gui/accessibility.hpp"
#include "zarn_ui/cards.hpp"
#include "zarn_ui/fonts.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/metal.hpp"
#include "zarn_ui/motion.hpp"
#include "zarn_ui/sound.hpp"
#include "zarn_ui/tooltip.hpp"

namespace zarn_ui::widgets {
namespace {

using zarn_gui::Color32;
using zarn_gui::Rect;
using zarn_gui::Vec2;

constexpr float kPi = std::numbers::pi_v<float>;

uint8_t scaled(uint8_t c, float k) { return static_cast<uint8_t>(std::min(std::floor(c * k + 0.5F), 255.0F)); }
Color32 scaled(Color32 c, float k) { return {scaled(c.r, k), scaled(c.g, k), scaled(c.b, k), scaled(c.a, k)}; }

void diamond(const detail::Pen& g, float y, bool filled) {
  const std::initializer_list<Vec2> pts{{0, y - 4}, {8, y}, {0, y + 4}, {-8, y}};
  if (filled) {
    g.fill(pts);
  } else {
    g.stroke(pts, true, 1.6F);
  }
}

void rect_outline(const detail::Pen& g, Vec2 a, Vec2 b, float radius) {
  g.p.rect_stroke({g.at(a), g.at(b)}, zarn_gui::CornerRadius::same(radius), {1.6F, g.c}, zarn_gui::StrokeKind::Middle);
}

std::vector<Vec2> arc_points(Vec2 centre, float rx, float ry, int from, int to, float step, float base) {
  std::vector<Vec2> out;
  for (int i = from; i <= to; ++i) {
    const float a = base + static_cast<float>(i) * step;
    out.push_back({centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)});
  }
  return out;
}

}  // namespace

void paint_nav_icon(zarn_gui::Painter& painter, NavIcon icon, Rect rect, Color32 colour) {
  const detail::Pen g{painter, colour, rect.center(), 1.0F};
  switch (icon) {
    case NavIcon::Play: g.fill({{-5, -7}, {7, 0}, {-5, 7}}); break;
    case NavIcon::Layers:
      diamond(g, 5, false);
      diamond(g, 0, false);
      diamond(g, -5, true);
      break;
    case NavIcon::Map:
      g.stroke({{-8, -6}, {-2.5F, -8}, {2.5F, -5}, {8, -7}, {8, 6}, {2.5F, 8}, {-2.5F, 5}, {-8, 7}}, true, 1.6F);
      g.line({-2.5F, -8}, {-2.5F, 5}, 1.6F);
      g.line({2.5F, -5}, {2.5F, 8}, 1.6F);
      break;
    case NavIcon::Sliders: {
      const Vec2 knobs[3][2] = {{{-5, -8}, {-1, -3}}, {{2, -2.5F}, {6, 2.5F}}, {{-3, 3}, {1, 8}}};
      const float rails[3] = {-5.5F, 0.0F, 5.5F};
      for (int i = 0; i < 3; ++i) {
        g.line({-8, rails[i]}, {8, rails[i]}, 1.6F);
        g.rect(knobs[i][0], knobs[i][1]);
      }
      break;
    }
    case NavIcon::Info:
      g.circle({0, 0}, 8, 1.6F);
      g.dot({0, -3.8F}, 1.3F);
      g.line({0, -1}, {0, 4.5F}, 1.8F);
      break;
    case NavIcon::Crosshair:
      g.circle({0, 0}, 6, 1.6F);
      g.dot({0, 0}, 1.6F);
      g.line({4, 0}, {9, 0}, 1.6F);
      g.line({-4, 0}, {-9, 0}, 1.6F);
      g.line({0, 4}, {0, 9}, 1.6F);
      g.line({0, -4}, {0, -9}, 1.6F);
      break;
    case NavIcon::Mouse:
      rect_outline(g, {-5.5F, -8}, {5.5F, 8}, 5);
      g.line({0, -8}, {0, -2}, 1.6F);
      g.line({-5.5F, -2}, {5.5F, -2}, 1.6F);
      painter.rect_filled({g.at({-4.5F, -7}), g.at({0, -2})}, zarn_gui::CornerRadius{4, 0, 0, 0}, colour);
      break;
    case NavIcon::Window:
      rect_outline(g, {-8.5F, -6.5F}, {8.5F, 6.5F}, 1);
      g.rect({-8.5F, -6.5F}, {-3.5F, 6.5F});
      g.line({-1, -2.5F}, {6.5F, -2.5F}, 1.6F);
      break;
    case NavIcon::Figure:
      g.circle({0, 0}, 8.5F, 1.4F);
      g.dot({0, -4.6F}, 1.7F);
      g.line({-5, -1.6F}, {5, -1.6F}, 1.6F);
      g.line({0, -1.6F}, {0, 1.8F}, 2.0F);
      g.line({0, 1.4F}, {-3, 5.6F}, 1.6F);
      g.line({0, 1.4F}, {3, 5.6F}, 1.6F);
      break;
    case NavIcon::Picture:
      g.stroke({{-8.5F, 6}, {-2.5F, -3}, {1, 1.5F}, {3.5F, -1}, {8.5F, 6}}, true, 1.6F);
      g.dot({4.5F, -5.5F}, 2.4F);
      break;
    case NavIcon::Monitor:
      rect_outline(g, {-8.5F, -7}, {8.5F, 4}, 1);
      g.line({0, 4}, {0, 7.5F}, 1.6F);
      g.line({-4.5F, 7.5F}, {4.5F, 7.5F}, 1.6F);
      break;
    case NavIcon::Speaker:
      g.fill({{-8, -3}, {-4.5F, -3}, {0, -7}, {0, 7}, {-4.5F, 3}, {-8, 3}});
      for (const float r : {4.0F, 7.5F}) g.open(arc_points({1, 0}, r, r, -3, 3, 0.22F, 0.0F), 1.6F);
      break;
    case NavIcon::Gauge:
      g.open(arc_points({0, 4}, 8.5F, 8.5F, 0, 12, kPi / 12.0F, kPi), 1.6F);
      g.line({0, 4}, {4.78068F, -1.77885F}, 1.8F);
      g.dot({0, 4}, 2.0F);
      break;
    case NavIcon::Person:
      g.circle({0, -3.5F}, 3.8F, 1.6F);
      g.open(arc_points({0, 8.5F}, 7.5F, 6.5F, 0, 12, kPi / 12.0F, kPi), 1.6F);
      break;
  }
}

NavLabel nav_label(const zarn_gui::Region& region, const std::string& text, Color32 colour, float available) {
  const bool cjk = i18n::CJK.load();
  const std::string family = theme::strong(15.0F).family;
  const auto rich = [&](float size) {
    return RichText{.text = text, .family = family, .size = size, .letter_spacing = cjk ? 0.0F : size * 1.8F / 15.0F,
                    .color = colour};
  };
  NavLabel out{galley(region, rich(15.0F)), 15.0F, false};
  const float width = out.galley->size().x;
  if (width <= available) return out;
  out.size = std::max(15.0F * available / width - 0.25F, 12.0F);
  out.galley = galley(region, rich(out.size));
  if (out.galley->size().x <= available) return out;
  out.galley = cut_galley(region, rich(out.size), available);
  out.cut = true;
  return out;
}

zarn_gui::Response nav_item_hinted(zarn_gui::Region& region, NavIcon icon, std::string_view english,
                                   std::optional<NavHint> hint, bool selected, std::optional<std::string_view> tip,
                                   float height) {
  zarn_gui::Context& ctx = region.ctx();
  const std::string label(i18n::t(english));
  const zarn_gui::Response response =
      region.allocate({region.available_size().x, height}, zarn_gui::Sense::clicks());
  const Rect r = response.rect;
  ctx.add_access_node({response.id, zarn_gui::Role::ListItem, label, {.focused = response.has_focus, .checked = selected}, r});
  if (response.gained_focus) ctx.scroll_to_rect(r.expand(7.0F));
  if (response.clicked && !selected) sound::play(ctx, sound::kNavigation);
  if (!detail::paints(region, r)) return response;

  zarn_gui::Painter& p = region.painter();
  const float m = (r.min.y + r.max.y) / 2.0F;
  const float t = motion::reduced(ctx) ? (selected ? 1.0F : 0.0F) : ctx.animate_bool(response.id.with("on"), selected, 0.15F);
  Color32 c{158, 153, 138, 255};
  if (selected) {
    p.add(metal::vgrad(r, {50, 48, 42, 255}, {34, 33, 28, 255}));
    p.line_segment({r.min.x, r.min.y + 0.5F}, {r.max.x, r.min.y + 0.5F}, {1.0F, {22, 22, 22, 22}});
    p.line_segment({r.min.x, r.max.y - 0.5F}, {r.max.x, r.max.y - 0.5F}, {1.0F, {0, 0, 0, 150}});
    c = {226, 222, 182, 255};
  } else if (response.hovered) {
    p.rect_filled(r, {}, {8, 8, 8, 8});
    c = {243, 239, 227, 255};
  }
  p.add(metal::faded_lamp({120, 214, 92, 255}, {r.min.x + 14.0F, m}, 3.5F, t, 1.0F));
  paint_nav_icon(p, icon, {{r.min.x + 29.0F, m - 9.0F}, {r.min.x + 47.0F, m + 9.0F}}, c);
  Galley hint_text;
  float reserve = 12.0F;
  if (hint) {
    hint_text = galley(region, RichText{.text = hint->first, .family = theme::strong(11.0F).family, .size = 11.0F,
                                        .color = hint->second});
    reserve = hint_text->size().x + 36.0F;
  }
  const float available = std::max(r.width() - 60.0F - reserve, 1.0F);
  const float natural =
      galley(region, RichText{.text = label, .family = theme::strong(15.0F).family, .size = 15.0F,
                              .letter_spacing = i18n::CJK.load() ? 0.0F : 1.8F})
          ->size()
          .x;
  const NavLabel laid = nav_label(region, label, c, available);
  const float top = m - laid.galley->size().y / 2.0F;
  if (selected) {
    metal::embossed(p, laid.galley, c, r.min.x + 60.0F, top);
  } else {
    p.galley({r.min.x + 60.0F, top}, laid.galley, c);
  }
  if (ctx.window_focused() && ctx.focused() == response.id) paint_focus_ring(p, r.expand(-10.0F));
  if (hint) {
    const float w = hint_text->size().x;
    const float cx = r.max.x - 22.0F - w / 2.0F;
    const Rect badge{{cx - (w + 12.0F) / 2.0F, m - 9.0F}, {cx + (w + 12.0F) / 2.0F, m + 9.0F}};
    p.add(zarn_gui::Shape{zarn_gui::RectShape{.rect = badge,
                                              .radius = zarn_gui::CornerRadius::same(2.0F),
                                              .fill = scaled(hint->second, 0.12F),
                                              .stroke = {1.0F, scaled(hint->second, 0.5F)},
                                              .stroke_kind = zarn_gui::StrokeKind::Inside}});
    p.galley(badge.center() - hint_text->size() * 0.5F, hint_text, hint->second);
  }
  hint.reset();
  std::string tip_text;
  if (natural > available + 0.5F) {
    tip_text = tip ? label + " · " + std::string(*tip) : label;
  } else if (tip) {
    tip_text = std::string(*tip);
  }
  if (!tip_text.empty()) tooltip::TooltipExt(ctx, response).side_tip(tip_text);
  if (response.hovered) ctx.set_cursor(zarn_gui::Cursor::PointingHand);
  return response;
}

float nav_marker(zarn_gui::Region& region, std::string_view group, Rect selected) {
  zarn_gui::Context& ctx = region.ctx();
  const float target = selected.center().y;
  const zarn_gui::Id key = region.id().with("zarn_ui::nav_marker").with(group);
  const float c = motion::reduced(ctx) ? target : ctx.animate_value(key, target, 0.18F);
  const float h = (selected.height() - 12.0F) / 2.0F;
  const Rect bar{{selected.min.x, c - h}, {selected.min.x + 4.0F, c + h}};
  zarn_gui::Painter& p = region.painter();
  p.rect_filled(bar.expand(1.0F), zarn_gui::CornerRadius::same(1.0F), {0, 0, 0, 160});
  p.add(metal::vgrad(bar, {242, 210, 124, 255}, {142, 113, 48, 255}));
  return c;
}

}  // namespace zarn_ui::widgets
