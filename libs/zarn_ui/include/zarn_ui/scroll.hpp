// The interface's scroll area over the toolkit's: its own painted bar (a grooved lane with a metal
// thumb), edge fades in one of five backdrops, rows shown whole (a row cut by the bottom edge is
// hidden from the gap above it, per column where the content has columns, and clicks on the hidden
// part are swallowed), easing to the nearest gap between rows at rest, an end pad so the last
// screenful can start at a gap, a guard against the bar flickering on and off, keyboard scrolling and
// keeping a newly focused child in view. Also the sunken text well. Rows that must not be cut register
// on a per-context stack (`Kept`). State lives in the context's per-id memory. Interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "zarn_gui/color.hpp"
#include "zarn_gui/context.hpp"
#include "zarn_gui/geometry.hpp"
#include "zarn_gui/id.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/scroll_area.hpp"
#include "zarn_gui/shapes.hpp"

namespace zarn_ui::scroll {

struct Kept {
  zarn_gui::LayerId layer;
  std::vector<zarn_gui::Rect> rects;
  friend bool operator==(const Kept&, const Kept&) = default;
};

using KeptStack = std::vector<Kept>;

// The memory key of the stack: "zarn_ui::scroll::kept".
zarn_gui::Id kept_id();

// Appends `rect` to the innermost scroll area's entry when there is one and it belongs to `layer`.
void keep_whole(zarn_gui::Context& ctx, zarn_gui::LayerId layer, zarn_gui::Rect rect);

// What the edge fades are painted in, and whether rows are shown whole.
enum class BackdropKind : uint32_t { Dark = 0, Metal = 1, Backdrop = 2, Solid = 3, Bare = 4 };

struct ScrollBackdrop {
  BackdropKind kind = BackdropKind::Metal;
  // The colour of `Backdrop` and `Solid` (premultiplied).
  zarn_gui::Color32 colour;
  friend bool operator==(const ScrollBackdrop&, const ScrollBackdrop&) = default;

  static constexpr ScrollBackdrop dark() { return {BackdropKind::Dark, {}}; }
  static constexpr ScrollBackdrop metal() { return {BackdropKind::Metal, {}}; }
  static constexpr ScrollBackdrop backdrop(zarn_gui::Color32 c) { return {BackdropKind::Backdrop, c}; }
  static constexpr ScrollBackdrop solid(zarn_gui::Color32 c) { return {BackdropKind::Solid, c}; }
  static constexpr ScrollBackdrop bare() { return {BackdropKind::Bare, {}}; }
  // Rows shown whole, snapping and the end pad.
  bool keeps_rows() const { return kind != BackdropKind::Backdrop && kind != BackdropKind::Bare; }
};

// The bar-flicker guard.
struct Lane {
  uint32_t pinned = 0;
  float pinned_height = 0.0F;
  zarn_gui::Id area;
  float width = 0.0F;
  // The content's available width in the last three frames, oldest first.
  std::array<float, 3> samples{};
  friend bool operator==(const Lane&, const Lane&) = default;
};

// The lane as the area is entered with `width` available: reset when the width moved by more than half
// a point. Whether it pins the bar is `pinned` of the result.
Lane entered_lane(Lane lane, float width);
// The lane after a frame of the area `shown` whose content had `content_width` available and was
// `content_height` high.
Lane next_lane(Lane lane, bool pinned_on_entry, zarn_gui::Id shown, float content_width, float content_height);

// The snapping state.
struct Rest {
  uint32_t easing = 0;
  float target = 0.0F;
  float last = 0.0F;
  friend bool operator==(const Rest&, const Rest&) = default;
};

// One column of the bottom edge: left and right x and where the content below is hidden.
struct Blank {
  float left = 0.0F;
  float right = 0.0F;
  std::optional<float> cut;
  friend bool operator==(const Blank&, const Blank&) = default;
};

// A vertical extent: a painted span or a row of merged spans.
struct Span {
  float top = 0.0F;
  float bottom = 0.0F;
  friend bool operator==(const Span&, const Span&) = default;
};

// What the content painted: its shapes (indices `first` to `end` of `layer`'s list), the content's
// top and the bottom of what it used, and the rows it asked to keep whole.
struct Measures {
  zarn_gui::LayerId layer;
  zarn_gui::ShapeIdx first;
  zarn_gui::ShapeIdx end;
  float top = 0.0F;
  float bottom = 0.0F;
  std::vector<zarn_gui::Rect> kept;
};

// The visual bounding rectangle of a shape (none for an empty one).
std::optional<zarn_gui::Rect> visual_rect(const zarn_gui::Shape& shape);
// Appends the row rectangles of `shape`: one per text row, else its bounds, when finite, 0 < height ≤
// `max_height` and touching `clip`.
void spans_of(const zarn_gui::Shape& shape, zarn_gui::Rect clip, std::vector<zarn_gui::Rect>& out, float max_height);
// Rows from spans: sorted by top; a span starting more than a point above a row's bottom joins it.
std::vector<Span> merged(std::vector<Span> spans);
// How far the content moves down (`first`) to show the row through `y` whole below it, and up
// (`second`) to put `y` in the middle of the gap after it; none when no row holds y with a point to
// spare or the row is taller than `max_height`.
std::optional<std::pair<float, float>> ease_off(std::span<const Span> rows, float y, float max_height);
// The columns (left and right x) of the rectangles crossing the row cut by `edge`, each reaching to the
// middle of the gaps beside it.
std::vector<std::pair<float, float>> columns_met(std::span<const zarn_gui::Rect> rects, std::span<const Span> rows,
                                                 float edge, float left, float right);
// The cut line of `rows` at the bottom edge `y1` of a viewport from `y0`: accepted when the hidden part
// is at most `max_height` and the line lies more than a point below the top.
std::optional<float> cut_of(std::span<const Span> rows, float y0, float y1, float max_height);
// The blanks of a bottom edge: per column when that hides much less than one cut across the width.
std::vector<Blank> blanks_at(std::span<const zarn_gui::Rect> rects, zarn_gui::Rect viewport, float max_height);

// Thumb start and end on a track from a to b for `visible` of `content` scrolled by `offset`.
std::pair<float, float> thumb(float a, float b, float visible, float content, float offset);
// Groove, rim and the two-part metal thumb; `hover` 0..1.
void paint_bar(zarn_gui::Painter& painter, zarn_gui::Rect lane, bool vertical, bool active, float start, float end,
               float hover);
// The top and bottom fades over `rect` for what is hidden above and below.
void paint_fades(zarn_gui::Context& ctx, zarn_gui::Painter& painter, zarn_gui::Rect rect, ScrollBackdrop backdrop,
                 float above, float below);

// Rows shown whole, the end pad and snapping at rest, after the content; the cut line when every
// column is cut.
std::optional<float> whole(zarn_gui::Region& area, const zarn_gui::ScrollOutput& out, ScrollBackdrop backdrop,
                           const Measures& measures, zarn_gui::Id pad_id);
// The bar and the fades.
void paint(zarn_gui::Region& area, const zarn_gui::ScrollOutput& out, ScrollBackdrop backdrop,
           zarn_gui::LayerId content_layer, std::optional<float> cut);

// The area's keyboard target: while it holds the focus, arrows, Page Up, Page Down, Home and End move
// the offset (the first key of that order pressed in the frame acts, all its presses consumed).
void keyboard_scroll(zarn_gui::Region& area, const zarn_gui::ScrollOutput& out);
// Brings a widget of `content` that gained the focus in this pass into view with 7 points to spare.
void reveal_focused_child(zarn_gui::Region& content);

namespace detail {
zarn_gui::ScrollOutput show_area(zarn_gui::Region& area, zarn_gui::ScrollArea builder, ScrollBackdrop backdrop,
                                 const std::function<void(zarn_gui::Region&)>& content);
}  // namespace detail

template <typename R>
struct Shown {
  zarn_gui::ScrollOutput area;
  R inner;
};

// The themed scroll area: the toolkit's output, with the content's result when it has one.
template <typename F>
auto show(zarn_gui::Region& area, const zarn_gui::ScrollArea& builder, ScrollBackdrop backdrop, F&& content) {
  using R = std::invoke_result_t<F&, zarn_gui::Region&>;
  if constexpr (std::is_void_v<R>) {
    return detail::show_area(area, builder, backdrop, [&](zarn_gui::Region& r) { content(r); });
  } else {
    std::optional<R> result;
    zarn_gui::ScrollOutput out =
        detail::show_area(area, builder, backdrop, [&](zarn_gui::Region& r) { result.emplace(content(r)); });
    return Shown<R>{std::move(out), std::move(*result)};
  }
}

struct WellMargins {
  int8_t left = 8;
  int8_t right = 8;
  int8_t top = 6;
  int8_t bottom = 6;
};

// A sunken well with a scrolling text inside; the text keeps its width when the bar appears. The
// well's response.
zarn_gui::Response text_well(zarn_gui::Region& area, const zarn_gui::ScrollArea& builder, WellMargins margins,
                             const std::function<void(zarn_gui::Region&)>& content);

}  // namespace zarn_ui::scroll
