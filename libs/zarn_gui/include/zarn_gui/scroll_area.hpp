// Scroll areas over ImGui child windows: a viewport of the region that scrolls its content on the
// axes asked for, sized by its heights and width, with bars shown when needed, always or never, and
// sticking to the end when asked. Its state (offset and velocity) is kept per id; a state written
// back shows from the next frame. Scroll-to-rectangle requests of the pass (a focused widget, an
// accessibility action) bring the rectangle into view at once, without alignment or animation.
// Draw thread, within a pass; the region must belong to an area (an ImGui window).
#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "zarn_gui/region.hpp"

namespace zarn_gui {

enum class BarVisibility : uint8_t { AlwaysHidden, VisibleWhenNeeded, AlwaysVisible };

struct ScrollState {
  Vec2 offset;
  // Points per second of the last frame's movement.
  Vec2 velocity;
  friend bool operator==(const ScrollState&, const ScrollState&) = default;
};

struct ScrollOutput {
  Id id;
  ScrollState state;
  Vec2 content_size;
  // The viewport: where the content shows, without the bars.
  Rect inner_rect;
  // Each bar's response, while the bar exists.
  std::optional<Response> vertical_bar;
  std::optional<Response> horizontal_bar;
};

struct ScrollArea {
  bool horizontal = false;
  bool vertical = true;
  std::string id_salt = "scroll";
  float max_height = std::numeric_limits<float>::infinity();
  float min_scrolled_height = 64.0F;
  float max_width = std::numeric_limits<float>::infinity();
  bool stick_to_bottom = false;
  BarVisibility bars = BarVisibility::VisibleWhenNeeded;

  ScrollOutput show(Region& region, const std::function<void(Region&)>& body) const;

  // The id of the scroll area this builder shows in `region`.
  Id id_in(const Region& region) const { return region.id().with(id_salt); }
  static std::optional<ScrollState> load(Context& ctx, Id id);
  // Shows from the next frame on.
  static void store(Context& ctx, Id id, ScrollState state);
};

}  // namespace zarn_gui
