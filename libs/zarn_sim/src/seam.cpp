#include "zarn_sim/seam.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "zarn_sim/adjacency.hpp"
#include "zarn_sim/combat.hpp"
#include "zarn_sim/damage.hpp"
#include "zarn_sim/drones.hpp"
#include "zarn_sim/mutators.hpp"
#include "zarn_sim/perks.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/upgrade.hpp"
#include "combat_internal.hpp"

namespace zarn_sim::sim {

void Seam::update_orders(Sim& sim, unit::UnitId unit) {
  const unit::Unit* found = sim.unit(unit);
  if (found == nullptr) return;
  sim.update_orders(unit.slot, unit.generation, sim.unit_types->types[found->type_index]);
}

void Seam::check_kamikaze(Sim& sim, unit::UnitId unit) {
  const unit::Unit* found = sim.unit(unit);
  if (found == nullptr) return;
  const defs::UnitType& type = sim.unit_types->types[found->type_index];
  combat::check_kamikaze(sim, unit, type.radius, type.def.kamikaze_distance);
}

void Seam::update_weapons(Sim& sim, unit::UnitId unit) { combat::update_weapons(sim, unit); }

void Seam::update_stockpile(Sim& sim, unit::UnitId unit) { combat::update_stockpile(sim, unit); }

void Seam::update_air_base(Sim& sim, unit::UnitId unit) { drones::update_air_base(sim, unit); }

void Seam::update_drones(Sim& sim) { drones::update_drones(sim); }

void Seam::order_unit(Sim& sim, std::uint8_t player, unit::UnitId unit, const unit::Order& order, bool queue) {
  sim.order_unit(player, unit, order, queue);
}

std::uint32_t Seam::transfer_size(const Sim& sim, unit::UnitId unit) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(sim.transfer_size(unit.slot, unit.generation), std::numeric_limits<std::uint32_t>::max()));
}

void Seam::finish_build_job(Sim& sim, unit::UnitId unit) { sim.finish_build_job(unit.slot, unit.generation); }

void Seam::on_completed_inner(Sim& sim, unit::UnitId unit, std::uint32_t argument) {
  sim.on_completed_inner(unit.slot, unit.generation, (argument & 1u) != 0);
}

void Seam::apply_build_power(Sim& sim, unit::UnitId worker, fixed::Fx rate, bool builder, unit::UnitId target) {
  const std::uint64_t work = rate > fixed::Fx() ? static_cast<std::uint64_t>(rate.raw()) : 0;
  sim.apply_build_power(worker.slot, worker.generation, work, builder, target);
}

std::optional<fixed::FxVec3> Seam::clear_spot(Sim& sim, unit::UnitId unit, std::int32_t radius,
                                              std::span<const ReservedRect> reserved) {
  return sim.clear_spot(unit, radius, reserved);
}

void Seam::update_factory(Sim& sim, unit::UnitId unit) {
  const unit::Unit* found = sim.unit(unit);
  if (found == nullptr) return;
  sim.update_factory(unit.slot, unit.generation, sim.unit_types->types[found->type_index]);
}

void Seam::follow_build_pad(Sim& sim, unit::UnitId unit, unit::UnitId pad) {
  sim.follow_build_pad(unit.slot, unit.generation, pad.slot, pad.generation);
}

void Seam::cancel_production(Sim& sim, unit::UnitId factory) {
  sim.cancel_production(factory.slot, factory.generation);
}

std::vector<std::uint32_t> Seam::touching(const Sim& sim, const unit::Footprint& footprint,
                                          std::optional<std::uint32_t> leave_out) {
  std::vector<std::uint32_t> out;
  for (const adjacency::Neighbour& near : adjacency::touching(sim, footprint, leave_out)) out.push_back(near.slot);
  return out;
}

std::optional<unit::Adjacency> Seam::adjacency_taken(const Sim& sim, const defs::UnitType& type,
                                                     const unit::Unit* unit, std::uint8_t owner,
                                                     const unit::Footprint& footprint,
                                                     std::optional<std::uint32_t> slot) {
  return adjacency::adjacency_taken(sim, type, unit, owner, footprint, slot);
}

std::optional<unit::Adjacency> Seam::adjacency_preview(const Sim& sim, std::uint64_t type_index,
                                                       const fixed::FxVec3& position, std::uint8_t owner) {
  std::optional<adjacency::Preview> preview = adjacency::adjacency_preview(sim, type_index, position, owner);
  if (!preview) return std::nullopt;
  return std::move(preview->taken);
}

bool Seam::can_upgrade_into(const Sim& sim, unit::UnitId unit, std::uint64_t type_index) {
  return upgrade::can_upgrade_into(sim, unit, type_index);
}

void Seam::cancel_self_work(Sim& sim, unit::UnitId unit) { upgrade::cancel_self_work(sim, unit); }

bool Seam::ceasefire_bars(const Sim& sim, std::uint8_t player, const fixed::FxVec3& point) {
  return mutators::ceasefire_bars(sim, player, point);
}

namespace {

// A unit still leaving the factory that built it may cross that factory's cells.
std::optional<std::uint32_t> factory_of(const unit::Unit& walker) {
  if (!walker.built_by) return std::nullopt;
  return walker.built_by->slot;
}

}  // namespace

void Seam::rebuild_unit_grid(Sim& sim) { sim.unit_grid.rebuild(sim.slots.units); }

void Seam::query_units(const Sim& sim, const fixed::FxVec3& centre, fixed::Fx radius,
                       std::vector<std::uint32_t>& out) {
  sim.unit_grid.query(centre, radius, out);
}

void Seam::damage_unit(Sim& sim, unit::UnitId victim, fixed::Fx amount, unit::UnitId attacker,
                       const fixed::FxVec3& velocity) {
  combat::damage_unit(sim, victim, amount, attacker, velocity);
}

fixed::Fx Seam::cheat_damage(const Sim& sim, unit::UnitId attacker, unit::UnitId target, std::uint8_t owner,
                             fixed::Fx amount) {
  return perks::cheat_damage(sim, attacker, target, owner, amount);
}

fixed::Fx Seam::perk_damage(const Sim& sim, unit::UnitId attacker, unit::UnitId target, fixed::Fx amount) {
  return perks::perk_damage(sim, attacker, target, amount);
}

void Seam::stun_round(Sim& sim, std::uint64_t weapon, const fixed::FxVec3& centre, unit::UnitId shooter, bool owned,
                      std::uint8_t owner, std::optional<unit::UnitId> direct) {
  if (!sim.weapon_types || weapon >= sim.weapon_types->types.size()) return;
  combat::stun_round(sim, sim.weapon_types->types[weapon], centre, shooter, owned, owner, direct);
}

void Seam::process_deaths(Sim& sim) { combat::process_deaths(sim); }

bool Seam::bad_target(const Sim& sim, unit::UnitId unit, std::size_t weapon, unit::UnitId target) {
  const unit::Unit* shooter = sim.unit(unit);
  const unit::Unit* aimed = sim.unit(target);
  if (shooter == nullptr || aimed == nullptr || weapon >= unit::kWeaponSlots) return false;
  return combat::bad_target(*sim.unit_types, shooter->type_index, weapon, aimed->type_index);
}

bool Seam::keeps_target(const Sim& sim, unit::UnitId unit, std::size_t weapon) {
  const unit::Unit* shooter = sim.unit(unit);
  if (shooter == nullptr || weapon >= unit::kWeaponSlots || !shooter->weapons[weapon].target) return false;
  const unit::Target& target = *shooter->weapons[weapon].target;
  const auto* aimed = std::get_if<unit::Target::Unit>(&target);
  if (aimed == nullptr) return false;
  const defs::WeaponType* type = combat::detail::slot_weapon(sim, *shooter, weapon);
  if (type == nullptr || !combat::target_valid(sim, unit, *type, target)) return false;
  return !bad_target(sim, unit, weapon, aimed->unit);
}

void Seam::avoid_plan(Sim& sim) { avoid::plan(sim.avoidance, sim); }

std::optional<fixed::FxVec3> Seam::ground_step(unit::Unit& unit, const defs::UnitType& type,
                                               const world::MoveSpec& spec, const Sim& sim, const avoid::Steer& steer,
                                               std::uint64_t frame) {
  return sim.ground_step(unit, type, spec, steer, frame);
}

void Seam::build_crowd(crowd::CrowdGrid& grid, std::span<const crowd::Body> bodies, const Sim& sim) {
  grid.build(bodies, sim.world.width(), sim.world.height());
}

std::optional<crowd::Push> Seam::body_push(const crowd::CrowdGrid& grid, std::span<const crowd::Body> bodies,
                                           std::size_t index, const Sim& sim) {
  return crowd::body_push(grid, bodies, index, sim.slots.units);
}

void Seam::push_crowds(Sim& sim) { sim.crowd_units(); }

void Seam::update_air(Sim& sim, unit::UnitId unit) {
  const unit::Unit* found = sim.unit(unit);
  if (found == nullptr) return;
  sim.update_air(unit.slot, unit.generation, sim.unit_types->types[found->type_index]);
}

std::optional<fixed::FxVec3> Seam::air_pad_point(const Sim& sim, std::uint8_t owner, const unit::AirPad& pad) {
  return sim.air_pad_point(owner, pad.pad, pad.spot);
}

void Seam::put_in_flight(Sim& sim, unit::UnitId unit, std::optional<fixed::Fx> cruise) {
  sim.put_in_flight(unit.slot, unit.generation, cruise);
}

void Seam::settle(unit::Unit& unit, const defs::UnitType& type, const world::World& world) {
  Sim::settle(unit, type, world);
}

void Seam::move_goal(Sim& sim, unit::UnitId unit, const fixed::FxVec3& point, std::int32_t near) {
  if (const unit::Unit* found = sim.unit(unit)) sim.move_to(unit, found->type_index, point, near);
}

world::Cell Seam::work_goal_cell(Sim& sim, unit::UnitId unit, const defs::UnitType& type,
                                 const fixed::FxVec3& point) {
  const unit::Unit* found = sim.unit(unit);
  if (found == nullptr || found->type_index >= sim.move_specs.size()) {
    return world::World::pos_to_anchor(point, type.footprint[0], type.footprint[1]);
  }
  return sim.aim(type.footprint, sim.move_specs[found->type_index], found->position.x, found->position.z,
                 factory_of(*found), point, 1)
      .goal;
}

void Seam::plan_work_way(Sim& sim, unit::UnitId unit, const defs::UnitType& type, const fixed::FxVec3& point,
                         std::int32_t near) {
  const unit::Unit* found = sim.unit(unit);
  if (found == nullptr || found->type_index >= sim.move_specs.size()) return;
  const world::MoveSpec spec = sim.move_specs[found->type_index];
  const std::optional<std::uint32_t> factory = factory_of(*found);
  const Aim aimed = sim.aim(type.footprint, spec, found->position.x, found->position.z, factory, point, near);
  sim.plan_way(unit.slot, unit.generation, type, spec, point, near, factory, aimed, false);
}

}  // namespace zarn_sim::sim
