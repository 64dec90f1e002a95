// What a widget senses and what it reports: `Sense` (click, focus only, hover only) and `Response`
// (hovered, clicked by pointer, Enter or Space on focus or a controller's action, pointer held,
// changed, and keyboard focus gained, held or lost in this pass). Any thread.
#pragma once

#include "zarn_gui/geometry.hpp"
#include "zarn_gui/id.hpp"
#include "zarn_gui/paint_list.hpp"

namespace zarn_gui {

struct Sense {
  bool click = false;
  bool focusable = false;
  friend bool operator==(const Sense&, const Sense&) = default;

  // Clicks, and takes keyboard focus.
  static constexpr Sense clicks() { return {true, true}; }
  // Takes keyboard focus but no clicks (focus proxies, read-only fields).
  static constexpr Sense focus_only() { return {false, true}; }
  // Only hover.
  static constexpr Sense hover() { return {false, false}; }
};

struct Response {
  Id id;
  LayerId layer;
  // The rectangle that takes the pointer (never moved by a visual transform).
  Rect rect;
  Sense sense;
  bool enabled = true;
  // The pointer is over the widget and no later widget or higher layer takes it.
  bool hovered = false;
  bool clicked = false;
  // A pointer button went down on the widget and is still held.
  bool pointer_down = false;
  bool changed = false;
  bool gained_focus = false;
  bool has_focus = false;
  bool lost_focus = false;

  void mark_changed() { changed = true; }
};

}  // namespace zarn_gui
