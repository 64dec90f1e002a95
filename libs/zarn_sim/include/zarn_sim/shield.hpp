// Shields: the bubbles of one tick (the shields that are up, as upright spheroids that stop enemy
// fire from outside) with their geometry, the personal shield's absorption of one dose of damage,
// and what projectiles and blasts do to bubbles. Bubble values and `absorb` are plain: any thread;
// the operations on a `Sim` run on the simulation's thread inside the tick.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/unit_id.hpp"

namespace zarn_sim::defs {
struct UnitType;
struct WeaponType;
}  // namespace zarn_sim::defs
namespace zarn_sim::unit {
struct Unit;
}  // namespace zarn_sim::unit
namespace zarn_sim::combat {
struct Projectile;
}  // namespace zarn_sim::combat

namespace zarn_sim::sim {
struct Sim;
}  // namespace zarn_sim::sim

namespace zarn_sim::sim::shield {

// A bubble of horizontal radius `radius` and vertical semi-axis `height` around `centre`; scaling
// vertical offsets by radius / height turns it into a sphere. A bubble of height 0 is an upright
// cylinder: vertical offsets count as 0.
struct Bubble {
  unit::UnitId unit;
  std::uint8_t owner = 0;
  fixed::FxVec3 centre;
  fixed::Fx radius;  // horizontal
  fixed::Fx height;  // vertical

  // 0 inside; outside, a first-order estimate of the distance to the surface (exact for a sphere).
  fixed::Fx distance_out(const fixed::FxVec3& point) const noexcept;
  // The surface point on the ray from the centre toward `point`; the top for the centre itself.
  fixed::FxVec3 surface_towards(const fixed::FxVec3& point) const noexcept;
  // The fraction of the path at which it enters the bubble from outside; none for a path that
  // starts inside or on it (shots from inside leave freely) or misses it.
  std::optional<fixed::Fx> entry(const fixed::FxVec3& start, const fixed::FxVec3& end) const;
  // Whether `point` lies inside or on the bubble (exact 128-bit squares).
  bool holds(const fixed::FxVec3& point) const noexcept;
  friend bool operator==(const Bubble&, const Bubble&) = default;
};

// What a personal shield did with one dose of damage.
struct Absorbed {
  fixed::Fx rest;      // left for the unit's health
  fixed::Fx absorbed;  // taken by the shield
  std::uint8_t outcome = 2;  // 0 held, 1 collapsed, 2 no personal shield up: the damage passes whole
  friend bool operator==(const Absorbed&, const Absorbed&) = default;
};

// One dose of damage through the unit's personal shield (the boost's shield values, else the
// type's): a shield that is up takes what its hit points hold, restarts its regeneration delay
// and collapses for its recovery time (at least one tick) when drained. Bubbles and absent,
// unstarted or downed shields pass everything.
Absorbed absorb(unit::Unit& unit, const defs::UnitType& type, fixed::Fx damage, std::uint64_t frame);

// Where a projectile's flight of this tick first enters an enemy bubble.
struct BubbleHit {
  bool found = false;
  fixed::Fx t;
  unit::UnitId unit;
  friend bool operator==(const BubbleHit&, const BubbleHit&) = default;
};

// A bubble a blast reached and the share of the blast that passes through it to its units.
struct BubbleCover {
  Bubble bubble;
  fixed::Fx pass;  // 0 ... 1.0
  friend bool operator==(const BubbleCover&, const BubbleCover&) = default;
};

// The bubble an impact struck, if it was a bubble strike (kind 1).
struct StruckBubble {
  std::uint32_t kind = 2;
  unit::UnitId unit;
  friend bool operator==(const StruckBubble&, const StruckBubble&) = default;
};

// The smallest fraction at which the projectile's segment of this tick enters a working bubble of
// a non-friend of its owner (a shot launched from the air inside one meets it at 0). Interceptor
// and water weapons, and targetable ones whose value is below 2 or odd, meet no bubble.
BubbleHit bubble_entry(const Sim& sim, const combat::Projectile& projectile, const defs::WeaponType& weapon);
// Whether a working bubble of a non-friend of `owner` holds `target` but not `source`.
bool shielded_from(const Sim& sim, const fixed::FxVec3& target, const fixed::FxVec3& source, std::uint8_t owner);
// Damages the bubbles a blast reaches (breaking drained ones and taking them off the tick's list)
// and answers, for each reached bubble in list order, the share it lets through; none when no
// bubble was reached. A paralyser harms no bubble and lets nothing through.
std::optional<std::vector<BubbleCover>> blast_on_bubbles(Sim& sim, const defs::WeaponType& weapon,
                                                         const fixed::FxVec3& centre, fixed::Fx radius,
                                                         unit::UnitId shooter, bool owned, std::uint8_t owner,
                                                         const StruckBubble& struck);

}  // namespace zarn_sim::sim::shield
