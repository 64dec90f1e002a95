// Small helpers shared by the AI's sources: ground distances, teams and unit look-ups.
#pragma once

#include <cstdint>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_ai::shared {

// The squared ground distance (x and z) of two points, exactly.
inline unsigned __int128 ground_distance2(const zarn_sim::fixed::FxVec3& a, const zarn_sim::fixed::FxVec3& b) noexcept {
  const auto square = [](std::int64_t from, std::int64_t to) {
    const __int128 d = static_cast<__int128>(to) - from;
    return static_cast<unsigned __int128>(d * d);
  };
  return square(a.x.raw(), b.x.raw()) + square(a.z.raw(), b.z.raw());
}

// Within `units` whole map units on the ground (equality counts).
inline bool within(const zarn_sim::fixed::FxVec3& a, const zarn_sim::fixed::FxVec3& b, std::int64_t units) noexcept {
  const auto raw = static_cast<unsigned __int128>(units) << 16;
  return ground_distance2(a, b) <= raw * raw;
}

// Players on one team: both inside the player table with equal team bytes.
inline bool same_team(const zarn_sim::sim::Sim& sim, std::size_t a, std::size_t b) noexcept {
  return a < sim.players.size() && b < sim.players.size() && sim.players[a].team == sim.players[b].team;
}

// The live unit of that id (same generation, not dying), or none.
inline const zarn_sim::unit::Unit* live(const zarn_sim::sim::Sim& sim, const zarn_sim::unit::UnitId& id) noexcept {
  if (id.slot >= sim.slots.units.size()) return nullptr;
  const auto& slot = sim.slots.units[id.slot];
  if (!slot || slot->generation != id.generation || slot->dead) return nullptr;
  return &*slot;
}

// A type's clearance: its radius in whole units (rounded down) plus 16, saturating; the radius of
// the sites claimed for it.
inline zarn_sim::fixed::Fx clearance(const zarn_sim::sim::Sim& sim, std::uint64_t type) noexcept {
  const auto& types = sim.unit_types->types;
  const std::int64_t radius = type < types.size() ? types[type].radius.floor() : 0;
  return zarn_sim::fixed::Fx::from_int(radius) + zarn_sim::fixed::Fx::from_int(16);
}

// The squared ground distance bound of a radius given as `Fx` (0 for a negative one).
inline unsigned __int128 square_of(zarn_sim::fixed::Fx radius) noexcept {
  const auto r = static_cast<unsigned __int128>(radius.raw() < 0 ? 0 : radius.raw());
  return r * r;
}

}  // namespace zarn_ai::shared
