// Adjacency bonuses: what one giving unit type's bonus list gives one receiving type (or unit). Pure;
// any thread that holds the simulation between ticks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "zarn_sim/defs.hpp"
#include "zarn_sim/unit.hpp"
#include "zarn_sim/unit_types.hpp"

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

}  // namespace zarn_sim::sim::adjacency
