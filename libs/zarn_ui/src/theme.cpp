#include "zarn_ui/theme.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "zarn_base/numeric.hpp"
#include "zarn_base/unicode.hpp"
#include "zarn_ui/look.hpp"

namespace zarn_ui::theme {
namespace {

constexpr Color32 kBlack = Color32::black();
constexpr Color32 kWhite = Color32::white();
// Below this relative luminance a background counts as dark, and text is moved toward white.
constexpr float kDarkLuminance = 0.179F;
constexpr int kLegibleSteps = 12;

// Theme keys that replace their own colour and derive nothing.
struct PlainKey {
  std::string_view key;
  Color32 Palette::*field;
};
constexpr std::array<PlainKey, 10> kPlainKeys = {{{"accent_bright", &Palette::accent_bright},
                                                  {"text_bright", &Palette::text_bright},
                                                  {"info", &Palette::info},
                                                  {"button_text", &Palette::button_text},
                                                  {"metal", &Palette::metal},
                                                  {"energy", &Palette::energy},
                                                  {"classic.text", &Palette::classic_text},
                                                  {"classic.button_text", &Palette::classic_button_text},
                                                  {"classic.dim", &Palette::classic_dim},
                                                  {"classic.pressed", &Palette::classic_pressed}}};

uint8_t rounded_byte(float value) {
  return static_cast<uint8_t>(std::clamp(std::round(value), 0.0F, 255.0F));
}

// A channel of a partly transparent colour divided by its alpha (alpha 0 and 255 keep the bytes).
Color32 unpremultiplied(Color32 c) {
  if (c.a == 0 || c.a == 255) return c;
  const float scale = 255.0F / static_cast<float>(c.a);
  const auto channel = [&](uint8_t v) {
    return static_cast<uint8_t>(std::min(zarn_base::saturate_cast<uint32_t>(static_cast<float>(v) * scale + 0.5F), 255U));
  };
  return {channel(c.r), channel(c.g), channel(c.b), c.a};
}

float linear(uint8_t byte) {
  const float c = static_cast<float>(byte) / 255.0F;
  return c <= 0.03928F ? c / 12.92F : std::pow((c + 0.055F) / 1.055F, 2.4F);
}

float luminance(Color32 c) { return 0.2126F * linear(c.r) + 0.7152F * linear(c.g) + 0.0722F * linear(c.b); }

float ratio(float la, float lb) { return (std::max(la, lb) + 0.05F) / (std::min(la, lb) + 0.05F); }

std::optional<uint32_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  return std::nullopt;
}

zarn_gui::WidgetVisuals widget_state(zarn_gui::Stroke border, zarn_gui::Stroke text, Color32 fill) {
  return {.bg_fill = fill, .weak_bg_fill = fill, .bg_stroke = border, .corner_radius = 2.0F, .fg_stroke = text,
          .expansion = 0.0F};
}

std::string swapped_family(const std::string& family, bool hud) {
  if (hud) {
    if (family == "zarn-strong") return "zarn-hud-strong";
    if (family == "zarn-display") return "zarn-hud-display";
  } else {
    if (family == "zarn-hud-strong") return "zarn-strong";
    if (family == "zarn-hud-display") return "zarn-display";
  }
  return family;
}

}  // namespace

Palette pal() { return LOOK != 0 ? BATTLE_PALETTE : Palette::MODERN; }

Color32 mixed(Color32 c, Color32 other, float t) {
  const auto channel = [t](uint8_t from, uint8_t to) {
    const float value = static_cast<float>(from) * (1.0F - t) + static_cast<float>(to) * t + 0.5F;
    return static_cast<uint8_t>(std::min(zarn_base::saturate_cast<uint32_t>(value), 255U));
  };
  return {channel(c.r, other.r), channel(c.g, other.g), channel(c.b, other.b), channel(c.a, other.a)};
}

Color32 brightened(Color32 accent) {
  const Color32 straight = unpremultiplied(accent);
  const float r = static_cast<float>(straight.r) / 255.0F;
  const float g = static_cast<float>(straight.g) / 255.0F;
  const float b = static_cast<float>(straight.b) / 255.0F;
  const float high = std::max({r, g, b});
  const float low = std::min({r, g, b});
  const float d = high - low;
  const float saturation = high > 0.0F ? d / high * 0.82F : 0.0F;
  float hue = 0.0F;
  if (d != 0.0F) {
    if (high == r) {
      hue = std::fmod((g - b) / d, 6.0F);
      if (hue < 0.0F) hue += 6.0F;
    } else if (high == g) {
      hue = (b - r) / d + 2.0F;
    } else {
      hue = (r - g) / d + 4.0F;
    }
  }
  const float value = std::min(high * 1.12F, 1.0F);
  const float c = value * saturation;
  const float x = c * (1.0F - std::abs(hue - 2.0F * std::trunc(hue / 2.0F) - 1.0F));
  const float m = value - c;
  float out[3] = {0.0F, 0.0F, 0.0F};
  switch (zarn_base::saturate_cast<int>(hue)) {
    case 0: out[0] = c, out[1] = x; break;
    case 1: out[0] = x, out[1] = c; break;
    case 2: out[1] = c, out[2] = x; break;
    case 3: out[1] = x, out[2] = c; break;
    case 4: out[0] = x, out[2] = c; break;
    default: out[0] = c, out[2] = x; break;
  }
  Color32 result{rounded_byte((out[0] + m) * 255.0F), rounded_byte((out[1] + m) * 255.0F),
                 rounded_byte((out[2] + m) * 255.0F), accent.a};
  if (accent.a == 0) return Color32::transparent();
  if (accent.a == 255) return result;
  const float alpha = static_cast<float>(accent.a) / 255.0F;
  return {rounded_byte(static_cast<float>(result.r) * alpha), rounded_byte(static_cast<float>(result.g) * alpha),
          rounded_byte(static_cast<float>(result.b) * alpha), accent.a};
}

Palette Palette::themed(const Palette& base, const std::function<std::optional<Color32>(std::string_view)>& lookup) {
  Palette p = base;
  for (const std::string_view key : kThemeKeys) {
    const std::optional<Color32> found = lookup(key);
    if (!found) continue;
    const Color32 v = *found;
    if (key == "accent") {
      p.accent = v;
      p.accent_bright = brightened(v);
      p.accent_dim = mixed(v, kBlack, 0.36F);
      p.accent_deep = mixed(v, kBlack, 0.74F);
      p.accent_shade = mixed(v, kBlack, 0.88F);
      p.accent_muted = mixed(v, kBlack, 0.56F);
    } else if (key == "text") {
      p.text = v;
      p.text_bright = mixed(v, kWhite, 0.66F);
    } else if (key == "dim") {
      p.dim = v;
      p.dim_dark = mixed(v, kBlack, 0.22F);
    } else if (key == "panel") {
      p.panel = v;
      p.deep = mixed(v, kBlack, 0.55F);
      p.base = mixed(v, kBlack, 0.35F);
      p.raised = mixed(v, kWhite, 0.06F);
      p.inset = mixed(v, kBlack, 0.58F);
      p.line = mixed(v, kWhite, 0.13F);
      p.line_bright = mixed(p.line, kWhite, 0.17F);
      p.faint = mixed(p.base, v, 0.55F);
      p.widget = mixed(v, kWhite, 0.04F);
      p.widget_hover = mixed(v, kWhite, 0.10F);
    } else if (key == "inset") {
      p.inset = v;
    } else if (key == "line") {
      p.line = v;
      p.line_bright = mixed(v, kWhite, 0.17F);
    } else if (key == "good") {
      p.good = v;
      p.good_dark = mixed(v, kBlack, 0.8F);
    } else if (key == "bad") {
      p.bad = v;
      p.bad_dark = mixed(v, kBlack, 0.76F);
    } else if (const auto plain = std::ranges::find(kPlainKeys, key, &PlainKey::key); plain != kPlainKeys.end()) {
      p.*(plain->field) = v;
    }
  }
  return p;
}

std::optional<Color32> parse_colour(std::string_view text) {
  std::string_view digits = zarn_base::unicode_trim(text);
  while (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  uint32_t values[8] = {};
  if (digits.size() > 8) return std::nullopt;
  for (size_t at = 0; at < digits.size(); ++at) {
    const std::optional<uint32_t> digit = hex_digit(digits[at]);
    if (!digit) return std::nullopt;
    values[at] = *digit;
  }
  const auto pair = [&](size_t at) { return static_cast<uint8_t>(values[at] * 16 + values[at + 1]); };
  switch (digits.size()) {
    case 3: {
      const auto single = [&](size_t at) { return static_cast<uint8_t>(values[at] * 17); };
      return Color32{single(0), single(1), single(2), 255};
    }
    case 6: return Color32{pair(0), pair(2), pair(4), 255};
    case 8: {
      const uint8_t alpha = pair(6);
      if (alpha == 0) return Color32::transparent();
      return zarn_gui::premultiply(pair(0), pair(2), pair(4), alpha);
    }
    default: return std::nullopt;
  }
}

float contrast(Color32 a, Color32 b) { return ratio(luminance(a), luminance(b)); }

Color32 legible(Color32 colour, Color32 background, float min_ratio) {
  if (contrast(colour, background) >= min_ratio) return colour;
  const float background_luminance = luminance(background);
  const bool to_white = background_luminance < kDarkLuminance;
  const Color32 target = to_white ? kWhite : kBlack;
  if (ratio(to_white ? 1.0F : 0.0F, background_luminance) < min_ratio) return target;
  float lo = 0.0F;
  float hi = 1.0F;
  for (int step = 0; step < kLegibleSteps; ++step) {
    const float mid = (lo + hi) / 2.0F;
    if (contrast(mixed(colour, target, mid), background) >= min_ratio) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return mixed(colour, target, hi);
}

Color32 retinted(Color32 colour, Color32 reference, Color32 tint) {
  if (reference == tint) return colour;
  if (colour.a == 0) return Color32::transparent();
  const Color32 c = unpremultiplied(colour);
  const Color32 f = unpremultiplied(reference);
  const Color32 n = unpremultiplied(tint);
  const auto channel = [](uint8_t x, uint8_t from, uint8_t to) {
    const uint32_t q = ((x + 1U) * (to + 1U) + (from + 1U) / 2U) / (from + 1U);
    return static_cast<uint8_t>(std::min(q > 0 ? q - 1U : 0U, 255U));
  };
  const Color32 out{channel(c.r, f.r, n.r), channel(c.g, f.g, n.g), channel(c.b, f.b, n.b), colour.a};
  if (colour.a == 255) return out;
  return zarn_gui::premultiply(out.r, out.g, out.b, colour.a);
}

zarn_gui::Visuals visuals_of(const Palette& p) {
  using zarn_gui::Stroke;
  zarn_gui::Visuals v = zarn_gui::Visuals::dark();
  v.weak_text_color = p.dim;
  v.text_edit_bg_color = p.inset;
  v.extreme_bg_color = p.inset;
  v.faint_bg_color = p.faint;
  v.code_bg_color = p.raised;
  v.hyperlink_color = p.accent_bright;
  v.warn_fg_color = p.accent;
  v.error_fg_color = p.bad;
  const Color32 shadow{0, 0, 0, 150};
  v.window_corner_radius = 3.0F;
  v.window_fill = p.panel;
  v.window_stroke = Stroke{1.0F, p.line_bright};
  v.window_shadow = {{0.0F, 8.0F}, 24.0F, 0.0F, shadow};
  v.menu_corner_radius = 2.0F;
  v.popup_shadow = {{0.0F, 6.0F}, 16.0F, 0.0F, shadow};
  v.panel_fill = p.base;
  v.selection = {p.accent_muted, Stroke{1.0F, p.accent}};
  v.widgets.noninteractive = widget_state({1.0F, p.line}, {1.0F, p.text}, p.panel);
  v.widgets.inactive = widget_state({1.0F, p.line_bright}, {1.0F, p.text}, p.widget);
  v.widgets.hovered = widget_state({1.0F, p.accent_dim}, {1.5F, p.text_bright}, p.widget_hover);
  v.widgets.active = widget_state({1.0F, p.accent}, {2.0F, p.accent_bright}, p.accent_deep);
  v.widgets.open = widget_state({1.0F, p.accent_dim}, {1.0F, p.text_bright}, p.raised);
  v.text_cursor = Stroke{2.0F, p.accent};
  v.handle_shape = zarn_gui::HandleShape::Rect;
  v.handle_aspect_ratio = 0.55F;
  v.slider_trailing_fill = true;
  v.interact_cursor = zarn_gui::Cursor::PointingHand;
  return v;
}

std::optional<zarn_gui::Style> restyled(const zarn_gui::Style& style, const Palette& palette, bool hud) {
  zarn_gui::Visuals visuals = visuals_of(palette);
  const bool swaps = std::ranges::any_of(style.text_styles, [&](const auto& entry) {
    return swapped_family(entry.second.family, hud) != entry.second.family;
  });
  if (style.visuals == visuals && !swaps) return std::nullopt;
  zarn_gui::Style copy = style;
  copy.visuals = std::move(visuals);
  for (auto& [text_style, font] : copy.text_styles) font.family = swapped_family(font.family, hud);
  return copy;
}

}  // namespace zarn_ui::theme
