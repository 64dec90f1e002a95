// Areas and modals. An area is a layer of its own at an order, placed by an anchor (a point of the
// screen or of a constraining rectangle, as a fraction of its size, plus an offset) or at a fixed
// position, with a pivot (the fraction of the area's own size that sits at that point), kept within
// the constraining rectangle. It lives in an ImGui window, so ImGui's widgets can be placed in it. A
// new area measures itself in its first pass (which is discarded) and fades in unless told not to.
// A modal is an area above the others whose backdrop takes clicks; the highest modal of the
// previous pass blocks the pointer and focus of every layer below it. Draw thread, within a pass.
#pragma once

#include <functional>
#include <optional>

#include "zarn_gui/region.hpp"

namespace zarn_gui {

// The position nearest to `pos` at which a rectangle of `size` lies within `bounds` (its top-left
// corner wins when it is larger).
Vec2 kept_within(Vec2 pos, Vec2 size, Rect bounds);

// The frame of popups and tooltips in a style: menu margins, the window's fill and outline.
Frame popup_frame(const Style& style);

struct AreaResponse {
  LayerId layer;
  Rect rect;
  // The area's own background (it keeps the pointer from what lies beneath).
  Response response;
  bool sizing_pass = false;
};

struct Area {
  Id id;
  Order order = Order::Middle;
  // Fractions of the constraining rectangle and of the area's size; an offset in points.
  Vec2 anchor;
  Vec2 pivot;
  Vec2 offset;
  std::optional<Vec2> fixed_pos;
  // Where the area must stay (none: the screen).
  std::optional<Rect> constrain_rect;
  bool interactable = true;
  bool fade_in = true;
  // Whether the area is moved to lie within the constraining rectangle (pages larger than the screen
  // stay centred instead).
  bool keep_within = true;
  Layout layout;

  // An area whose `align` point (fractions) sits at the same point of the screen, moved by `offset`.
  static Area anchored(Id id, Vec2 align, Vec2 offset = {}) {
    Area area;
    area.id = id;
    area.anchor = align;
    area.pivot = align;
    area.offset = offset;
    return area;
  }

  AreaResponse show(Context& ctx, const std::function<void(Region&)>& body) const;
};

struct ModalResponse {
  AreaResponse area;
  Response backdrop;
  // A backdrop click, a close request from inside, or Escape while this modal is on top.
  bool should_close = false;
};

struct Modal {
  Id id;
  Color32 backdrop = premultiply(0, 0, 0, 140);
  Frame frame;

  ModalResponse show(Context& ctx, const std::function<void(Region&)>& body) const;
  // Asks the modal `id` to close (its next close test passes).
  static void request_close(Context& ctx, Id id);
  // Whether a close of the modal `id` was asked for (the request is taken).
  static bool take_close_request(Context& ctx, Id id);
};

}  // namespace zarn_gui
