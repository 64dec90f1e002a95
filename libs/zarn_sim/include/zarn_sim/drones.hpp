// Carriers and their drones, and air repair pads. A carrier keeps the drones its type and its
// installed enhancements ask for: it launches its whole complement when completed, launches what a
// change of enhancements adds, lets surplus drones vanish, and rebuilds lost ones one at a time,
// paying for them like construction. Drones guard their carrier, stay on its leash, help it
// repair, and do not outlive it. An air repair pad mends the damaged aircraft landed on it. The
// battle's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zarn_sim/unit.hpp"
#include "zarn_sim/unit_types.hpp"

namespace zarn_sim::sim {
struct Sim;
}

namespace zarn_sim::sim::drones {

inline constexpr std::uint32_t kMaxDrones = 64;

// The drone kinds a unit keeps: none for a drone; else its type's kinds, then those of each
// installed enhancement, kinds of one drone type merged into the first (counts summed, at most 64).
std::vector<defs::DroneKind> wanted_drones(const Sim& sim, const unit::Unit& unit);

// (drone type, count) of each kind `wanted_drones` gives, in its order.
using Entitlement = std::vector<std::pair<std::uint64_t, std::uint32_t>>;
Entitlement drone_entitlement(const Sim& sim, const unit::Unit& unit);

// Brings a complete carrier's drones in line with its kinds: surplus drones vanish (the last
// launched of a type first), a rebuild of a type no longer wanted stops, and each kind launches
// what it lacks beyond both its live drones and `previous` (what the carrier was entitled to
// before), for free. Nothing unless some type or enhancement has drones.
void make_drones(Sim& sim, unit::UnitId carrier, const Entitlement& previous);

// Launches one drone of `kind` from `carrier` (at the kind's launch piece, or a free spot near it
// for a drone that does not fly), complete and guarding the carrier. None when the carrier is gone,
// its owner is at the unit limit, or no unit results.
std::optional<unit::UnitId> spawn_drone(Sim& sim, unit::UnitId carrier, const defs::DroneKind& kind);

// The drone phase of the tick: drones of another owner than their carrier go free, drones of a
// vanishing carrier vanish, drones of a dead or gone carrier die; every 8th tick drones are put to
// repairing what their carrier repairs, or called back within their leash; then each carrier
// rebuilds its first missing drone by at most one tick of rebuild time.
void update_drones(Sim& sim);

// One tick of air repair pad `pad`: every 5th tick (counted with its slot) a complete pad, switched
// on when it can be switched, shares five ticks of its build power among the damaged aircraft of
// its owner's team landed on it.
void update_air_base(Sim& sim, unit::UnitId pad);

}  // namespace zarn_sim::sim::drones
