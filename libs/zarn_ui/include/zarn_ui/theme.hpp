// The interface's colours: the 32 named colours of a `Palette`, the constant modern palette and the
// per-thread battle palette that a mod's presentation theme recolours, `pal` (the palette in force on
// the calling thread), reading theme colours, keeping text legible, re-tinting painted art, and the
// toolkit style made from a palette. Colours are premultiplied `Color32`. Any thread; the look state
// and the battle palette are the calling thread's own.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "zarn_gui/color.hpp"
#include "zarn_gui/style.hpp"

namespace zarn_ui::theme {

using zarn_gui::Color32;

struct Palette {
  Color32 deep;
  Color32 base;
  Color32 panel;
  Color32 raised;
  Color32 inset;
  Color32 line;
  Color32 line_bright;
  Color32 dim;
  Color32 dim_dark;
  Color32 text;
  Color32 text_bright;
  Color32 accent;
  Color32 accent_bright;
  Color32 accent_dim;
  Color32 accent_deep;
  Color32 accent_shade;
  Color32 good;
  Color32 good_dark;
  Color32 bad;
  Color32 bad_dark;
  Color32 info;
  Color32 button_text;
  Color32 metal;
  Color32 energy;
  Color32 faint;
  Color32 widget;
  Color32 widget_hover;
  Color32 accent_muted;
  // Text colours of the classic interface's own bitmap lettering.
  Color32 classic_text;
  Color32 classic_button_text;
  Color32 classic_dim;
  Color32 classic_pressed;

  friend bool operator==(const Palette&, const Palette&) = default;

  // The modern palette; it never changes.
  static const Palette MODERN;

  // The theme keys a lookup is asked, in the order asked.
  static constexpr std::array<std::string_view, 18> kThemeKeys = {
      "accent",      "text",   "dim",    "panel",        "inset",       "line",
      "good",        "bad",    "accent_bright", "text_bright", "info", "button_text",
      "metal",       "energy", "classic.text", "classic.button_text", "classic.dim", "classic.pressed"};

  // `base` with the colours a theme names and the colours derived from them: `lookup` is asked each
  // key of `kThemeKeys` exactly once, in order; a key it does not answer keeps the base's colours.
  static Palette themed(const Palette& base, const std::function<std::optional<Color32>(std::string_view)>& lookup);
};

inline constexpr Palette Palette::MODERN = {
    {14, 13, 11, 255},    {20, 19, 16, 255},    {31, 30, 26, 255},    {44, 42, 36, 255},    {13, 14, 9, 255},
    {60, 57, 50, 255},    {90, 87, 78, 255},    {158, 153, 138, 255}, {124, 119, 106, 255}, {216, 211, 196, 255},
    {243, 239, 227, 255}, {216, 180, 86, 255},  {242, 210, 124, 255}, {142, 113, 48, 255},  {56, 46, 21, 255},
    {28, 21, 8, 255},     {120, 214, 92, 255},  {26, 44, 20, 255},    {224, 94, 74, 255},   {58, 23, 18, 255},
    {104, 184, 232, 255}, {226, 222, 182, 255}, {170, 184, 196, 255}, {242, 212, 60, 255},  {26, 25, 21, 255},
    {40, 39, 34, 255},    {54, 52, 45, 255},    {96, 78, 32, 255},    {236, 236, 236, 255}, {223, 223, 183, 255},
    {170, 170, 160, 255}, {255, 255, 215, 255}};

// The palette in force on this thread: the battle palette (`BATTLE_PALETTE`) while the classic look
// (`LOOK`) is in force, else the modern one. Takes no lock.
Palette pal();

// `c` mixed `t` toward `other` in every channel, alpha included (single precision, rounded half up,
// capped at 255).
Color32 mixed(Color32 c, Color32 other, float t);

// The accent brightened in HSV: saturation × 0.82, value × 1.12 (at most 1), alpha kept.
Color32 brightened(Color32 accent);

// A theme's colour text: "#rgb", "#rrggbb" or "#rrggbbaa" (straight alpha), the "#" optional (several
// allowed) and white space around ignored; none for anything else.
std::optional<Color32> parse_colour(std::string_view text);

// The contrast ratio of two colours' R, G, B as stored (at least 1, at most 21).
float contrast(Color32 a, Color32 b);

// `colour`, or `colour` moved toward white (on a dark background) or black until it reaches
// `min_ratio` against `background`; the target itself when even it cannot.
Color32 legible(Color32 colour, Color32 background, float min_ratio);

// `colour` with its tint moved from `reference` to `tint`, channel by channel.
Color32 retinted(Color32 colour, Color32 reference, Color32 tint);

// The toolkit's visuals for a palette.
zarn_gui::Visuals visuals_of(const Palette& palette);

// A copy of `style` with the palette's visuals and the font families of the HUD (`hud`) or of the
// modern look, or none when `style` already matches.
std::optional<zarn_gui::Style> restyled(const zarn_gui::Style& style, const Palette& palette, bool hud);

}  // namespace zarn_ui::theme
