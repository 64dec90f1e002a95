// What a spectator has already been told about the watched players' attacks, so that one fight
// is news once and not at every hit. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zarn_game/history.hpp"

namespace zarn_solvane::game::watching {

struct Told {
  struct Alert {
    history::WorldPoint place;
    float seconds = 0.0F;
  };
  std::vector<std::optional<Alert>> units;       // by player
  std::vector<std::optional<Alert>> commanders;  // by player

  // False when the player's last told attack of that kind was at most 30 s ago and 700 units
  // away; otherwise remembers this one and answers true.
  bool attack_is_news(std::uint8_t player, bool commander, history::WorldPoint place, float seconds);
};

}  // namespace zarn_solvane::game::watching
