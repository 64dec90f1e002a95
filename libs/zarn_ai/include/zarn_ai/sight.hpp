// What a player's team sees, read from the simulation's vision layers: whether a place is in sight
// now, and how well a unit is known (not at all, as a radar blip, or in full view).
#pragma once

#include <cstdint>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/unit.hpp"

namespace zarn_ai::sight {

// The vision bits of a cell.
inline constexpr std::uint8_t kInSight = 1u << 0;
inline constexpr std::uint8_t kRadar = 1u << 1;
inline constexpr std::uint8_t kSonar = 1u << 2;
inline constexpr std::uint8_t kExplored = 1u << 5;

// The vision bits of the cell holding `position` in the layer of `player`'s team (kept under the
// team's first player); 0 for a player outside the table or a missing layer.
std::uint8_t team_bits(const zarn_sim::sim::Sim& sim, std::uint8_t player, const zarn_sim::fixed::FxVec3& position);

// Whether `player`'s team has the vision cell holding `position` in sight now; always without fog
// of war. False for a player outside the player table.
bool team_sees(const zarn_sim::sim::Sim& sim, std::uint8_t player, const zarn_sim::fixed::FxVec3& position);

// 2 when the unit's owner is the player or a team-mate; 0 for a unit inside a carrier or on the pad
// of the factory making it; else the simulation's own test (`Sim::seen_by`): 2 fully seen, 1 a
// radar or sonar blip, 0 hidden.
std::uint8_t seen_by(const zarn_sim::sim::Sim& sim, const zarn_sim::unit::Unit& unit, std::uint8_t player);

// Held: inside a carrier, or unfinished on the pad of the factory that makes it.
bool held(const zarn_sim::unit::Unit& unit) noexcept;

}  // namespace zarn_ai::sight
