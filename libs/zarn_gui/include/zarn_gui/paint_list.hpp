// Paint lists: the shapes of one layer in one pass, in painting order, each with its clip rectangle,
// kept as data so they can be filled in later (placeholders), clipped after painting, copied and
// transformed before the end of the pass tessellates them. Painters add to them. Draw thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "zarn_gui/geometry.hpp"
#include "zarn_gui/shapes.hpp"

namespace zarn_gui {

// Layers are painted by order, then (within an order) in the order the pass first used them.
enum class Order : uint8_t { Background, Middle, Foreground, Tooltip, Topmost };

struct LayerId {
  Order order = Order::Middle;
  uint64_t id = 0;
  friend bool operator==(const LayerId&, const LayerId&) = default;
  friend auto operator<=>(const LayerId&, const LayerId&) = default;
};

struct ClippedShape {
  Rect clip;
  Shape shape;
  friend bool operator==(const ClippedShape&, const ClippedShape&) = default;
};

// The place of a shape in its list.
struct ShapeIdx {
  size_t value = 0;
  friend bool operator==(const ShapeIdx&, const ShapeIdx&) = default;
};

class PaintList {
 public:
  ShapeIdx add(Rect clip, Shape shape);
  // An empty shape to be filled by `set` later; it keeps its place beneath shapes added after it.
  ShapeIdx add_placeholder(Rect clip);
  void set(ShapeIdx idx, Shape shape);
  // Lowers the clip of every shape from `first` on to its intersection with `clip`.
  void clip_since(ShapeIdx first, Rect clip);
  // Replaces the clip of one shape.
  void set_clip(ShapeIdx idx, Rect clip);
  ShapeIdx next_idx() const { return {shapes_.size()}; }

  const std::vector<ClippedShape>& shapes() const { return shapes_; }
  bool empty() const { return shapes_.empty(); }
  void clear() { shapes_.clear(); }
  friend bool operator==(const PaintList&, const PaintList&) = default;

 private:
  std::vector<ClippedShape> shapes_;
};

// Adds shapes to a list with its clip rectangle and opacity. A painter of an ImGui window first moves
// the geometry that ImGui's widgets made since the last shape into the list (`before_add`), so ImGui's
// and the layer's own shapes keep their call order. A painter of a context's layer lives within its
// pass: the list it adds to is handed out at the pass's end.
class Painter {
 public:
  Painter(PaintList& list, Rect clip, std::function<void()> before_add = {})
      : list_(&list), clip_(clip), before_add_(std::move(before_add)) {}

  ShapeIdx add(Shape shape);
  ShapeIdx add_placeholder();
  // Fills a placeholder (at this painter's opacity).
  void set(ShapeIdx idx, Shape shape);

  // A painter of the same list whose clip is the intersection with `clip`.
  Painter with_clip_rect(Rect clip) const;
  // A painter whose opacity is this one's × factor.
  Painter multiplied_opacity(float factor) const;

  Rect clip_rect() const { return clip_; }
  void set_clip_rect(Rect clip) { clip_ = clip; }
  float opacity() const { return opacity_; }
  PaintList& list() const { return *list_; }

  // Convenience forms.
  ShapeIdx rect_filled(Rect rect, CornerRadius radius, Color32 fill);
  ShapeIdx rect_stroke(Rect rect, CornerRadius radius, Stroke stroke, StrokeKind kind);
  ShapeIdx circle_filled(Vec2 center, float radius, Color32 fill);
  ShapeIdx line_segment(Vec2 a, Vec2 b, Stroke stroke);
  ShapeIdx galley(Vec2 pos, std::shared_ptr<const Galley> galley, std::optional<Color32> override_color = {});
  ShapeIdx image(TextureId texture, Rect rect, Rect uv, Color32 tint);

 private:
  PaintList* list_;
  Rect clip_;
  float opacity_ = 1.0F;
  std::function<void()> before_add_;
};

}  // namespace zarn_gui
