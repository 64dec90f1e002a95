#include <algorithm>
#include <set>
#include <variant>

#include "combat_internal.hpp"
#include "zarn_sim/combat.hpp"
#include "zarn_sim/hit_geometry.hpp"

namespace zarn_sim::combat {

using detail::type_of;

namespace {

constexpr Fx kOne = Fx::from_int(1);
constexpr std::uint32_t kStockpileReloadCap = 90;
constexpr std::uint64_t kCloakBlockTicks = 45;
constexpr std::uint64_t kFriendCheckTicks = 6;
constexpr std::int64_t kRecoil = 500;
constexpr std::int64_t kFlatCosRaw = 3276;
constexpr std::int64_t kGridCell = 128;  // world units per unit-grid cell

// experience / (experience + 3), 0 when the sum is 0.
Fx experience_fraction(const unit::Unit& shooter) {
  const Fx sum = shooter.experience + Fx::from_int(3);
  return sum == Fx() ? Fx() : shooter.experience / sum;
}

// 1.0 - (n v) / 10, the division truncating in raw units.
Fx experience_factor(Fx v, std::int64_t n) { return kOne - Fx::from_raw((v * n).raw() / 10); }

bool interceptable(const sim::Sim& sim, const unit::Unit& shooter, const defs::WeaponType& weapon,
                   const unit::Target& target) {
  const auto* wanted = std::get_if<unit::Target::Projectile>(&target);
  if (wanted == nullptr) return false;
  const Projectile* found = detail::live_projectile(sim, wanted->id);
  if (found == nullptr || !detail::hostile(sim, shooter.owner, found->owner)) return false;
  if (found->weapon >= sim.weapon_types->types.size()) return false;
  const defs::WeaponType& flying = sim.weapon_types->types[found->weapon];
  return flying.def.targetable && (flying.targetable_mask & weapon.interceptor_mask) != 0;
}

// The model piece a script piece of an instance maps to, when the piece is the instance's.
std::optional<std::uint64_t> model_piece(const cob::CobInstance& script, std::int32_t piece) {
  if (piece < 0 || static_cast<std::size_t>(piece) >= script.pieces.size()) return std::nullopt;
  const auto& map = script.program->piece_map;
  if (static_cast<std::size_t>(piece) >= map.size()) return std::nullopt;
  return map[static_cast<std::size_t>(piece)];
}

}  // namespace

bool fire(sim::Sim& sim, unit::UnitId id, std::size_t slot, const defs::WeaponType& weapon, unit::Target target,
          FxVec3 aim, std::int32_t pitch) {
  unit::Unit* shooter = sim.unit(id);
  if (shooter == nullptr) return false;
  const defs::UnitType& type = type_of(sim, *shooter);
  if (weapon.def.interceptor && !interceptable(sim, *shooter, weapon, target)) return false;
  if (detail::unit_of(target) && weapon.trajectory == defs::Trajectory::Guided && weapon.def.stockpile &&
      !weapon.def.interceptor && !weapon.def.tracks) {
    aim = {aim.x, std::max(sim.world.height_at(aim.x, aim.z), sim.world.sea_level()), aim.z};
    target = unit::Target::Ground{aim};
  }

  // Cost.
  bool from_stockpile = false;
  if (weapon.def.stockpile) {
    if (shooter->stockpile == 0) return false;
    shooter->stockpile -= 1;
    from_stockpile = true;
  } else if (shooter->owner < sim.players.size()) {
    unit::Economy& economy = sim.players[shooter->owner].economy;
    const Fx energy = weapon.energy_per_shot;
    const Fx metal = weapon.metal_per_shot;
    if (economy.energy >= energy && economy.metal >= metal) {
      economy.energy -= energy;
      economy.metal -= metal;
      economy.tick_metal_used += metal;
      economy.tick_energy_used += energy;
      economy.metal_demand += metal;
      economy.energy_demand += energy;
    } else {
      const auto r = static_cast<std::int64_t>(std::max<std::uint32_t>(weapon.reload_ticks, 1));
      economy.metal_demand += Fx::from_raw(metal.raw() / r);
      economy.energy_demand += Fx::from_raw(energy.raw() / r);
      return false;
    }
  }

  // Scripts: the firing piece, then the fire script on a trial copy and on the unit itself.
  const defs::WeaponScripts& scripts = type.weapon_scripts[slot];
  std::optional<std::int32_t> piece;
  if (const auto answer = sim.call_script(id.slot, id.generation, scripts.query, {0}); answer && !answer->values.empty()) {
    piece = answer->values.front();
  }
  std::optional<sim::Sim::Trial> trial;
  shooter = sim.unit(id);
  if (shooter != nullptr && shooter->script && shooter->script->program->function(scripts.fire)) {
    trial = sim.trial_script(id.slot, id.generation, scripts.fire, {});
    sim.start_script(id.slot, id.generation, scripts.fire, {});
  }
  shooter = sim.unit(id);
  if (shooter == nullptr) return false;
  if (type.has_rock_unit) {
    const FxVec3 toward = aim - shooter->position;
    const auto a = static_cast<std::uint32_t>(
        static_cast<std::uint16_t>(fixed::atan2(toward.x, toward.z) - shooter->heading) - 32768);
    const auto along = [](Fx value) { return static_cast<std::int32_t>((value * kRecoil).raw() >> 16); };
    sim.start_script(id.slot, id.generation, "RockUnit", {along(fixed::cos(a)), along(fixed::sin(a))});
    shooter = sim.unit(id);
    if (shooter == nullptr) return false;
  }

  // Firing point.
  FxVec3 from{shooter->position.x, launch_height(type, *shooter), shooter->position.z};
  const cob::CobInstance* instance = trial ? &trial->instance : (shooter->script ? &*shooter->script : nullptr);
  if (piece && instance != nullptr) {
    if (const auto model = model_piece(*instance, *piece)) from = unit::piece_world_position(*shooter, type, instance, *model);
  }

  // Pitch.
  const bool torpedo = weapon.underwater_only;
  if (!(std::holds_alternative<unit::Target::Ground>(target) && shooter->direct_control)) {
    const FxVec3 offset = aim - from;
    if (torpedo && from.y < sim.world.sea_level()) {
      const FxVec3 flat = torpedo_aim(offset);
      pitch = fixed::atan2(flat.y, std::max(detail::distance_xz(flat, FxVec3{}), kOne));
    } else if (const Pitch solved = launch_pitch(sim.gravity, weapon.speed, weapon.trajectory, offset); solved.ok) {
      pitch = solved.pitch;
    }
  }

  // Spread.
  const Fx v = experience_fraction(*shooter);
  const Fx q = Fx::from_int(weapon.spread / 4);
  const std::int64_t m = (q * experience_factor(v, 6)).floor();
  std::int64_t heading_error = 0;
  std::int64_t pitch_error = 0;
  if (m >= 1) {
    heading_error = static_cast<std::int64_t>(sim.draw() % static_cast<std::uint64_t>(2 * m + 1)) - m;
    if (m >= 2) pitch_error = m / 2 - static_cast<std::int64_t>(sim.draw() % static_cast<std::uint64_t>(m | 1));
  }

  // Direction and velocity.
  const FxVec3 toward = aim - from;
  const std::int32_t h = fixed::atan2(toward.x, toward.z);
  FxVec3 direction;
  if (weapon.trajectory != defs::Trajectory::Dropped) {
    direction = fixed::rotate_y(fixed::rotate_x({Fx(), Fx(), kOne}, static_cast<std::uint32_t>(pitch_error - pitch)),
                                static_cast<std::uint32_t>(heading_error + h));
  }
  const Fx s = weapon.trajectory == defs::Trajectory::Guided && weapon.start_speed.raw() >= 1 ? weapon.start_speed
                                                                                                : weapon.speed;
  FxVec3 velocity{direction.x * s, direction.y * s, direction.z * s};
  if (weapon.vertical_launch) {
    velocity = {Fx(), weapon.start_speed != Fx() || weapon.acceleration > Fx() ? weapon.start_speed : s, Fx()};
  }
  if (weapon.trajectory == defs::Trajectory::Dropped) {
    const auto heading = static_cast<std::uint32_t>(shooter->heading);
    velocity = {fixed::sin(heading) * shooter->speed, Fx(), fixed::cos(heading) * shooter->speed};
  }

  unit::WeaponState& state = shooter->weapons[slot];
  Projectile projectile;
  projectile.target = target;
  projectile.weapon = weapon.index;
  projectile.shooter = id;
  projectile.position = from;
  projectile.previous = from;
  projectile.velocity = velocity;
  projectile.aim = aim;
  projectile.id = sim.next_projectile_id++;
  projectile.lifetime = weapon.lifetime_ticks;
  projectile.owner = shooter->owner;
  sim.projectiles.push_back(std::move(projectile));
  sim.events.push_back(events::SimEvent::WeaponFired{
      static_cast<std::uint8_t>(detail::burst_left(state) == 0 ? 1 : 0), id, weapon.index, from, aim});

  if (shooter->wants_cloak) shooter->decloaked_until = sim.frame + kCloakBlockTicks;

  // Burst and reload.
  if (detail::burst_left(state) != 0) {
    detail::burst_left(state) -= 1;
  } else {
    detail::burst_left(state) = weapon.burst - 1;
    const std::uint32_t ticks = from_stockpile ? std::min(weapon.reload_ticks, kStockpileReloadCap) : weapon.reload_ticks;
    const Fx r = Fx::from_int(ticks) * experience_factor(v, 3);
    detail::reload(state) = static_cast<std::uint32_t>(std::clamp<std::int64_t>(r.floor(), 1, UINT32_MAX));
  }
  detail::burst_wait(state) = weapon.burst_ticks;
  if (detail::burst_left(state) == 0) state.aimed = state.aim_started = false;
  return true;
}

bool clear_of_friends(sim::Sim& sim, unit::UnitId id, std::size_t slot, std::uint8_t owner, const FxVec3& origin,
                      const FxVec3& aim, const defs::WeaponType& weapon, std::int32_t pitch,
                      const unit::Target& target) {
  unit::Unit* shooter = sim.unit(id);
  if (shooter == nullptr) return true;
  unit::WeaponState& state = shooter->weapons[slot];
  if (state.friend_check && std::get<0>(*state.friend_check) == target && sim.frame < std::get<1>(*state.friend_check)) {
    return std::get<2>(*state.friend_check);
  }
  const std::uint64_t friends = sim.ally_mask(owner);
  const auto answer = [&](bool clear) {
    if (unit::Unit* again = sim.unit(id)) again->weapons[slot].friend_check = {target, sim.frame + kFriendCheckTicks, clear};
    return clear;
  };
  if (friends == 0) return answer(true);

  const FxVec3 delta = aim - origin;
  const Fx d = detail::distance_xz(aim, origin);
  const Fx b = weapon.blast_radius;
  const bool wide = b >= Fx::from_int(48);
  const bool path = weapon.trajectory != defs::Trajectory::Dropped && d > Fx::from_int(16);
  const auto angle = static_cast<std::uint32_t>(pitch);
  const Fx cosine = fixed::cos(angle);
  const bool arc = weapon.trajectory == defs::Trajectory::Ballistic && cosine.raw() > kFlatCosRaw && weapon.speed > Fx();
  const Fx tangent = arc ? fixed::sin(angle) / cosine : Fx();
  const Fx fall_below = arc ? (weapon.speed * weapon.speed * 2) * (cosine * cosine) : Fx();
  const auto arc_height = [&](Fx l) {
    const Fx fall = fall_below == Fx() ? Fx() : sim.gravity * l * l / fall_below;
    return origin.y + l * tangent - fall;
  };

  // The grid cells to look at.
  const auto cols = static_cast<std::int64_t>(sim.unit_grid.cols);
  const auto rows = static_cast<std::int64_t>(sim.unit_grid.rows);
  std::set<std::int64_t> cells;
  const auto near = [&](const FxVec3& p, Fx r) {
    const auto cell = [](Fx value) { return value.floor() >= 0 ? value.floor() / kGridCell : -1; };
    const std::int64_t x0 = std::max<std::int64_t>(cell(p.x - r), 0);
    const std::int64_t x1 = std::min(cell(p.x + r), cols - 1);
    const std::int64_t z0 = std::max<std::int64_t>(cell(p.z - r), 0);
    const std::int64_t z1 = std::min(cell(p.z + r), rows - 1);
    for (std::int64_t z = z0; z <= z1; ++z) {
      for (std::int64_t x = x0; x <= x1; ++x) cells.insert(z * cols + x);
    }
  };
  if (wide) near(aim, Fx::from_raw(b.raw() / 2) + Fx::from_int(48));
  if (path) {
    for (Fx l; l <= d; l = l + Fx::from_int(32)) {
      const Fx f = l / d;
      const FxVec3 p{origin.x + f * delta.x, origin.y + f * delta.y, origin.z + f * delta.z};
      if (arc && arc_height(l) > sim.world.height_at(p.x, p.z) + Fx::from_int(120)) continue;
      near(p, Fx::from_int(48));
    }
  }
  if (cells.empty()) return answer(true);

  const auto target_unit = detail::unit_of(target);
  const __int128 length2 = static_cast<__int128>((delta.x * delta.x + delta.y * delta.y + delta.z * delta.z).raw());
  for (const auto& slot_unit : sim.slots.units) {
    if (!slot_unit) continue;
    const unit::Unit& other = *slot_unit;
    const auto cell = [](Fx value) { return value.floor() >= 0 ? value.floor() / kGridCell : -1; };
    const std::int64_t cx = cell(other.position.x);
    const std::int64_t cz = cell(other.position.z);
    if (cx < 0 || cz < 0 || cx >= cols || cz >= rows || !cells.contains(cz * cols + cx)) continue;
    if (other.dead || other.id() == id || (target_unit && other.id() == *target_unit) || detail::held(other)) continue;
    if (other.owner >= 64 || ((friends >> other.owner) & 1u) == 0 || in_the_air(sim, other)) continue;
    const Sphere sphere = hit_sphere(type_of(sim, other), other);
    const FxVec3 c = sphere.centre;
    const Fx r = sphere.radius;
    if (wide && (c - aim).length() <= r + Fx::from_raw(b.raw() / 2)) return answer(false);
    if (!path) continue;
    const FxVec3 w = c - origin;
    if (!arc) {
      if (length2 < 1) continue;
      const Fx dot = w.x * delta.x + w.y * delta.y + w.z * delta.z;
      const Fx t = dot / Fx::from_raw(static_cast<std::int64_t>(length2));
      if (t <= Fx() || t >= kOne) continue;
      const FxVec3 closest{origin.x + t * delta.x, origin.y + t * delta.y, origin.z + t * delta.z};
      if ((c - closest).length() <= r) return answer(false);
    } else {
      const Fx a = (w.x * delta.x + w.z * delta.z) / d;
      if (a <= Fx() || a >= d) continue;
      const Fx cross = w.x * delta.z - w.z * delta.x;
      const Fx side = (cross < Fx() ? -cross : cross) / d;
      const Fx gap = arc_height(a) - c.y;
      if (side <= r && (gap < Fx() ? -gap : gap) <= r) return answer(false);
    }
  }
  return answer(true);
}

}  // namespace zarn_sim::combat
