// The fixed quality levels' values, shared by level matching and the hardware rules.
#pragma once

#include "zarn_config/graphics.hpp"

namespace zarn_config::detail {

// The most the render scale may be at the level: 0.75 for Low, 1.0 otherwise.
float render_scale_ceiling(Preset level);

// Sets the level's eleven keys (not the render scale). Auto and Custom change nothing.
void apply_level(Graphics& graphics, Preset level);

}  // namespace zarn_config::detail
