#include "zarn_gui/region.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarn_gui {
namespace {

float aligned(Align align, float min, float max, float size) {
  switch (align) {
    case Align::Min: return min;
    case Align::Center: return (min + max - size) * 0.5F;
    case Align::Max: return max - size;
  }
  return min;
}

}  // namespace

Region::Region(Context& ctx, LayerId layer, Id id, Rect max_rect, Painter painter, Layout layout, bool in_window)
    : ctx_(&ctx), layer_(layer), id_(id), max_rect_(max_rect), painter_(std::move(painter)), layout_(layout),
      in_window_(in_window), style_(ctx.style()) {
  start_layout();
}

void Region::start_layout() {
  cursor_ = layout_.main == Direction::RightToLeft ? Vec2{max_rect_.max.x, max_rect_.min.y} : max_rect_.min;
  used_ = {cursor_, cursor_};
  row_height_ = 0.0F;
}

void Region::set_style(SharedStyle style) {
  if (style) style_ = std::move(style);
}

Rect Region::available_rect() const {
  switch (layout_.main) {
    case Direction::TopDown: return {{max_rect_.min.x, cursor_.y}, max_rect_.max};
    case Direction::LeftToRight: return {cursor_, max_rect_.max};
    case Direction::RightToLeft: return {{max_rect_.min.x, cursor_.y}, {cursor_.x, max_rect_.max.y}};
  }
  return max_rect_;
}

Rect Region::allocate_space(Vec2 size) {
  size = {std::max(size.x, 0.0F), std::max(size.y, 0.0F)};
  const Vec2 gap = style_->spacing.item_spacing;
  Rect rect;
  switch (layout_.main) {
    case Direction::TopDown: {
      const float x = aligned(layout_.cross, max_rect_.min.x, max_rect_.max.x, size.x);
      rect = Rect::from_min_size({x, cursor_.y}, size);
      cursor_.y = rect.max.y + gap.y;
      break;
    }
    case Direction::LeftToRight:
    case Direction::RightToLeft: {
      const bool ltr = layout_.main == Direction::LeftToRight;
      const bool overflows = ltr ? cursor_.x > max_rect_.min.x && cursor_.x + size.x > max_rect_.max.x
                                 : cursor_.x < max_rect_.max.x && cursor_.x - size.x < max_rect_.min.x;
      if (layout_.wrap && overflows) {
        cursor_.y += row_height_ + gap.y;
        cursor_.x = ltr ? max_rect_.min.x : max_rect_.max.x;
        row_height_ = 0.0F;
      }
      // The row: a wrapped layout's rows are an interactive widget high; otherwise the region's height.
      float row = size.y;
      if (layout_.wrap) {
        row = std::max(style_->spacing.interact_size.y, size.y);
      } else if (std::isfinite(max_rect_.max.y)) {
        row = std::max(max_rect_.max.y - cursor_.y, size.y);
      }
      const float y = aligned(layout_.cross, cursor_.y, cursor_.y + row, size.y);
      const float x = ltr ? cursor_.x : cursor_.x - size.x;
      rect = Rect::from_min_size({x, y}, size);
      cursor_.x = ltr ? rect.max.x + gap.x : rect.min.x - gap.x;
      row_height_ = std::max(row_height_, layout_.wrap ? row : size.y);
      break;
    }
  }
  used_ = used_.union_with(rect);
  return rect;
}

void Region::advance_cursor_after_rect(Rect rect) {
  const Vec2 gap = style_->spacing.item_spacing;
  switch (layout_.main) {
    case Direction::TopDown: cursor_.y = std::max(cursor_.y, rect.max.y + gap.y); break;
    case Direction::LeftToRight:
      cursor_.x = std::max(cursor_.x, rect.max.x + gap.x);
      row_height_ = std::max(row_height_, rect.max.y - cursor_.y);
      break;
    case Direction::RightToLeft:
      cursor_.x = std::min(cursor_.x, rect.min.x - gap.x);
      row_height_ = std::max(row_height_, rect.max.y - cursor_.y);
      break;
  }
  used_ = used_.union_with(rect);
}

void Region::add_space(float amount) {
  switch (layout_.main) {
    case Direction::TopDown: cursor_.y += amount; break;
    case Direction::LeftToRight: cursor_.x += amount; break;
    case Direction::RightToLeft: cursor_.x -= amount; break;
  }
}

Response Region::allocate(Vec2 size, Sense sense) { return allocate_with_id(next_auto_id(), size, sense); }

Response Region::allocate_with_id(Id id, Vec2 size, Sense sense) { return interact(allocate_space(size), id, sense); }

Response Region::interact(Rect rect, Id id, Sense sense) {
  if (!visible_ || !interactable_) {
    Response response;
    response.id = id;
    response.layer = layer_;
    response.rect = rect;
    response.sense = sense;
    response.enabled = enabled_ && visible_;
    return response;
  }
  Response response = ctx_->interact(layer_, rect, id, sense, enabled_);
  if (response.hovered && response.enabled && sense.click && style_->visuals.interact_cursor != Cursor::Default) {
    ctx_->set_cursor(style_->visuals.interact_cursor);
  }
  if (ctx_->action_requested(id, Action::ScrollIntoView)) ctx_->scroll_to_rect(rect);
  return response;
}

Region Region::child(Rect max_rect, Layout layout) {
  Region inner(*ctx_, layer_, id_.with("child").with(next_auto_++), max_rect, painter_, layout, in_window_);
  inner.style_ = style_;
  inner.enabled_ = enabled_;
  inner.visible_ = visible_;
  inner.interactable_ = interactable_;
  return inner;
}

void Region::set_width(float width) {
  set_max_width(width);
  set_min_width(width);
}

void Region::set_max_width(float width) {
  if (layout_.main == Direction::RightToLeft) {
    max_rect_.min.x = std::max(max_rect_.min.x, max_rect_.max.x - width);
  } else {
    max_rect_.max.x = std::min(max_rect_.max.x, max_rect_.min.x + width);
  }
}

void Region::set_min_width(float width) {
  if (layout_.main == Direction::RightToLeft) {
    used_ = used_.union_with({{max_rect_.max.x - width, used_.min.y}, {max_rect_.max.x, used_.min.y}});
  } else {
    used_ = used_.union_with({{max_rect_.min.x, used_.min.y}, {max_rect_.min.x + width, used_.min.y}});
  }
}

void Region::set_enabled(bool enabled) {
  if (enabled || !enabled_) return;
  enabled_ = false;
  painter_ = painter_.multiplied_opacity(style_->disabled_fade);
}

void Region::set_visible(bool visible) {
  if (visible || !visible_) return;
  visible_ = false;
  painter_ = painter_.multiplied_opacity(0.0F);
}

std::shared_ptr<const Galley> Region::text_galley(std::string_view text, TextStyle style, Color32 color,
                                                  float wrap_width) const {
  const FontId& font = style_->font(style);
  TextFormat format;
  format.family = font.family;
  format.size = font.size;
  format.color = color;
  return ctx_->fonts().layout(LayoutJob::simple(std::string(text), format, wrap_width));
}

const WidgetVisuals& Region::widget_visuals(const Response& response) const {
  const WidgetStates& w = style_->visuals.widgets;
  if (!response.sense.click && !response.sense.focusable) return w.noninteractive;
  if (!response.enabled) return w.inactive;
  if (response.pointer_down) return w.active;
  if (response.hovered || response.has_focus) return w.hovered;
  return w.inactive;
}

Response Region::label(std::string_view text, TextStyle style) {
  const float wrap = layout_.main == Direction::TopDown ? available_size().x : std::numeric_limits<float>::infinity();
  const Color32 color = style_->visuals.widgets.noninteractive.fg_stroke.color;
  auto galley = text_galley(text, style, color, wrap > 0.0F ? wrap : std::numeric_limits<float>::infinity());
  const Response response = allocate(galley->size(), Sense::hover());
  painter_.galley(response.rect.min, std::move(galley));
  ctx_->add_access_node({response.id, Role::Label, std::string(text), {!enabled_, false, false}, response.rect});
  return response;
}

Response Region::button(std::string_view text) {
  const Spacing& spacing = style_->spacing;
  auto galley = text_galley(text, TextStyle::Button, Color32::white());
  const Vec2 size{std::max(galley->size().x + 2.0F * spacing.button_padding.x, spacing.interact_size.x),
                  std::max(galley->size().y + 2.0F * spacing.button_padding.y, spacing.interact_size.y)};
  const Response response = allocate(size, Sense::clicks());
  const WidgetVisuals& v = widget_visuals(response);
  const Rect rect = response.rect.expand(v.expansion);
  painter_.add(Shape{RectShape{.rect = rect, .radius = CornerRadius::same(v.corner_radius), .fill = v.bg_fill,
                               .stroke = v.bg_stroke}});
  const Vec2 text_at = response.rect.center() - galley->size() * 0.5F;
  painter_.galley({std::round(text_at.x), std::round(text_at.y)}, std::move(galley), v.fg_stroke.color);
  ctx_->add_access_node(
      {response.id, Role::Button, std::string(text), {!response.enabled, response.has_focus, false}, response.rect});
  return response;
}

Response Region::spinner(float size) {
  if (size <= 0.0F) size = style_->spacing.interact_size.y;
  const Response response = allocate({size, size}, Sense::hover());
  // A three-quarter arc turning once a second.
  const float radius = size * 0.5F - 1.0F;
  const auto start = static_cast<float>(std::fmod(ctx_->time(), 1.0) * 2.0 * std::numbers::pi);
  PathShape arc;
  constexpr int kPoints = 24;
  for (int i = 0; i <= kPoints; ++i) {
    const float angle = start + 1.5F * std::numbers::pi_v<float> * static_cast<float>(i) / kPoints;
    arc.points.push_back(response.rect.center() + Vec2{std::cos(angle), std::sin(angle)} * radius);
  }
  arc.stroke = style_->visuals.widgets.inactive.fg_stroke;
  painter_.add(Shape{std::move(arc)});
  ctx_->request_repaint();
  ctx_->add_access_node({response.id, Role::Spinner, {}, {!enabled_, false, false}, response.rect, Live::Polite});
  return response;
}

void Region::grid(size_t columns, size_t rows, bool striped,
                  const std::function<void(Region&, size_t, size_t)>& cell) {
  if (columns == 0) return;
  const Vec2 gap = style_->spacing.item_spacing;
  const Rect area = available_rect();
  const float column_width =
      std::max((area.width() - gap.x * static_cast<float>(columns - 1)) / static_cast<float>(columns), 0.0F);
  const Id grid_id = next_auto_id();
  float top = area.min.y;
  Rect used{area.min, area.min};
  for (size_t row = 0; row < rows; ++row) {
    const ShapeIdx stripe = painter_.add_placeholder();
    float bottom = top + style_->spacing.interact_size.y;
    for (size_t column = 0; column < columns; ++column) {
      const float left = area.min.x + static_cast<float>(column) * (column_width + gap.x);
      Region inner(*ctx_, layer_, grid_id.with(row, column), {{left, top}, {left + column_width, area.max.y}}, painter_,
                   Layout::left_to_right(Align::Center), in_window_);
      inner.style_ = style_;
      inner.enabled_ = enabled_;
      inner.visible_ = visible_;
      inner.interactable_ = interactable_;
      inner.max_rect_.max.y = top + style_->spacing.interact_size.y;
      cell(inner, row, column);
      bottom = std::max(bottom, inner.used_rect().max.y);
    }
    const Rect row_rect{{area.min.x, top}, {area.max.x, bottom}};
    if (striped && row % 2 == 1) {
      painter_.set(stripe, Shape{RectShape{.rect = row_rect.expand(gap.y * 0.5F).intersect({{area.min.x, -1e9F}, {area.max.x, 1e9F}}),
                                           .fill = style_->visuals.faint_bg_color}});
    }
    used = used.union_with(row_rect);
    top = bottom + gap.y;
  }
  advance_cursor_after_rect(used);
}

}  // namespace zarn_gui
