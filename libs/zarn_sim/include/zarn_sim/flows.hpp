// How much metal and energy a unit makes and uses a second, for the interface and the computer
// players: its steady production and upkeep, what its current activities cost (cloak, remote view,
// building, resurrecting, stockpiling), a transport with its passengers, and a preview for a
// building not yet placed. The same rules as the tick's economy; nothing changes. Any thread that
// holds the simulation between ticks.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/unit.hpp"

namespace zarn_sim::sim {
struct Sim;
}

namespace zarn_sim::flows {

using fixed::Fx;

// Figures a second.
struct Flows {
  Fx metal_made;
  Fx metal_used;
  Fx energy_made;
  Fx energy_used;
  Flows& operator+=(const Flows& other);
  friend bool operator==(const Flows&, const Flows&) = default;
};

// The steady production and upkeep of a unit of type `type_index` (an index the caller guarantees)
// with `boost`, switched on (`in_use`) or not, powered or not, with its footprint's top-left map
// cell and its adjacency bonuses.
Flows flows_of(const sim::Sim& sim, std::uint64_t type_index, const unit::Boost* boost, bool in_use, bool powered,
               std::optional<std::pair<std::int32_t, std::int32_t>> placement, const unit::Adjacency* adjacency);
// A unit's own figures: its production and upkeep when complete, plus its remote view, cloak,
// building, resurrecting and stockpiling. Zero for a dead unit or one before its start frame.
Flows own_flows(const sim::Sim& sim, const unit::Unit& unit);
// Zero for a carried unit; else its own figures, plus those of the passengers it still carries when
// its type is no transport.
Flows unit_flows(const sim::Sim& sim, const unit::Unit& unit);
// What a building of type `type_index` for `owner` would make and use centred at `position`,
// switched on and powered, with the adjacency bonuses it would take there.
Flows type_flows_beside(const sim::Sim& sim, std::uint64_t type_index, const fixed::FxVec3& position,
                        std::uint8_t owner);

}  // namespace zarn_sim::flows
