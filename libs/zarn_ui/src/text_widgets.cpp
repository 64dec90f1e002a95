#include "zarn_ui/text_widgets.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "zarn_gui/accessibility.hpp"
#include "zarn_gui/popups.hpp"
#include "zarn_ui/cards.hpp"
#include "zarn_ui/fonts.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/metal.hpp"
#include "zarn_ui/sound.hpp"
#include "zarn_ui/tooltip.hpp"

namespace zarn_ui::widgets {
namespace {

using zarn_gui::Color32;
using zarn_gui::Rect;
using zarn_gui::Vec2;

size_t rows_of(const Galley& g) { return g->rows.size(); }

// A layout at `width` is bad for `pretty_width` when it adds rows or ends on a lone word.
bool lone_last_word(const Galley& g) { return !g->rows.empty() && last_row_words(*g) < 2; }

std::shared_ptr<const zarn_gui::Galley> single(zarn_gui::Context& ctx, std::string text, const zarn_gui::FontId& font,
                                               Color32 colour) {
  zarn_gui::TextFormat format;
  format.family = font.family;
  format.size = font.size;
  format.color = colour;
  return ctx.fonts().layout_no_wrap(std::move(text), format);
}

}  // namespace

RichText title_text(std::string_view text, float size) {
  return RichText{.text = std::string(text), .family = theme::display(size).family, .size = size,
                  .letter_spacing = i18n::CJK.load() ? 0.0F : 1.2F};
}

FittedLayout fit_title(const zarn_gui::Region& region, std::string_view text, float base, float budget) {
  Galley full = galley(region, title_text(text, base));
  if (full->size().x <= budget) return {full, base, false};
  float lo = 0.6F * base;
  Galley fitting = galley(region, title_text(text, lo));
  if (fitting->size().x > budget) return {cut_galley(region, title_text(text, lo), budget), lo, true};
  float hi = base;
  for (int step = 0; step < 8; ++step) {
    const float mid = (lo + hi) / 2.0F;
    Galley at = galley(region, title_text(text, mid));
    if (at->size().x <= budget) {
      lo = mid;
      fitting = std::move(at);
    } else {
      hi = mid;
    }
  }
  return {fitting, lo, false};
}

zarn_gui::Response fitted_title(zarn_gui::Region& region, std::string_view text, Color32 colour, float base) {
  const float available = std::max(region.available_size().x, 0.0F);
  const FittedLayout fitted = fit_title(region, text, base, std::max(available - 3.0F, 0.0F));
  const Vec2 size = fitted.galley->size();
  const zarn_gui::Response response =
      region.allocate({std::min(size.x + 3.0F, available), size.y + 2.0F}, zarn_gui::Sense::hover());
  region.ctx().add_access_node({response.id, zarn_gui::Role::Label, std::string(text), {}, response.rect});
  zarn_gui::Painter painter = region.painter().with_clip_rect(
      {{response.rect.min.x, -std::numeric_limits<float>::infinity()},
       {response.rect.max.x, std::numeric_limits<float>::infinity()}});
  metal::embossed(painter, fitted.galley, colour, response.rect.min.x + 1.0F, response.rect.min.y);
  if (fitted.cut) tooltip::TooltipExt(region.ctx(), response).hover_tip(text);
  return response;
}

size_t last_row_words(const zarn_gui::Galley& galley) {
  if (galley.rows.empty()) return 0;
  size_t words = 0;
  bool in_word = false;
  for (const auto& glyph : galley.rows.back().glyphs) {
    const bool space = u_isUWhiteSpace(static_cast<UChar32>(glyph.chr)) != 0;
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

float balanced_width(const zarn_gui::Region& region, const RichText& text, float width) {
  const size_t n = rows_of(wrapped_galley(region, text, width));
  if (n < 2) return width;
  float lo = width / static_cast<float>(n);
  float hi = width;
  while (hi - lo > 1.0F) {
    const float mid = (lo + hi) / 2.0F;
    if (rows_of(wrapped_galley(region, text, mid)) > n) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return std::min(std::ceil(hi), width);
}

float pretty_width(const zarn_gui::Region& region, const RichText& text, float width) {
  const Galley full = wrapped_galley(region, text, width);
  if (rows_of(full) < 2 || last_row_words(*full) >= 2) return width;
  const float balanced = balanced_width(region, text, width);
  if (lone_last_word(wrapped_galley(region, text, balanced))) return width;
  float good = balanced;
  float bad = width;
  while (bad - good > 1.0F) {
    const float mid = (good + bad) / 2.0F;
    const Galley at = wrapped_galley(region, text, mid);
    if (rows_of(at) > rows_of(full) || lone_last_word(at)) {
      bad = mid;
    } else {
      good = mid;
    }
  }
  return std::floor(good);
}

namespace {
zarn_gui::Response width_label(zarn_gui::Region& region, const RichText& text, float width) {
  return region.scope([&](zarn_gui::Region& inner) {
    const Galley laid = wrapped_galley(inner, text, width);
    const zarn_gui::Response r = inner.allocate(laid->size(), zarn_gui::Sense::hover());
    inner.painter().galley(r.rect.min, laid);
    inner.ctx().add_access_node({r.id, zarn_gui::Role::Label, text.text, {}, r.rect});
    return r;
  });
}
}  // namespace

zarn_gui::Response pretty_label(zarn_gui::Region& region, RichText text) {
  return width_label(region, text, pretty_width(region, text, region.available_size().x));
}

zarn_gui::Response balanced_label(zarn_gui::Region& region, RichText text) {
  return width_label(region, text, balanced_width(region, text, region.available_size().x));
}

float figure_width(zarn_gui::Painter&, zarn_gui::Context& ctx, const zarn_gui::FontId& font) {
  float widest = 0.0F;
  for (char digit = '0'; digit <= '9'; ++digit) {
    widest = std::max(widest, single(ctx, std::string(1, digit), font, Color32::white())->size().x);
  }
  return widest;
}

Rect paint_figures(zarn_gui::Painter& painter, zarn_gui::Context& ctx, std::string_view text,
                   const zarn_gui::FontId& font, Color32 colour, float right, float middle) {
  if (text.empty()) return {{right, middle}, {right, middle}};
  const float cell = figure_width(painter, ctx, font);
  // One cell per character (code point).
  std::vector<std::string> chars;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    chars.emplace_back(text.substr(i, len));
    i += len;
  }
  const auto n = static_cast<float>(chars.size());
  float tallest = 0.0F;
  for (size_t i = 0; i < chars.size(); ++i) {
    const auto laid = single(ctx, chars[i], font, colour);
    const Vec2 size = laid->size();
    tallest = std::max(tallest, size.y);
    painter.galley({right - cell * n + cell * static_cast<float>(i) + (cell - size.x) / 2.0F, middle - size.y / 2.0F},
                   laid);
  }
  return {{right - cell * n, middle - tallest / 2.0F}, {right, middle + tallest / 2.0F}};
}

bool search_has_magnifier(const zarn_gui::Style& style, float hint_width, float width) {
  const auto clamp = [](float v) { return std::clamp(std::round(v), -128.0F, 127.0F); };
  const float left = clamp(style.spacing.button_padding.x);
  const float right = clamp(style.spacing.button_padding.x + style.spacing.icon_width + style.spacing.icon_spacing);
  return hint_width + left + right + 2.0F <= width;
}

zarn_gui::Response search_field(zarn_gui::Region& region, std::string& text, std::string_view hint,
                                std::optional<zarn_gui::Id> id, float width) {
  const zarn_gui::Style& style = region.style();
  const zarn_gui::Spacing& sp = style.spacing;
  const auto clamp = [](float v) { return std::clamp(std::round(v), -128.0F, 127.0F); };
  const float left = clamp(sp.button_padding.x);
  const float full_right = clamp(sp.button_padding.x + sp.icon_width + sp.icon_spacing);
  const float hint_width = region.text_galley(hint, zarn_gui::TextStyle::Body, {124, 119, 106, 255})->size().x;
  const bool magnifier = search_has_magnifier(style, hint_width, width);
  const float row = region.text_galley("Ag", zarn_gui::TextStyle::Button, Color32::white())->size().y;
  zarn_gui::TextField field;
  field.hint = std::string(hint);
  field.margin = {left, magnifier ? full_right : left, 2.0F, 2.0F};
  field.width = width;
  field.min_height = std::max(2.0F * sp.button_padding.y + row, sp.interact_size.y);
  field.id = id;
  const zarn_gui::Response response = field.show(region, text);
  if (magnifier) {
    const Vec2 c{response.rect.max.x - sp.button_padding.x - sp.icon_width / 2.0F, response.rect.center().y};
    const Color32 colour = region.ctx().window_focused() && response.has_focus ? Color32{216, 180, 86, 255}
                           : response.hovered                                   ? Color32{216, 211, 196, 255}
                                                                                : Color32{158, 153, 138, 255};
    region.painter().add(zarn_gui::Shape{zarn_gui::CircleShape{c + Vec2{-1.5F, -1.5F}, 4.2F, Color32::transparent(),
                                                               {1.6F, colour}}});
    region.painter().line_segment(c + Vec2{1.6F, 1.6F}, c + Vec2{5.0F, 5.0F}, {2.0F, colour});
  }
  return response;
}

zarn_gui::Response toggle_named(zarn_gui::Region& region, bool& on, std::string_view english) {
  zarn_gui::Context& ctx = region.ctx();
  zarn_gui::Response response = region.allocate({48.0F, 22.0F}, zarn_gui::Sense::clicks());
  const Rect r = Rect::from_min_size(response.rect.min, {48.0F, 22.0F});
  if (response.clicked) {
    on = !on;
    response.mark_changed();
    sound::play(ctx, sound::kToggle);
  }
  ctx.add_access_node({response.id, zarn_gui::Role::CheckBox, std::string(i18n::t(english)),
                       {.disabled = !region.enabled(), .focused = response.has_focus, .checked = on}, r});
  if (response.gained_focus) ctx.scroll_to_rect(r.expand(7.0F));
  if (region.visible() && !ctx.will_discard() && r.intersect(region.clip_rect()).is_positive()) {
    const float t = ctx.animate_bool(response.id, on, region.style().animation_time, zarn_gui::Ease::CubicOut);
    const float hover = response.hovered ? 1.0F : 0.0F;
    zarn_gui::Painter& p = region.painter();
    p.add(metal::slab(ctx, r, metal::Slab::Sunken, false, hover));
    p.add(metal::faded_lamp({120, 214, 92, 255}, {r.min.x + 11.0F, (r.min.y + r.max.y) / 2.0F}, 4.0F, t, 1.0F));
    const float k = (r.min.x + 2.0F) * (1.0F - t) + (r.max.x - 24.0F) * t;
    const Rect knob{{k, r.min.y + 2.0F}, {k + 22.0F, r.max.y - 2.0F}};
    p.add(metal::slab(ctx, knob, metal::Slab::Plain, false, hover));
    const float c = knob.center().x;
    for (const float x : {c - 4.0F, c, c + 4.0F}) {
      p.line_segment({x, r.min.y + 7.0F}, {x, r.max.y - 7.0F}, {1.0F, {0, 0, 0, 130}});
      p.line_segment({x + 1.0F, r.min.y + 7.0F}, {x + 1.0F, r.max.y - 7.0F}, {1.0F, {40, 40, 40, 40}});
    }
    focus_ring(region, response, r);
  }
  if (response.hovered) ctx.set_cursor(zarn_gui::Cursor::PointingHand);
  return response;
}

}  // namespace zarn_ui::widgets
