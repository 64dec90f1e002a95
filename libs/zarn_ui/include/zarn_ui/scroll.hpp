// Rows a scroll area must not cut through: a per-context stack with one entry per scroll area being
// built (its layer and the rectangles its rows asked to keep whole). Scroll areas push an entry before
// building their content and pop it after; rows append to the top entry. Interface thread.
#pragma once

#include <vector>

#include "zarn_gui/context.hpp"
#include "zarn_gui/geometry.hpp"
#include "zarn_gui/id.hpp"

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

}  // namespace zarn_ui::scroll
