#include <algorithm>
#include <cmath>
#include <variant>

#include "combat_internal.hpp"
#include "zarn_sim/combat.hpp"

namespace zarn_sim::combat {

using detail::type_of;

namespace {

constexpr std::uint32_t kStuckTicks = 30;
constexpr std::uint64_t kRepathBeat = 30;

// Where the target is now; none when it is lost to the unit's owner.
std::optional<FxVec3> target_point(const sim::Sim& sim, std::uint8_t owner, const unit::Target& target) {
  if (const auto* ground = std::get_if<unit::Target::Ground>(&target)) return ground->pos;
  if (const auto* projectile = std::get_if<unit::Target::Projectile>(&target)) {
    const Projectile* found = detail::live_projectile(sim, projectile->id);
    if (found == nullptr) return std::nullopt;
    return found->position;
  }
  const unit::Unit* found = sim.unit(std::get<unit::Target::Unit>(target).unit);
  if (found == nullptr || found->dead || detail::held(*found) || sim.seen_by(*found, owner) == 0) return std::nullopt;
  return hit_sphere(type_of(sim, *found), *found).centre;
}

void forget(unit::Unit& walker, const std::optional<unit::Target>& only) {
  for (std::size_t k = 0; k < unit::kWeaponSlots; ++k) {
    if (!only || walker.weapons[k].target == only) walker.retarget(k, std::nullopt);
  }
}

bool can_fire(const sim::Sim& sim, const unit::Unit& walker, const defs::WeaponType& weapon) {
  return weapon.def.fire_submersed || !sim.submerged_at(walker.type_index, walker.position);
}

// The unit's turn to ask for a new way: no goal yet, stuck, or its beat of 30 ticks.
bool may_repath(const sim::Sim& sim, const unit::Unit& walker) {
  return !walker.route.end || walker.route.progress > kStuckTicks || sim.frame % kRepathBeat == walker.slot % kRepathBeat;
}

}  // namespace

void attack_step(sim::Sim& sim, unit::UnitId id, const unit::Target& target, bool manual) {
  unit::Unit* walker = sim.unit(id);
  if (walker == nullptr) return;
  const defs::UnitType& type = type_of(sim, *walker);
  const std::optional<FxVec3> point = target_point(sim, walker->owner, target);
  if (!point) {
    detail::stop(*walker);
    walker->orders.pop_front();
    forget(*walker, target);
    return;
  }
  bool any_slot = false;
  bool any_reaches = false;
  for (std::size_t k = 0; k < unit::kWeaponSlots; ++k) {
    const defs::WeaponType* weapon = detail::slot_weapon(sim, *walker, k);
    if (weapon == nullptr) continue;
    any_slot = true;
    if (weapon_reaches(sim, *weapon, target) && only_allows(sim, type, k, *weapon, target)) any_reaches = true;
  }
  if (any_slot && !any_reaches) {
    detail::stop(*walker);
    walker->orders.pop_front();
    forget(*walker, std::nullopt);
    return;
  }
  const unit::Unit* target_unit = detail::unit_of(target) ? sim.unit(*detail::unit_of(target)) : nullptr;
  const bool airborne = target_unit != nullptr && in_the_air(sim, *target_unit);
  const auto engages = [&](std::size_t k, const defs::WeaponType& weapon) {
    if (!can_fire(sim, *walker, weapon) || !weapon_reaches(sim, weapon, target)) return false;
    if (!(airborne ? weapon.hits_air : weapon.hits_surface)) return false;
    if (!only_allows(sim, type, k, weapon, target)) return false;
    return target_unit == nullptr ||
           !keeps_to_own_targets(sim, type, k, weapon, target_unit->type_index, walker->owner);
  };
  bool automatic = false;
  for (std::size_t k = 0; k < unit::kWeaponSlots && !automatic; ++k) {
    const defs::WeaponType* weapon = detail::slot_weapon(sim, *walker, k);
    automatic = weapon != nullptr && !weapon->command_fire && engages(k, *weapon);
  }
  const Fx gravity = std::max(sim.gravity, Fx::from_raw(1));
  const Fx height = launch_height(type, *walker);
  Fx engage;
  Fx nearest;
  bool any_part = false;
  Fx fallback;
  bool silenced = any_slot;
  for (std::size_t k = 0; k < unit::kWeaponSlots; ++k) {
    const defs::WeaponType* weapon = detail::slot_weapon(sim, *walker, k);
    if (weapon == nullptr) continue;
    if (!can_fire(sim, *walker, *weapon)) continue;
    silenced = false;
    fallback = std::max(fallback, weapon->range);
    bool takes_part = false;
    if (weapon->command_fire) {
      takes_part = (k == 0 || manual || !automatic) && weapon_reaches(sim, *weapon, target) &&
                   (airborne ? weapon->hits_air : weapon->hits_surface);
    } else {
      takes_part = !manual && engages(k, *weapon);
    }
    if (!takes_part) continue;
    Fx effective = weapon->range;
    if (weapon->trajectory == defs::Trajectory::Ballistic) {
      const Fx v = weapon->speed;
      const Fx h = point->y - height;
      const Fx v2 = v * v;
      const Fx a = gravity * 2 * h * v2;
      const Fx b = v2 * v2;
      effective = Fx();
      if (a < b) {
        const auto root = fixed::isqrt(static_cast<unsigned __int128>((b - a).raw()) << 16);
        const Fx carry = Fx::from_raw(static_cast<std::int64_t>(std::min<std::uint64_t>(root, fixed::kFxClampMax))) / gravity;
        effective = std::min(carry, weapon->range);
      }
    }
    nearest = any_part ? std::min(nearest, weapon->min_range) : weapon->min_range;
    engage = std::max(engage, effective);
    any_part = true;
  }
  if (!any_part || engage == Fx()) engage = fallback;
  if (!any_part) nearest = Fx();
  if (engage == Fx()) {
    if ((silenced || type.def.kamikaze) && type.kind != defs::move_kind::kStructure) {
      if (may_repath(sim, *walker)) sim.move_to_point(id, *point);
    } else {
      walker->orders.pop_front();
    }
    return;
  }
  if (type.kind == defs::move_kind::kStructure) return;
  if (type.is_plane()) {
    FxVec3 pass = *point;
    air_attack_pass(sim, id, pass);
    return;
  }
  const Fx distance = detail::distance_xz(walker->position, *point);
  if (nearest.raw() >= 1 && keep_off(sim, id, *point, distance, nearest, engage)) return;
  if ((walker = sim.unit(id)) == nullptr) return;
  if (engage.mul_div(9, 10) < distance) {
    if (may_repath(sim, *walker)) sim.move_to_point(id, *point);
  } else if (walker->route.end) {
    detail::stop(*walker);
  }
}

void check_kamikaze(sim::Sim& sim, unit::UnitId id, Fx radius, double distance) {
  const unit::Unit* walker = sim.unit(id);
  if (walker == nullptr || walker->self_destruct_at || !sim.seam) return;
  Fx trigger = radius + Fx::from_int(24);
  if (distance > 0) {
    const double scaled = std::round(distance * 65536.0);
    trigger = scaled >= static_cast<double>(fixed::kFxClampMax) ? Fx::from_raw(fixed::kFxClampMax)
                                                                : Fx::from_raw(static_cast<std::int64_t>(scaled));
  }
  std::vector<std::uint32_t>& found = sim.query_scratch;
  sim.seam->query_units(sim, walker->position, trigger + Fx::from_int(48), found);
  for (const std::uint32_t index : found) {
    if (index >= sim.slots.units.size() || !sim.slots.units[index]) continue;
    const unit::Unit& other = *sim.slots.units[index];
    if (other.dead || detail::held(other) || type_of(sim, other).kind == defs::move_kind::kAircraft) continue;
    if (!detail::hostile(sim, walker->owner, other.owner)) continue;
    if (sim::detail::squared_xz(other.position, walker->position) <= detail::squared(trigger + type_of(sim, other).radius)) {
      unit::Unit& self = *sim.unit(id);
      self.self_destruct_at = sim.frame;
      self.detonates = true;
      return;
    }
  }
}

bool keep_off(sim::Sim& sim, unit::UnitId id, const FxVec3& point, Fx distance, Fx near, Fx engage) {
  unit::Unit* walker = sim.unit(id);
  if (walker == nullptr) return false;
  const bool away = walker->route.end && distance + Fx::from_int(16) < detail::distance_xz(*walker->route.end, point);
  const Fx safe = Fx::from_raw((near + std::max(near + Fx::from_int(32), engage)).raw() >> 1);
  if (distance < safe && (away || distance < near)) {
    if (distance < near && (!away || may_repath(sim, *walker))) {
      const Fx wx = walker->position.x - point.x;
      const Fx wz = walker->position.z - point.z;
      const Fx n = detail::distance_xz(walker->position, point);
      Fx bx;
      Fx bz;
      if (n != Fx()) {
        bx = wx * safe / n;
        bz = wz * safe / n;
      } else {
        const auto h = static_cast<std::uint32_t>(walker->heading);
        bx = fixed::sin(h + 32768) * safe;
        bz = fixed::sin(h + 49152) * safe;
      }
      const FxVec3 back{std::clamp(point.x + bx, Fx(), Fx::from_int(std::int64_t{sim.world.width()} * 16)), point.y,
                        std::clamp(point.z + bz, Fx(), Fx::from_int(std::int64_t{sim.world.height()} * 16))};
      sim.move_to_point(id, back);
    }
    return true;
  }
  if (away) detail::stop(*walker);
  return false;
}

bool advance_engaging(sim::Sim& sim, unit::UnitId id, const FxVec3& goal, std::optional<Fx> tolerance) {
  unit::Unit* walker = sim.unit(id);
  if (walker == nullptr) return false;
  const defs::UnitType& type = type_of(sim, *walker);
  if (type.is_plane()) {
    for (std::size_t k = 0; k < unit::kWeaponSlots; ++k) {
      if (detail::slot_weapon(sim, *walker, k) == nullptr || !walker->weapons[k].target) continue;
      const unit::Target target = *walker->weapons[k].target;
      std::optional<FxVec3> point = target_point(sim, walker->owner, target);
      if (const auto oid = detail::unit_of(target); !point && oid && held_building(sim, target, walker->owner)) {
        point = hit_sphere(type_of(sim, *sim.unit(*oid)), *sim.unit(*oid)).centre;
      }
      if (point) {
        air_attack_pass(sim, id, *point);
        return false;
      }
      break;
    }
    if (walker->attack_run[0]) {
      walker->attack_run[0] = false;
      walker->route.end.reset();
      walker->route.destination.reset();
      return false;
    }
  }
  const Fx base = type.radius * 3 + Fx::from_int(24);
  const Fx arrive = tolerance ? std::max(std::min(*tolerance, base), Fx::from_int(8)) : base;
  if (sim::detail::squared_xz(walker->position, goal) <= detail::squared(arrive)) {
    detail::stop(*walker);
    return true;
  }
  for (std::size_t k = 0; k < unit::kWeaponSlots; ++k) {
    const defs::WeaponType* weapon = detail::slot_weapon(sim, *walker, k);
    if (weapon == nullptr || !walker->weapons[k].target) continue;
    if (!weapon->def.fire_submersed && sim.submerged_at(walker->type_index, walker->position)) continue;
    const unit::Target target = *walker->weapons[k].target;
    if (const auto oid = detail::unit_of(target)) {
      const unit::Unit* found = sim.unit(*oid);
      if (found == nullptr || found->dead || detail::held(*found) || sim.seen_by(*found, walker->owner) == 0) continue;
    }
    const std::optional<FxVec3> point = weapon_target_point(sim, target, weapon->water_weapon, weapon->underwater_only);
    if (!point) continue;
    const FxVec3 origin = aim_from_point(sim, id, k);
    if ((walker = sim.unit(id)) == nullptr) return false;
    Fx reach = weapon->range;
    if (const auto oid = detail::unit_of(target)) reach = reach + type_of(sim, *sim.unit(*oid)).radius;
    if (sim::detail::squared_xz(origin, *point) > detail::squared(reach)) continue;
    if (!launch_pitch(sim.gravity, weapon->speed, weapon->trajectory, *point - origin).ok) continue;
    if (walker->route.end) detail::stop(*walker);
    return false;
  }
  if (walker->route.destination && *walker->route.destination == goal) return !walker->route.end;
  sim.move_to_point(id, goal);
  return false;
}

}  // namespace zarn_sim::combat
