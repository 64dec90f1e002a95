// The pen of the drawn icons (shapes given in units around a centre) and the kit's paint test.
// Interface thread.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "zarn_gui/color.hpp"
#include "zarn_gui/geometry.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/shapes.hpp"

namespace zarn_ui::widgets::detail {

using zarn_gui::Color32;
using zarn_gui::Shape;
using zarn_gui::Vec2;

// Draws in units of `u` points around the centre `o`.
struct Pen {
  zarn_gui::Painter& p;
  Color32 c;
  Vec2 o;
  float u;

  Vec2 at(Vec2 v) const { return {o.x + v.x * u, o.y + v.y * u}; }
  std::vector<Vec2> pts(std::initializer_list<Vec2> vs) const {
    std::vector<Vec2> out;
    for (const Vec2 v : vs) out.push_back(at(v));
    return out;
  }
  void fill(std::initializer_list<Vec2> vs) const { p.add(Shape{zarn_gui::PathShape{pts(vs), true, c, {}}}); }
  void stroke(std::initializer_list<Vec2> vs, bool closed, float w) const {
    p.add(Shape{zarn_gui::PathShape{pts(vs), closed, {}, {w * u, c}}});
  }
  void open(std::vector<Vec2> vs, float w) const {
    for (Vec2& v : vs) v = at(v);
    p.add(Shape{zarn_gui::PathShape{std::move(vs), false, {}, {w * u, c}}});
  }
  void line(Vec2 a, Vec2 b, float w) const { p.line_segment(at(a), at(b), {w * u, c}); }
  void rect(Vec2 a, Vec2 b, float radius = 0.0F) const {
    p.rect_filled({at(a), at(b)}, zarn_gui::CornerRadius::same(radius), c);
  }
  void circle(Vec2 c0, float r, float w) const { p.add(Shape{zarn_gui::CircleShape{at(c0), r * u, {}, {w * u, c}}}); }
  void dot(Vec2 c0, float r) const { p.circle_filled(at(c0), r * u, c); }
};

// Whether a widget at `r` paints this frame: the region is visible, the frame is kept and `r` shows.
inline bool paints(zarn_gui::Region& region, zarn_gui::Rect r) {
  return region.visible() && !region.ctx().will_discard() && r.intersect(region.clip_rect()).is_positive();
}

}  // namespace zarn_ui::widgets::detail
