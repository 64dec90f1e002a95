#include "zarn_ui/glyphs.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>

#include "zarn_gui/accessibility.hpp"
#include "zarn_gui/textures.hpp"
#include "zarn_ui/cards.hpp"
#include "zarn_ui/fonts.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/icon.hpp"
#include "zarn_ui/look.hpp"
#include "zarn_ui/metal.hpp"
#include "zarn_ui/sound.hpp"
#include "zarn_ui/tooltip.hpp"
#include "zarn_ui/widgets.hpp"
#include "pen.hpp"

namespace zarn_ui::widgets {
namespace {

using zarn_gui::Color32;
using zarn_gui::Rect;
using zarn_gui::Shape;
using zarn_gui::Vec2;

std::vector<Vec2> arc(float r, float h) {
  std::vector<Vec2> out;
  for (int i = 0; i <= 8; ++i) {
    const float a = (static_cast<float>(i) / 8.0F - 0.5F) * 2.0F * h;
    out.push_back({1.5F + r * std::cos(a), r * std::sin(a)});
  }
  return out;
}

metal::Slab slab_of(uint8_t tone) {
  if (tone == 0) return metal::Slab::Primary;
  if (tone == 2) return metal::Slab::Danger;
  return metal::Slab::Plain;
}

uint8_t half_up(float v) { return static_cast<uint8_t>(std::min(std::floor(v + 0.5F), 255.0F)); }

}  // namespace

void paint_glyph(zarn_gui::Painter& painter, Glyph glyph, Color32 colour, Vec2 center, float unit) {
  const detail::Pen g{painter, colour, center, unit};
  switch (glyph) {
    case Glyph::Up: g.fill({{0, -4}, {5, 3}, {-5, 3}}); break;
    case Glyph::Down: g.fill({{-5, -3}, {5, -3}, {0, 4}}); break;
    case Glyph::Left: g.fill({{-4, 0}, {3, -5}, {3, 5}}); break;
    case Glyph::Right: g.fill({{4, 0}, {-3, 5}, {-3, -5}}); break;
    case Glyph::Close:
      g.line({-4, -4}, {4, 4}, 1.8F);
      g.line({4, -4}, {-4, 4}, 1.8F);
      break;
    case Glyph::Previous:
      g.fill({{4, -5}, {-3, 0}, {4, 5}});
      g.rect({-5.2F, -5}, {-3, 5});
      break;
    case Glyph::Play: g.fill({{-3.5F, -5.5F}, {5, 0}, {-3.5F, 5.5F}}); break;
    case Glyph::Stop: g.rect({-4.5F, -4.5F}, {4.5F, 4.5F}, 1.0F); break;
    case Glyph::Next:
      g.fill({{-4, -5}, {3, 0}, {-4, 5}});
      g.rect({3, -5}, {5.2F, 5});
      break;
    case Glyph::Search:
      painter.add(Shape{zarn_gui::CircleShape{g.at({-1.5F, -1.5F}), 4.2F * unit, {}, {1.6F * unit, colour}}});
      g.line({1.6F, 1.6F}, {5, 5}, 2.0F);
      break;
    case Glyph::Remove:
      g.line({-5.5F, -3.5F}, {5.5F, -3.5F}, 1.5F);
      g.stroke({{-2, -3.5F}, {-2, -5.5F}, {2, -5.5F}, {2, -3.5F}}, false, 1.5F);
      g.stroke({{-4.2F, -1.8F}, {4.2F, -1.8F}, {3.4F, 5.5F}, {-3.4F, 5.5F}}, true, 1.5F);
      g.line({-1.2F, 0}, {-1, 3.8F}, 1.2F);
      g.line({1.2F, 0}, {1, 3.8F}, 1.2F);
      break;
    case Glyph::OpenFolder:
      g.stroke({{-6, -4.5F}, {-1.5F, -4.5F}, {0, -3}, {6, -3}, {6, 4.5F}, {-6, 4.5F}}, true, 1.5F);
      g.line({-6, -1}, {6, -1}, 1.5F);
      break;
    case Glyph::ToTop:
      g.fill({{0, -2}, {5, 4.5F}, {-5, 4.5F}});
      g.rect({-5, -5.5F}, {5, -3.6F});
      break;
    case Glyph::ToBottom:
      g.fill({{0, 2}, {5, -4.5F}, {-5, -4.5F}});
      g.rect({-5, 3.6F}, {5, 5.5F});
      break;
    case Glyph::Shuffle:
      g.stroke({{-6, -3.5F}, {-2.5F, -3.5F}, {2, 3.5F}, {4.5F, 3.5F}}, false, 1.5F);
      g.stroke({{-6, 3.5F}, {-2.5F, 3.5F}, {2, -3.5F}, {4.5F, -3.5F}}, false, 1.5F);
      g.fill({{4, 1}, {7, 3.5F}, {4, 6}});
      g.fill({{4, -6}, {7, -3.5F}, {4, -1}});
      break;
    case Glyph::Repeat:
      g.stroke({{-5.5F, 1.5F}, {-5.5F, -3.5F}, {3, -3.5F}}, false, 1.5F);
      g.fill({{2.5F, -6}, {6, -3.5F}, {2.5F, -1}});
      g.stroke({{5.5F, -1.5F}, {5.5F, 3.5F}, {-3, 3.5F}}, false, 1.5F);
      g.fill({{-2.5F, 1}, {-6, 3.5F}, {-2.5F, 6}});
      break;
    case Glyph::Volume:
      g.fill({{-6, -2.2F}, {-3, -2.2F}, {0.5F, -5.5F}, {0.5F, 5.5F}, {-3, 2.2F}, {-6, 2.2F}});
      g.open(arc(3.2F, 0.75F), 1.3F);
      g.open(arc(6.0F, 0.8F), 1.3F);
      break;
  }
}

float glyph_unit(float height) { return std::max(height / 26.0F, 0.5F); }

zarn_gui::Response glyph_button(zarn_gui::Region& region, Glyph glyph, uint8_t tone, bool enabled_flag, float width,
                                float height) {
  zarn_gui::Context& ctx = region.ctx();
  const bool enabled = enabled_flag && region.enabled();
  zarn_gui::Sense sense = zarn_gui::Sense::clicks();
  if (!enabled) sense = zarn_gui::Sense::hover();
  const zarn_gui::Response response = region.allocate({width, height}, sense);
  const Rect r = Rect::from_min_size(response.rect.min, {width, height});
  const std::string label(i18n::t(kGlyphNames[static_cast<size_t>(glyph)]));
  const zarn_gui::Response proxy = tooltip::stand_in(region, response).value_or(response);
  ctx.add_access_node({proxy.id, zarn_gui::Role::Button, label, {.disabled = !enabled, .focused = proxy.has_focus}, r});
  if (proxy.gained_focus) ctx.scroll_to_rect(r.expand(7.0F));
  if (enabled && response.clicked) sound::play(ctx, sound::kActionButton);
  if (detail::paints(region, r)) {
    zarn_gui::Painter& p = region.painter();
    const float hover = response.hovered ? 1.0F : 0.0F;
    const float lit = enabled ? hover : 0.0F;
    const float flash = press_light(region, response);
    const bool pressed = enabled && response.pointer_down;
    const metal::Slab style = slab_of(tone);
    p.add(metal::slab(ctx, r, style, pressed, std::max(lit, 1.6F * flash)));
    Color32 colour = metal::slab_text_colour(style, hover);
    if (!enabled) {
      p.rect_filled(r, zarn_gui::CornerRadius::same(2.0F), {0, 0, 0, 110});
      colour = {124, 119, 106, 255};
    }
    const float u = glyph_unit(r.height());
    const Vec2 c{r.center().x, r.center().y + (pressed ? 1.0F : 0.0F)};
    if (tone == 0 && enabled) {
      paint_glyph(p, glyph, {80, 80, 80, 80}, c + Vec2{0.0F, 1.0F}, u);
    } else {
      paint_glyph(p, glyph, {0, 0, 0, 190}, c + Vec2{1.0F, 1.0F}, u);
    }
    paint_glyph(p, glyph, colour, c, u);
    if (ctx.window_focused() && ctx.focused() == proxy.id) paint_focus_ring(p, r);
  }
  if (enabled && response.hovered) ctx.set_cursor(zarn_gui::Cursor::PointingHand);
  return response;
}

uint32_t emblem_side(Rect rect, float pixels_per_point) {
  const float n = std::round(std::max(rect.width(), rect.height()) * pixels_per_point);
  if (!(n >= 16.0F)) return 16;  // also a NaN size
  return static_cast<uint32_t>(std::min(n, 1024.0F));
}

void paint_emblem(zarn_gui::Painter& painter, zarn_gui::Context& ctx, Rect rect) {
  const uint32_t n = emblem_side(rect, ctx.pixels_per_point());
  const zarn_gui::Id key = zarn_gui::Id::of("zarn_ui::emblem").with(uint64_t{n});
  std::optional<zarn_gui::TextureId> texture = ctx.memory().get<zarn_gui::TextureId>(key);
  if (!texture) {
    std::vector<uint8_t> rgba = icon::emblem_rgba(n);
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
      const uint32_t a = rgba[i + 3];
      for (size_t k = 0; k < 3; ++k) rgba[i + k] = static_cast<uint8_t>((rgba[i + k] * a + 127) / 255);
    }
    auto made = ctx.textures().set("emblem-" + std::to_string(n),
                                   zarn_gui::ImageData{{n, n}, std::move(rgba), zarn_gui::Alpha::Premultiplied}, {});
    if (!made) return;  // a refused texture leaves the emblem out
    texture = *made;
    ctx.memory().insert(key, *texture);
  }
  painter.image(*texture, rect, {{0.0F, 0.0F}, {1.0F, 1.0F}}, Color32::white());
}

std::vector<std::string> chord_keys(std::string_view chord) {
  std::vector<std::string> keys;
  size_t start = 0;
  while (start <= chord.size()) {
    const size_t plus = std::min(chord.find('+', start), chord.size());
    std::string_view part = chord.substr(start, plus - start);
    while (!part.empty() && std::isspace(static_cast<unsigned char>(part.front()))) part.remove_prefix(1);
    while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back()))) part.remove_suffix(1);
    if (!part.empty()) {
      std::string key(part);
      for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      keys.push_back(std::move(key));
    }
    start = plus + 1;
  }
  return keys;
}

zarn_gui::Response key_binding(zarn_gui::Region& region, std::string_view chord, bool listening, float min_width) {
  zarn_gui::Context& ctx = region.ctx();
  const std::string family = theme::strong(12.0F).family;
  std::vector<Galley> keys;
  for (std::string& key : chord_keys(chord)) {
    keys.push_back(galley(region, RichText{.text = std::move(key), .family = family, .size = 12.0F}));
  }
  const Galley plus = galley(region, RichText{.text = "+", .family = family, .size = 11.0F});
  const float p = plus->size().x;
  float total = 0.0F;
  for (const Galley& k : keys) total += std::max(k->size().x + 12.0F, 22.0F);
  if (!keys.empty()) total += (p + 12.0F) * static_cast<float>(keys.size() - 1);
  const zarn_gui::Response response =
      region.allocate({std::max(min_width, total + 12.0F), 28.0F}, zarn_gui::Sense::clicks());
  const Rect r = response.rect;
  ctx.add_access_node({response.id, zarn_gui::Role::Button, std::string(chord), {.focused = response.has_focus}, r});
  if (response.gained_focus) ctx.scroll_to_rect(r.expand(7.0F));
  if (response.clicked) sound::play(ctx, sound::kActionButton);
  if (detail::paints(region, r)) {
    zarn_gui::Painter& painter = region.painter();
    const float hover = response.hovered ? 1.0F : 0.0F;
    painter.add(metal::slab(ctx, r, metal::Slab::Sunken, false, listening ? 1.0F : hover));
    if (listening) {
      const Galley prompt =
          galley(region, RichText{.text = std::string(i18n::t("PRESS A KEY…")), .family = family, .size = 12.0F});
      const float pulse = 0.65F + 0.35F * std::abs(std::sin(4.0F * static_cast<float>(ctx.time())));
      painter.galley(r.center() - prompt->size() * 0.5F, prompt,
                     Color32{half_up(242 * pulse), half_up(210 * pulse), half_up(124 * pulse), half_up(255 * pulse)});
      ctx.request_repaint();
    } else {
      const Color32 from = theme::LOOK != 0 ? theme::BATTLE_PALETTE.button_text : Color32{226, 222, 182, 255};
      const auto mix = [hover](uint8_t a, uint8_t b) { return half_up(a + (b - a) * hover); };
      const Color32 ink{mix(from.r, 255), mix(from.g, 250), mix(from.b, 214), mix(from.a, 255)};
      const float cy = r.center().y;
      float x = r.center().x - total / 2.0F;
      for (size_t i = 0; i < keys.size(); ++i) {
        const float w = std::max(keys[i]->size().x + 12.0F, 22.0F);
        const Rect cap{{x, cy - 11.0F}, {x + w, cy + 11.0F}};
        painter.add(metal::slab(ctx, cap, metal::Slab::Plain, false, hover));
        metal::slab_text(painter, keys[i], true, ink, false, cap.center());
        x = cap.max.x;
        if (i + 1 < keys.size()) {
          painter.galley({x + 6.0F, cy - plus->size().y / 2.0F}, plus, Color32{124, 119, 106, 255});
          x += p + 12.0F;
        }
      }
    }
    focus_ring(region, response, r);
  }
  if (response.hovered) ctx.set_cursor(zarn_gui::Cursor::PointingHand);
  return response;
}

}  // namespace zarn_ui::widgets
