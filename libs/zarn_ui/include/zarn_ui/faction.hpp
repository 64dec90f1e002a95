// The emblems of the classic game's two sides, Arm and Core, as white vector shapes. Interface thread.
#pragma once

#include "zarn_gui/color.hpp"
#include "zarn_gui/geometry.hpp"
#include "zarn_gui/paint_list.hpp"

namespace zarn_ui::faction {

// The emblems' colour.
inline constexpr zarn_gui::Color32 kEmblemColour{237, 244, 249, 255};

// Adds the emblem of Core (`core`) or Arm centred in `rect`, scaled to a 14-unit square of
// min(width, height).
void paint(zarn_gui::Painter& painter, zarn_gui::Rect rect, bool core);

}  // namespace zarn_ui::faction
