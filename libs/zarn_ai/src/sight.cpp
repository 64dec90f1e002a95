#include "zarn_ai/sight.hpp"

#include <algorithm>

#include "shared.hpp"

namespace zarn_ai::sight {

using zarn_sim::sim::Sim;
using shared::same_team;


std::uint8_t team_bits(const Sim& sim, std::uint8_t player, const zarn_sim::fixed::FxVec3& position) {
  if (player >= sim.players.size()) return 0;
  std::size_t first = player;
  for (std::size_t p = 0; p < player; ++p) {
    if (same_team(sim, p, player)) {
      first = p;
      break;
    }
  }
  const auto& vision = sim.vision;
  if (first >= vision.team_grids.size()) return 0;
  const auto& grid = vision.team_grids[first];
  const auto axis = [](zarn_sim::fixed::Fx v, std::int64_t count) {
    const std::int64_t units = v.raw() >> 16;
    return units < 0 ? 0 : std::min(units / zarn_sim::vision::kVisionCellUnits, count - 1);
  };
  const std::int64_t x = axis(position.x, vision.width);
  const std::int64_t z = axis(position.z, vision.height);
  const auto index = static_cast<std::size_t>(z * vision.width + x);
  return index < grid.size() ? grid[index] : 0;
}

bool held(const zarn_sim::unit::Unit& unit) noexcept {
  return unit.carrier.has_value() || (unit.built_by.has_value() && unit.build_progress < zarn_sim::fixed::Fx::from_int(1));
}

bool team_sees(const Sim& sim, std::uint8_t player, const zarn_sim::fixed::FxVec3& position) {
  if (player >= sim.players.size()) return false;
  return !sim.fog || (team_bits(sim, player, position) & kInSight) != 0;
}

std::uint8_t seen_by(const Sim& sim, const zarn_sim::unit::Unit& unit, std::uint8_t player) {
  if (unit.owner == player || same_team(sim, unit.owner, player)) return 2;
  if (held(unit)) return 0;
  return sim.seen_by(unit, player);
}

}  // namespace zarn_ai::sight
