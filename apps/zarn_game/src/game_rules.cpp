// The battle controller's unit lists over the simulation: attacked commanders on duty, a player's
// army value, units on duty, switchable weapons, attackers and aircraft of the selection, the
// remembered enemy buildings kept as ghosts, and whether a unit is drawn for the viewer.
#include <algorithm>

#include "zarn_game/game.hpp"

namespace zarn_solvane::game {
namespace {

using zarn_sim::defs::UnitType;
using zarn_sim::fixed::Fx;

constexpr std::uint64_t kRecentHitTicks = 30;

}  // namespace

const UnitType* unit_type(const zarn_sim::sim::Sim& sim, const zarn_sim::unit::Unit& unit) noexcept {
  return unit.type_index < sim.unit_types->types.size() ? &sim.unit_types->types[unit.type_index] : nullptr;
}

std::vector<UnitId> Game::attacked_commanders() const {
  std::vector<UnitId> out;
  if (!duty) return out;
  for (const auto& [id, kind] : duty->duties()) {
    const auto* unit = sim.unit(id);
    const UnitType* type = unit ? unit_type(sim, *unit) : nullptr;
    if (!type || !type->def.commander || unit->last_hit == 0 || unit->last_hit + kRecentHitTicks < sim.frame) continue;
    const auto* attacker = unit->last_attacker ? sim.unit(*unit->last_attacker) : nullptr;
    const bool friendly = attacker && attacker->owner < sim.players.size() && local < sim.players.size() &&
                          (attacker->owner == local || sim.allies(attacker->owner, local));
    if (!friendly) out.push_back(id);
  }
  return out;
}

std::int64_t Game::army_value(std::uint8_t player) const {
  Fx total;
  for (const auto& unit : sim.slots.units) {
    if (!unit || unit->owner != player || unit->dead || unit->build_progress < Fx::from_int(1)) continue;
    const UnitType* type = unit_type(sim, *unit);
    if (!type || type->kind == zarn_sim::defs::move_kind::kStructure || type->def.commander ||
        std::none_of(type->weapons.begin(), type->weapons.end(), [](const auto& slot) { return slot.has_value(); })) {
      continue;
    }
    total = total + type->metal_cost + type->energy_cost / Fx::from_int(60);
  }
  return total.raw() >> 16;
}

std::vector<UnitId> Game::units_on_duty(std::span<const UnitId> units) const {
  std::vector<UnitId> out;
  if (!duty) return out;
  for (const UnitId id : units) {
    if (duty->duties().contains(id)) out.push_back(id);
  }
  return out;
}

std::vector<UnitId> Game::switchable_weapons() const {
  std::vector<UnitId> out;
  for (const UnitId id : selection) {
    const auto* unit = sim.unit(id);
    const UnitType* type = unit ? unit_type(sim, *unit) : nullptr;
    if (type && unit->owner == local && !unit->dead && unit->build_progress >= Fx::from_int(1) &&
        type->toggle_weapons) {
      out.push_back(id);
    }
  }
  return out;
}

std::vector<UnitId> Game::selected_attackers() const {
  std::vector<UnitId> out;
  for (const UnitId id : selection) {
    const auto* unit = sim.unit(id);
    const UnitType* type = unit ? unit_type(sim, *unit) : nullptr;
    if (type && fires_on_attack(*sim.weapon_types, *type)) out.push_back(id);
  }
  return out;
}

std::vector<UnitId> Game::selected_aircraft() const {
  std::vector<UnitId> out;
  for (const UnitId id : selection) {
    const auto* unit = sim.unit(id);
    const UnitType* type = unit ? unit_type(sim, *unit) : nullptr;
    if (type && type->kind == zarn_sim::defs::move_kind::kAircraft) out.push_back(id);
  }
  return out;
}

void Game::prune_ghosts() {
  const Viewer eyes = viewer();
  const auto grid = eyes.as_player ? team_grid(sim, eyes.player) : std::nullopt;
  std::erase_if(enemy_recall, [&](const auto& entry) {
    const auto& [id, ghost] = entry;
    const auto* unit = sim.unit(id);
    if (unit && eyes.as_player && (unit->owner == eyes.player || sim.allies(unit->owner, eyes.player))) return true;
    const bool in_full_sight = unit && (!eyes.as_player || seen_by(sim, *unit, eyes.player) == 2);
    if (unit && in_full_sight) return false;
    if (!sim.fog || !eyes.as_player) return true;
    if (!grid) return false;
    const auto place = fx_vec(ghost.place.x, ghost.place.y, ghost.place.z);
    return (sim.vision.bits_at(*grid, place) & zarn_sim::vision::kInSight) != 0;
  });
}

bool Game::drawn_unit(const zarn_sim::unit::Unit& unit, std::optional<UnitId> alone) const {
  const Viewer eyes = viewer();
  if (eyes.as_player && seen_by(sim, unit, eyes.player) != 2) return false;
  return !alone || *alone == unit.id();
}

}  // namespace zarn_solvane::game
