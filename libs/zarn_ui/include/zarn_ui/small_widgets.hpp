// Small widgets of the kit: numbers in a fixed field of figure cells, tags, toggle chips with a lamp,
// the themed check box, the widths that let combo and value boxes show their widest choice, the
// footer link with its drawn glyph, and the soft circular glow. Interface thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_gui/color.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/response.hpp"
#include "zarn_gui/style.hpp"

namespace zarn_ui::widgets {

// `value` in `digits` figure cells of `font` (zero-padded when `zero_pad`), right-aligned; a longer
// number overhangs the field's left edge. Hover sensing only.
zarn_gui::Response figures(zarn_gui::Region& region, uint64_t value, size_t digits, bool zero_pad,
                           const zarn_gui::FontId& font, zarn_gui::Color32 colour);
// The text of `figures`: zero-padded to `digits` when `zero_pad`, else plain decimal.
std::string figures_text(uint64_t value, size_t digits, bool zero_pad);

// A small translated label in `colour` on a dark rounded plate. Hover sensing only.
zarn_gui::Response tag(zarn_gui::Region& region, std::string_view english, zarn_gui::Color32 colour);

// A toggle chip on a sunken slab with a lamp lit while `on`; the caller flips `on` on a click.
zarn_gui::Response chip(zarn_gui::Region& region, std::string_view english, bool on);
// The chip lamp's strength: 1 on and enabled, 0.5 on and disabled, 0 off.
float chip_lamp(bool on, bool enabled);

// The themed 20 × 20 check box; a click flips `ticked` in the same frame. `english` is its accessible name.
zarn_gui::Response check_box_named(zarn_gui::Region& region, bool& ticked, std::string_view english);

namespace detail {
float widest_one_line(zarn_gui::Region& region, zarn_gui::TextStyle style, std::span<const std::string> texts);
}  // namespace detail

// The width a combo box needs to show the widest option's label, at least `minimum`.
template <typename Option, typename Label>
float combo_width(zarn_gui::Region& region, std::span<const Option> options, Label&& label, float minimum) {
  std::vector<std::string> texts;
  texts.reserve(options.size());
  for (const Option& option : options) texts.emplace_back(label(option));
  const zarn_gui::Style& s = region.style();
  const float widest = detail::widest_one_line(region, zarn_gui::TextStyle::Button, texts);
  const float need = std::ceil(widest + s.spacing.icon_spacing + s.spacing.icon_width + 2.0F * s.spacing.button_padding.x);
  return std::max(need, minimum);
}
// The width a value box needs to show the widest of `values`.
float value_box_width(zarn_gui::Region& region, std::span<const std::string> values);

// The small footer link with a play triangle (`play`) or a note glyph before its translated text.
zarn_gui::Response footer_link_with(zarn_gui::Region& region, std::string_view english, bool play);

// The soft glow's rings and segments for radii r0..r1.
struct GlowGrid {
  uint32_t rings = 0;
  uint32_t segments = 0;
};
GlowGrid glow_grid(float r0, float r1);
// The glow as a mesh: a disc of radius r0 in `colour` fading to nothing at r1.
zarn_gui::Mesh soft_glow_mesh(zarn_gui::Color32 colour, float cx, float cy, float r0, float r1);
void soft_glow(zarn_gui::Painter& painter, zarn_gui::Color32 colour, float cx, float cy, float r0, float r1);

}  // namespace zarn_ui::widgets
