// The census of a turn and the test of whether the AI may command a unit.
#include <algorithm>
#include <limits>
#include <variant>

#include "zarn_ai/checked.hpp"
#include "zarn_ai/lib.hpp"
#include "zarn_ai/sight.hpp"
#include "shared.hpp"

namespace zarn_ai {

namespace {

namespace move_kind = zarn_sim::defs::move_kind;
using info::Domain;
using info::Role;
using info::UnitInfo;
using zarn_sim::unit::Order;
using zarn_sim::unit::Unit;
using shared::same_team;


std::int64_t add_cost(std::int64_t sum, std::uint64_t cost) noexcept {
  const std::uint64_t room = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - std::max<std::int64_t>(sum, 0));
  return cost >= room ? std::numeric_limits<std::int64_t>::max() : sum + static_cast<std::int64_t>(cost);
}

bool economy_builder(const UnitInfo& i) noexcept {
  return i.role == Role::Constructor && (i.builds_extractors || i.builds_generators);
}

}  // namespace

bool SkirmishAi::can_command(const Sim& /*sim*/, const Unit& unit) {
  if (unit.dead || unit.build_progress < Fx::from_int(1) || sight::held(unit) || unit.direct_control ||
      unit.drone_carrier) {
    return false;
  }
  if (unit.orders.empty()) return true;
  const Order& current = unit.orders.front();
  return !std::holds_alternative<Order::Patrol>(current) && !std::holds_alternative<Order::Wait>(current) &&
         !std::holds_alternative<Order::WaitAttacked>(current) && !std::holds_alternative<Order::AttackType>(current) &&
         !std::holds_alternative<Order::SetStates>(current);
}

std::uint8_t SkirmishAi::factory_tier(const Sim& sim, std::uint64_t type) const {
  if (checked(info, type, "unit info").role != Role::Factory) return 0;
  std::uint8_t tier = 0;
  for (const std::uint64_t option : checked(sim.unit_types->types, type, "unit type").builds) {
    const UnitInfo& built = checked(info, option, "unit info");
    if (economy_builder(built)) tier = std::max(tier, built.tier);
  }
  return tier == 0 ? 1 : tier;
}

bool SkirmishAi::advanced_factory(const Sim& sim, std::uint64_t type) const {
  if (checked(info, type, "unit info").role != Role::Factory) return false;
  const auto& builds = checked(sim.unit_types->types, type, "unit type").builds;
  return std::any_of(builds.begin(), builds.end(), [&](std::uint64_t option) {
    const UnitInfo& built = checked(info, option, "unit info");
    return economy_builder(built) && built.tier > 1;
  });
}

Survey SkirmishAi::survey(const Sim& sim) const {
  Survey s;
  s.tick = sim.frame;
  s.minute = sim.frame / kTicksPerMinute;
  if (player < sim.players.size()) {
    const auto& economy = sim.players[player].economy;
    s.metal_income = economy.metal_income;
    s.energy_income = economy.energy_income;
    s.energy_spending = economy.energy_expense;
    s.metal_stored = economy.metal;
    s.energy_stored = economy.energy;
    s.energy_storage = economy.energy_storage;
  }
  const std::uint64_t peace_end = std::uint64_t{sim.mutators.no_rush_minutes} * kTicksPerMinute;
  s.peace = peace_end > s.tick && peace_end - s.tick > 1350;

  for (const auto& slot : sim.slots.units) {
    if (!slot.has_value() || slot->dead) continue;
    const Unit& unit = *slot;
    if (unit.owner != player) {
      if (same_team(sim, unit.owner, player)) {
        s.allies.push_back(unit.id());
        continue;
      }
      if (sight::held(unit)) continue;
      const std::uint8_t seen = sight::seen_by(sim, unit, player);
      if (seen == 1) s.blips.push_back(unit.position);
      if (seen == 2) s.enemies.push_back(unit.id());
      continue;
    }
    const UnitInfo& t = checked(info, unit.type_index, "unit info");
    const auto& type = checked(sim.unit_types->types, unit.type_index, "unit type");
    const bool structure = type.kind == move_kind::kStructure;
    const bool finished = unit.build_progress >= Fx::from_int(1);
    // 1-2.
    s.own.push_back(unit.id());
    ++s.role_counts[static_cast<std::size_t>(t.role)];
    const bool commandable = can_command(sim, unit);
    const bool free = commandable && !unit.built_by;
    // 3-4.
    if (t.long_gun) {
      ++s.long_guns;
    } else if (t.role == Role::Defence && t.cost >= 1500) {
      ++s.heavy_towers;
    }
    if (t.experimental || t.project) ++s.projects;
    // 5.
    if (t.role == Role::Silo) {
      if ((t.silo_kind & 1u) != 0) {
        ++s.strategic_silos;
        s.silo_stock_rate = std::min<std::uint64_t>(s.silo_stock_rate + t.stockpile_rate,
                                                    std::numeric_limits<std::int64_t>::max());
        if (commandable && unit.stockpile == 0) ++s.empty_silos;
      } else {
        ++s.tactical_launchers;
      }
    } else if (t.domain == Domain::Structure && t.missile_cover && t.intercepts >= 2 && (t.intercepts & 1u) == 0) {
      ++s.missile_covers;
    }
    // 6.
    if (t.experimental && !finished && unit.built_by) s.experimentals_building.emplace_back(unit.id(), *unit.built_by);
    // 7.
    switch (t.role) {
      case Role::Factory: {
        const bool advanced = advanced_factory(sim, unit.type_index);
        if (advanced) {
          ++s.advanced_factories;
          s.has_advanced_factory = true;
          if (commandable) s.free_advanced_factory = true;
        }
        s.top_factory_tier = std::max(s.top_factory_tier, factory_tier(sim, unit.type_index));
        s.factory_types.push_back(unit.type_index);
        s.factory_domains.push_back(static_cast<std::uint8_t>(t.domain));
        if (commandable) s.factories.push_back(unit.id());
        break;
      }
      case Role::Constructor:
        if (t.experimental || t.producer) {
          if (free) s.army.push_back(unit.id());
        } else if (t.commander) {
          if (commandable) {
            s.commander = unit.id();
            if (t.domain != Domain::Structure) s.builders.push_back(unit.id());
          }
        } else {
          if (t.builds_extractors || t.builds_generators || t.builds_factories) {
            ++(t.tier <= 1 ? s.economy_builders : s.advanced_economy_builders);
          }
          if (commandable && t.domain != Domain::Structure) s.builders.push_back(unit.id());
        }
        break;
      default:
        if (t.capacity != 0) {
          if (free) s.transports.push_back(unit.id());
        } else if (t.role == Role::Generator) {
          if (t.energy_net >= Fx::from_int(300).raw()) ++s.big_plants;
        } else if (t.role == Role::MetalMaker) {
          if (commandable) {
            ++s.makers;
            s.makers_use = s.makers_use + Fx::from_raw(t.energy_drawn);
            if (unit.active) s.makers_on_use = s.makers_on_use + Fx::from_raw(t.energy_drawn);
          }
        } else if (t.role == Role::Defence) {
          s.tower_spots.push_back(unit.position);
        } else if (t.role == Role::Combat) {
          if (free) (t.domain == Domain::Air && !t.gunship ? s.strike_planes : s.army).push_back(unit.id());
        } else if (t.role == Role::AntiAir) {
          ++s.anti_air_count;
          if (free) s.anti_air.push_back(unit.id());
        }
        break;
    }
    // 8. Work under way, unless it is being taken apart.
    if (!finished && !unit.built_by && (structure || t.experimental)) {
      const bool taken_apart = unit.completed && unit.reclaimed_at && s.tick - std::min(s.tick, *unit.reclaimed_at) < 30;
      if (!taken_apart) s.unfinished.push_back(unit.id());
    }
    // 9.
    if (structure) {
      if (type.radar_range.raw() > 0) ++s.radars;
      if (commandable) s.base_value = add_cost(s.base_value, t.cost);
    } else if (commandable && (t.role == Role::Combat || t.role == Role::AntiAir || t.experimental)) {
      s.army_strength = add_cost(s.army_strength, t.cost);
    }
  }
  return s;
}

}  // namespace zarn_ai
