#include "zarn_sim/testing/recording_seam.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::testing {

namespace {

using fixed::Fx;
using fixed::FxVec3;

// One coordinate moved towards its goal by at most `step`.
Fx approach(Fx from, Fx to, Fx step) {
  if (to > from) return std::min(to, from + step);
  return std::max(to, from - step);
}

}  // namespace

void RecordingSeam::note(std::string text) {
  if (record) calls.push_back(std::move(text));
}

void RecordingSeam::note(const char* name, unit::UnitId unit) {
  if (record) calls.push_back(fmt::format("{}({}, {})", name, unit.slot, unit.generation));
}


void RecordingSeam::avoid_plan(sim::Sim& sim) {
  note("avoid_plan");
  sim.avoidance.assign(sim.slots.units.size(), avoid::Steer{});
}

std::optional<FxVec3> RecordingSeam::ground_step(unit::Unit& unit, const defs::UnitType& type, const world::MoveSpec&,
                                                 const sim::Sim&, const avoid::Steer&, std::uint64_t) {
  // Not recorded: it runs on the pool in the real tick.
  if (!unit.route.destination || unit.hold_still) {
    unit.speed = Fx();
    unit.moving = false;
    return std::nullopt;
  }
  const FxVec3 goal = *unit.route.destination;
  const Fx step = std::max(type.max_speed, Fx::from_int(1));
  FxVec3 next{approach(unit.position.x, goal.x, step), unit.position.y, approach(unit.position.z, goal.z, step)};
  // A sway drawn from the unit's own generator, so that the generators take part.
  unit.heading = static_cast<std::int32_t>(unit.rng.next_u32() & 0xFFFF);
  unit.speed = step;
  unit.moving = next != unit.position;
  unit.position = next;
  return std::nullopt;  // never stuck
}

void RecordingSeam::direct_step(unit::Unit& unit, const defs::UnitType&, const world::MoveSpec&, const sim::Sim&,
                                const unit::DirectInput& input) {
  // Not recorded: it runs on the pool in the real tick.
  unit.speed = Fx::from_int(input.throttle).mul_div(1, 100);
  unit.position.x = unit.position.x + unit.speed;
}

void RecordingSeam::build_crowd(crowd::CrowdGrid& grid, std::span<const crowd::Body> bodies, const sim::Sim&) {
  note(fmt::format("build_crowd({})", bodies.size()));
  grid = crowd::CrowdGrid{};
}

std::optional<crowd::Push> RecordingSeam::body_push(const crowd::CrowdGrid&, std::span<const crowd::Body> bodies,
                                                    std::size_t index, const sim::Sim&) {
  // Not recorded: it runs on the pool in the real tick.
  const crowd::Body& body = bodies[index];
  for (std::size_t other = 0; other < index; ++other) {
    if (bodies[other].x == body.x && bodies[other].z == body.z) {
      return crowd::Push{body.radius, Fx(), body.slot, body.moving};
    }
  }
  return std::nullopt;
}

void RecordingSeam::move_to(sim::Sim& sim, unit::UnitId id, const FxVec3& position, bool forced) {
  note(fmt::format("move_to({}, {}, {}, {})", id.slot, id.generation, position.debug(), forced));
  if (unit::Unit* unit = sim.unit(id)) unit->position = position;
}

void RecordingSeam::update_air(sim::Sim&, unit::UnitId unit) { note("update_air", unit); }
void RecordingSeam::let_go(sim::Sim& sim, unit::UnitId id) {
  note("let_go", id);
  if (unit::Unit* unit = sim.unit(id)) unit->direct_control.reset();
}
void RecordingSeam::push_crowds(sim::Sim&) { note("push_crowds"); }

void RecordingSeam::settle(unit::Unit& unit, const defs::UnitType& type, const world::World& world) {
  note("settle", unit.id());
  const Fx ground = world.height_at(unit.position.x, unit.position.z);
  const bool floats = type.kind == defs::move_kind::kHover || type.kind == defs::move_kind::kNaval;
  unit.position.y = floats ? std::max(ground, world.sea_level()) : ground;
}

void RecordingSeam::put_in_flight(sim::Sim& sim, unit::UnitId id, std::optional<Fx> cruise) {
  note("put_in_flight", id);
  unit::Unit* unit = sim.unit(id);
  if (unit == nullptr) return;
  const Fx above = cruise ? *cruise : sim.unit_types->types[unit->type_index].cruise_height;
  unit->position.y = sim.world.height_at(unit->position.x, unit->position.z) + above;
  unit->landed = false;
}

std::optional<FxVec3> RecordingSeam::drop_spot(const sim::Sim& sim, std::uint64_t, Fx x, Fx z) {
  const std::int64_t column = x.raw() >> 20;
  const std::int64_t row = z.raw() >> 20;
  if (!drops || !sim.world.in_map(column, row)) return std::nullopt;
  return FxVec3{x, sim.world.height_at(x, z), z};
}

std::optional<FxVec3> RecordingSeam::air_pad_point(const sim::Sim& sim, std::uint8_t owner, const unit::AirPad& pad) {
  note(fmt::format("air_pad_point({}, {}, {})", owner, pad.pad.slot, pad.pad.generation));
  const unit::Unit* found = sim.unit(pad.pad);
  if (found == nullptr) return std::nullopt;
  return found->position + FxVec3{Fx(), Fx::from_int(8), Fx()};
}

void RecordingSeam::query_units(const sim::Sim& sim, const FxVec3&, Fx, std::vector<std::uint32_t>& out) {
  out.clear();
  for (std::uint32_t slot = 0; slot < sim.slots.units.size(); ++slot) {
    if (sim.slots.units[slot]) out.push_back(slot);
  }
}

std::optional<std::pair<FxVec3, Fx>> RecordingSeam::viewing(const sim::Sim& sim, unit::UnitId unit) {
  const unit::Unit* viewer = sim.unit(unit);
  if (viewer == nullptr || !viewer->remote_viewing) return std::nullopt;
  const auto& type = sim.unit_types->types[viewer->type_index];
  const auto& ability = viewer->boost ? viewer->boost->remote_view : type.remote_view;
  if (!ability) return std::nullopt;
  return std::pair{FxVec3{viewer->remote_viewing->x, Fx(), viewer->remote_viewing->z}, ability->radius};
}

std::vector<std::uint32_t> RecordingSeam::touching(const sim::Sim& sim, const unit::Footprint& footprint,
                                                   std::optional<std::uint32_t> leave_out) {
  // Overlap of [a, a + n) and [b, b + m).
  const auto overlap = [](std::int64_t a, std::int64_t n, std::int64_t b, std::int64_t m) {
    return std::min(a + n, b + m) - std::max(a, b);
  };
  std::vector<std::uint32_t> found;
  for (std::uint32_t slot = 0; slot < sim.slots.units.size(); ++slot) {
    const auto& held = sim.slots.units[slot];
    if (!held || held->dead || !held->recorded_footprint || slot == leave_out) continue;
    const unit::Footprint& other = *held->recorded_footprint;
    const bool side = (other.x + other.size_x == footprint.x || footprint.x + footprint.size_x == other.x) &&
                      overlap(footprint.z, footprint.size_z, other.z, other.size_z) > 0;
    const bool end = (other.z + other.size_z == footprint.z || footprint.z + footprint.size_z == other.z) &&
                     overlap(footprint.x, footprint.size_x, other.x, other.size_x) > 0;
    if (side || end) found.push_back(slot);
  }
  return found;
}

std::optional<unit::Adjacency> RecordingSeam::adjacency_taken(const sim::Sim& sim, const defs::UnitType&,
                                                              const unit::Unit*, std::uint8_t owner,
                                                              const unit::Footprint& footprint,
                                                              std::optional<std::uint32_t> slot) {
  using Affect = zarn_data::adjacency::AdjacencyAffect;
  unit::Adjacency taken;
  for (const std::uint32_t near : touching(sim, footprint, slot)) {
    const unit::Unit& giver = *sim.slots.units[near];
    const auto& rules = sim.unit_types->types[giver.type_index].adjacency;
    if (giver.owner != owner || rules.empty()) continue;
    for (const defs::AdjacencyRule& rule : rules) {
      Fx* field = nullptr;
      switch (rule.affects) {
        case Affect::BuildEnergy: field = &taken.build_energy; break;
        case Affect::BuildMetal: field = &taken.build_metal; break;
        case Affect::EnergyUse: field = &taken.energy_use; break;
        case Affect::EnergyPerShot: field = &taken.energy_per_shot; break;
        case Affect::ReloadTime: field = &taken.reload_time; break;
        case Affect::EnergyMake: field = &taken.energy_make; break;
        case Affect::MetalMake: field = &taken.metal_make; break;
      }
      if (field != nullptr) *field += rule.amount;
    }
    taken.givers.push_back({giver.id(), 1});
  }
  if (taken.givers.empty()) return std::nullopt;
  return taken;
}

std::optional<unit::Adjacency> RecordingSeam::adjacency_preview(const sim::Sim&, std::uint64_t, const FxVec3&,
                                                                std::uint8_t) {
  return std::nullopt;
}

void RecordingSeam::follow_build_pad(sim::Sim&, unit::UnitId unit, unit::UnitId pad) {
  note(fmt::format("follow_build_pad({}, {}, {}, {})", unit.slot, unit.generation, pad.slot, pad.generation));
}

std::optional<FxVec3> RecordingSeam::carried_position(const sim::Sim& sim, unit::UnitId id) {
  note("carried_position", id);
  const unit::Unit* found = sim.unit(id);
  const unit::Unit* carrier = found != nullptr && found->carrier ? sim.unit(*found->carrier) : nullptr;
  if (carrier == nullptr) return std::nullopt;
  return carrier->position + FxVec3{Fx(), Fx::from_int(8), Fx()};
}

void RecordingSeam::damage_unit(sim::Sim& sim, unit::UnitId victim, Fx amount, unit::UnitId attacker, const FxVec3&) {
  note(fmt::format("damage_unit({}, {}, {}, {}, {})", victim.slot, victim.generation, amount.debug(), attacker.slot,
                   attacker.generation));
  unit::Unit* found = sim.unit(victim);
  if (found == nullptr) return;
  found->health = found->health - amount;
  found->last_attacker = attacker;
  found->last_hit = sim.frame;
  found->last_damage = amount;
  if (found->health <= Fx()) found->dead = true;
}

std::optional<FxVec3> RecordingSeam::clear_spot(sim::Sim& sim, unit::UnitId id, std::int32_t radius,
                                                std::span<const sim::ReservedRect> reserved) {
  note(fmt::format("clear_spot({}, {}, {}, {})", id.slot, id.generation, radius, reserved.size()));
  const unit::Unit* unit = sim.unit(id);
  if (unit == nullptr) return std::nullopt;
  return FxVec3{unit->position.x + Fx::from_int(32), unit->position.y, unit->position.z};
}

void RecordingSeam::finish_build_job(sim::Sim& sim, unit::UnitId id) {
  note("finish_build_job", id);
  if (unit::Unit* unit = sim.unit(id)) unit->work_target.reset();
}

void RecordingSeam::on_completed_inner(sim::Sim& sim, unit::UnitId id, std::uint32_t argument) {
  note(fmt::format("on_completed_inner({}, {}, {})", id.slot, id.generation, argument));
  unit::Unit* unit = sim.unit(id);
  if (unit == nullptr || unit->completed) return;
  unit->completed = true;
  sim.events.push_back(events::SimEvent::UnitCompleted{id, unit->type_index});
  sim.built_types.emplace(unit->owner, unit->type_index);
}
void RecordingSeam::rebuild_unit_grid(sim::Sim&) { note("rebuild_unit_grid"); }
void RecordingSeam::check_kamikaze(sim::Sim&, unit::UnitId unit) { note("check_kamikaze", unit); }

void RecordingSeam::update_orders(sim::Sim& sim, unit::UnitId id) {
  note("update_orders", id);
  unit::Unit* unit = sim.unit(id);
  if (unit == nullptr || unit->orders.empty()) return;
  const auto* move = std::get_if<unit::Order::Move>(&unit->orders.front());
  if (move == nullptr) return;
  if (unit->position.x == move->pos.x && unit->position.z == move->pos.z) {
    unit->orders.pop_front();
    unit->route = unit::Route{};
    return;
  }
  if (unit->route.destination == move->pos) return;
  const fixed::FxVec3 goal = move->pos;
  sim.move_to(id, unit->type_index, goal, 0);
  if ((unit = sim.unit(id))) unit->route.destination = goal;
}

void RecordingSeam::update_factory(sim::Sim&, unit::UnitId unit) { note("update_factory", unit); }

void RecordingSeam::update_weapons(sim::Sim& sim, unit::UnitId id) {
  note("update_weapons", id);
  const unit::Unit* shooter = sim.unit(id);
  if (shooter == nullptr) return;
  const defs::UnitType& type = sim.unit_types->types[shooter->type_index];
  const defs::WeaponSlots& slots = shooter->boost ? shooter->boost->weapons : type.weapons;
  if (!unit::Unit::armed(shooter->boost ? &shooter->boost->weapons : nullptr, type)) return;
  if ((sim.frame + shooter->slot) % 4 != 0) return;
  // The nearest living enemy, the lower slot on equal distances.
  std::optional<unit::UnitId> target;
  Fx best = Fx::from_raw(fixed::kFxClampMax);
  for (const auto& other : sim.slots.units) {
    if (!other || other->dead || sim.allies(other->owner, shooter->owner)) continue;
    const Fx distance = FxVec3::distance_xz(other->position, shooter->position);
    if (distance < best) {
      best = distance;
      target = other->id();
    }
  }
  if (!target) return;
  const std::uint64_t weapon =
      std::find_if(slots.begin(), slots.end(), [](const defs::WeaponSlot& slot) { return slot.has_value(); })->value();
  combat::Projectile projectile;
  projectile.target = unit::Target::Unit{*target};
  projectile.weapon = weapon;
  projectile.shooter = id;
  projectile.position = shooter->position;
  projectile.previous = shooter->position;
  projectile.aim = sim.unit(*target)->position;
  projectile.id = sim.next_projectile_id++;
  projectile.lifetime = 2 + sim.draw() % 4;  // a spread of flight times from the battle's generator
  projectile.owner = shooter->owner;
  sim.events.push_back(events::SimEvent::WeaponFired{1, id, weapon, projectile.position, projectile.aim});
  sim.projectiles.push_back(std::move(projectile));
}

void RecordingSeam::update_stockpile(sim::Sim&, unit::UnitId unit) { note("update_stockpile", unit); }
void RecordingSeam::update_air_base(sim::Sim&, unit::UnitId unit) { note("update_air_base", unit); }

void RecordingSeam::process_deaths(sim::Sim& sim) {
  note("process_deaths");
  for (auto& unit : sim.slots.units) {
    if (!unit || !unit->dead || unit->death_handled) continue;
    unit->death_handled = true;
    sim.events.push_back(events::SimEvent::PlainDeath{0, unit->id(), unit->position, unit->type_index});
  }
}

void RecordingSeam::run_unit_scripts(sim::Sim&) { note("run_unit_scripts"); }

void RecordingSeam::update_shields(sim::Sim&) { note("update_shields"); }
void RecordingSeam::run_interceptors(sim::Sim&) { note("run_interceptors"); }
void RecordingSeam::fly_projectiles(sim::Sim&) { note("fly_projectiles"); }
void RecordingSeam::hit_projectiles(sim::Sim&) { note("hit_projectiles"); }
void RecordingSeam::burn_features(sim::Sim&) { note("burn_features"); }
void RecordingSeam::heal_and_harm(sim::Sim&) { note("heal_and_harm"); }
void RecordingSeam::update_drones(sim::Sim&) { note("update_drones"); }
void RecordingSeam::decay_and_defeat(sim::Sim&) { note("decay_and_defeat"); }
void RecordingSeam::mission_waves(sim::Sim&) { note("mission_waves"); }
void RecordingSeam::mission_end(sim::Sim&) { note("mission_end"); }

void RecordingSeam::statistics_and_removal(sim::Sim& sim) {
  note("statistics_and_removal");
  for (std::size_t slot = 0; slot < sim.slots.units.size(); ++slot) {
    const auto& unit = sim.slots.units[slot];
    if (unit && unit->dead && unit->death_handled) sim.release_slot(static_cast<std::uint32_t>(slot));
  }
}

namespace {

std::string ids_text(std::span<const unit::UnitId> units) {
  std::string text;
  for (const unit::UnitId& id : units) text += fmt::format("{}{}:{}", text.empty() ? "" : " ", id.slot, id.generation);
  return text;
}

}  // namespace

void RecordingSeam::order_unit(sim::Sim& sim, std::uint8_t player, unit::UnitId id, const unit::Order& order,
                               bool queue) {
  note(fmt::format("order_unit({}, {}, {}, {}, {})", player, id.slot, id.generation, order.index(), queue));
  unit::Unit* unit = sim.unit(id);
  if (unit == nullptr || unit->owner != player) return;
  if (!queue) unit->orders.clear();
  unit->orders.push_back(order);
}

void RecordingSeam::form(sim::Sim&, std::uint8_t player, std::span<const unit::UnitId> units,
                         const unit::Order& order, bool queue, const formation::Shape& shape) {
  note(fmt::format("form({}, [{}], {}, {}, {})", player, ids_text(units), order.index(), queue, shape.index()));
}

sim::Seam::Plan RecordingSeam::formation_plan(sim::Sim&, std::uint8_t player, std::span<const unit::UnitId> units,
                                              const FxVec3& point, const formation::Shape& shape, bool queue) {
  note(fmt::format("formation_plan({}, [{}], {}, {}, {})", player, ids_text(units), point.debug(), shape.index(),
                   queue));
  Plan plan;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (i == 0 && units.size() >= 3) {
      plan.left_out.push_back(units[i]);
      continue;
    }
    plan.planned.emplace_back(units[i], point + FxVec3{Fx::from_int(16 * static_cast<std::int64_t>(i)), Fx(), Fx()});
  }
  return plan;
}

void RecordingSeam::take_over(sim::Sim& sim, std::uint8_t player, unit::UnitId id) {
  note(fmt::format("take_over({}, {}, {})", player, id.slot, id.generation));
  if (unit::Unit* unit = sim.unit(id)) unit->direct_control = unit::DirectControl{.player = player};
}

std::uint32_t RecordingSeam::transfer_size(const sim::Sim& sim, unit::UnitId id) {
  note("transfer_size", id);
  const unit::Unit* unit = sim.unit(id);
  if (unit == nullptr) return 0;
  return static_cast<std::uint32_t>(1 + unit->passengers.size() + unit->drones.size());
}

bool RecordingSeam::carries_commander(const sim::Sim& sim, unit::UnitId id) {
  note("carries_commander", id);
  const unit::Unit* unit = sim.unit(id);
  if (unit == nullptr) return false;
  return std::any_of(unit->passengers.begin(), unit->passengers.end(), [&sim](const unit::UnitId& passenger) {
    const unit::Unit* carried = sim.unit(passenger);
    return carried != nullptr && sim.unit_types->types[carried->type_index].def.commander;
  });
}

void RecordingSeam::cancel_production(sim::Sim&, unit::UnitId factory) { note("cancel_production", factory); }

void RecordingSeam::refit(sim::Sim& sim, unit::UnitId id, std::vector<std::uint16_t> enhancements, bool on) {
  note(fmt::format("refit({}, {}, {}, {})", id.slot, id.generation, enhancements.size(), on));
  if (unit::Unit* unit = sim.unit(id)) unit->toggle = on;
}

void RecordingSeam::place_units_bound(sim::Sim&, std::uint64_t type_index, std::uint8_t owner,
                                      const FxVec3& position, std::uint32_t count) {
  note(fmt::format("place_units_bound({}, {}, {}, {})", type_index, owner, position.debug(), count));
}

void RecordingSeam::drop_current_work(sim::Sim& sim, unit::UnitId id) {
  note("drop_current_work", id);
  if (unit::Unit* unit = sim.unit(id)) unit->route = unit::Route{};
}

void RecordingSeam::move_goal(sim::Sim& sim, unit::UnitId id, const FxVec3& point, std::int32_t near) {
  note(fmt::format("move_goal({}, {}, {}, {})", id.slot, id.generation, point.debug(), near));
  const unit::Unit* unit = sim.unit(id);
  if (unit == nullptr) return;
  const defs::UnitType& type = sim.unit_types->types[unit->type_index];
  sim.way_requests.push_back(
      sim::WayRequest{id, type.footprint, unit->position, point, sim.move_specs[unit->type_index], false});
}

world::Cell RecordingSeam::work_goal_cell(sim::Sim&, unit::UnitId id, const defs::UnitType& type,
                                          const FxVec3& point) {
  note("work_goal_cell", id);
  return world::World::pos_to_anchor(point, type.footprint[0], type.footprint[1]);
}

void RecordingSeam::plan_work_way(sim::Sim& sim, unit::UnitId id, const defs::UnitType&, const FxVec3& point,
                                  std::int32_t near) {
  note(fmt::format("plan_work_way({}, {}, {}, {})", id.slot, id.generation, point.debug(), near));
  if (unit::Unit* unit = sim.unit(id)) {
    unit->route.destination = point;
    unit->route.end = point;
  }
}

std::pair<FxVec3, bool> RecordingSeam::formation_goal(const sim::Sim&, unit::UnitId, const FxVec3& point) {
  return {point, false};
}

void RecordingSeam::arrived(sim::Sim&, unit::UnitId id, const FxVec3& point) {
  note(fmt::format("arrived({}, {}, {})", id.slot, id.generation, point.debug()));
}

bool RecordingSeam::ceasefire_bars(const sim::Sim&, std::uint8_t, const FxVec3&) { return barred; }
bool RecordingSeam::can_upgrade_into(const sim::Sim&, unit::UnitId, std::uint64_t) { return able; }
bool RecordingSeam::can_view_afar(const sim::Sim&, unit::UnitId) { return able; }
bool RecordingSeam::can_teleport(const sim::Sim&, unit::UnitId) { return able; }
bool RecordingSeam::may_attack(const sim::Sim&, unit::UnitId, bool) { return able; }

void RecordingSeam::cancel_self_work(sim::Sim& sim, unit::UnitId id) {
  note("cancel_self_work", id);
  if (unit::Unit* unit = sim.unit(id)) unit->self_work.reset();
}

void RecordingSeam::apply_build_power(sim::Sim&, unit::UnitId worker, Fx rate, bool builder, unit::UnitId target) {
  note(fmt::format("apply_build_power({}, {}, {}, {}, {}, {})", worker.slot, worker.generation, rate.debug(), builder,
                   target.slot, target.generation));
}

bool RecordingSeam::keeps_target(const sim::Sim&, unit::UnitId, std::size_t) { return true; }
bool RecordingSeam::bad_target(const sim::Sim&, unit::UnitId, std::size_t, unit::UnitId) { return false; }

void RecordingSeam::run_order(sim::Sim&, unit::UnitId id, const unit::Order& order) {
  note(fmt::format("run_order({}, {}, {})", id.slot, id.generation, order.index()));
}

}  // namespace zarn_sim::testing
