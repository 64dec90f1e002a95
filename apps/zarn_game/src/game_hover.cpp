// The battle's read-only questions about the pointer and the viewer: the cursor, the feature under
// the pointer, the unit the information card describes, who may be inspected, how many units fight
// near a point, where a remembered building stands and whether a category text holds a word.
#include <algorithm>
#include <cmath>
#include <limits>

#include "zarn_base/text.hpp"
#include "zarn_game/clicks.hpp"
#include "zarn_game/game.hpp"

namespace zarn_solvane::game {
namespace {

using zarn_sim::defs::UnitType;
using zarn_sim::fixed::Fx;

constexpr float kFightingReach = 700.0F;

bool complete(const zarn_sim::unit::Unit& unit) { return unit.build_progress >= Fx::from_int(1); }

bool unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at byte i of UTF-8 text and its length; a bad byte counts as itself.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  if (i + length > text.size()) length = 1;
  if (length == 1) return {b, 1};
  char32_t c = b & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return {b, 1};
    c = (c << 6) | (next & 0x3F);
  }
  return {c, length};
}

}  // namespace

bool has_category(std::string_view text, std::string_view word) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    while (start < text.size()) {
      const auto [c, n] = decode(text, start);
      if (!unicode_space(c)) break;
      start += n;
    }
    std::size_t end = start;
    while (end < text.size()) {
      const auto [c, n] = decode(text, end);
      if (unicode_space(c)) break;
      end += n;
    }
    std::string_view part = text.substr(start, end - start);
    while (!part.empty() && part.back() == ';') part.remove_suffix(1);
    if (end > start && zarn_base::ascii_iequals(part, word)) return true;
    i = end;
  }
  return false;
}

std::array<float, 16> ghost_root(const zarn_sim::sim::Sim& sim, std::uint64_t unit_type, float x, float y, float z,
                                 Fx ground_offset) {
  auto at = sim.resting_pos(unit_type, fx_vec(x, y, z));
  at.y = at.y - ground_offset;
  std::array<float, 16> m{};
  m[0] = m[5] = m[10] = m[15] = 1.0F;
  m[12] = fx_float(at.x);
  m[13] = fx_float(at.y);
  m[14] = fx_float(at.z);
  return m;
}

bool Game::clicks_select(UnitId id, bool queue) const {
  const auto* unit = sim.unit(id);
  if (!unit || unit->dead || !unit_type(sim, *unit)) return false;
  if (spectating) return true;
  if (unit->owner != local) return false;
  const auto other_builder = [&] {
    return std::any_of(selection.begin(), selection.end(), [&](UnitId other) {
      if (other == id) return false;
      const auto* helper = sim.unit(other);
      const UnitType* type = helper && !helper->dead ? unit_type(sim, *helper) : nullptr;
      return type && type->builder && !type->factory;
    });
  };
  const UnitType& type = *unit_type(sim, *unit);
  if (!complete(*unit)) return !other_builder();
  const bool producing = unit->work_target.has_value() || !unit->factory_queue.empty();
  if (type.factory && producing && !queue) {
    if (std::find(selection.begin(), selection.end(), id) != selection.end()) return true;
    return !other_builder();
  }
  return true;
}

std::uint8_t Game::cursor_kind(bool over_interface) const {
  using cursors::CursorKind;
  const auto kind = [](CursorKind k) { return static_cast<std::uint8_t>(k); };
  if (over_interface) return hud_cursor == kNoCursor ? 0 : hud_cursor;
  if (placement) return 0;
  const auto attack = [&] {
    std::vector<UnitId> live;
    for (const UnitId id : selection) {
      const auto* unit = sim.unit(id);
      const UnitType* type = unit ? unit_type(sim, *unit) : nullptr;
      if (type && unit->owner == local && fires_on_attack(*sim.weapon_types, *type)) live.push_back(id);
    }
    return kind(clicks::attack_cursor(sim, live));
  };
  if (force_fire_held) return attack();
  if (command_mode != kNoCommandMode) {
    switch (static_cast<CommandMode>(command_mode)) {
      case CommandMode::Attack:
        return attack();
      case CommandMode::ManualFire:
      case CommandMode::Fight:
        return kind(CursorKind::Attack);
      case CommandMode::Patrol:
        return kind(CursorKind::Patrol);
      case CommandMode::Guard:
        return kind(CursorKind::Defend);
      case CommandMode::Capture:
        return kind(CursorKind::Capture);
      case CommandMode::Unload:
        return kind(CursorKind::Unload);
      case CommandMode::Resurrect:
        return kind(CursorKind::Revive);
      case CommandMode::Reclaim:
        return kind(CursorKind::Reclaim);
      case CommandMode::Move:
        return kind(CursorKind::Move);
      case CommandMode::Repair:
      case CommandMode::AreaExtractors:
        return kind(CursorKind::Repair);
      case CommandMode::Load:
        return kind(CursorKind::Load);
      case CommandMode::RemoteView:
      case CommandMode::Teleport:
        return kind(CursorKind::View);
    }
  }
  std::optional<UnitId> h;
  if (hovered && sim.unit(*hovered) && !sim.unit(*hovered)->dead) h = hovered;
  if (selection.empty() || spectating) {
    return h && sim.unit(*h)->owner == local ? kind(CursorKind::Select) : kind(CursorKind::Normal);
  }
  if (order_button_left && h && clicks_select(*h, queue_held)) return kind(CursorKind::Select);
  if (h) {
    if (const auto click = clicks::click_on(sim, local, selection, *h)) return kind(click->cursor(sim));
    if (std::find(selection.begin(), selection.end(), *h) != selection.end()) return kind(CursorKind::Select);
  }
  bool reclaims = false;
  bool moves = false;
  for (const UnitId id : selection) {
    const auto* unit = sim.unit(id);
    const UnitType* type = unit ? unit_type(sim, *unit) : nullptr;
    if (!type) continue;
    reclaims = reclaims || type->def.can_reclamate;
    moves = moves || type->kind != zarn_sim::defs::move_kind::kStructure || type->factory;
  }
  if (reclaims && pointer_ground &&
      reclaimable_feature_at(pointer_ground->x, pointer_ground->y, pointer_ground->z)) {
    return kind(CursorKind::Reclaim);
  }
  return moves ? kind(CursorKind::Move) : kind(CursorKind::Normal);
}

std::optional<std::size_t> Game::reclaimable_feature_at(float x, float y, float z) const {
  const auto& defs = sim.data->features;
  std::uint32_t largest = 0;
  for (const auto& def : defs) largest = std::max({largest, def.footprint_x, def.footprint_z});
  const float search = defs.empty() ? 16.0F : (static_cast<float>(largest) + 1.0F) * 8.0F;
  const auto point = fx_vec(x, y, z);
  std::vector<std::uint32_t> near;
  sim.feature_grid.near(point, fx_vec(search, 0.0F, 0.0F).x, near);
  std::optional<std::size_t> best;
  double best_distance = std::numeric_limits<double>::infinity();
  for (const std::uint32_t index : near) {
    if (index >= sim.features.size()) continue;
    const auto& feature = sim.features[index];
    if (!feature.present || feature.kind >= defs.size() || !defs[feature.kind].reclaimable) continue;
    const auto& def = defs[feature.kind];
    const double dx = fx_float(feature.position.x) - x;
    const double dz = fx_float(feature.position.z) - z;
    const double distance = std::sqrt(dx * dx + dz * dz);
    const double reach = std::max(def.footprint_x, def.footprint_z) * 8.0 + 6.0;
    if (distance > reach || !(distance < best_distance)) continue;
    best_distance = distance;
    best = index;
  }
  return best;
}

std::optional<std::size_t> team_grid(const zarn_sim::sim::Sim& sim, std::uint8_t player) {
  const auto team = sim.team_of(player);
  std::size_t grid = player;
  for (std::size_t p = 0; team && p < sim.players.size(); ++p) {
    if (sim.team_of(static_cast<std::uint8_t>(p)) == team) {
      grid = p;
      break;
    }
  }
  if (grid >= sim.vision.team_grids.size()) return std::nullopt;
  return grid;
}

std::optional<std::size_t> Game::hovered_feature() const {
  if (!pointer_ground) return std::nullopt;
  const auto index = reclaimable_feature_at(pointer_ground->x, pointer_ground->y, pointer_ground->z);
  if (!index) return std::nullopt;
  const Viewer eyes = viewer();
  if (!eyes.as_player || !sim.fog) return index;
  const auto grid = team_grid(sim, eyes.player);
  if (!grid) return std::nullopt;
  const std::uint8_t bits = sim.vision.bits_at(*grid, sim.features[*index].position);
  if (bits & (zarn_sim::vision::kInSight | zarn_sim::vision::kExplored)) return index;
  return std::nullopt;
}

std::optional<std::pair<std::uint64_t, UnitId>> Game::info_target() const {
  const zarn_sim::unit::Unit* subject = nullptr;
  for (const UnitId id : selection) {
    if ((subject = sim.unit(id))) break;
  }
  if (!subject && hovered) subject = sim.unit(*hovered);
  if (!subject) return std::nullopt;
  const Viewer eyes = viewer();
  if (eyes.as_player && seen_by(sim, *subject, eyes.player) != 2) return std::nullopt;
  return std::pair{subject->type_index, subject->id()};
}

bool Game::may_inspect(std::uint8_t player) const {
  const bool restricted = battle_state == kUndecided && (!spectating || (team_watch && !playback));
  if (!restricted || player == local) return true;
  return player < sim.players.size() && local < sim.players.size() && sim.team_of(player) && sim.team_of(local) &&
         sim.team_of(player) == sim.team_of(local);
}

std::size_t Game::firing_near(float x, float y, float z) const {
  const Viewer eyes = viewer();
  std::size_t count = 0;
  for (const auto& unit : sim.slots.units) {
    if (!unit) continue;
    if (std::none_of(unit->weapons.begin(), unit->weapons.end(), [](const auto& w) { return w.target.has_value(); })) {
      continue;
    }
    const double dx = fx_float(unit->position.x) - x;
    const double dy = fx_float(unit->position.y) - y;
    const double dz = fx_float(unit->position.z) - z;
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) < kFightingReach)) continue;
    if (eyes.as_player && seen_by(sim, *unit, eyes.player) != 2) continue;
    ++count;
  }
  return count;
}

}  // namespace zarn_solvane::game
