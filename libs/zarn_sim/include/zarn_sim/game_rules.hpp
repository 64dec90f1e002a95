// The rules of a match, which set-ups, records and network peers carry beside the commands in the
// same binary form (35 bytes) and which start the simulation. The keyed TOML form of the kept
// skirmish settings is in rules_toml.hpp. Plain values: any thread.
#pragma once

#include <cstdint>

#include "zarn_sim/binary.hpp"
#include "zarn_sim/mutators.hpp"

namespace zarn_sim::unit {

struct GameRules {
  std::uint64_t start_metal = 0;     // whole units of metal each player starts with
  std::uint64_t start_energy = 0;    // whole units of energy each player starts with
  bool fog_of_war = false;           // false: the whole battle is in view
  bool mapped = false;               // the map starts explored
  bool commander_ends_game = false;  // a player whose commander dies is out
  std::uint32_t unit_limit = 0;      // most units a player may own
  bool random_starts = false;        // start positions drawn at random rather than in slot order
  bool give_way = false;             // formations, and units give way to each other
  bool true_sight = false;           // hills hide what is behind them; high ground sees further
  mutators::Mutators mutators;
  friend bool operator==(const GameRules&, const GameRules&) = default;
  ZARN_BINARY_FIELDS(start_metal, start_energy, fog_of_war, mapped, commander_ends_game, unit_limit, random_starts,
                     give_way, true_sight, mutators)
};

}  // namespace zarn_sim::unit
