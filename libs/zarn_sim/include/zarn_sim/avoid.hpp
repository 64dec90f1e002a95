// Local avoidance: what the steering plan hands each moving unit for one tick. The plan itself
// belongs to the movement code; the simulation keeps one `Steer` per unit slot between ticks.
// Plain values: any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "zarn_sim/fixed.hpp"

namespace zarn_sim::avoid {

struct Steer {
  std::int32_t offset = 0;       // heading offset away from predicted near misses (angle units)
  std::optional<fixed::Fx> cap;  // speed cap that makes the unit follow rather than ram
  friend bool operator==(const Steer&, const Steer&) = default;
};

}  // namespace zarn_sim::avoid
