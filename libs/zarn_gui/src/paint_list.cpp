#include "zarn_gui/paint_list.hpp"

namespace zarn_gui {

ShapeIdx PaintList::add(Rect clip, Shape shape) {
  const ShapeIdx idx{shapes_.size()};
  shapes_.push_back({clip, std::move(shape)});
  return idx;
}

ShapeIdx PaintList::add_placeholder(Rect clip) { return add(clip, Shape{NoopShape{}}); }

void PaintList::set(ShapeIdx idx, Shape shape) {
  if (idx.value < shapes_.size()) {
    shapes_[idx.value].shape = std::move(shape);
  }
}

void PaintList::clip_since(ShapeIdx first, Rect clip) {
  for (size_t i = first.value; i < shapes_.size(); ++i) {
    shapes_[i].clip = shapes_[i].clip.intersect(clip);
  }
}

void PaintList::set_clip(ShapeIdx idx, Rect clip) {
  if (idx.value < shapes_.size()) shapes_[idx.value].clip = clip;
}

ShapeIdx Painter::add(Shape shape) {
  if (before_add_) before_add_();
  if (opacity_ < 1.0F) shape = with_opacity(std::move(shape), opacity_);
  return list_->add(clip_, std::move(shape));
}

ShapeIdx Painter::add_placeholder() {
  if (before_add_) before_add_();
  return list_->add_placeholder(clip_);
}

void Painter::set(ShapeIdx idx, Shape shape) {
  if (opacity_ < 1.0F) shape = with_opacity(std::move(shape), opacity_);
  list_->set(idx, std::move(shape));
}

Painter Painter::with_clip_rect(Rect clip) const {
  Painter child = *this;
  child.clip_ = clip_.intersect(clip);
  return child;
}

Painter Painter::multiplied_opacity(float factor) const {
  Painter child = *this;
  child.opacity_ = opacity_ * factor;
  return child;
}

ShapeIdx Painter::rect_filled(Rect rect, CornerRadius radius, Color32 fill) {
  return add(Shape{RectShape{.rect = rect, .radius = radius, .fill = fill}});
}

ShapeIdx Painter::rect_stroke(Rect rect, CornerRadius radius, Stroke stroke, StrokeKind kind) {
  return add(Shape{RectShape{.rect = rect, .radius = radius, .stroke = stroke, .stroke_kind = kind}});
}

ShapeIdx Painter::circle_filled(Vec2 center, float radius, Color32 fill) {
  return add(Shape{CircleShape{.center = center, .radius = radius, .fill = fill}});
}

ShapeIdx Painter::line_segment(Vec2 a, Vec2 b, Stroke stroke) {
  return add(Shape{SegmentShape{.a = a, .b = b, .stroke = stroke}});
}

ShapeIdx Painter::galley(Vec2 pos, std::shared_ptr<const Galley> galley, std::optional<Color32> override_color) {
  return add(Shape{TextShape{.pos = pos, .galley = std::move(galley), .override_color = override_color}});
}

ShapeIdx Painter::image(TextureId texture, Rect rect, Rect uv, Color32 tint) {
  return add(Shape{ImageShape{.texture = texture, .rect = rect, .uv = uv, .tint = tint}});
}

}  // namespace zarn_gui
