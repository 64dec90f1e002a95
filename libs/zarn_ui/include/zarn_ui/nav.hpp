// Navigation items: the full-width rows of the settings sections and the launcher's pages, each with
// a lamp, a drawn icon, a label that shrinks or is cut to fit and an optional hint badge; the
// fourteen drawn icons; and the gold marker that slides beside the selected item. Interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zarn_gui/color.hpp"
#include "zarn_gui/geometry.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/response.hpp"
#include "zarn_ui/widgets.hpp"

namespace zarn_ui::widgets {

enum class NavIcon : uint8_t {
  Play, Layers, Map, Sliders, Info, Crosshair, Mouse, Window, Figure, Picture, Monitor, Speaker, Gauge, Person,
};
inline constexpr size_t kNavIcons = 14;

// A hint badge: its text and colour.
using NavHint = std::pair<std::string, zarn_gui::Color32>;

// The icon centred on `rect` in `colour`, about 18 × 18 points whatever the rectangle's size.
void paint_nav_icon(zarn_gui::Painter& painter, NavIcon icon, zarn_gui::Rect rect, zarn_gui::Color32 colour);

// A label laid out for an item: at 15 when it fits `available`, else shrunk (not below 12), else cut
// with "…".
struct NavLabel {
  Galley galley;
  float size = 15.0F;
  bool cut = false;
};
NavLabel nav_label(const zarn_gui::Region& region, const std::string& text, zarn_gui::Color32 colour, float available);

// One navigation item; a click on an item not yet selected queues the navigation sound.
zarn_gui::Response nav_item_hinted(zarn_gui::Region& region, NavIcon icon, std::string_view english,
                                   std::optional<NavHint> hint, bool selected, std::optional<std::string_view> tip,
                                   float height);

// The marker's vertical centre this frame for `group` heading to `selected`'s centre (at once with
// reduced motion); paints the bar beside `selected`.
float nav_marker(zarn_gui::Region& region, std::string_view group, zarn_gui::Rect selected);

}  // namespace zarn_ui::widgets
