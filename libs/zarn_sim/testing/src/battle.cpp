#include "zarn_sim/testing/battle.hpp"

#include <memory>
#include <utility>

namespace zarn_sim::testing {

namespace {

using fixed::Fx;
using fixed::FxVec3;

void push_point(std::vector<std::uint64_t>& words, const FxVec3& point) {
  words.push_back(static_cast<std::uint64_t>(point.x.raw()));
  words.push_back(static_cast<std::uint64_t>(point.y.raw()));
  words.push_back(static_cast<std::uint64_t>(point.z.raw()));
}

}  // namespace

sim::Sim small_battle(const UnitData& data, const zarn_formats::tnt::TntMap& map, std::size_t players,
                      std::uint64_t seed) {
  auto game_data = std::make_shared<const zarn_data::GameData>(data.data());
  UnitData copy = data;
  auto unit_types = std::make_shared<const defs::UnitTypes>(copy.compile());
  auto weapon_types = std::make_shared<const defs::WeaponTypes>(defs::WeaponTypes::compile(*game_data));
  sim::Sim sim(unit_types, weapon_types, game_data, world::World(map));
  std::vector<world::MoveSpec> movers;
  for (std::size_t i = 0; i < unit_types->types.size(); ++i) {
    const std::uint8_t kind = unit_types->types[i].kind;
    if (kind >= defs::move_kind::kGround && kind <= defs::move_kind::kNaval) movers.push_back(sim.move_specs[i]);
  }
  sim.world.prepare_all(movers);
  for (std::size_t i = 0; i < players; ++i) {
    unit::Player player;
    player.index = static_cast<std::uint8_t>(i);
    player.team = player.index;
    player.economy.metal = Fx::from_int(1000);
    player.economy.energy = Fx::from_int(1000);
    sim.players.push_back(std::move(player));
  }
  sim.vision = vision::Vision::empty(sim.world.width(), sim.world.height(), players);
  sim.seed = seed;
  sim.rng = sim::Pcg32::seeded(seed);
  return sim;
}

unit::Unit& place_unit(sim::Sim& sim, std::uint64_t type_index, std::uint8_t owner, const FxVec3& position) {
  unit::Unit& unit = sim.slots.emplace(type_index, owner, position);
  unit.rng = unit::Unit::rng_for(unit.slot, unit.generation, sim.seed);
  unit.health = std::max(sim.unit_types->types[type_index].max_health, Fx::from_int(1));
  if (owner < sim.players.size()) sim.players[owner].unit_count += 1;
  return unit;
}

void fake_tick(sim::Sim& sim, sim::Seam& seam) {
  sim.frame += 1;
  sim.path_budget = sim::kPathBudget;
  sim.way_memo.clear();
  sim.flow_demand.clear();
  seam.rebuild_unit_grid(sim);
  sim.repair_flows();

  const auto type_of = [&sim](const unit::Unit& unit) -> const defs::UnitType& {
    return sim.unit_types->types[unit.type_index];
  };
  const auto id_at = [&sim](std::size_t slot) -> std::optional<unit::UnitId> {
    if (slot >= sim.slots.units.size() || !sim.slots.units[slot]) return std::nullopt;
    return sim.slots.units[slot]->id();
  };

  // Orders pass over the slots that exist when it begins.
  sim.orders_pass = true;
  const std::size_t count = sim.slots.units.size();
  for (std::size_t slot = 0; slot < count; ++slot) {
    const auto id = id_at(slot);
    if (!id) continue;
    if (const unit::Unit* unit = sim.unit(*id); unit->direct_control && unit->direct_control->expires <= sim.frame) {
      seam.let_go(sim, *id);
    }
    if (sim.unit(*id) != nullptr && sim.frame % 3 == slot % 3) seam.check_kamikaze(sim, *id);
    if (sim.unit(*id) != nullptr) seam.update_orders(sim, *id);
    if (sim.unit(*id) != nullptr) seam.update_factory(sim, *id);
    if (const unit::Unit* unit = sim.unit(*id); unit != nullptr && type_of(*unit).kind == defs::move_kind::kAircraft) {
      seam.update_air(sim, *id);
    }
  }
  sim.orders_pass = false;
  sim.plan_ways();
  sim.pace_formations();

  // Ground moves in slot order; the stuck units' new ways planned afterwards in that order.
  seam.avoid_plan(sim);
  std::vector<std::pair<unit::UnitId, FxVec3>> moves;
  for (std::size_t slot = 0; slot < sim.slots.units.size(); ++slot) {
    auto& unit = sim.slots.units[slot];
    if (!unit || unit->dead) continue;
    const defs::UnitType& type = type_of(*unit);
    if (type.kind < defs::move_kind::kGround || type.kind > defs::move_kind::kNaval) continue;
    const avoid::Steer steer = slot < sim.avoidance.size() ? sim.avoidance[slot] : avoid::Steer{};
    if (auto next = seam.ground_step(*unit, type, sim.move_specs[unit->type_index], sim, steer, sim.frame)) {
      moves.emplace_back(unit->id(), *next);
    }
  }
  for (const auto& [id, position] : moves) {
    if (sim.unit(id) != nullptr) seam.move_goal(sim, id, position, 0);
  }

  // Combat pass.
  for (std::size_t slot = 0; slot < count; ++slot) {
    const auto id = id_at(slot);
    if (!id || sim.unit(*id)->dead || sim.unit(*id)->build_progress < Fx::from_int(1)) continue;
    seam.update_weapons(sim, *id);
    if (sim.unit(*id) != nullptr) seam.update_stockpile(sim, *id);
  }
  sim.run_scripts();
  seam.push_crowds(sim);

  // Projectiles fly their lifetime and then take a quarter of their target's health.
  for (combat::Projectile& projectile : sim.projectiles) {
    projectile.age += 1;
    if (projectile.age < projectile.lifetime) continue;
    projectile.done = true;
    const auto* target = std::get_if<unit::Target::Unit>(&projectile.target);
    unit::Unit* victim = target != nullptr ? sim.unit(target->unit) : nullptr;
    if (victim == nullptr || victim->dead) continue;
    const Fx damage = std::max(sim.unit_types->types[victim->type_index].max_health.mul_div(1, 4), Fx::from_int(1));
    victim->health = victim->health - damage;
    if (victim->health.raw() < 1) victim->dead = true;
  }
  std::erase_if(sim.projectiles, [](const combat::Projectile& projectile) { return projectile.done; });

  seam.process_deaths(sim);
  seam.run_unit_scripts(sim);

  // Removal of the dead.
  for (std::size_t slot = 0; slot < sim.slots.units.size(); ++slot) {
    const auto& unit = sim.slots.units[slot];
    if (!unit || !unit->dead || !unit->death_handled) continue;
    sim.events.push_back(events::SimEvent::UnitRemoved{
        unit->owner, 0, unit->build_progress >= Fx::from_int(1) ? std::uint8_t{1} : std::uint8_t{0},
        unit->death_record.cause, unit->death_record.killer_slot, unit->death_record.killer_generation, unit->id(),
        unit->type_index, unit->position});
    sim.release_slot(static_cast<std::uint32_t>(slot));
  }
}

std::vector<std::uint64_t> state_words(const sim::Sim& sim) {
  std::vector<std::uint64_t> words{sim.frame, sim.rng.state, sim.rng.increment, sim.next_projectile_id,
                                   sim.path_budget};
  for (const auto& unit : sim.slots.units) {
    if (!unit) continue;
    words.insert(words.end(), {unit->slot, unit->generation, unit->type_index, unit->owner});
    push_point(words, unit->position);
    words.insert(words.end(), {static_cast<std::uint64_t>(unit->heading), static_cast<std::uint64_t>(unit->speed.raw()),
                               static_cast<std::uint64_t>(unit->health.raw()),
                               static_cast<std::uint64_t>(unit->build_progress.raw()), unit->dead, unit->rng.state,
                               unit->orders.size()});
    words.push_back(unit->route.destination.has_value());
    if (unit->route.destination) push_point(words, *unit->route.destination);
  }
  for (const auto& projectile : sim.projectiles) {
    words.insert(words.end(), {projectile.id, projectile.age, projectile.lifetime, projectile.weapon});
    push_point(words, projectile.aim);
  }
  for (const auto& player : sim.players) {
    words.insert(words.end(), {static_cast<std::uint64_t>(player.economy.metal.raw()),
                               static_cast<std::uint64_t>(player.economy.energy.raw()), player.unit_count});
  }
  for (const auto& event : sim.events) words.push_back(event.kind());
  return words;
}

}  // namespace zarn_sim::testing
