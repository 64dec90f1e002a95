// Construction: one tick of a builder's Build order (the site snapped to the grid, a frame of the
// same type resumed where one stands, the walk into reach, the site check and the new frame), the
// build power every kind of work spends (paid bit by bit so that any split of the work costs the
// full price), the completion step of every new unit and the end of a build job.
#include <algorithm>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include "sim_internal.hpp"
#include "zarn_sim/drones.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/upgrade.hpp"

namespace zarn_sim::sim {

namespace {

using unit::Order;
using unit::Unit;
using unit::UnitId;
using detail::part_of;
using detail::squared_xz;

constexpr std::uint64_t kRestoreTicks = 30;     // ticks after reclaiming in which power restores health only
constexpr std::uint32_t kStallTicks = 60;       // ticks without progress before a worker plans again
constexpr std::int64_t kResumeGoalSlack = 64;   // world units between a walker's goal and the frame
constexpr std::int64_t kUnreachableSlack = 32;  // world units beyond the reach that count as unreachable
constexpr std::int64_t kCellUnits = 16;

bool complete(const Unit& walker) { return walker.build_progress >= Fx::from_int(1); }

bool follows_way(const Unit& walker) { return walker.route.end.has_value() || !walker.route.waypoints.empty(); }

void stop(Unit& walker) {
  walker.route.end.reset();
  walker.route.destination.reset();
  walker.route.waypoints.clear();
}

Fx max_health(const Unit& walker, const defs::UnitType& type) {
  return walker.boost ? walker.boost->max_health : type.max_health;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

// The price with an adjacency modifier: price x max(0, 1.0 + modifier), clamped.
Fx modified(Fx price, Fx modifier) {
  const Fx factor = std::max(Fx(), Fx::from_int(1) + modifier);
  const __int128 product = (static_cast<__int128>(price.raw()) * factor.raw()) >> fixed::kFxFractionBits;
  return Fx::from_raw(fixed::detail::clamp_raw(product));
}

bool same_point(const FxVec3& a, const FxVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

void Sim::update_build_order(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type,
                             std::uint64_t type_id, const FxVec3& pos) {
  const UnitId id{slot, generation};
  Unit* builder = unit(id);
  if (builder == nullptr) return;
  const auto end_order = [&] {
    finish_build_job(slot, generation);
    if (Unit* still = unit(id)) {
      stop(*still);
      if (!still->orders.empty()) still->orders.pop_front();
    }
  };
  if (!can_build(*builder, type, type_id)) {
    end_order();
    return;
  }
  const std::uint8_t owner = builder->owner;

  // A job under way: keep working on it while it is an unfinished frame of a friend.
  if (builder->work_target) {
    const UnitId target = *builder->work_target;
    const Unit* frame = unit(target);
    if (frame != nullptr && !frame->dead && !complete(*frame) && allies(owner, frame->owner)) {
      work_on(slot, generation, type, target, builder->work_target_flag != 0);
    } else {
      finish_build_job(slot, generation);
      if (Unit* still = unit(id); still && !still->orders.empty()) still->orders.pop_front();
    }
    return;
  }

  const defs::UnitType& site_type = unit_types->types[type_id];
  const std::uint32_t fx = site_type.footprint[0];
  const std::uint32_t fz = site_type.footprint[1];
  const world::Cell anchor = world::World::pos_to_anchor(pos, fx, fz);
  const FxVec3 site = world.anchor_to_pos(anchor, fx, fz);
  const Fx reach = type.build_range + type.radius;

  // A frame of a mobile type is found again through the site it was started on.
  if (site_type.kind != defs::move_kind::kStructure) {
    const Fx limit = Fx::from_raw(fixed::detail::clamp_raw(static_cast<__int128>(reach.raw()) * 2)) +
                     Fx::from_int(std::int64_t{std::max(fx, fz)} * kCellUnits);
    const unsigned __int128 limit_squared =
        static_cast<unsigned __int128>(static_cast<__int128>(limit.raw()) * limit.raw());
    for (const auto& entry : slots.units) {
      if (!entry) continue;
      const Unit& frame = *entry;
      if (frame.type_index != type_id || !frame.build_site || !same_point(*frame.build_site, site) || frame.dead ||
          complete(frame) || frame.built_by || !allies(owner, frame.owner) ||
          squared_xz(frame.position, site) > limit_squared) {
        continue;
      }
      if (in_build_range(*builder, frame.position, fx, fz)) {
        builder->work_target = frame.id();
        builder->work_target_flag = 0;
        return;
      }
      const FxVec3& goal = builder->route.destination ? *builder->route.destination : frame.position;
      const Fx near = Fx::from_int(kResumeGoalSlack);
      const bool heading_there = follows_way(*builder) && builder->route.progress <= kStallTicks &&
                                 builder->route.destination &&
                                 squared_xz(goal, frame.position) <=
                                     static_cast<unsigned __int128>(static_cast<__int128>(near.raw()) * near.raw());
      if (!heading_there) move_to_work(slot, generation, type, frame.position, fx, fz);
      return;
    }
  }

  const Fx distance = detail::reach_distance(builder->position, site, fx, fz);
  if (distance > reach) {
    if (follows_way(*builder)) {
      if (builder->route.progress > kStallTicks) move_to_work(slot, generation, type, site, fx, fz);
      return;
    }
    if (builder->route.destination && same_point(*builder->route.destination, site) &&
        distance > reach + Fx::from_int(kUnreachableSlack)) {
      events.push_back(events::SimEvent::CannotComply{id, events::reasons::kSiteUnreachable});
      builder->orders.pop_front();
      builder->route.destination.reset();
      return;
    }
    move_to_work(slot, generation, type, site, fx, fz);
    return;
  }
  stop(*builder);

  // A structure frame is found again through the cells it occupies.
  if (world.in_map(anchor.x, anchor.z)) {
    const world::Occupant there = world.occupants()[world.index(anchor.x, anchor.z)];
    if (there.kind == world::OccupantKind::Unit && there.id < slots.units.size() && slots.units[there.id]) {
      const Unit& frame = *slots.units[there.id];
      if (frame.type_index == type_id && !frame.dead && !complete(frame) && allies(owner, frame.owner)) {
        builder->work_target = frame.id();
        builder->work_target_flag = 0;
        return;
      }
    }
  }

  const std::int32_t corner_x = anchor.x - static_cast<std::int32_t>(fx / 2);
  const std::int32_t corner_z = anchor.z - static_cast<std::int32_t>(fz / 2);
  const std::vector<UnitId> standing = units_on_site(type_id, corner_x, corner_z);
  builder = unit(id);
  if (builder == nullptr) return;
  const bool enemy_there = std::ranges::any_of(standing, [&](const UnitId& other) {
    const Unit* found = unit(other);
    return found != nullptr && !allies(owner, found->owner);
  });
  if (enemy_there || world.placement_error(placement_rule(type_id), slope_limit(type_id), {corner_x, corner_z})) {
    events.push_back(events::SimEvent::CannotComply{id, events::reasons::kSiteBlocked});
    builder->orders.pop_front();
    return;
  }
  if (owner >= players.size() || players[owner].unit_count >= unit_limit) return;

  FxVec3 at = site;
  const std::optional<UnitId> made = spawn_unit_inner(type_id, owner, at, 0, false, 0);
  if (!made) return;
  Unit* frame = unit(*made);
  if (frame != nullptr && site_type.kind != defs::move_kind::kStructure) frame->build_site = site;
  builder = unit(id);
  if (builder == nullptr) return;
  builder->work_target = *made;
  builder->work_target_flag = 0;

  // Own units on the site make room, keeping off the sites of the builder's later builds.
  std::vector<ReservedRect> reserved;
  for (std::size_t i = 1; i < builder->orders.size(); ++i) {
    const auto* later = std::get_if<Order::Build>(&builder->orders[i]);
    if (later == nullptr || later->type_id >= unit_types->types.size()) continue;
    const defs::UnitType& later_type = unit_types->types[later->type_id];
    const world::Cell corner =
        footprint_cell(later->pos.x, later->pos.z, later_type.footprint[0], later_type.footprint[1]);
    reserved.push_back({corner.x, corner.z, static_cast<std::int32_t>(later_type.footprint[0]),
                        static_cast<std::int32_t>(later_type.footprint[1])});
  }
  for (const UnitId& other : standing) step_aside(other, reserved);
}

void Sim::apply_build_power(std::uint32_t slot, std::uint32_t generation, std::uint64_t rate, bool builder_flag,
                            UnitId target) {
  const Unit* builder = unit({slot, generation});
  Unit* subject = unit(target);
  if (builder == nullptr || subject == nullptr || subject->dead || !builder_flag) return;
  const UnitId builder_id{slot, generation};
  if (subject->carrier && !(*subject->carrier == builder_id && subject->built_by == builder_id)) return;
  if (!allies(builder->owner, subject->owner)) return;
  const std::uint8_t payer = builder->owner;
  if (builder->boost) {
    rate = builder->boost->work_rate > Fx() ? static_cast<std::uint64_t>(builder->boost->work_rate.raw()) : 0;
  }
  const defs::UnitType& builder_type = unit_types->types[builder->type_index];
  const std::uint64_t speed = std::max<std::uint64_t>(mutators.build_speed, 1);
  const unit::Player* paying = payer < players.size() ? &players[payer] : nullptr;
  const std::uint64_t effective = saturating_mul(detail::perk_work_rate(paying, builder_type, rate), speed);

  // Helping a complete unit with its upgrade or enhancement pays into that work.
  if (complete(*subject) && subject->self_work) {
    upgrade::work_on_self(*this, target, effective, payer, builder_id);
    return;
  }

  const bool once_complete = complete(*subject) || subject->completed;
  const bool restore = complete(*subject) ||
                       (subject->completed && subject->reclaimed_at && frame < *subject->reclaimed_at + kRestoreTicks);
  const defs::UnitType& type = unit_types->types[subject->type_index];
  const std::uint64_t total = type.build_cost;
  const Fx most = max_health(*subject, type);

  if (payer < players.size() && players[payer].cheat_switches.flags[1]) {
    if (!restore) {
      subject->work_done = total;
      subject->build_progress = Fx::from_int(1);
    }
    subject->health = std::max(subject->health, Fx::from_raw(fixed::detail::clamp_raw(
                                                    (static_cast<__int128>(most.raw()) * subject->build_progress.raw()) >>
                                                    fixed::kFxFractionBits)));
    subject->repair_work = 0;
    if (!once_complete) {
      players[subject->owner].units_built += 1;
      on_completed_inner(target.slot, target.generation, true);
    }
    return;
  }
  if (restore) {
    repair_health(target.slot, target.generation, effective);
    return;
  }

  const std::uint64_t done = subject->work_done;
  const std::uint64_t want = std::min(total > done ? total - done : 0, effective);
  if (want == 0) return;
  Fx metal_price = type.metal_cost;
  Fx energy_price = type.energy_cost;
  bool metal_modified = false;
  if (builder->adjacency) {
    if (builder->adjacency->build_metal != Fx()) {
      metal_price = modified(metal_price, builder->adjacency->build_metal);
      metal_modified = true;
    }
    if (builder->adjacency->build_energy != Fx()) energy_price = modified(energy_price, builder->adjacency->build_energy);
  }
  if (payer >= players.size()) return;
  unit::Economy& economy = players[payer].economy;
  const std::uint64_t paid = economy.spend_work(done, total, want, metal_price, energy_price, economy.share);
  // `total` is not 0 here: want would be 0.
  Fx saving;
  if (metal_modified) {
    const auto cost = [&](Fx price) { return part_of(price, done + paid, total) - part_of(price, done, total); };
    saving = cost(type.metal_cost) - cost(metal_price);
  }
  const Fx gain = part_of(most, done + paid, total) - part_of(most, done, total);

  subject = unit(target);
  if (subject == nullptr) return;
  subject->work_done = std::min(total, done + paid);
  const unsigned __int128 progress = (static_cast<unsigned __int128>(subject->work_done) << fixed::kFxFractionBits) / total;
  subject->build_progress = Fx::from_raw(static_cast<std::int64_t>(
      std::min<unsigned __int128>(progress, static_cast<unsigned __int128>(fixed::kFxClampMax))));
  subject->health = std::min(subject->health + gain, most);
  subject->waived_metal += saving;
  if (complete(*subject) && !once_complete) {
    players[subject->owner].units_built += 1;
    on_completed_inner(target.slot, target.generation, true);
  }
}

void Sim::finish_build_job(std::uint32_t slot, std::uint32_t generation) {
  const UnitId id{slot, generation};
  Unit* worker = unit(id);
  if (worker == nullptr) return;
  if (worker->work_target) {
    const Unit* held = unit(*worker->work_target);
    if (held != nullptr && !held->dead && held->carrier == id && held->built_by == id) return;
  }
  worker->work_memo.reset();
  const defs::UnitType& type = unit_types->types[worker->type_index];
  const bool has_start = worker->script && worker->script->program && worker->script->program->function("StartBuilding");
  if (!type.factory && !has_start) worker->in_build_stance = false;
  const bool had_job = worker->work_target.has_value();
  worker->work_target.reset();
  worker->work_target_flag = 0;
  if (had_job && worker->script) start_script(slot, generation, "StopBuilding", {});
}

void Sim::on_completed_inner(std::uint32_t slot, std::uint32_t generation, bool drones) {
  const UnitId id{slot, generation};
  Unit* done = unit(id);
  if (done == nullptr || done->completed) return;
  done->completed = true;
  const defs::UnitType& type = unit_types->types[done->type_index];
  events.push_back(events::SimEvent::UnitCompleted{id, done->type_index});
  const bool intercepts = std::ranges::any_of(type.weapons, [this](const defs::WeaponSlot& weapon) {
    return weapon && weapon_types && *weapon < weapon_types->types.size() &&
           weapon_types->types[*weapon].def.interceptor;
  });
  if (type.def.no_auto_fire && !intercepts) done->fire_state = 0;
  if (type.def.init_cloaked) done->wants_cloak = true;
  built_types.emplace(done->owner, done->type_index);
  if (type.wind_make > Fx()) tell_wind(id);
  done = unit(id);
  if (done == nullptr) return;
  if (type.def.activate_when_built && !type.is_plant() && !done->active) {
    done->active = true;
    if (done->script) start_script(slot, generation, "Activate", {});
  }
  if (drones) ::zarn_sim::sim::drones::make_drones(*this, id, {});
}

}  // namespace zarn_sim::sim
