#include "zarn_game/clicks.hpp"

#include <algorithm>

#include "zarn_game/game.hpp"

namespace zarn_solvane::game::clicks {
namespace {

using cursors::CursorKind;
using zarn_sim::defs::UnitType;
namespace move_kind = zarn_sim::defs::move_kind;

const zarn_sim::unit::Unit* living(const zarn_sim::sim::Sim& sim, UnitId id) {
  const auto* unit = sim.unit(id);
  return unit && unit->type_index < sim.unit_types->types.size() ? unit : nullptr;
}

const UnitType& type_of(const zarn_sim::sim::Sim& sim, const zarn_sim::unit::Unit& unit) {
  return sim.unit_types->types[unit.type_index];
}

bool bomber(const zarn_sim::sim::Sim& sim, const zarn_sim::unit::Unit& unit) {
  const UnitType& type = type_of(sim, unit);
  if (type.kind != move_kind::kAircraft) return false;
  return std::any_of(type.weapons.begin(), type.weapons.end(), [&](const zarn_sim::defs::WeaponSlot& slot) {
    return slot && *slot < sim.weapon_types->types.size() &&
           sim.weapon_types->types[*slot].trajectory == zarn_sim::defs::Trajectory::Dropped;
  });
}

bool takes_aboard(const zarn_sim::sim::Sim& sim, const zarn_sim::unit::Unit& transport, const UnitType& passenger) {
  const UnitType& type = type_of(sim, transport);
  if (type.capacity == 0) return false;
  if (passenger.kind != move_kind::kGround && passenger.kind != move_kind::kHover) return false;
  const std::uint64_t larger = std::max(passenger.footprint[0], passenger.footprint[1]);
  if (type.transport_size > 0 && std::uint64_t{type.transport_size} * 2 < larger) return false;
  if (!type.slots.empty() &&
      std::none_of(type.slots.begin(), type.slots.end(), [&](const zarn_sim::sim::transport::Slot& slot) {
        return slot.size >= 0 && static_cast<std::uint32_t>(slot.size) >= passenger.transport_class;
      })) {
    return false;
  }
  return transport.passengers.size() < type.capacity;
}

}  // namespace

std::optional<UnitClick> click_on(const zarn_sim::sim::Sim& sim, std::uint8_t player, std::span<const UnitId> selection,
                                  UnitId clicked) {
  const auto* target = living(sim, clicked);
  if (!target || std::find(selection.begin(), selection.end(), clicked) != selection.end()) return std::nullopt;
  const UnitType& target_type = type_of(sim, *target);
  const bool known = sim.team_of(player) && sim.team_of(target->owner);
  if (target->owner != player && !(known && sim.allies(target->owner, player))) {
    Attack attack;
    for (const UnitId id : selection) {
      const auto* unit = living(sim, id);
      if (unit && fires_on_attack(*sim.weapon_types, type_of(sim, *unit))) attack.attackers.push_back(id);
    }
    if (attack.attackers.empty()) return std::nullopt;
    return attack;
  }
  if (target_type.def.is_air_base) {
    AirBase landing;
    for (const UnitId id : selection) {
      const auto* unit = living(sim, id);
      if (unit && type_of(sim, *unit).kind == move_kind::kAircraft) landing.aircraft.push_back(id);
    }
    if (!landing.aircraft.empty()) return landing;
  }
  if (target->owner == player) {
    for (const UnitId id : selection) {
      const auto* unit = living(sim, id);
      if (unit && takes_aboard(sim, *unit, target_type)) return Boarding{id};
    }
  }
  const auto full_health = target->boost ? target->boost->max_health : target_type.max_health;
  const bool needs_work = target->build_progress < zarn_sim::fixed::Fx::from_int(1) || target->health < full_health;
  Friendly friendly;
  for (const UnitId id : selection) {
    const auto* unit = living(sim, id);
    if (!unit) continue;
    const UnitType& type = type_of(sim, *unit);
    if (type.builder && !type.factory && needs_work) {
      friendly.repairers.push_back(id);
    } else if (type.builder) {
      friendly.guards.push_back(id);
      if (!type.factory && target_type.factory) friendly.assist = true;
    } else if (type.kind != move_kind::kStructure) {
      friendly.guards.push_back(id);
    }
  }
  return friendly;
}

CursorKind UnitClick::cursor(const zarn_sim::sim::Sim& sim) const {
  return std::visit(
      [&](const auto& click) {
        using Click = std::decay_t<decltype(click)>;
        if constexpr (std::is_same_v<Click, AirBase>) {
          return CursorKind::Repair;
        } else if constexpr (std::is_same_v<Click, Boarding>) {
          return CursorKind::Load;
        } else if constexpr (std::is_same_v<Click, Attack>) {
          return attack_cursor(sim, click.attackers);
        } else {
          if (!click.repairers.empty() || click.assist) return CursorKind::Repair;
          return click.guards.empty() ? CursorKind::Select : CursorKind::Defend;
        }
      },
      static_cast<const Variant&>(*this));
}

CursorKind attack_cursor(const zarn_sim::sim::Sim& sim, std::span<const UnitId> units) {
  bool first = true;
  for (const UnitId id : units) {
    const auto* unit = living(sim, id);
    if (!unit) continue;
    if (!bomber(sim, *unit)) return CursorKind::Attack;
    first = false;
  }
  return first ? CursorKind::Attack : CursorKind::AirStrike;
}

}  // namespace zarn_solvane::game::clicks
