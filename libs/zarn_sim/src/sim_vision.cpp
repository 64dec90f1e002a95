// Vision of the battle: the sources every unit's senses give, true sight from the terrain, and how
// well a player sees a unit.
#include <algorithm>
#include <cstdlib>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

using vision::VisionSource;

// The player whose grid holds `player`'s team: the lowest-numbered player of the same team; a
// number that is not a player stands for itself.
std::uint8_t representative(const std::vector<unit::Player>& players, std::uint8_t player) {
  if (player >= players.size()) return player;
  for (std::size_t each = 0; each < player; ++each) {
    if (players[each].team == players[player].team) return static_cast<std::uint8_t>(each);
  }
  return player;
}

const defs::UnitType& type_of(const Sim& sim, const unit::Unit& unit) {
  if (!sim.unit_types || unit.type_index >= sim.unit_types->types.size()) std::abort();  // types never shrink
  return sim.unit_types->types[unit.type_index];
}

}  // namespace

bool Sim::sensors_active(const unit::Unit& unit) const {
  const defs::UnitType& type = type_of(*this, unit);
  return !unit.dead && unit.build_progress >= Fx::from_int(1) && !unit.carrier && frame >= unit.start_frame &&
         unit.powered && (unit.active || !type.def.on_offable);
}

void Sim::rebuild_vision() {
  std::vector<VisionSource> sources;
  for (const std::optional<unit::Unit>& slot : slots.units) {
    if (!slot || slot->dead) continue;
    const unit::Unit& unit = *slot;
    const defs::UnitType& type = type_of(*this, unit);
    const std::uint8_t team = representative(players, unit.owner);
    const std::int64_t radius = type.radius.floor();
    const bool complete = unit.build_progress >= Fx::from_int(1);
    const std::int64_t sight =
        complete ? (unit.boost ? unit.boost->sight_range : type.sight_range).floor()
                 : std::min(fixed::detail::saturating_add(radius, radius), type.sight_range.floor());
    const std::int64_t range = std::max(sight, fixed::detail::saturating_add(radius, 16));
    const std::int64_t eye =
        fixed::detail::saturating_add(radius < 8 ? 16 : std::min<std::int64_t>(radius + 8, 72), unit.position.y.floor());
    sources.push_back({unit.position, range, eye, team, vision::kInSight});

    if (sensors_active(unit)) {
      const unit::Boost* boost = unit.boost ? &*unit.boost : nullptr;
      const Fx radar = boost ? boost->radar_range : type.radar_range;
      const Fx sonar = boost ? boost->sonar_range : Fx::from_real(type.def.sonar_distance);
      const defs::SenseRanges jams = boost ? boost->jam_ranges : type.jam_ranges;
      const defs::SenseRanges fields = boost ? boost->stealth_ranges : type.stealth_ranges;
      const std::pair<std::int64_t, std::uint8_t> senses[] = {
          {radar.floor(), vision::kRadar},       {sonar.floor(), vision::kSonar},
          {jams[0], vision::kRadarJam},          {jams[1], vision::kSonarJam},
          {fields[0], vision::kRadarStealth},    {fields[1], vision::kSonarStealth}};
      for (const auto& [reach, kind] : senses) {
        if (reach >= 1) sources.push_back({unit.position, reach, eye, team, kind});
      }
    }
    if (seam) {
      if (const auto view = seam->viewing(*this, unit.id())) {
        const Fx ground = std::max(world.sea_level(), world.height_at(view->first.x, view->first.z));
        sources.push_back(
            {view->first, view->second.floor(), fixed::detail::saturating_add(ground.floor(), 400), team,
             vision::kInSight});
      }
    }
  }
  vision.rebuild(sources);
}

void Sim::set_true_sight(bool on) {
  if (on) {
    const std::int64_t columns = world.width();
    const std::int64_t rows = world.height();
    if (columns == 0 || rows == 0) std::abort();  // a battle always has terrain
    const std::span<const std::uint8_t> ground = world.heights();
    const std::int64_t sea = world.sea_level().floor();
    std::vector<std::int32_t> heights;
    heights.reserve(static_cast<std::size_t>(vision.width * vision.height));
    for (std::int64_t row = 0; row < vision.height; ++row) {
      const std::int64_t z = std::min(2 * row + 1, rows - 1);
      for (std::int64_t column = 0; column < vision.width; ++column) {
        const std::int64_t x = std::min(2 * column + 1, columns - 1);
        const auto index = static_cast<std::size_t>(z * columns + x);
        const std::int64_t height = index < ground.size() ? ground[index] : 0;
        heights.push_back(static_cast<std::int32_t>(std::clamp<std::int64_t>(std::max(height, sea), INT32_MIN, INT32_MAX)));
      }
    }
    if (heights.size() == static_cast<std::size_t>(vision.width * vision.height)) {
      vision.heights = std::move(heights);
    } else {
      vision.heights.reset();
    }
  } else {
    vision.heights.reset();
  }
  if (frame > 0) rebuild_vision();
}

std::uint8_t Sim::seen_by(const unit::Unit& unit, std::uint8_t viewer) const {
  if (viewer == unit.owner || (viewer < players.size() && unit.owner < players.size() &&
                               players[viewer].team == players[unit.owner].team)) {
    return 2;
  }
  if (unit.cloaked) {
    std::uint64_t viewers = viewer < 64 ? std::uint64_t{1} << viewer : 0;
    viewers |= ally_mask(viewer);
    if ((viewers & unit.detected_by) == 0) return 0;
  }
  if (unit.carrier && !unit.attached_piece) return 0;
  if (!fog) return 2;
  const std::uint8_t own = vision.bits_at(representative(players, viewer), unit.position);
  const std::uint8_t theirs = vision.bits_at(representative(players, unit.owner), unit.position);
  const defs::UnitType& type = type_of(*this, unit);
  const bool submerged = submerged_at(unit.type_index, unit.position);
  const bool wet = submerged || type.kind == defs::move_kind::kNaval;
  const bool sonar = (own & vision::kSonar) != 0 && wet && (theirs & (vision::kSonarJam | vision::kSonarStealth)) == 0;
  const std::uint8_t blip = sonar ? 1 : 0;
  if (!sonar && submerged) return 0;
  if ((own & vision::kInSight) != 0) return 2;
  const bool stealthy = unit.boost ? unit.boost->stealth : type.def.stealth;
  if (stealthy) return blip;
  const bool field = (theirs & vision::kRadarStealth) != 0;
  if (field && !sonar) return 0;
  if (submerged || (own & vision::kRadar) == 0 || field) return blip;
  return (theirs & vision::kRadarJam) != 0 ? blip : 1;
}

bool Sim::explored(std::uint8_t player, const FxVec3& position) const {
  if (!fog) return true;
  const std::uint8_t grid = representative(players, player);
  if (grid >= vision.team_grids.size()) return false;
  return (vision.bits_at(grid, position) & (vision::kInSight | vision::kExplored)) != 0;
}

}  // namespace zarn_sim::sim

namespace zarn_sim::sim {

std::optional<bool> Sim::missile_seen_at(std::uint8_t owner, const FxVec3& point, std::uint8_t watcher) const {
  if (!fog || owner == watcher) return std::nullopt;
  if (owner < players.size() && watcher < players.size() && players[owner].team == players[watcher].team) {
    return std::nullopt;
  }
  const std::uint8_t seen = vision.bits_at(representative(players, watcher), point);
  if ((seen & vision::kInSight) != 0) return std::nullopt;
  const bool jammed = (vision.bits_at(representative(players, owner), point) & vision::kRadarJam) != 0;
  return (seen & vision::kRadar) != 0 && !jammed;
}

}  // namespace zarn_sim::sim
