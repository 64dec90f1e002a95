// The mission of a campaign or scenario battle as the simulation keeps it: objectives, the human
// player and the result. Mission set-up builds it; the tick reads and writes it in place. Plain
// values: one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "zarn_sim/fixed.hpp"

namespace zarn_sim::mission {

enum class MissionResult : std::uint8_t { Undecided = 0, Won = 1, Lost = 2 };

// A mission objective; the area kinds carry a centre, a radius and a required time in ticks.
struct Objective {
  std::uint32_t kind = 0;
  fixed::FxVec3 centre;
  fixed::Fx radius;
  std::uint64_t ticks = 0;
  friend bool operator==(const Objective&, const Objective&) = default;
};

struct MissionRules {
  std::vector<Objective> win;
  std::vector<Objective> lose;
  bool all_required = false;
  std::vector<std::uint64_t> area_counters;
  std::uint64_t arrived_waves = 0;
  std::uint8_t human = 0;
  MissionResult result = MissionResult::Undecided;
  friend bool operator==(const MissionRules&, const MissionRules&) = default;
};

}  // namespace zarn_sim::mission
