// The battle's viewer: whose eyes the battle is drawn for, how well units are seen, who may be
// watched under which names, the news for those who watch, and where the fights are.
#include <algorithm>
#include <cmath>
#include <compare>
#include <map>
#include <utility>

#include "zarn_game/game.hpp"
#include "zarn_game/list_rules.hpp"

namespace zarn_solvane::game {
namespace {

constexpr double kFightCell = 512.0;
constexpr float kLeastFightRadius = 200.0F;


bool armed_and_firing(const zarn_sim::unit::Unit& unit) {
  return std::any_of(unit.weapons.begin(), unit.weapons.end(),
                     [](const zarn_sim::unit::WeaponState& weapon) { return weapon.target.has_value(); });
}

}  // namespace

std::uint8_t team_sight(const zarn_sim::sim::Sim& sim, const zarn_sim::unit::Unit& unit, std::uint8_t player) {
  return sim.seen_by(unit, player);
}

Viewer Game::viewer() const {
  if (spectating) {
    if (team_watch && battle_state == kUndecided && !playback) return {true, local};
    if (watch_mode == 0) return {};
    return {true, watched};
  }
  if (vision.mode == Vision::kEverything) return {};
  if (vision.mode == Vision::kPlayersEyes) return {true, vision.player};
  return {true, local};
}

std::uint8_t Game::seen(const zarn_sim::unit::Unit& unit) const {
  const Viewer eyes = viewer();
  if (!eyes.as_player) return 2;
  const std::uint8_t level = seen_by(sim, unit, eyes.player);
  if (level > 0) return level;
  if (!spectating && vision.mode == Vision::kUnitsSeen) return 1;
  return std::find(shown_units.begin(), shown_units.end(), unit.id()) != shown_units.end() ? 1 : 0;
}

bool Game::may_watch(std::uint8_t player) const {
  if (!(spectating && team_watch && battle_state == kUndecided && !playback)) return true;
  if (player == local) return true;
  return sim.team_of(player) && sim.team_of(local) && sim.allies(player, local);
}

std::vector<std::string> Game::player_labels(std::size_t first, std::size_t last) const {
  std::vector<std::string> labels;
  for (std::size_t player = first; player < last && player <= 0xFF; ++player) {
    labels.push_back(player_label(static_cast<std::uint8_t>(player)));
  }
  return labels;
}

std::vector<std::string> Game::watched_names() const { return distinct_names(player_labels(0, sim.players.size())); }

std::string Game::watched_name(std::uint8_t player) const {
  auto names = watched_names();
  return player < names.size() ? std::move(names[player]) : player_label(player);
}

void Game::tell_watching(std::string text, std::uint8_t kind, WorldPoint point, float time) {
  history.record(sim.frame, std::move(text), kind, Place{point}, kind == 2 ? 2 : 1);
  if (alert_marks.size() >= kMaxAlertMarks) alert_marks.erase(alert_marks.begin());
  alert_marks.push_back({point, time});
}

std::vector<Fight> Game::fights() const {
  struct Cell {
    std::uint32_t count = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double squares = 0.0;
  };
  const Viewer eyes = viewer();
  std::map<std::pair<std::int64_t, std::int64_t>, Cell> cells;
  for (const auto& slot : sim.slots.units) {
    if (!slot || slot->dead || !armed_and_firing(*slot)) continue;
    if (eyes.as_player && seen_by(sim, *slot, eyes.player) != 2) continue;
    const double x = fx_float(slot->position.x);
    const double y = fx_float(slot->position.y);
    const double z = fx_float(slot->position.z);
    Cell& cell = cells[{static_cast<std::int64_t>(std::floor(x / kFightCell)),
                        static_cast<std::int64_t>(std::floor(z / kFightCell))}];
    ++cell.count;
    cell.x += x;
    cell.y += y;
    cell.z += z;
    cell.squares += x * x + y * y + z * z;
  }
  std::vector<Fight> fights;
  fights.reserve(cells.size());
  for (const auto& [key, own] : cells) {
    Cell block;
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dz = -1; dz <= 1; ++dz) {
        const auto near = cells.find({key.first + dx, key.second + dz});
        if (near == cells.end()) continue;
        block.count += near->second.count;
        block.x += near->second.x;
        block.y += near->second.y;
        block.z += near->second.z;
        block.squares += near->second.squares;
      }
    }
    const double n = block.count;
    const double mx = block.x / n;
    const double my = block.y / n;
    const double mz = block.z / n;
    const double spread = std::max(block.squares / n - (mx * mx + my * my + mz * mz), 0.0);
    fights.push_back({static_cast<float>(mx), static_cast<float>(my), static_cast<float>(mz), block.count,
                      std::max(static_cast<float>(2.0 * std::sqrt(spread)), kLeastFightRadius)});
  }
  std::stable_sort(fights.begin(), fights.end(), [](const Fight& a, const Fight& b) {
    if (a.units != b.units) return a.units > b.units;
    return std::strong_order(a.x, b.x) < 0;
  });
  return fights;
}

}  // namespace zarn_solvane::game
