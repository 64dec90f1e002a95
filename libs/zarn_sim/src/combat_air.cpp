// Air attacks: the run-in and run-out of a plane's attack pass, when a released bomb lands on its
// target, and how far a bomber looks for targets.
#include <algorithm>

#include "combat_internal.hpp"
#include "air_internal.hpp"
#include "zarn_sim/combat.hpp"

namespace zarn_sim::combat {

namespace {

using sim::air::detail::root;

constexpr Fx kLaneWidth = Fx::from_int(48);
constexpr Fx kLaneStart = Fx::from_int(160);
constexpr Fx kLaneFull = Fx::from_int(800);
constexpr std::int64_t kLaneRamp = 640;
constexpr Fx kShortestPass = Fx::from_int(100);
constexpr Fx kLongestPass = Fx::from_int(1500);
constexpr Fx kPassExtra = Fx::from_int(100);
constexpr Fx kTooClose = Fx::from_int(24);
constexpr std::uint32_t kLongestRunOut = 300;
constexpr std::int64_t kRadiansRaw = 10430;  // angle units to a radian, truncated
constexpr Fx kLookoutExtra = Fx::from_int(160);
constexpr Fx kMinMiss = Fx::from_int(24);
constexpr Fx kMissSlack = Fx::from_int(32);
constexpr std::int64_t kHalfClampRaw = std::int64_t{1} << 60;

// The time a bomb takes to fall `height` under `gravity`: sqrt(2 height / gravity); 0 without
// gravity.
Fx fall_time(Fx height, Fx gravity) {
  if (gravity == Fx()) return Fx();
  return root((height * 2) / gravity);
}

FxVec3 on_map(const sim::Sim& sim, FxVec3 point) {
  point.x = std::clamp(point.x, Fx(), Fx::from_int(std::int64_t{sim.world.width()} * world::kCellUnits));
  point.z = std::clamp(point.z, Fx(), Fx::from_int(std::int64_t{sim.world.height()} * world::kCellUnits));
  return point;
}

}  // namespace

Fx bomber_lookout(Fx gravity, const defs::UnitType& type) {
  const Fx altitude = Fx::from_raw(std::clamp(type.cruise_height.raw(), -kHalfClampRaw, kHalfClampRaw));
  const Fx t = fall_time(altitude, gravity);
  return std::max(t * type.max_speed + kLookoutExtra, type.sight_range);
}

bool bomb_on_target(const sim::Sim& sim, unit::UnitId id, const FxVec3& origin, const FxVec3& aim, Fx blast,
                    const unit::Target& target) {
  const unit::Unit* bomber = sim.unit(id);
  if (bomber == nullptr) return false;
  const Fx height = std::max(origin.y - std::max(sim.world.sea_level(), aim.y), Fx::from_int(1));
  const Fx travel = bomber->speed * fall_time(height, sim.gravity);
  const auto heading = static_cast<std::uint32_t>(bomber->heading);
  const FxVec3 impact{origin.x + travel * fixed::sin(heading), origin.y, origin.z + travel * fixed::cos(heading)};
  Fx miss = std::max(blast, kMinMiss);
  if (const auto other = detail::unit_of(target)) {
    if (const unit::Unit* found = sim.unit(*other)) miss = miss + detail::type_of(sim, *found).radius;
  }
  miss = miss + kMissSlack;
  return sim::detail::squared_xz(impact, aim) <= detail::squared(miss);
}

void air_attack_pass(sim::Sim& sim, unit::UnitId id, FxVec3& point) {
  unit::Unit* plane = sim.unit(id);
  if (plane == nullptr) return;
  const defs::UnitType& type = detail::type_of(sim, *plane);
  const FxVec3 given = point;
  const FxVec3 at = plane->position;

  // The lane offset.
  FxVec3 laned = given;
  if (plane->attack_side != 0) {
    const Fx dx = given.x - at.x;
    const Fx dz = given.z - at.z;
    const Fx distance = FxVec3{dx, Fx(), dz}.length_xz();
    if (distance > Fx::from_int(1)) {
      const std::int64_t n = distance.raw() >> fixed::kFxFractionBits;
      const Fx side_x = Fx::from_raw((-dz).raw() / n);
      const Fx side_z = Fx::from_raw(dx.raw() / n);
      const Fx ramp = distance >= kLaneFull
                          ? Fx::from_int(1)
                          : Fx::from_raw(std::max<std::int64_t>((distance.raw() - kLaneStart.raw()) / kLaneRamp, 0));
      const Fx offset = ramp * kLaneWidth * std::int64_t{plane->attack_side};
      laned = on_map(sim, {given.x + offset * side_x, given.y, given.z + offset * side_z});
    }
  }

  // The pass length.
  const __int128 scaled = std::min<__int128>(static_cast<__int128>(type.max_speed.raw()) * kRadiansRaw, fixed::kFxClampMax);
  const Fx turning = Fx::from_raw(static_cast<std::int64_t>(scaled / std::max<std::int64_t>(type.turn_rate, 1)));
  Fx throw_distance;
  const bool bombs = std::ranges::any_of(type.weapons, [&](const defs::WeaponSlot& slot) {
    return slot && *slot < sim.weapon_types->types.size() &&
           sim.weapon_types->types[*slot].trajectory == defs::Trajectory::Dropped;
  });
  if (bombs && sim.gravity != Fx()) throw_distance = fall_time(type.cruise_height, sim.gravity) * type.max_speed;
  const Fx length = std::clamp((turning * 3).mul_div(1, 2) + throw_distance, kShortestPass, kLongestPass);

  // The phase.
  bool out = false;
  if (plane->attack_run[1] && plane->attack_run[0]) {
    const auto& goal = plane->route.end;
    const unsigned __int128 far = (static_cast<unsigned __int128>(2304) << 32) + (1u << 16);
    if (goal && plane->attack_passes <= kLongestRunOut && sim::detail::squared_xz(at, *goal) >= far) {
      point = *goal;
      out = true;
    } else {
      point = given;
    }
  } else {
    const Fx dx = given.x - at.x;
    const Fx dz = given.z - at.z;
    const Fx distance = FxVec3{dx, Fx(), dz}.length_xz();
    const auto heading = static_cast<std::uint32_t>(plane->heading);
    const bool behind = dz * fixed::cos(heading) + dx * fixed::sin(heading) < Fx();
    const Fx run = length + kPassExtra;
    if (distance < kTooClose || (behind && distance < run.mul_div(1, 2))) {
      out = true;
      point = on_map(sim, {at.x + run * fixed::sin(heading), given.y, at.z + run * fixed::cos(heading)});
    } else {
      point = laned;
    }
  }

  // The state.
  if (out == plane->attack_run[1] && plane->attack_run[0]) {
    plane->attack_passes = plane->attack_passes == UINT32_MAX ? plane->attack_passes : plane->attack_passes + 1;
  } else {
    plane->attack_passes = 0;
  }
  sim::detail::store_way(*plane, {}, point, point, false);
  plane->attack_run = {true, out};
}

}  // namespace zarn_sim::combat
