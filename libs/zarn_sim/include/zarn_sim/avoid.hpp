// Local avoidance: a second's look ahead for every moving ground, hover and naval unit. Where it
// would pass close to a neighbour if both kept their velocities, the unit's `Steer` turns it away;
// behind a slower unit driving the same way it caps its speed so that it follows instead of
// ramming. The simulation keeps one `Steer` per unit slot between ticks and each unit re-plans on
// alternate ticks. Plain values: any thread; `plan` on the simulation's thread (it may use the
// data-parallel pool).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zarn_sim/fixed.hpp"

namespace zarn_sim::sim {
struct Sim;
}

namespace zarn_sim::avoid {

struct Steer {
  std::int32_t offset = 0;       // heading offset away from predicted near misses (angle units)
  std::optional<fixed::Fx> cap;  // speed cap that makes the unit follow rather than ram
  friend bool operator==(const Steer&, const Steer&) = default;
};

// One unit slot as avoidance sees it; every field is 0 unless `live`.
struct Body {
  fixed::Fx x;
  fixed::Fx z;
  fixed::Fx vx;  // speed along the heading, split on the axes
  fixed::Fx vz;
  fixed::Fx radius;
  bool live = false;  // a complete, living, free ground, hover or naval unit
  friend bool operator==(const Body&, const Body&) = default;
};

// The body radius of a unit type's `radius`: 4/5 of it (truncating toward zero), the radius
// clamped to +-2^59 first. Crowds use the same bodies.
fixed::Fx body_radius(fixed::Fx radius) noexcept;

// Makes `steers` one entry per unit slot of `sim` (new entries default, surplus dropped) and
// plans the slots whose turn it is this tick: neighbours come from the seam's unit grid query.
// The result does not depend on `sim.parallel`.
void plan(std::vector<Steer>& steers, const sim::Sim& sim);

}  // namespace zarn_sim::avoid
