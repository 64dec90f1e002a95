// The card pieces of the widget kit: a card on a metal plate inside a pipe frame with an optional
// accent, card titles with their rivet, and three small pieces many widgets share: the keyboard focus
// ring, the flash of light after a click and two gradient rectangles. Interface thread.
#pragma once

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zarn_gui/color.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/response.hpp"
#include "zarn_gui/shapes.hpp"

namespace zarn_ui::widgets {

// The colour of card titles.
inline constexpr zarn_gui::Color32 kCardTitleColour{226, 222, 182, 255};

// The two outlines of the focus ring around `rect` grown by 3 (black 4 wide, gold 2 wide over it).
void paint_focus_ring(zarn_gui::Painter& painter, zarn_gui::Rect rect);
// The focus ring, only while the window has input focus and `response`'s widget the keyboard focus.
void focus_ring(zarn_gui::Region& region, const zarn_gui::Response& response, zarn_gui::Rect rect);
// The flash after a click on `response`'s widget: 1 in the frame of the click falling to 0 over 0.22 s
// as ((1 − e / 0.22)²); always 0 with reduced flashes (the click time is still kept).
float press_light(zarn_gui::Region& region, const zarn_gui::Response& response);

void gradient_h(zarn_gui::Painter& painter, zarn_gui::Rect rect, zarn_gui::Color32 left, zarn_gui::Color32 right);
void gradient_v(zarn_gui::Painter& painter, zarn_gui::Rect rect, zarn_gui::Color32 top, zarn_gui::Color32 bottom);

// The card's background around its outer rectangle: plate, pipe frame and, with an accent, two tinted
// joints and a lamp.
zarn_gui::Shape card_background(zarn_gui::Context& ctx, zarn_gui::Rect rect, std::optional<zarn_gui::Color32> accent);

namespace detail {
struct CardScope {
  zarn_gui::ShapeIdx slot;
  zarn_gui::Region inner;
};
CardScope open_card(zarn_gui::Region& region);
zarn_gui::Response close_card(zarn_gui::Region& region, CardScope& scope, std::optional<zarn_gui::Color32> accent);
}  // namespace detail

// A card as wide as the space it is given, its contents 19 points inside its edge. The frame's
// response and the contents' result.
template <typename F>
auto card_accent(zarn_gui::Region& region, std::optional<zarn_gui::Color32> accent, F&& contents) {
  detail::CardScope scope = detail::open_card(region);
  if constexpr (std::is_void_v<decltype(contents(scope.inner))>) {
    std::forward<F>(contents)(scope.inner);
    return detail::close_card(region, scope, accent);
  } else {
    auto result = std::forward<F>(contents)(scope.inner);
    zarn_gui::Response response = detail::close_card(region, scope, accent);
    return std::pair{response, std::move(result)};
  }
}

// The title rivet: shadow, stud and highlight around (cx, cy).
zarn_gui::Shape title_rivet(float cx, float cy);
// A card title row (translated), with its rivet, kept whole by the innermost scroll area of the same layer.
void card_title(zarn_gui::Region& region, std::string_view english);
// A card title painted at `at`; the rectangle it occupies.
zarn_gui::Rect card_title_at(zarn_gui::Region& region, zarn_gui::Painter& painter, std::string_view english,
                             zarn_gui::Vec2 at);

}  // namespace zarn_ui::widgets
