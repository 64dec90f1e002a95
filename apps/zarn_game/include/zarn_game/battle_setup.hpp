// What building a battle makes of its set-up before the simulation runs: one player record per seat
// (side, colour, computer flag, team and starting resources), one skirmish AI per computer seat,
// the veterans a Conquest battle brings and the units a scenario places. The loaders of the game
// data, the side table, the palette and the scenario's ground come in as values or functions, so
// the rules run without them. Pure functions: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "zarn_ai/lib.hpp"
#include "zarn_game/conquest.hpp"
#include "zarn_game/records.hpp"
#include "zarn_sim/fixed.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/unit_id.hpp"

namespace zarn_solvane::game {

using Rgb = std::array<std::uint8_t, 3>;

// One seat as the battle starts it.
struct PlayerStart {
  std::string side;
  Rgb colour{};
  bool computer = false;
  std::uint8_t team = 0;
  zarn_sim::fixed::Fx metal;
  zarn_sim::fixed::Fx energy;
  friend bool operator==(const PlayerStart&, const PlayerStart&) = default;
};

// The bonus resources a Conquest start gives one player, when switched on.
struct StartBonus {
  bool on = false;
  std::uint8_t player = 0;
  std::uint64_t metal = 0;  // whole units
  std::uint64_t energy = 0;
};

// A scenario's starting resources: the player's forces for human seats, the enemy's for computer seats.
struct ScenarioForces {
  float player_metal = 0.0F;
  float player_energy = 0.0F;
  float enemy_metal = 0.0F;
  float enemy_energy = 0.0F;
};

// The side name a seat's side key stands for (the side table's lookup).
using SideName = std::function<std::string(std::string_view key)>;

// One record per seat in seat order. The colour is the palette's entry at the seat's colour index
// modulo the palette's length (black with an empty palette). Without a scenario each seat starts
// with the rules' resources, plus the bonus for the one player it names (saturating), capped in
// fixed point; with a scenario with its forces' values.
std::vector<PlayerStart> player_starts(const records::GameSetup& setup, const SideName& side_name,
                                       std::span<const Rgb> palette, const StartBonus& bonus,
                                       const std::optional<ScenarioForces>& scenario);

// Whether a scenario keeps a player's computer passive; empty without a scenario.
using PassiveTest = std::function<bool(std::uint8_t player)>;

// One AI per computer seat the scenario does not keep passive, in seat order, with the seat's
// difficulty and persona (an empty persona plays balanced). Seats whose difficulty or persona is
// unknown, or whose index does not fit a player byte, get none.
std::vector<zarn_ai::SkirmishAi> computer_players(const records::GameSetup& setup, const zarn_sim::sim::Sim& sim,
                                                  const PassiveTest& passive);

// A veteran of each unit type name, without experience yet.
std::vector<conquest::Veteran> veterans_named(std::span<const std::string> unit_types);

// The units of a chain of placements, in order, and the error of the first placement that failed
// (the chain stops there).
template <class Error>
struct Placed {
  std::vector<zarn_sim::unit::UnitId> units;
  std::optional<Error> error;
};

// Places the optional first placement, then `list`, then `last` one after another with `place`
// (a callable answering std::expected<UnitId, Error>).
template <class Placement, class Place>
auto place_units(const std::optional<Placement>& first, std::span<const Placement> list,
                 std::span<const Placement> last, Place&& place) {
  using Error = typename std::invoke_result_t<Place&, const Placement&>::error_type;
  Placed<Error> placed;
  const auto one = [&](const Placement& placement) {
    auto unit = place(placement);
    if (!unit) {
      placed.error = std::move(unit.error());
      return false;
    }
    placed.units.push_back(*unit);
    return true;
  };
  if (first && !one(*first)) return placed;
  for (const auto& placement : list) {
    if (!one(placement)) return placed;
  }
  for (const auto& placement : last) {
    if (!one(placement)) return placed;
  }
  return placed;
}

}  // namespace zarn_solvane::game
