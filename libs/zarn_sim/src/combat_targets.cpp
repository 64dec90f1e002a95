#include <algorithm>
#include <variant>

#include "combat_internal.hpp"
#include "zarn_sim/combat.hpp"

namespace zarn_sim::combat {

using detail::distance_xz;
using detail::held;
using detail::hostile;
using detail::type_of;

namespace {

constexpr Fx kEight = Fx::from_int(8);
constexpr Fx kTargetSlack = Fx::from_int(48);

bool ignores_bad_categories(const sim::Sim& sim, std::uint8_t owner) {
  return owner < sim.players.size() && sim.players[owner].shoot_all;
}

bool hits_class(const sim::Sim& sim, const defs::WeaponType& weapon, const unit::Unit& target) {
  return in_the_air(sim, target) ? weapon.hits_air : weapon.hits_surface;
}

bool submerged(const sim::Sim& sim, const unit::Unit& unit) { return sim.submerged_at(unit.type_index, unit.position); }

}  // namespace

Sphere hit_sphere(const defs::UnitType& type, const unit::Unit& unit) {
  const Fx model = type.model ? type.model->height : Fx();
  Fx h = Fx::from_raw(std::max(model, kEight).raw() / 2);
  const Fx big = std::max(type.radius, h);
  // Three times the size, clamped, then a quarter of it.
  const auto tripled = static_cast<std::int64_t>(
      std::min<__int128>(static_cast<__int128>(std::max(big, kEight).raw()) * 3, fixed::kFxClampMax));
  const Fx radius = Fx::from_raw(tripled / 4);
  if (type.kind == defs::move_kind::kNaval && type.waterline == Fx()) h = std::min(h, Fx::from_raw(radius.raw() / 2));
  return {{unit.position.x, unit.position.y - type.waterline + h, unit.position.z}, radius};
}

Fx launch_height(const defs::UnitType& type, const unit::Unit& unit) {
  const Fx model = type.model ? type.model->height : Fx();
  return unit.position.y - type.waterline + Fx::from_raw(model.raw() / 2);
}

bool in_the_air(const sim::Sim& sim, const unit::Unit& unit) {
  return type_of(sim, unit).kind == defs::move_kind::kAircraft && !unit.landed;
}

bool in_water(const sim::Sim& sim, const unit::Unit& unit) {
  if (unit.dead || held(unit) || in_the_air(sim, unit)) return false;
  const Fx sea = sim.world.sea_level();
  return sea >= unit.position.y - type_of(sim, unit).waterline &&
         sim.world.height_at(unit.position.x, unit.position.z) < sea;
}

bool weapon_reaches(const sim::Sim& sim, const defs::WeaponType& weapon, const unit::Target& target) {
  if (const auto id = detail::unit_of(target)) {
    const unit::Unit* found = sim.unit(*id);
    if (found == nullptr) return false;
    return (weapon.water_weapon || !submerged(sim, *found)) && (!weapon.underwater_only || in_water(sim, *found));
  }
  if (!weapon.underwater_only) return true;
  const auto* ground = std::get_if<unit::Target::Ground>(&target);
  if (ground == nullptr) return false;
  const Fx sea = sim.world.sea_level();
  return sea >= ground->pos.y && sim.world.height_at(ground->pos.x, ground->pos.z) < sea;
}

bool only_allows(const sim::Sim& sim, const defs::UnitType& shooter, std::size_t slot,
                 const defs::WeaponType& weapon, const unit::Target& target) {
  const auto& rule = shooter.only_targets[slot];
  if (!rule) return true;
  const auto id = detail::unit_of(target);
  const unit::Unit* found = id ? sim.unit(*id) : nullptr;
  if (found == nullptr) return false;
  return type_of(sim, *found).categories.intersects(*rule) && hits_class(sim, weapon, *found) &&
         (weapon.water_weapon || !submerged(sim, *found)) && (!weapon.underwater_only || in_water(sim, *found));
}

bool can_engage(const sim::Sim& sim, const defs::WeaponType& weapon, const unit::Unit& target) {
  return hits_class(sim, weapon, target) && (weapon.water_weapon || !submerged(sim, target)) &&
         (!weapon.underwater_only || in_water(sim, target));
}

bool bad_target(const defs::UnitTypes& types, std::uint64_t shooter_type, std::size_t slot, std::uint64_t target_type) {
  return types.types[target_type].categories.intersects(types.types[shooter_type].weapon_bad_targets[slot]);
}

bool keeps_to_own_targets(const sim::Sim& sim, const defs::UnitType& shooter, std::size_t slot,
                          const defs::WeaponType& weapon, std::uint64_t target_type, std::uint8_t owner) {
  return slot != 0 && !weapon.command_fire && shooter.own_bad_targets[slot] &&
         bad_target(*sim.unit_types, shooter.index, slot, target_type) && !ignores_bad_categories(sim, owner);
}

bool target_valid(const sim::Sim& sim, unit::UnitId shooter_id, const defs::WeaponType& weapon,
                  const unit::Target& target) {
  const auto id = detail::unit_of(target);
  if (!id) return false;
  const unit::Unit* shooter = sim.unit(shooter_id);
  const unit::Unit* found = sim.unit(*id);
  if (shooter == nullptr || found == nullptr) return false;
  if (found->dead || held(*found)) return false;
  if (!hostile(sim, shooter->owner, found->owner)) return false;
  const std::uint8_t seen = sim.seen_by(*found, shooter->owner);
  if (seen == 0) return false;
  if (seen == 1 && !shooter->radar_guided &&
      !(shooter->owner < sim.players.size() && sim.players[shooter->owner].targeting_upgrade)) {
    return false;
  }
  if (!can_engage(sim, weapon, *found)) return false;
  if (sim::detail::squared_xz(shooter->position, found->position) > detail::squared(weapon.range + kTargetSlack)) {
    return false;
  }
  return !too_near(sim, shooter->position.x, shooter->position.z, weapon.min_range, target);
}

bool held_building(const sim::Sim& sim, const unit::Target& target, std::uint8_t owner) {
  const auto id = detail::unit_of(target);
  const unit::Unit* found = id ? sim.unit(*id) : nullptr;
  return found != nullptr && !found->dead && !held(*found) && !found->cloaked && hostile(sim, owner, found->owner) &&
         type_of(sim, *found).kind == defs::move_kind::kStructure;
}

bool too_near(const sim::Sim& sim, Fx x, Fx z, Fx min_range, const unit::Target& target) {
  if (min_range <= Fx() || std::holds_alternative<unit::Target::Projectile>(target)) return false;
  FxVec3 point;
  if (const auto id = detail::unit_of(target)) {
    const unit::Unit* found = sim.unit(*id);
    if (found == nullptr) return false;
    point = found->position;
  } else {
    point = std::get<unit::Target::Ground>(target).pos;
  }
  const Fx dx = point.x - x;
  const Fx dz = point.z - z;
  const Fx sum = dx * dx + dz * dz;
  const std::uint64_t root = fixed::isqrt(static_cast<unsigned __int128>(std::max<std::int64_t>(sum.raw(), 0)) << 16);
  return Fx::from_raw(static_cast<std::int64_t>(std::min<std::uint64_t>(root, fixed::kFxClampMax))) < min_range;
}

bool shell_carries(Fx gravity, Fx v, Fx dx, Fx dz, Fx dy) {
  const Fx g = std::max(gravity, Fx::from_raw(1));
  const Fx v2 = v * v;
  const Fx v4 = v2 * v2;
  const Fx lhs = v4 - (g * 2) * dy * v2;
  const Fx rhs = g * g * (dx * dx + dz * dz);
  return lhs >= rhs;
}

}  // namespace zarn_sim::combat
