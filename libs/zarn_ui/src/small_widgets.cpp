#include "zarn_ui/small_widgets.hpp"

#include <cstdlib>
#include <numbers>
#include <utility>

#include "pen.hpp"
#include "zarn_gui/accessibility.hpp"
#include "zarn_ui/cards.hpp"
#include "zarn_ui/fonts.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/look.hpp"
#include "zarn_ui/metal.hpp"
#include "zarn_ui/sound.hpp"
#include "zarn_ui/text_widgets.hpp"
#include "zarn_ui/widgets.hpp"

namespace zarn_ui::widgets {
namespace {

using zarn_gui::Color32;
using zarn_gui::Rect;
using zarn_gui::Vec2;

constexpr Color32 kGold{242, 210, 124, 255};
constexpr Color32 kGoldDim{216, 180, 86, 255};

float spacing(float wide) { return i18n::CJK.load() ? 0.0F : wide; }

// Each channel times `k`, rounded, at most 255.
Color32 scaled(Color32 c, float k) {
  const auto one = [k](uint8_t v) { return static_cast<uint8_t>(std::min(std::lround(v * k), 255L)); };
  return {one(c.r), one(c.g), one(c.b), one(c.a)};
}

uint8_t channel(double v) { return static_cast<uint8_t>(std::min(std::round(v), 255.0)); }

}  // namespace

std::string figures_text(uint64_t value, size_t digits, bool zero_pad) {
  std::string text = std::to_string(value);
  if (!zero_pad) return text;
  if (digits > 65535) std::abort();  // callers pass small field widths
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

zarn_gui::Response figures(zarn_gui::Region& region, uint64_t value, size_t digits, bool zero_pad,
                           const zarn_gui::FontId& font, Color32 colour) {
  zarn_gui::Context& ctx = region.ctx();
  const std::string text = figures_text(value, digits, zero_pad);
  const float cell = figure_width(region.painter(), ctx, font);
  zarn_gui::TextFormat format;
  format.family = font.family;
  format.size = font.size;
  const float height = ctx.fonts().layout_no_wrap("0", format)->size().y;
  const zarn_gui::Response response =
      region.allocate({cell * static_cast<float>(digits), height}, zarn_gui::Sense::hover());
  const Rect r = response.rect;
  paint_figures(region.painter(), ctx, text, font, colour, r.max.x, r.center().y);
  return response;
}

zarn_gui::Response tag(zarn_gui::Region& region, std::string_view english, Color32 colour) {
  const RichText rich{.text = std::string(i18n::t(english)),
                      .family = theme::strong(10.5F).family,
                      .size = 10.5F,
                      .letter_spacing = spacing(0.8F),
                      .color = colour};
  Galley g = galley(region, rich);
  const float m = region.max_rect().width();
  if (region.layout().wrap && m > 24.0F && m < g->size().x + 12.0F) g = wrapped_galley(region, rich, m - 12.0F);
  const Vec2 size{g->size().x + 12.0F, std::max(g->size().y + 4.0F, 18.0F)};
  const zarn_gui::Response response = region.allocate(size, zarn_gui::Sense::hover());
  const Rect r = response.rect;
  region.ctx().add_access_node({response.id, zarn_gui::Role::Label, rich.text, {}, r});
  zarn_gui::Painter& p = region.painter();
  p.add(zarn_gui::Shape{zarn_gui::RectShape{.rect = r,
                                            .radius = zarn_gui::CornerRadius::same(2.0F),
                                            .fill = {0, 0, 0, 90},
                                            .stroke = {1.0F, scaled(colour, 0.4F)},
                                            .stroke_kind = zarn_gui::StrokeKind::Inside}});
  p.galley(r.center() - g->size() * 0.5F, g, colour);
  return response;
}

float chip_lamp(bool on, bool enabled) {
  if (!on) return 0.0F;
  return enabled ? 1.0F : 0.5F;
}

zarn_gui::Response chip(zarn_gui::Region& region, std::string_view english, bool on) {
  zarn_gui::Context& ctx = region.ctx();
  const bool enabled = region.enabled();
  const Color32 text_colour =
      !enabled ? Color32{124, 119, 106, 255} : (on ? Color32{243, 239, 227, 255} : Color32{158, 153, 138, 255});
  const RichText rich{.text = std::string(i18n::t(english)),
                      .family = theme::strong(11.0F).family,
                      .size = 11.0F,
                      .letter_spacing = spacing(1.0F),
                      .color = text_colour};
  const Galley g = galley(region, rich);
  const zarn_gui::Response response = region.allocate(
      {g->size().x + 32.0F, 26.0F}, enabled ? zarn_gui::Sense::clicks() : zarn_gui::Sense::hover());
  const Rect r = response.rect;
  ctx.add_access_node(
      {response.id, zarn_gui::Role::CheckBox, rich.text, {.disabled = !enabled, .focused = response.has_focus, .checked = on}, r});
  if (response.gained_focus) ctx.scroll_to_rect(r.expand(7.0F));
  zarn_gui::Painter& p = region.painter();
  p.add(metal::slab(ctx, r, metal::Slab::Sunken, false, 0.0F));
  if (enabled && response.hovered) {
    p.rect_filled(r.expand(-2.5F), zarn_gui::CornerRadius::same(1.0F), {10, 10, 10, 10});
    ctx.set_cursor(zarn_gui::Cursor::PointingHand);
  }
  const float middle = r.center().y;
  p.add(metal::faded_lamp(kGold, {r.min.x + 13.0F, middle}, 3.5F, chip_lamp(on, enabled), 1.0F));
  p.galley({r.min.x + 23.0F, middle - g->size().y * 0.5F}, g, text_colour);
  // The ring sits 1 point outside the chip: the standard ring grows by 3.
  if (ctx.window_focused() && ctx.focused() == response.id) paint_focus_ring(p, r.expand(-2.0F));
  if (response.clicked) sound::play(ctx, sound::kToggle);
  return response;
}

zarn_gui::Response check_box_named(zarn_gui::Region& region, bool& ticked, std::string_view english) {
  zarn_gui::Context& ctx = region.ctx();
  zarn_gui::Response response = region.allocate({20.0F, 20.0F}, zarn_gui::Sense::clicks());
  const Rect r = Rect::from_min_size(response.rect.min, {20.0F, 20.0F});
  if (response.clicked) {
    ticked = !ticked;
    response.mark_changed();
    sound::play(ctx, sound::kToggle);
  }
  ctx.add_access_node({response.id, zarn_gui::Role::CheckBox, std::string(i18n::t(english)),
                       {.disabled = !region.enabled(), .focused = response.has_focus, .checked = ticked}, r});
  if (response.gained_focus) ctx.scroll_to_rect(r.expand(7.0F));
  if (detail::paints(region, r)) {
    zarn_gui::Painter& p = region.painter();
    const Rect inner = r.expand(-1.0F);
    p.add(metal::well(inner, response.hovered ? Color32{44, 42, 36, 255} : Color32{13, 14, 9, 255}));
    if (ticked) {
      std::vector<Vec2> tick;
      for (const Vec2 f : {Vec2{0.24F, 0.52F}, Vec2{0.43F, 0.72F}, Vec2{0.78F, 0.30F}}) {
        tick.push_back(inner.min + Vec2{inner.width() * f.x, inner.height() * f.y});
      }
      std::vector<Vec2> shadow = tick;
      for (Vec2& v : shadow) v = v + Vec2{0.5F, 1.0F};
      p.add(zarn_gui::Shape{zarn_gui::PathShape{std::move(shadow), false, {}, {2.4F, {0, 0, 0, 200}}}});
      const Color32 ink = theme::LOOK != 0 ? theme::BATTLE_PALETTE.accent_bright : kGold;
      const float width = ink == Color32::transparent() ? 0.0F : 2.2F;
      p.add(zarn_gui::Shape{zarn_gui::PathShape{std::move(tick), false, {}, {width, ink}}});
    }
    focus_ring(region, response, r);
  }
  if (response.hovered) ctx.set_cursor(zarn_gui::Cursor::PointingHand);
  return response;
}

namespace detail {
float widest_one_line(zarn_gui::Region& region, zarn_gui::TextStyle style, std::span<const std::string> texts) {
  const auto& styles = region.style().text_styles;
  const auto found = styles.find(style);
  if (found == styles.end()) std::abort();  // a page removed a text style the kit relies on
  zarn_gui::TextFormat format;
  format.family = found->second.family;
  format.size = found->second.size;
  float widest = 0.0F;
  for (const std::string& text : texts) {
    widest = std::max(widest, region.ctx().fonts().layout_no_wrap(text, format)->size().x);
  }
  return widest;
}
}  // namespace detail

float value_box_width(zarn_gui::Region& region, std::span<const std::string> values) {
  const zarn_gui::Style& s = region.style();
  const float widest = detail::widest_one_line(region, zarn_gui::TextStyle::ValueBox, values);
  return std::ceil(std::max(widest + 2.0F * s.spacing.button_padding.x + 2.0F, s.spacing.interact_size.x));
}

zarn_gui::Response footer_link_with(zarn_gui::Region& region, std::string_view english, bool play) {
  zarn_gui::Context& ctx = region.ctx();
  const RichText rich{.text = std::string(i18n::t(english)), .family = theme::strong(11.5F).family, .size = 11.5F};
  const Galley g = galley(region, rich);
  const zarn_gui::Response response =
      region.allocate({g->size().x + 16.0F, g->size().y + 2.0F}, zarn_gui::Sense::clicks());
  const Rect r = response.rect;
  ctx.add_access_node({response.id, zarn_gui::Role::Link, rich.text, {.focused = response.has_focus}, r});
  if (response.gained_focus) ctx.scroll_to_rect(r.expand(7.0F));
  if (response.clicked) sound::play(ctx, sound::kNavigation);
  if (detail::paints(region, r)) {
    zarn_gui::Painter& p = region.painter();
    const bool focused = ctx.window_focused() && ctx.focused() == response.id;
    const bool lit = response.hovered || focused;
    const Color32 c = lit ? kGold : kGoldDim;
    const float x0 = r.min.x;
    const float y0 = r.min.y;
    const float cy = r.center().y;
    constexpr Color32 kShade{0, 0, 0, 150};
    if (play) {
      const std::vector<Vec2> tri{{x0 + 1.0F, cy - 4.5F}, {x0 + 8.5F, cy}, {x0 + 1.0F, cy + 4.5F}};
      p.add(zarn_gui::Shape{zarn_gui::PathShape{tri, true, {}, {2.0F, kShade}}});
      p.add(zarn_gui::Shape{zarn_gui::PathShape{tri, true, c, {}}});
    } else {
      const float b = x0 + 3.0F;
      const float a = cy + 2.5F;
      const auto note = [&](float radius, float width, Color32 colour) {
        p.circle_filled({b, a}, radius, colour);
        p.line_segment({b + 2.3F, a}, {b + 2.3F, a - 7.5F}, {width, colour});
        p.line_segment({b + 2.3F, a - 7.5F}, {b + 5.8F, a - 4.2F}, {width, colour});
      };
      note(3.6F, 3.4F, kShade);
      note(2.6F, 1.4F, c);
    }
    metal::outlined(p, g, c, x0 + 15.0F, y0 + 1.0F);
    if (lit) {
      const float y = y0 + 1.0F + g->size().y - 1.5F;
      p.line_segment({x0 + 15.0F, y}, {x0 + 15.0F + g->size().x, y}, {1.0F, c});
    }
    if (focused) paint_focus_ring(p, r.expand(2.0F));
  }
  if (response.hovered) ctx.set_cursor(zarn_gui::Cursor::PointingHand);
  return response;
}

GlowGrid glow_grid(float r0, float r1) {
  const float rings = std::clamp(std::ceil((r1 - r0) / 16.0F), 6.0F, 32.0F);
  const float segments = std::clamp(r1 * 0.6F, 24.0F, 96.0F);
  return {static_cast<uint32_t>(rings), static_cast<uint32_t>(segments)};
}

zarn_gui::Mesh soft_glow_mesh(Color32 colour, float cx, float cy, float r0, float r1) {
  const auto [n, m] = glow_grid(r0, r1);
  const double a = colour.a;
  double rgb[3] = {static_cast<double>(colour.r), static_cast<double>(colour.g), static_cast<double>(colour.b)};
  if (colour.a != 0 && colour.a != 255) {
    for (double& c : rgb) c = std::min(std::floor(c * 255.0 / a + 0.5), 255.0);
  }
  const auto tinted = [&](double w) {
    return Color32{channel(w * rgb[0] / 255.0), channel(w * rgb[1] / 255.0), channel(w * rgb[2] / 255.0), channel(w)};
  };
  zarn_gui::Mesh mesh;
  mesh.vertices.reserve(1 + size_t{n + 1} * m);
  mesh.vertices.push_back({{cx, cy}, {}, tinted(a)});
  for (uint32_t k = 0; k <= n; ++k) {
    const float f = static_cast<float>(k) / static_cast<float>(n);
    const float rho = r0 + (r1 - r0) * f;
    const double w = (1.0 - f * f) * (1.0 - f * f) * a;
    const Color32 ring = tinted(w);
    for (uint32_t j = 0; j < m; ++j) {
      const float theta = static_cast<float>(j) / static_cast<float>(m) * 2.0F * std::numbers::pi_v<float>;
      mesh.vertices.push_back({{cx + rho * std::cos(theta), cy + rho * std::sin(theta)}, {}, ring});
    }
  }
  for (uint32_t j = 1; j < m; ++j) mesh.indices.insert(mesh.indices.end(), {0, j, j + 1});
  mesh.indices.insert(mesh.indices.end(), {0, m, 1});
  for (uint32_t k = 0; k < n; ++k) {
    for (uint32_t j = 0; j < m; ++j) {
      const uint32_t next = (j + 1) % m;
      const uint32_t a0 = 1 + k * m + j;
      const uint32_t b0 = 1 + (k + 1) * m + j;
      const uint32_t b1 = 1 + (k + 1) * m + next;
      const uint32_t a1 = 1 + k * m + next;
      mesh.indices.insert(mesh.indices.end(), {a0, b0, b1, a0, b1, a1});
    }
  }
  return mesh;
}

void soft_glow(zarn_gui::Painter& painter, Color32 colour, float cx, float cy, float r0, float r1) {
  painter.add(zarn_gui::Shape{zarn_gui::MeshShape{
      std::make_shared<const zarn_gui::Mesh>(soft_glow_mesh(colour, cx, cy, r0, r1))}});
}

}  // namespace zarn_ui::widgets
