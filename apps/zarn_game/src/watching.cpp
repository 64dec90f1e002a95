#include "zarn_game/watching.hpp"

#include <cmath>

namespace zarn_solvane::game::watching {
namespace {

constexpr float kNewsSeconds = 30.0F;
constexpr float kNewsDistance = 700.0F;

}  // namespace

bool Told::attack_is_news(std::uint8_t player, bool commander, history::WorldPoint place, float seconds) {
  auto& alerts = commander ? commanders : units;
  if (alerts.size() <= player) alerts.resize(std::size_t{player} + 1);
  auto& last = alerts[player];
  if (last) {
    const float dx = place.x - last->place.x;
    const float dy = place.y - last->place.y;
    const float dz = place.z - last->place.z;
    if (seconds - last->seconds <= kNewsSeconds && std::sqrt(dx * dx + dy * dy + dz * dz) <= kNewsDistance) {
      return false;
    }
  }
  last = Alert{place, seconds};
  return true;
}

}  // namespace zarn_solvane::game::watching
