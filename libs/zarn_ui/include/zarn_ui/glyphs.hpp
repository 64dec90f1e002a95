// Drawn glyphs: seventeen small vector icons that stay sharp at every scale and take any colour, the
// square metal button showing one, the program emblem painted at its pixel size, and the field that
// shows a key chord as caps. Interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_gui/color.hpp"
#include "zarn_gui/geometry.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/response.hpp"

namespace zarn_ui::widgets {

enum class Glyph : uint8_t {
  Up, Down, Left, Right, Close, Previous, Play, Stop, Next, Search, Remove, OpenFolder, ToTop, ToBottom, Shuffle,
  Repeat, Volume,
};

// The English accessible names, by glyph value.
inline constexpr std::array<std::string_view, 17> kGlyphNames = {
    "Up",     "Down",   "Left",   "Right",       "Close",           "Previous",           "Play",    "Stop",  "Next",
    "Search", "Remove", "Open folder", "Move to the top", "Move to the bottom", "Shuffle", "Repeat", "Volume"};

// Paints `glyph` in `colour` centred on `center`, one drawing unit being `unit` points.
void paint_glyph(zarn_gui::Painter& painter, Glyph glyph, zarn_gui::Color32 colour, zarn_gui::Vec2 center, float unit);

// The drawing unit of a glyph button `height` tall: height / 26, at least 0.5.
float glyph_unit(float height);
// A square metal button with one glyph; `tone` 0 primary, 2 danger, else plain.
zarn_gui::Response glyph_button(zarn_gui::Region& region, Glyph glyph, uint8_t tone, bool enabled, float width,
                                float height);

// The emblem texture side for `rect` at `pixels_per_point`: the larger side in pixels, 16 … 1024.
uint32_t emblem_side(zarn_gui::Rect rect, float pixels_per_point);
// The program emblem stretched over `rect` from a texture of its pixel size, made once per size.
void paint_emblem(zarn_gui::Painter& painter, zarn_gui::Context& ctx, zarn_gui::Rect rect);

// The keys of a chord: its "+"-separated parts trimmed, empty ones dropped, in upper case.
std::vector<std::string> chord_keys(std::string_view chord);
// The field showing `chord` as key caps, or a pulsing prompt while `listening`.
zarn_gui::Response key_binding(zarn_gui::Region& region, std::string_view chord, bool listening, float min_width);

}  // namespace zarn_ui::widgets
