// What the selected units would do with a unit the player points at or clicks: land on it, board
// it, attack it, repair, assist or guard it. The pointer's cursor and the battle's orders read the
// same answer. Free functions over the simulation; they change nothing. One thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "zarn_game/cursors.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_solvane::game::clicks {

using zarn_sim::unit::UnitId;

// Land the selected aircraft on the clicked air base.
struct AirBase {
  std::vector<UnitId> aircraft;
  friend bool operator==(const AirBase&, const AirBase&) = default;
};
// The selected transport that takes the clicked unit aboard.
struct Boarding {
  UnitId transport;
  friend bool operator==(const Boarding&, const Boarding&) = default;
};
// The selected units that fire when ordered to attack.
struct Attack {
  std::vector<UnitId> attackers;
  friend bool operator==(const Attack&, const Attack&) = default;
};
// An own or allied unit: who repairs it, who guards it, and whether a constructor helps a factory.
struct Friendly {
  std::vector<UnitId> repairers;
  std::vector<UnitId> guards;
  bool assist = false;
  friend bool operator==(const Friendly&, const Friendly&) = default;
};

struct UnitClick : std::variant<AirBase, Boarding, Attack, Friendly> {
  using Variant = std::variant<AirBase, Boarding, Attack, Friendly>;
  using Variant::Variant;
  cursors::CursorKind cursor(const zarn_sim::sim::Sim& sim) const;
};

// The meaning of a click by `player` with `selection` on `clicked`; none when it means nothing
// (the clicked unit is gone or selected itself, or no selected unit can act on it).
std::optional<UnitClick> click_on(const zarn_sim::sim::Sim& sim, std::uint8_t player, std::span<const UnitId> selection,
                                  UnitId clicked);
// AirStrike when the living units are all aircraft with bombs (at least one), else Attack.
cursors::CursorKind attack_cursor(const zarn_sim::sim::Sim& sim, std::span<const UnitId> units);

}  // namespace zarn_solvane::game::clicks
