// Battle records and results as the battle controller holds them: the battle's set-up, the per-tick
// command log, the running match's career counters, the result screen's data and the background
// highlight scan of a replay. The replay file, the result screen and the counting rules build on
// these records. Main thread, except `ReplayScan`, which is shared behind its lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zarn_sim/command.hpp"
#include "zarn_sim/game_rules.hpp"

namespace zarn_solvane::records {

// A seat of the battle.
struct Slot {
  struct Ai {
    std::uint8_t difficulty = 0;
    std::string persona;
    friend bool operator==(const Ai&, const Ai&) = default;
  };
  std::string name;
  std::uint8_t colour = 0;
  std::uint8_t team = 0;
  std::optional<Ai> ai;
  std::uint8_t start = 0;
  std::string side;
  friend bool operator==(const Slot&, const Slot&) = default;
};

struct MissionStart {
  std::string campaign;
  std::string mission;
  std::uint32_t schema = 0;
  friend bool operator==(const MissionStart&, const MissionStart&) = default;
};

struct ScenarioStart {
  std::string id;
  std::string text;
  std::uint8_t difficulty = 0;
  friend bool operator==(const ScenarioStart&, const ScenarioStart&) = default;
};

// The set-up a battle is built from, kept whole by the battle.
struct GameSetup {
  std::string map;
  std::vector<Slot> slots;
  std::optional<std::uint8_t> local_player;
  std::uint64_t seed = 0;
  zarn_sim::unit::GameRules rules;
  std::optional<MissionStart> mission;
  std::optional<ScenarioStart> scenario;
};

// The commands of one tick, as recorded.
struct RecordedTick {
  std::uint64_t tick = 0;
  std::vector<zarn_sim::sim::Command> commands;
};

// The per-tick command log of the battle.
struct Recording {
  std::vector<RecordedTick> ticks;
  // Drops the recorded ticks after `tick`.
  void retain_through(std::uint64_t tick) {
    std::erase_if(ticks, [tick](const RecordedTick& each) { return each.tick > tick; });
  }
};

// The career counters of the running match.
struct MatchProgress {
  std::uint64_t peak_army_value = 0;
};

// The data of the result screen.
struct Debrief {
  std::vector<std::string> lines;
};

// The background highlight scan of a replay: the moments found so far and whether it finished.
struct ReplayScan {
  struct Found {
    std::vector<std::uint64_t> moments;  // ticks
    bool finished = false;
  };
  mutable std::mutex lock;
  Found found;
};

}  // namespace zarn_solvane::records
