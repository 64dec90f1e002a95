// Adjacency bonuses: what one giving unit type's bonus list gives one receiving type (or unit), which
// placed buildings touch a footprint, what a building takes from and gives to its neighbours, and
// both for a building not yet placed. Pure; any thread that holds the simulation between ticks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zarn_sim/defs.hpp"
#include "zarn_sim/unit.hpp"
#include "zarn_sim/unit_types.hpp"

namespace zarn_sim::sim {
struct Sim;
}

namespace zarn_sim::sim::adjacency {

using fixed::Fx;
using Affect = zarn_data::adjacency::AdjacencyAffect;

// The seven sums, indexed by the kind a bonus affects, and the bit set of the kinds present.
struct Bonuses {
  std::array<Fx, 7> sums{};
  std::uint8_t kinds = 0;
  Fx of(Affect kind) const noexcept { return sums[static_cast<std::size_t>(static_cast<Affect::Value>(kind))]; }
  friend bool operator==(const Bonuses&, const Bonuses&) = default;
};

// The bonuses of `rules` that `receiver` (and `unit`, its unit if any: its enhancement weapons
// replace the type's) takes: each rule whose size is 0 or the receiver's adjacency size, whose
// categories the receiver all has, and for whose kind the receiver qualifies (builders for build
// costs, users of energy, weapons with energy shots, armed units for reloads, makers of energy and
// of metal). Sums saturate.
Bonuses bonuses_for(const defs::WeaponTypes& weapons, std::span<const defs::AdjacencyRule> rules,
                    const defs::UnitType& receiver, const unit::Unit* unit);

// A building touching a footprint: its slot, its footprint's owner and the cells of edge they share.
struct Neighbour {
  std::uint32_t slot = 0;
  std::uint8_t owner = 0;
  std::uint32_t contact = 0;
  friend bool operator==(const Neighbour&, const Neighbour&) = default;
};

// The buildings whose recorded footprints share an edge (not only a corner) with `footprint`, found
// through the occupancy and yard marks of the cells just outside its four sides (a yard names its
// building, not the unit standing in it), ascending by slot, without `self`.
std::vector<Neighbour> touching(const Sim& sim, const unit::Footprint& footprint, std::optional<std::uint32_t> self);

// What a building of `receiver` (its unit `unit`, if any) with `footprint` takes from the touching
// buildings of `owner` that give it something: at most the receiver's adjacency size of them (the
// longest contacts, lower slots first on ties) when that size is above 0. None when nobody gives.
std::optional<unit::Adjacency> adjacency_taken(const Sim& sim, const defs::UnitType& receiver, const unit::Unit* unit,
                                               std::uint8_t owner, const unit::Footprint& footprint,
                                               std::optional<std::uint32_t> self);

// The touching buildings whose stored bonuses name `giver` as a giver, with the kinds it gives them.
std::vector<unit::AdjacencyGiver> adjacency_given(const Sim& sim, unit::UnitId giver);

// A building not yet placed: what it would take and what it would give each touching building of
// its owner (the neighbours with a non-empty set of kinds).
struct Preview {
  std::optional<unit::Adjacency> taken;
  std::vector<unit::AdjacencyGiver> given;
  friend bool operator==(const Preview&, const Preview&) = default;
};

// The footprint a building of `type` centred at `position` would have for `owner`.
unit::Footprint planned_footprint(const defs::UnitType& type, const fixed::FxVec3& position, std::uint8_t owner);

// The preview for a building of type `type_index` centred at `position` for `owner`; none when no
// unit type has adjacency bonuses or the type index is unknown.
std::optional<Preview> adjacency_preview(const Sim& sim, std::uint64_t type_index, const fixed::FxVec3& position,
                                         std::uint8_t owner);

}  // namespace zarn_sim::sim::adjacency
