// Small helpers the weapon modules share: the weapon list a unit fights with, the weapon type of a
// slot, horizontal distances, hostility, stopping a unit and the slot timers' names.
#pragma once

#include <cstdint>
#include <optional>

#include "sim_internal.hpp"
#include "zarn_sim/fixed.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/unit.hpp"

namespace zarn_sim::combat::detail {

using fixed::Fx;
using fixed::FxVec3;

inline const defs::WeaponSlots& weapons_of(const unit::Unit& unit, const defs::UnitType& type) {
  return unit.boost ? unit.boost->weapons : type.weapons;
}

// The weapon type in slot `slot` of the unit; null for an empty slot or an index past the table.
inline const defs::WeaponType* slot_weapon(const sim::Sim& sim, const unit::Unit& unit, std::size_t slot) {
  const defs::WeaponSlot& entry = weapons_of(unit, sim.unit_types->types[unit.type_index])[slot];
  if (!entry || *entry >= sim.weapon_types->types.size()) return nullptr;
  return &sim.weapon_types->types[*entry];
}

inline const defs::UnitType& type_of(const sim::Sim& sim, const unit::Unit& unit) {
  return sim.unit_types->types[unit.type_index];
}

// The horizontal distance of two points: the root of the 128-bit sum of squares, at most 2^61 - 1.
inline Fx distance_xz(const FxVec3& a, const FxVec3& b) {
  const std::uint64_t root = fixed::isqrt(sim::detail::squared_xz(a, b));
  return Fx::from_raw(static_cast<std::int64_t>(std::min<std::uint64_t>(root, fixed::kFxClampMax)));
}

// The square of a non-negative length in 128 bits (negative lengths count as 0).
inline unsigned __int128 squared(Fx length) {
  const std::int64_t raw = std::max<std::int64_t>(length.raw(), 0);
  return static_cast<unsigned __int128>(raw) * static_cast<unsigned __int128>(raw);
}

// Two different owners that are not allied.
inline bool hostile(const sim::Sim& sim, std::uint8_t a, std::uint8_t b) { return a != b && !sim.allies(a, b); }

// Held by a transport or a mobile factory.
inline bool held(const unit::Unit& unit) { return unit.carrier.has_value(); }

// Empties the unit's path and clears its goal and destination.
inline void stop(unit::Unit& unit) {
  unit.route.end.reset();
  unit.route.destination.reset();
  unit.route.waypoints.clear();
}

// The slot's timers: ticks to the next burst, shots left in the burst, ticks to its next shot.
inline std::uint32_t& reload(unit::WeaponState& state) { return state.timing[0]; }
inline std::uint32_t& burst_left(unit::WeaponState& state) { return state.timing[1]; }
inline std::uint32_t& burst_wait(unit::WeaponState& state) { return state.timing[2]; }

// The unit id of a unit target, if it is one.
inline std::optional<unit::UnitId> unit_of(const unit::Target& target) {
  if (const auto* u = std::get_if<unit::Target::Unit>(&target)) return u->unit;
  return std::nullopt;
}

// A live projectile with that id that is not done.
inline const Projectile* live_projectile(const sim::Sim& sim, std::uint32_t id) {
  for (const Projectile& projectile : sim.projectiles) {
    if (projectile.id == id && !projectile.done) return &projectile;
  }
  return nullptr;
}

// An angle or a difference of angles as a signed 16-bit value.
inline std::int32_t signed16(std::int64_t angle) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(angle)); }

}  // namespace zarn_sim::combat::detail
