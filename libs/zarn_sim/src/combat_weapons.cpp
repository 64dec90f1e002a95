#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <variant>

#include "combat_internal.hpp"
#include "zarn_sim/combat.hpp"

namespace zarn_sim::combat {

using detail::type_of;

namespace {

constexpr std::uint64_t kScanEvery = 8;
constexpr std::uint64_t kAttackerTicks = 60;
constexpr std::int32_t kAircraftTolerance = 3000;
constexpr Fx kAimSlack = Fx::from_int(16);
constexpr Fx kHeldSlack = Fx::from_int(48);

// A unit counts as shooting at its target's body: the range plus the target type's radius.
Fx reach_of(const sim::Sim& sim, const defs::WeaponType& weapon, const unit::Target& target) {
  if (const auto id = detail::unit_of(target)) {
    if (const unit::Unit* found = sim.unit(*id)) return weapon.range + type_of(sim, *found).radius;
  }
  return weapon.range;
}

bool ready(unit::WeaponState& state) {
  return detail::burst_left(state) != 0 ? detail::burst_wait(state) == 0 : detail::reload(state) == 0;
}

void count_down(unit::WeaponState& state) {
  if (detail::reload(state) > 0) detail::reload(state) -= 1;
  if (detail::burst_wait(state) > 0) detail::burst_wait(state) -= 1;
}

// The order's target and whether it is manual fire; a unit target the owner cannot see or that is
// gone, dying or held counts as none.
std::pair<std::optional<unit::Target>, bool> order_target(const sim::Sim& sim, const unit::Unit& shooter) {
  if (shooter.orders.empty()) return {std::nullopt, false};
  std::optional<unit::Target> target;
  bool manual = false;
  if (const auto* attack = std::get_if<unit::Order::Attack>(&shooter.orders.front())) {
    target = attack->target;
  } else if (const auto* fire = std::get_if<unit::Order::ManualFire>(&shooter.orders.front())) {
    target = fire->target;
    manual = true;
  }
  if (target) {
    if (const auto id = detail::unit_of(*target)) {
      const unit::Unit* found = sim.unit(*id);
      if (found == nullptr || found->dead || detail::held(*found) || sim.seen_by(*found, shooter.owner) == 0) {
        target.reset();
      }
    }
  }
  return {target, manual};
}

// Whether the order target passes a slot's reach and category rules.
bool slot_takes(const sim::Sim& sim, const unit::Unit& shooter, std::size_t slot, const defs::WeaponType& weapon,
                const unit::Target& target) {
  const defs::UnitType& type = type_of(sim, shooter);
  if (!weapon_reaches(sim, weapon, target) || !only_allows(sim, type, slot, weapon, target)) return false;
  if (const auto id = detail::unit_of(target)) {
    const unit::Unit* found = sim.unit(*id);
    if (found != nullptr && keeps_to_own_targets(sim, type, slot, weapon, found->type_index, shooter.owner)) {
      return false;
    }
  }
  return true;
}

struct Score {
  std::uint8_t bad = 0;
  std::uint8_t priority = 1;
  std::uint8_t attacker = 1;
  unsigned __int128 distance = 0;
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;
  auto key() const { return std::tie(bad, priority, attacker, distance, slot, generation); }
};

bool radar_allowed(const sim::Sim& sim, const unit::Unit& shooter) {
  return shooter.radar_guided || (shooter.owner < sim.players.size() && sim.players[shooter.owner].targeting_upgrade);
}

// The best unit for slot `slot` within `radius` of the shooter, or none.
std::optional<unit::Target> search(sim::Sim& sim, const unit::Unit& shooter, std::size_t slot,
                                   const defs::WeaponType& weapon, Fx radius) {
  if (!sim.seam) return std::nullopt;
  const defs::UnitType& type = type_of(sim, shooter);
  const FxVec3 centre = shooter.position;
  const Fx launch = launch_height(type, shooter);
  const bool ignores_bad = shooter.owner < sim.players.size() && sim.players[shooter.owner].shoot_all;
  std::vector<std::uint32_t>& found = sim.query_scratch;
  sim.seam->query_units(sim, centre, radius + sim.unit_types->max_radius, found);
  const unsigned __int128 too_close = detail::squared(weapon.min_range);
  std::optional<Score> best;
  for (const std::uint32_t index : found) {
    if (index >= sim.slots.units.size() || !sim.slots.units[index]) continue;
    const unit::Unit& other = *sim.slots.units[index];
    const defs::UnitType& other_type = type_of(sim, other);
    const unsigned __int128 d2 = sim::detail::squared_xz(other.position, centre);
    if (d2 > detail::squared(radius + other_type.radius)) continue;
    if (d2 < too_close) continue;
    if (other.dead || detail::held(other) || !detail::hostile(sim, shooter.owner, other.owner)) continue;
    const auto& ignored = shooter.weapons[slot].ignored;
    if (ignored && ignored->first == other.id() && sim.frame < ignored->second) continue;
    Score score;
    score.bad = !ignores_bad && bad_target(*sim.unit_types, shooter.type_index, slot, other.type_index) ? 1 : 0;
    score.attacker =
        shooter.last_attacker == other.id() && sim.frame <= shooter.last_hit + kAttackerTicks ? 0 : 1;
    score.distance = d2;
    score.slot = other.slot;
    score.generation = other.generation;
    if (best && !(score.key() < best->key())) continue;
    const std::uint8_t seen = sim.seen_by(other, shooter.owner);
    if (seen == 0 || (seen == 1 && !radar_allowed(sim, shooter))) continue;
    if (!can_engage(sim, weapon, other)) continue;
    if (const auto& only = type.only_targets[slot]; only && !other_type.categories.intersects(*only)) continue;
    if (weapon.trajectory == defs::Trajectory::Ballistic &&
        !shell_carries(sim.gravity, weapon.speed, other.position.x - centre.x, other.position.z - centre.z,
                       hit_sphere(other_type, other).centre.y - launch)) {
      continue;
    }
    best = score;
  }
  if (!best) return std::nullopt;
  return unit::Target{unit::Target::Unit{{best->slot, best->generation}}};
}

void clear_target(sim::Sim& sim, unit::UnitId id, std::size_t slot) {
  unit::Unit* shooter = sim.unit(id);
  if (shooter == nullptr || !shooter->weapons[slot].target) return;
  shooter->retarget(slot, std::nullopt);
  if (type_of(sim, *shooter).has_target_cleared) {
    sim.start_script(id.slot, id.generation, "TargetCleared", {static_cast<std::int32_t>(slot + 1)});
  }
}

// Sets a unit target aside for 60 ticks; other targets stay.
void ignore(sim::Sim& sim, unit::UnitId id, std::size_t slot, const unit::Target& target) {
  const auto other = detail::unit_of(target);
  unit::Unit* shooter = sim.unit(id);
  if (!other || shooter == nullptr) return;
  shooter->weapons[slot].ignored = std::pair{*other, sim.frame + kIgnoreTicks};
  shooter->retarget(slot, std::nullopt);
}

// Everything the slot loop needs to know of the tick.
struct Tick {
  std::optional<unit::Target> ordered;
  bool manual = false;
  bool sweeping = false;
  bool nobody_takes = true;
  bool scan = false;
};

void update_slot(sim::Sim& sim, unit::UnitId id, std::size_t k, const Tick& tick) {
  unit::Unit* shooter = sim.unit(id);
  if (shooter == nullptr) return;
  unit::WeaponState& state = shooter->weapons[k];
  const defs::WeaponType* weapon_ptr = detail::slot_weapon(sim, *shooter, k);
  if (weapon_ptr == nullptr) {
    shooter->retarget(k, std::nullopt);
    if (detail::reload(state) > 0) detail::reload(state) -= 1;
    return;
  }
  const defs::WeaponType& weapon = *weapon_ptr;
  count_down(state);
  if (weapon.def.interceptor) {
    const auto* wanted = state.target ? std::get_if<unit::Target::Projectile>(&*state.target) : nullptr;
    bool keep = wanted != nullptr && !sim.intercepted.contains(wanted->id);
    if (keep) {
      const Projectile* found = detail::live_projectile(sim, wanted->id);
      keep = found != nullptr && detail::hostile(sim, shooter->owner, found->owner) &&
             found->weapon < sim.weapon_types->types.size() &&
             sim.weapon_types->types[found->weapon].def.targetable &&
             (sim.weapon_types->types[found->weapon].targetable_mask & weapon.interceptor_mask) != 0;
    }
    if (!keep) shooter->retarget(k, std::nullopt);
    return;
  }
  const defs::UnitType& type = type_of(sim, *shooter);
  std::optional<unit::Target> candidate;
  if (tick.ordered && slot_takes(sim, *shooter, k, weapon, *tick.ordered)) candidate = tick.ordered;
  const bool usable = weapon.def.fire_submersed || !sim.submerged_at(shooter->type_index, shooter->position);
  if (!usable) {
    clear_target(sim, id, k);
    return;
  }
  const bool sweep = tick.sweeping && weapon.command_fire && weapon.trajectory == defs::Trajectory::Dropped &&
                     !weapon.def.stockpile && shooter->fire_state == 2;
  const bool fire_at_will = shooter->fire_state == 2;

  // Choose.
  std::optional<unit::Target> choice;
  bool poor_by_check = false;
  bool poor_by_category = false;
  const std::optional<unit::Target>& current = state.target;
  if (weapon.command_fire) {
    if (candidate) {
      bool air = false;
      if (const auto oid = detail::unit_of(*candidate)) {
        if (const unit::Unit* found = sim.unit(*oid)) air = in_the_air(sim, *found);
      }
      if (tick.manual || ((k == 0 || tick.nobody_takes) && (air ? weapon.hits_air : weapon.hits_surface))) {
        choice = candidate;
      }
    } else if (sweep && current) {
      if (target_valid(sim, id, weapon, *current)) {
        choice = current;
      } else if (const auto oid = detail::unit_of(*current); oid && held_building(sim, *current, shooter->owner)) {
        const unit::Unit& found = *sim.unit(*oid);
        const Fx d = detail::distance_xz(shooter->position, found.position);
        const bool class_ok = in_the_air(sim, found) ? weapon.hits_air : weapon.hits_surface;
        if (class_ok && (weapon.water_weapon || !sim.submerged_at(found.type_index, found.position)) &&
            (!weapon.underwater_only || in_water(sim, found)) && d <= weapon.range + kHeldSlack &&
            !(weapon.min_range.raw() >= 1 && d < weapon.min_range)) {
          choice = current;
        }
      }
    }
  } else {
    if (shooter->fire_state != 0 && current && target_valid(sim, id, weapon, *current)) choice = current;
    if (candidate) choice = candidate;
    if (choice && choice != candidate) {
      const auto oid = detail::unit_of(*choice);
      const bool ignores = shooter->owner < sim.players.size() && sim.players[shooter->owner].shoot_all;
      if (oid && !ignores && bad_target(*sim.unit_types, shooter->type_index, k, sim.unit(*oid)->type_index)) {
        poor_by_category = true;
      }
    }
  }
  if (choice && choice != candidate && !sweep) {
    const std::optional<FxVec3> point = weapon_target_point(sim, *choice, weapon.water_weapon, weapon.underwater_only);
    if (!point) {
      poor_by_check = true;
    } else {
      const FxVec3 origin = aim_from_point(sim, id, k);
      if ((shooter = sim.unit(id)) == nullptr) return;
      if (detail::distance_xz(origin, *point) > reach_of(sim, weapon, *choice) ||
          !launch_pitch(sim.gravity, weapon.speed, weapon.trajectory, *point - origin).ok) {
        poor_by_check = true;
      }
    }
  }
  const bool may_search = tick.scan && fire_at_will && (!weapon.command_fire || sweep);
  if ((!choice || poor_by_check || poor_by_category) && may_search) {
    const Fx radius = sweep ? std::min(weapon.range, bomber_lookout(sim.gravity, type)) : weapon.range;
    const std::optional<unit::Target> found = search(sim, *shooter, k, weapon, radius);
    if (!choice) {
      choice = found;
    } else if (poor_by_check) {
      if (found) choice = found;
    } else if (found) {
      const unit::Unit* other = sim.unit(*detail::unit_of(*found));
      if (!bad_target(*sim.unit_types, shooter->type_index, k, other->type_index)) choice = found;
    }
  }
  if (choice != shooter->weapons[k].target) {
    const bool had = shooter->weapons[k].target.has_value();
    shooter->retarget(k, choice);
    if (!choice && had && type.has_target_cleared) {
      sim.start_script(id.slot, id.generation, "TargetCleared", {static_cast<std::int32_t>(k + 1)});
    }
  }
  if (!choice) return;
  const unit::Target target = *choice;
  const bool is_candidate = candidate && target == *candidate;

  // Aim and fire.
  const std::optional<FxVec3> point = weapon_target_point(sim, target, weapon.water_weapon, weapon.underwater_only);
  if (!point) {
    shooter->retarget(k, std::nullopt);
    return;
  }
  const auto target_unit = detail::unit_of(target);
  if (weapon.min_range.raw() >= 1 && !std::holds_alternative<unit::Target::Projectile>(target)) {
    const FxVec3 at = target_unit ? sim.unit(*target_unit)->position : std::get<unit::Target::Ground>(target).pos;
    if (detail::distance_xz(shooter->position, at) < weapon.min_range) {
      if (target_unit && !is_candidate) ignore(sim, id, k, target);
      return;
    }
  }
  const FxVec3 origin = aim_from_point(sim, id, k);
  if ((shooter = sim.unit(id)) == nullptr) return;
  const Fx d = detail::distance_xz(origin, *point);
  const Fx reach = reach_of(sim, weapon, target);
  if (d > reach + kAimSlack) return;
  const FxVec3 offset = *point - origin;
  const std::int32_t heading = fixed::atan2(offset.x, offset.z);
  const std::int32_t relative = detail::signed16(heading - shooter->heading);
  const Pitch pitch = launch_pitch(sim.gravity, weapon.speed, weapon.trajectory, offset);
  const bool submerged_target =
      target_unit && sim.submerged_at(sim.unit(*target_unit)->type_index, sim.unit(*target_unit)->position);
  if ((submerged_target && !weapon.water_weapon) || !pitch.ok) {
    if (!is_candidate) ignore(sim, id, k, target);
    return;
  }
  const bool aimed = aim_weapon(sim, id, k, relative, pitch.pitch);
  if ((shooter = sim.unit(id)) == nullptr) return;
  const bool is_ready = ready(shooter->weapons[k]);
  bool on_target = true;
  if (type.kind == defs::move_kind::kAircraft && !weapon.def.turret) {
    if (weapon.trajectory == defs::Trajectory::Dropped) {
      on_target = bomb_on_target(sim, id, origin, *point, weapon.blast_radius, target);
    } else {
      const std::int32_t tolerance =
          weapon.tolerance == 0 ? kAircraftTolerance : static_cast<std::int32_t>(weapon.tolerance);
      on_target = std::abs(relative) <= tolerance;
    }
  }
  if (!aimed || !is_ready || d > reach || !on_target || (shooter->hold_still && shooter->moving)) return;
  if (!is_candidate && !line_of_fire_clear(sim, origin, *point, weapon.speed, weapon.trajectory, pitch.pitch)) {
    ignore(sim, id, k, target);
    return;
  }
  const bool skip_friends = weapon.command_fire && (!sweep || (tick.ordered && target == *tick.ordered));
  if (!skip_friends && target_unit) {
    const unit::Unit* other = sim.unit(*target_unit);
    if (other != nullptr && detail::hostile(sim, shooter->owner, other->owner) &&
        !clear_of_friends(sim, id, k, shooter->owner, origin, *point, weapon, pitch.pitch, target)) {
      if (!is_candidate) ignore(sim, id, k, target);
      return;
    }
  }
  const std::size_t before = sim.projectiles.size();
  fire(sim, id, k, weapon, target, *point, pitch.pitch);
  if ((shooter = sim.unit(id)) == nullptr) return;
  // A refused shot (not paid for, nothing stockpiled) leaves the target and timers alone.
  if (sim.projectiles.size() <= before) return;
  shooter->weapons[k].aim_started = false;
  if ((weapon.command_fire || weapon.def.stockpile) && !(sweep && !(tick.ordered && target == *tick.ordered))) {
    const bool manual_head = !shooter->orders.empty() && std::holds_alternative<unit::Order::ManualFire>(shooter->orders.front());
    const bool attack_head = !shooter->orders.empty() && std::holds_alternative<unit::Order::Attack>(shooter->orders.front());
    if (manual_head || (attack_head && weapon.def.stockpile)) {
      shooter->orders.pop_front();
      detail::stop(*shooter);
    }
    shooter->retarget(k, std::nullopt);
  }
}

}  // namespace

void update_weapons(sim::Sim& sim, unit::UnitId id) {
  unit::Unit* shooter = sim.unit(id);
  // Units a player steers directly aim and fire by the driver's hand, not here.
  if (shooter == nullptr || shooter->direct_control) return;
  if (shooter->dead || shooter->build_progress < Fx::from_int(1)) return;
  const defs::UnitType& type = type_of(sim, *shooter);
  Tick tick;
  std::tie(tick.ordered, tick.manual) = order_target(sim, *shooter);
  if (type.is_plane() && !shooter->orders.empty() &&
      (std::holds_alternative<unit::Order::Fight>(shooter->orders.front()) ||
       std::holds_alternative<unit::Order::Patrol>(shooter->orders.front()))) {
    tick.sweeping = true;
  }
  tick.scan = (sim.frame + shooter->slot) % kScanEvery == 0;
  const bool any_target =
      std::ranges::any_of(shooter->weapons, [](const unit::WeaponState& state) { return state.target.has_value(); });
  const bool full = tick.ordered || (tick.scan && shooter->fire_state == 2) || any_target;
  if (!full) {
    for (unit::WeaponState& state : shooter->weapons) count_down(state);
    return;
  }
  if (tick.ordered) {
    bool air = false;
    if (const auto oid = detail::unit_of(*tick.ordered)) air = in_the_air(sim, *sim.unit(*oid));
    const bool submerged = sim.submerged_at(shooter->type_index, shooter->position);
    for (std::size_t k = 0; k < unit::kWeaponSlots && tick.nobody_takes; ++k) {
      const defs::WeaponType* weapon = detail::slot_weapon(sim, *shooter, k);
      if (weapon == nullptr || weapon->command_fire || !(weapon->def.fire_submersed || !submerged)) continue;
      if (!(air ? weapon->hits_air : weapon->hits_surface)) continue;
      if (slot_takes(sim, *shooter, k, *weapon, *tick.ordered)) tick.nobody_takes = false;
    }
  }
  for (std::size_t k = 0; k < unit::kWeaponSlots; ++k) {
    update_slot(sim, id, k, tick);
    if (sim.unit(id) == nullptr) return;
  }
}

}  // namespace zarn_sim::combat
