// The fixed-point geometry of combat: where a shot's path first meets the ground or enters a
// sphere, how far a point lies from a path, and the steering of cruise missiles and torpedoes.
// Every result is a function of the arguments and the terrain, computed in `Fx` so that every peer
// gets the same bits. Pure functions: any thread.
#pragma once

#include <optional>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_sim::combat {

// u . v as one 128-bit sum of the raw products (saturating), shifted right by 16 and clamped.
fixed::Fx dot(const fixed::FxVec3& u, const fixed::FxVec3& v) noexcept;
// The square root of an `Fx` value (the integer root of raw x 2^16); 0 for values not above 0.
fixed::Fx sqrt_fx(fixed::Fx value) noexcept;

// The fraction of the path from `start` to `end` at which it first meets the terrain, walking the
// height field exactly over its cell edges and diagonals; none when it stays above it. A path that
// starts on or under the ground enters at 0; the walk stops at the map's edges.
std::optional<fixed::Fx> ground_entry(const world::World& world, const fixed::FxVec3& start,
                                      const fixed::FxVec3& end);
// The fraction of the path at which it first enters the sphere: 0 when it starts inside, none when
// it misses it, the sphere lies behind the start or beyond the end, or the path has no length.
std::optional<fixed::Fx> segment_entry(const fixed::FxVec3& start, const fixed::FxVec3& end,
                                       const fixed::FxVec3& centre, fixed::Fx radius);
// The distance from `point` to the nearest point of the path.
fixed::Fx segment_distance(const fixed::FxVec3& start, const fixed::FxVec3& end, const fixed::FxVec3& point);
// A cruise missile's steering offset after terrain following: a target below at a shallow angle
// makes the missile keep up to 128 units above the ground under it and 128 units ahead.
fixed::FxVec3 cruise_aim(const world::World& world, const fixed::FxVec3& position, const fixed::FxVec3& offset);
// An underwater shot's aim offset after the climb rule: y x h / 48 beyond 48 units horizontally for
// a target above.
fixed::FxVec3 torpedo_aim(const fixed::FxVec3& offset);

}  // namespace zarn_sim::combat
