// The players of a battle: one `Player` per seat with its resources (`Economy`), its statistics and
// its switches, and `PlayerSetup`, what a seat brings into a new battle. `Economy::spend_work` pays
// for work (building, repairing, stockpiling) bit by bit, so that the payments of a whole job add
// up to its cost exactly. Plain values: one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/order.hpp"

namespace zarn_sim::unit {

using fixed::Fx;
using fixed::FxVec3;

// A player's resources; the tick's values are reset every tick by the economy, the per-second
// values are the last tick's x 30.
struct Economy {
  Fx metal;
  Fx energy;
  Fx metal_storage = Fx::from_int(1000);
  Fx energy_storage = Fx::from_int(1000);
  Fx metal_income;
  Fx energy_income;
  Fx metal_expense;
  Fx energy_expense;
  Fx last_metal_demand;
  Fx last_energy_demand;
  Fx metal_demand;  // this tick's requests
  Fx energy_demand;
  Fx share = Fx::from_int(1);  // the fraction of requests the stock covers, 0 ... 1.0
  Fx metal_wanted;             // a second
  Fx energy_wanted;
  Fx tick_metal_made;
  Fx tick_energy_made;
  Fx tick_metal_used;
  Fx tick_energy_used;
  Fx tick_metal_wanted;
  Fx tick_energy_wanted;
  Fx base_metal_storage = Fx::from_int(1000);
  Fx base_energy_storage = Fx::from_int(1000);

  // Pays for up to `wanted` units of work on an item costing `metal_cost` and `energy_cost` for
  // `total` units, of which `done` are done, at `rate` (1.0 the full amount): records the request,
  // grants the most work the stocks pay for, pays it and answers it. The part paid after d units is
  // cost x d / total (truncated), so a job paid to its end costs exactly its cost.
  std::uint64_t spend_work(std::uint64_t done, std::uint64_t total, std::uint64_t wanted, Fx metal_cost, Fx energy_cost,
                           Fx rate);

  friend bool operator==(const Economy&, const Economy&) = default;
};

struct StatSample {
  std::uint64_t frame = 0;
  Fx metal_income;
  Fx energy_income;
  std::uint64_t army_value = 0;
  std::uint32_t unit_count = 0;
  friend bool operator==(const StatSample&, const StatSample&) = default;
};

// Switches set by cheat commands.
struct CheatSwitches {
  std::array<bool, 4> flags{};  // the third: unlimited resources; the fourth: a cheat was used
  std::int8_t damage = 0;       // -1, 0 or 1
  friend bool operator==(const CheatSwitches&, const CheatSwitches&) = default;
};

struct Player {
  std::optional<std::uint64_t> attack_alert_at;
  Sharing sharing;
  std::string name;
  std::vector<StatSample> samples;
  std::uint64_t units_built = 0;
  std::uint64_t units_lost = 0;
  std::uint64_t kills = 0;
  Fx metal_made;
  Fx energy_made;
  Fx metal_spent;
  Fx energy_spent;
  FxVec3 start;
  Economy economy;
  std::uint32_t unit_count = 0;
  bool human = false;
  bool out = false;
  bool had_commander = false;
  CheatSwitches cheat_switches;
  bool exempt = false;
  std::optional<std::uint64_t> perks = 0;  // the campaign perk switches, one bit each
  bool shoot_all = false;
  bool targeting_upgrade = false;
  std::uint8_t index = 0;
  std::uint8_t color = 0;
  std::uint8_t team = 0;
  friend bool operator==(const Player&, const Player&) = default;
};

// What one seat brings into a new battle.
struct PlayerSetup {
  std::string side;
  FxVec3 start;
  Fx metal;
  Fx energy;
  bool human = false;
  std::uint8_t color = 0;
  friend bool operator==(const PlayerSetup&, const PlayerSetup&) = default;
};

}  // namespace zarn_sim::unit
