// Popups: tooltips (shown after a delay, at once within a grace period after the last one, placed
// below a rectangle, following the pointer at a gap, or beside a rectangle on the right, else the
// left, else below; with a width limit), drop-down boxes, and single-line text fields (ImGui's, in
// the area's window). Draw thread, within a pass.
#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "zarn_gui/area.hpp"

namespace zarn_gui {

enum class TipPlacement : uint8_t { Below, FollowPointer, Beside };

struct Tooltip {
  TipPlacement placement = TipPlacement::Below;
  // Points between the rectangle (or the pointer) and the tip.
  float gap = 4.0F;
  // The widest the tip may be (0: the style's tooltip width).
  float max_width = 0.0F;
  // Seconds of hover before the tip shows, and after a tip closed during which the next shows at once.
  double delay = 0.5;
  double grace = 0.2;
  // The frame around the tip's contents (none: the style's popup frame).
  std::optional<Frame> frame;

  // Shows the tip of `widget` when its rule says so; the tip's rectangle then.
  std::optional<Rect> show(Context& ctx, const Response& widget, const std::function<void(Region&)>& body) const;
  // Where a tip of `size` goes for `widget` (the pointer for FollowPointer), kept on the screen.
  Rect place(Rect widget, std::optional<Vec2> pointer, Vec2 size, Rect screen) const;
};

// A button showing `selected` that opens a list below it; `body` adds the list's items (selectable).
// A click on an item, a click elsewhere or Escape closes it.
Response combo_box(Region& region, Id id, std::string_view selected, float width,
                   const std::function<void(Region&)>& body);
// An item of a drop-down list: clicking it closes the list.
Response selectable(Region& region, bool selected, std::string_view text);

struct TextField {
  std::string hint;
  Margin margin = Margin::symmetric(4.0F, 2.0F);
  // 0: the style's text field width.
  float width = 0.0F;
  float min_height = 0.0F;
  std::optional<Id> id;

  // Edits `text`; `changed` when it was edited. Needs a region of an ImGui window (an area).
  Response show(Region& region, std::string& text) const;
};

}  // namespace zarn_gui
