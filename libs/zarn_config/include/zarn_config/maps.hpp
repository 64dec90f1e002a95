// The `maps` table of the settings record: switched-off and favourite maps and the launcher's
// quick-battle choices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarn_config::maps {

struct QuickBattle {
  std::uint8_t opponents = 1;
  std::string difficulty = "normal";

  friend bool operator==(const QuickBattle&, const QuickBattle&) = default;
};

struct Maps {
  std::vector<std::string> disabled;
  std::vector<std::string> favourites;
  QuickBattle quick_battle;

  friend bool operator==(const Maps&, const Maps&) = default;
};

}  // namespace zarn_config::maps
