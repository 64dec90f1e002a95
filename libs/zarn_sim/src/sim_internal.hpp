// Small rules that several of the simulation's source files share: the hit points of a new
// feature, the features that only mark metal, footprint sides as the terrain's 32-bit counts, the
// reach distance of workers, the surface a unit type stands on, cell distances and ages of the way
// planner, and storing a unit's way.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "zarn_base/text.hpp"
#include "zarn_data/feature.hpp"
#include "zarn_sim/fixed.hpp"
#include "zarn_sim/player.hpp"
#include "zarn_sim/unit.hpp"
#include "zarn_sim/unit_types.hpp"
#include "zarn_sim/world.hpp"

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

// whole x part / total in 128 bits, rounded toward zero and clamped; total is not 0.
inline fixed::Fx part_of(fixed::Fx whole, std::uint64_t part, std::uint64_t total) noexcept {
  const __int128 product = static_cast<__int128>(whole.raw()) * static_cast<__int128>(part);
  return fixed::Fx::from_raw(fixed::detail::clamp_raw(product / static_cast<__int128>(total)));
}

// dx^2 + dz^2 of two points, each difference saturating, in 128 bits.
inline unsigned __int128 squared_xz(const fixed::FxVec3& a, const fixed::FxVec3& b) noexcept {
  const auto square = [](fixed::Fx u, fixed::Fx v) {
    const std::int64_t d = (u - v).raw();
    const unsigned __int128 size = d < 0 ? static_cast<unsigned __int128>(-static_cast<__int128>(d))
                                         : static_cast<unsigned __int128>(d);
    return size * size;
  };
  return square(a.x, b.x) + square(a.z, b.z);
}

// A builder's work rate with the commander perk: half as much again (rounded down) for a
// commander type whose owner has the first perk switch; `owner` may be null.
inline std::uint64_t perk_work_rate(const unit::Player* owner, const defs::UnitType& type, std::uint64_t rate) noexcept {
  const bool perk = owner != nullptr && owner->perks && (*owner->perks & 1u) != 0;
  return type.def.commander && perk ? rate + rate / 2 : rate;
}

// The horizontal distance from `from` to a footprint of (fx, fz) squares centred at `centre`: per
// axis the difference (saturating, made positive) less half the footprint (8.0 a square), at
// least 0; then the root of the 128-bit sum of squares, at most 2^61 - 1.
inline fixed::Fx reach_distance(const fixed::FxVec3& from, const fixed::FxVec3& centre, std::uint32_t fx,
                                std::uint32_t fz) noexcept {
  const auto gap = [](fixed::Fx a, fixed::Fx b, std::uint32_t squares) -> unsigned __int128 {
    const std::int64_t difference = fixed::detail::saturating_sub(a.raw(), b.raw());
    const std::int64_t size = difference < 0 ? fixed::detail::saturating_sub(0, difference) : difference;
    const std::int64_t half = fixed::Fx::from_int(std::int64_t{squares} * 8).raw();
    return size > half ? static_cast<unsigned __int128>(size - half) : 0;
  };
  const unsigned __int128 dx = gap(from.x, centre.x, fx);
  const unsigned __int128 dz = gap(from.z, centre.z, fz);
  const std::uint64_t root = fixed::isqrt(dx * dx + dz * dz);
  return fixed::Fx::from_raw(static_cast<std::int64_t>(std::min<std::uint64_t>(root, fixed::kFxClampMax)));
}

// The ground under (x, z), or the surface a unit of `type` floats or stands on there: the sea for
// hover, naval and aircraft types and floating structures, the sea less the waterline for a
// structure that needs water and has one.
inline fixed::Fx surface_height(const world::World& world, const defs::UnitType& type, fixed::Fx x, fixed::Fx z) {
  const fixed::Fx ground = world.height_at(x, z);
  const fixed::Fx sea = world.sea_level();
  switch (type.kind) {
    case defs::move_kind::kGround:
      return ground;
    case defs::move_kind::kStructure:
      if (type.def.floater) return std::max(ground, sea);
      if (type.def.min_water_depth > 0 && type.def.water_line > 0) {
        return std::max(ground, sea - fixed::Fx::from_real(type.def.water_line));
      }
      return ground;
    default:  // hover, naval and aircraft
      return std::max(ground, sea);
  }
}

// The Chebyshev distance of two cells: the larger of |dx| and |dz|.
inline std::int64_t chebyshev(world::Cell a, world::Cell b) noexcept {
  return std::max(std::abs(std::int64_t{a.x} - b.x), std::abs(std::int64_t{a.z} - b.z));
}

// now < since + ticks, the sum saturating.
inline bool fresh(std::uint64_t now, std::uint64_t since, std::uint64_t ticks) noexcept {
  return since > std::numeric_limits<std::uint64_t>::max() - ticks || now < since + ticks;
}

// Gives a unit a new way: its cells, end point and destination, whether it is partial, and the
// progress and stall counters of the way started afresh.
inline void store_way(unit::Unit& walker, std::vector<world::Cell> path, const fixed::FxVec3& end,
                      const fixed::FxVec3& destination, bool partial) {
  unit::Route& route = walker.route;
  route.waypoints = std::move(path);
  route.end = end;
  route.destination = destination;
  route.state = partial ? 1 : 0;
  route.progress = 0;
  route.best_remaining = fixed::Fx::from_raw(unit::kFarRaw);
  route.stalled_crowded = 0;
  route.stalled_pushed = 0;
}

}  // namespace zarn_sim::sim::detail
