// Player profiles as the battle controller holds them: the profile's record entry of a battle.
#pragma once

#include <cstdint>
#include <string>

namespace zarn_solvane::profiles {

struct BattleRecord {
  std::string map;
  std::uint64_t ticks = 0;
  bool won = false;
};

}  // namespace zarn_solvane::profiles
