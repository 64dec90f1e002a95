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


// The ceasefire of the match's start: the frame is below `no_rush_minutes` x 1800.
inline bool ceasefire(const sim::Sim& sim) {
  return sim.frame < std::uint64_t{sim.mutators.no_rush_minutes} * 1800;
}

// Units of a unit type that count as flying: aircraft that have not landed.
inline bool flying(const sim::Sim& sim, const unit::Unit& unit) {
  return type_of(sim, unit).kind == defs::move_kind::kAircraft && !unit.landed;
}

// The unit grid's answer through the seam when there is one, else the grid's own.
inline void near_units(const sim::Sim& sim, const FxVec3& centre, Fx radius, std::vector<std::uint32_t>& out) {
  if (sim.seam) {
    sim.seam->query_units(sim, centre, radius, out);
  } else {
    sim.unit_grid.query(centre, radius, out);
  }
}

// The unit in slot `slot`, if the slot holds one.
inline unit::Unit* slot_unit(sim::Sim& sim, std::uint32_t slot) {
  if (slot >= sim.slots.units.size() || !sim.slots.units[slot]) return nullptr;
  return &*sim.slots.units[slot];
}
inline const unit::Unit* slot_unit(const sim::Sim& sim, std::uint32_t slot) {
  if (slot >= sim.slots.units.size() || !sim.slots.units[slot]) return nullptr;
  return &*sim.slots.units[slot];
}

// The owner's notice that its unit is under attack, at most once per 300 ticks; nothing for a
// number that is not a player.
inline void under_attack(sim::Sim& sim, std::uint8_t owner, unit::UnitId unit, const FxVec3& point) {
  if (owner >= sim.players.size()) return;
  std::optional<std::uint64_t>& last = sim.players[owner].attack_alert_at;
  if (last && sim.frame < *last + 300) return;
  last = sim.frame;
  sim.events.emplace_back(events::SimEvent::UnderAttack{owner, unit, point});
}

// A dose after the cheat and perk rules (through the seam) and the match's toughness: the raw
// amount x 4 / toughness unless the toughness is 0 or 4.
inline Fx dose_rules(const sim::Sim& sim, unit::UnitId attacker, unit::UnitId target, std::uint8_t owner, Fx amount) {
  if (sim.seam) {
    amount = sim.seam->cheat_damage(sim, attacker, target, owner, amount);
    amount = sim.seam->perk_damage(sim, attacker, target, amount);
  }
  const std::uint8_t toughness = sim.mutators.toughness;
  if (toughness != 0 && toughness != 4) amount = Fx::from_raw((amount * 4).raw() / toughness);
  return amount;
}

// min(1.0, (R - d) / max(R - d x edge, 1 raw)) for 0 <= d < R.
inline Fx falloff(Fx radius, Fx d, Fx edge) {
  const Fx below = std::max(radius - d * edge, Fx::from_raw(1));
  return std::min(Fx::from_int(1), (radius - d) / below);
}

// (x - cx)^2 + (y - cy)^2 + (z - cz)^2 of raw values, in 128 bits.
inline unsigned __int128 squared_raw(Fx dx, Fx dy, Fx dz) {
  const auto square = [](Fx v) {
    const std::int64_t raw = v.raw();
    const unsigned __int128 size = raw < 0 ? static_cast<unsigned __int128>(-static_cast<__int128>(raw))
                                           : static_cast<unsigned __int128>(raw);
    return size * size;
  };
  const unsigned __int128 xz = square(dx) + square(dz);
  const unsigned __int128 y = square(dy);
  return xz > ~y ? ~static_cast<unsigned __int128>(0) : xz + y;
}

}  // namespace zarn_sim::combat::detail
