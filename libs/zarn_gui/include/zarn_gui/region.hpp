// Regions: a rectangle of a layer that lays widgets out (top-down, left-to-right or right-to-left,
// with cross alignment and wrapping), allocates their rectangles with a sense into responses, and
// paints through its painter (with the region's opacity; the layer's transform moves shapes, never
// hit areas). Regions nest: scopes and frames take the space their content used; child regions lay
// out over a rectangle of their own. A region carries its style, enabled, visible and clip state,
// which its children inherit. Draw thread, within a pass.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zarn_gui/context.hpp"
#include "zarn_gui/response.hpp"
#include "zarn_gui/style.hpp"

namespace zarn_gui {

enum class Direction : uint8_t { TopDown, LeftToRight, RightToLeft };
enum class Align : uint8_t { Min, Center, Max };

struct Layout {
  Direction main = Direction::TopDown;
  // Placement across the main direction: within the region's width (top-down) or its row.
  Align cross = Align::Min;
  // Horizontal layouts start a new row for an item that does not fit.
  bool wrap = false;
  friend bool operator==(const Layout&, const Layout&) = default;

  static Layout top_down(Align cross = Align::Min) { return {Direction::TopDown, cross, false}; }
  static Layout left_to_right(Align cross = Align::Center) { return {Direction::LeftToRight, cross, false}; }
  static Layout right_to_left(Align cross = Align::Center) { return {Direction::RightToLeft, cross, false}; }
  Layout with_wrap(bool on = true) const { return {main, cross, on}; }
};

// A frame drawn behind content, `inner_margin` around it.
struct Frame {
  Margin inner_margin;
  Color32 fill;
  Stroke stroke;
  CornerRadius radius;
};

class Region {
 public:
  // `in_window`: the painter belongs to an ImGui window (ImGui's own widgets may be placed).
  Region(Context& ctx, LayerId layer, Id id, Rect max_rect, Painter painter, Layout layout = {}, bool in_window = false);

  Context& ctx() const { return *ctx_; }
  LayerId layer() const { return layer_; }
  Id id() const { return id_; }
  bool in_window() const { return in_window_; }
  const Layout& layout() const { return layout_; }
  const Style& style() const { return *style_; }
  const SharedStyle& shared_style() const { return style_; }
  // Replaces this region's style (its later children take it too).
  void set_style(SharedStyle style);

  // The rectangle the region may fill, what is left of it, what its items used, and where the next
  // item goes.
  Rect max_rect() const { return max_rect_; }
  Rect available_rect() const;
  Vec2 available_size() const { return available_rect().size(); }
  Rect used_rect() const { return used_; }
  Vec2 cursor() const { return cursor_; }

  // The rectangle of the next item of `size` (layout only: nothing senses it).
  Rect allocate_space(Vec2 size);
  // The next item of `size`, sensing with an automatic id or a given one.
  Response allocate(Vec2 size, Sense sense);
  Response allocate_with_id(Id id, Vec2 size, Sense sense);
  // A widget at an explicit rectangle and id (proxies, blanks); the layout does not move.
  Response interact(Rect rect, Id id, Sense sense);
  void add_space(float amount);
  // Moves the cursor as if `rect` had been allocated.
  void advance_cursor_after_rect(Rect rect);

  // A region over `max_rect` with its own layout, inheriting style, state and painter.
  Region child(Rect max_rect, Layout layout);
  // Runs `body` in a child over the available space in `layout` (a horizontal one without wrapping
  // is a row an interactive widget high); the parent then takes what it used.
  template <typename F>
  auto with_layout(Layout layout, F&& body) {
    Rect space = available_rect();
    if (layout.main != Direction::TopDown && !layout.wrap) {
      space.max.y = std::min(space.max.y, space.min.y + style_->spacing.interact_size.y);
    }
    Region inner = child(space, layout);
    return finish_child(inner, std::forward<F>(body));
  }
  template <typename F>
  auto scope(F&& body) {
    return with_layout(layout_, std::forward<F>(body));
  }
  // Runs `body` in a child whose shapes are drawn through `transform` (into a layer of their own just
  // above this one); its widgets take the pointer where they were laid out.
  template <typename F>
  auto with_visual_transform(TSTransform transform, F&& body) {
    const LayerId shapes{layer_.order, id_.with("zarn_gui::visual_transform").with(next_auto_).value};
    Region inner = child(available_rect(), layout_);
    inner.painter_ = Painter(ctx_->layer_painter(shapes).list(), painter_.clip_rect()).multiplied_opacity(painter_.opacity());
    ctx_->set_layer_transform(shapes, transform);
    return finish_child(inner, std::forward<F>(body));
  }
  // `body` inside `frame`: the frame's placeholder lies beneath the content and covers what it used
  // plus the margins.
  template <typename F>
  auto frame(const Frame& frame, F&& body) {
    const ShapeIdx backdrop = painter_.add_placeholder();
    const Rect available = available_rect();
    const Margin& m = frame.inner_margin;
    Region inner = child({{available.min.x + m.left, available.min.y + m.top},
                          {available.max.x - m.right, available.max.y - m.bottom}},
                         layout_);
    const auto paint = [&] {
      const Rect used = inner.used_rect();
      const Rect outer{{used.min.x - m.left, used.min.y - m.top}, {used.max.x + m.right, used.max.y + m.bottom}};
      painter_.set(backdrop, Shape{RectShape{.rect = outer, .radius = frame.radius, .fill = frame.fill,
                                             .stroke = frame.stroke}});
      advance_cursor_after_rect(outer);
    };
    if constexpr (std::is_void_v<decltype(body(inner))>) {
      body(inner);
      paint();
    } else {
      auto result = body(inner);
      paint();
      return result;
    }
  }

  // Widths: the region is `width` wide (at most and at least).
  void set_width(float width);
  void set_max_width(float width);
  void set_min_width(float width);

  bool enabled() const { return enabled_; }
  // Disabling fades the region by the style's disabled fade; enabling a disabled region does nothing.
  void set_enabled(bool enabled);
  bool visible() const { return visible_; }
  // An invisible region lays out and paints nothing you can see, and senses nothing.
  void set_visible(bool visible);
  // A region that is not interactable senses nothing: the pointer reaches what lies beneath it.
  bool interactable() const { return interactable_; }
  void set_interactable(bool interactable) { interactable_ = interactable_ && interactable; }
  Rect clip_rect() const { return painter_.clip_rect(); }
  void set_clip_rect(Rect clip) { painter_.set_clip_rect(clip); }

  Painter& painter() { return painter_; }
  void multiply_opacity(float factor) { painter_ = painter_.multiplied_opacity(factor); }

  // The next automatic id of this region.
  Id next_auto_id() { return id_.with(next_auto_++); }

  // Widgets.
  Response label(std::string_view text, TextStyle style = TextStyle::Body);
  Response button(std::string_view text);
  Response spinner(float size = 0.0F);
  // A grid of `columns` equal columns and `rows` rows, every other row striped when asked; `cell`
  // fills one cell.
  void grid(size_t columns, size_t rows, bool striped, const std::function<void(Region&, size_t, size_t)>& cell);

  // The galley of a text in a text style, wrapped at `wrap_width`.
  std::shared_ptr<const Galley> text_galley(std::string_view text, TextStyle style, Color32 color,
                                            float wrap_width = std::numeric_limits<float>::infinity()) const;
  // The visuals of a widget in the state its response shows.
  const WidgetVisuals& widget_visuals(const Response& response) const;

 private:
  template <typename F>
  auto finish_child(Region& inner, F&& body) {
    if constexpr (std::is_void_v<decltype(body(inner))>) {
      body(inner);
      advance_cursor_after_rect(inner.used_rect());
    } else {
      auto result = body(inner);
      advance_cursor_after_rect(inner.used_rect());
      return result;
    }
  }
  void start_layout();

  Context* ctx_;
  LayerId layer_;
  Id id_;
  Rect max_rect_;
  Painter painter_;
  Layout layout_;
  bool in_window_ = false;
  SharedStyle style_;
  Vec2 cursor_;
  Rect used_;
  float row_height_ = 0.0F;
  bool enabled_ = true;
  bool visible_ = true;
  bool interactable_ = true;
  uint64_t next_auto_ = 0;
};

}  // namespace zarn_gui
