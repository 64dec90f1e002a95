// Small rules that several of the simulation's source files share: the hit points of a new
// feature, the features that only mark metal, and footprint sides as the terrain's 32-bit counts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "zarn_base/text.hpp"
#include "zarn_data/feature.hpp"
#include "zarn_sim/fixed.hpp"

namespace zarn_sim::sim::detail {

// Hit points of a new feature: at least 1 (not-a-number counts as 1).
inline fixed::Fx feature_health(double damage) noexcept {
  return fixed::Fx::from_real(std::isnan(damage) ? 1.0 : std::max(damage, 1.0));
}

// A metal patch: its category is "metal" (ASCII case ignored), or it holds metal, cannot be
// destroyed and lies flat (at most 8 high). Such a feature raises the metal map and takes no cells.
inline bool marks_metal(const zarn_data::feature::FeatureDef& def) noexcept {
  return zarn_base::ascii_iequals(def.category, "metal") ||
         (def.metal > 0 && def.indestructible && def.height <= 8.0);
}

// A footprint side in cells as the terrain's signed 32-bit count.
inline std::int32_t side(std::uint32_t cells) noexcept {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(cells, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace zarn_sim::sim::detail
