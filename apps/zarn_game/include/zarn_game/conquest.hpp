// The Conquest campaign as the battle controller holds it: the veterans deployed into a battle.
#pragma once

#include <cstdint>
#include <string>

namespace zarn_solvane::conquest {

struct Veteran {
  std::string unit_type;
  std::int64_t experience = 0;
  std::uint32_t kills = 0;
  std::uint8_t rank = 0;
};

}  // namespace zarn_solvane::conquest
