#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "zarn_base/numeric.hpp"
#include "zarn_base/text.hpp"
#include "weapon_reach.hpp"
#include "zarn_sim/defs.hpp"

namespace zarn_sim::defs {

namespace {

using zarn_base::saturate_cast;
using zarn_data::weapon::RenderKind;
using zarn_data::weapon::WeaponDef;

// Every value below is a fixed sequence of IEEE double operations (std::fmax and std::fmin give
// the number when the other side is NaN) followed by one checked conversion: the compiled types
// are identical on every peer.
constexpr double kTicksPerSecond = 30.0;
constexpr double kTicksPerSecondSquared = 900.0;
constexpr double kLifetimeRangeFactor = 1.6;
constexpr std::uint32_t kLifetimeExtraTicks = 10;
constexpr std::uint32_t kMinLifetimeTicks = 5;
constexpr std::uint32_t kMaxLifetimeTicks = 18000;
constexpr double kMinSpeedPerTick = 0.5;
constexpr double kMinRange = 1.0;
constexpr double kMinBlastRadius = 4.0;
constexpr double kMaxEdgeEffect = 0.99;
constexpr double kMaxMinRange = 1e9;
constexpr double kMinLaunchSeconds = 0.4;
constexpr double kMaxStunSeconds = 3600.0;
constexpr double kMaxStunRadius = 1000000.0;
constexpr double kMaxInterceptorCoverage = 2000.0;

std::uint32_t truncate_u32(double value) { return saturate_cast<std::uint32_t>(value); }
std::int32_t truncate_i32(double value) { return saturate_cast<std::int32_t>(value); }
std::uint32_t round_u32(double value) { return saturate_cast<std::uint32_t>(std::round(value)); }
std::uint64_t round_u64(double value) { return saturate_cast<std::uint64_t>(std::round(value)); }

std::uint32_t lifetime_ticks(const WeaponDef& d, double speed_per_tick, bool underwater_only) {
  std::uint32_t lifetime = 0;
  if (d.flight_time > 0) {
    lifetime = truncate_u32(kTicksPerSecond * d.flight_time);
  } else {
    // The raw range, not the raised one.
    const std::uint32_t travel = truncate_u32((d.range / speed_per_tick) * kLifetimeRangeFactor);
    lifetime = travel > UINT32_MAX - kLifetimeExtraTicks ? UINT32_MAX : travel + kLifetimeExtraTicks;
    if (d.weapon_timer > 0 && !d.vlaunch) {
      const std::uint32_t timer = truncate_u32(kTicksPerSecond * d.weapon_timer);
      lifetime = underwater_only ? std::max(lifetime, timer) : timer;
    }
  }
  return std::clamp(lifetime, kMinLifetimeTicks, kMaxLifetimeTicks);
}

WeaponType compile_one(const WeaponDef& d, std::uint64_t index, const CategoryNumbers& categories,
                       const std::unordered_map<std::string, std::uint64_t>& unit_index) {
  WeaponType type;
  const double speed = std::fmax(d.weapon_velocity / kTicksPerSecond, kMinSpeedPerTick);
  type.speed = Fx::from_real(speed);
  type.underwater_only = is_underwater_only(d);
  if (d.dropped) {
    type.trajectory = Trajectory::Dropped;
  } else if (is_guided(d)) {
    type.trajectory = Trajectory::Guided;
  } else if (d.ballistic) {
    type.trajectory = Trajectory::Ballistic;
  }
  type.range = Fx::from_real(std::fmax(d.range, kMinRange));
  type.lifetime_ticks = lifetime_ticks(d, speed, type.underwater_only);
  type.launch_ticks = d.vlaunch ? truncate_u32(kTicksPerSecond * std::fmax(d.weapon_timer, kMinLaunchSeconds)) : 0;
  if (d.paralyze_time > 0 && !d.paralyzer) {
    Stun stun;
    if (d.paralyze_radius > 0) stun.radius = Fx::from_real(std::fmin(d.paralyze_radius, kMaxStunRadius));
    stun.ticks = std::max<std::uint64_t>(round_u64(kTicksPerSecond * std::fmin(d.paralyze_time, kMaxStunSeconds)), 1);
    stun.exempt = token_set(categories, d.paralyze_exempt);
    stun.on_fire = d.paralyze_on_fire;
    type.stun = stun;
  }
  type.name = d.name;
  type.def = d;
  for (const auto& [unit_name, amount] : d.damage) {
    if (const auto found = unit_index.find(zarn_base::ascii_upper(unit_name)); found != unit_index.end()) {
      type.damage.insert_or_assign(found->second, Fx::from_real(amount));
    }
  }
  type.index = index;
  type.start_speed = Fx::from_real(d.start_velocity / kTicksPerSecond);
  type.acceleration = Fx::from_real(d.weapon_acceleration / kTicksPerSecondSquared);
  type.blast_radius = Fx::from_real(std::fmax(d.area_of_effect * 0.5, kMinBlastRadius));
  type.edge_effect = Fx::from_real(std::fmin(std::fmax(d.edge_effectiveness, 0.0), kMaxEdgeEffect));
  type.default_damage = Fx::from_real(d.default_damage);
  type.energy_per_shot = Fx::from_real(d.energy_per_shot);
  type.metal_per_shot = Fx::from_real(d.metal_per_shot);
  type.min_range = Fx::from_real(std::fmin(d.min_range, kMaxMinRange));
  type.reload_ticks = std::max<std::uint32_t>(round_u32(d.reload_time * kTicksPerSecond), 1);
  type.turn_per_tick = truncate_i32(d.turn_rate / kTicksPerSecond);
  type.burst = std::max<std::uint32_t>(d.burst, 1);
  type.burst_ticks = std::max<std::uint32_t>(round_u32(d.burst_rate * kTicksPerSecond), 1);
  type.tolerance = static_cast<std::uint32_t>(std::max(truncate_i32(d.tolerance), 0));
  type.spread = static_cast<std::uint32_t>(std::max(truncate_i32(d.accuracy + d.spray_angle), 0));
  type.anti_air = d.to_air_weapon;
  type.water_weapon = d.water_weapon;
  type.command_fire = d.command_fire;
  type.no_explode = d.no_explode;
  type.vertical_launch = d.vlaunch;
  type.paralyzer = d.paralyzer;
  type.line_of_sight = d.line_of_sight;
  type.hits_surface = hits_surface(d);
  type.hits_air = hits_air(d);
  if (d.interceptor) type.interceptor_mask = d.interceptor_mask >= 2 ? d.interceptor_mask : (d.stockpile ? 1 : 0);
  type.targetable_mask = d.targetable_mask >= 2 ? d.targetable_mask : 1;
  return type;
}

}  // namespace

bool is_guided(const WeaponDef& d) { return d.tracks || (d.turn_rate > 0 && (d.vlaunch || d.guidance)); }

bool is_underwater_only(const WeaponDef& d) {
  return d.water_weapon && !d.ballistic && !d.vlaunch && !d.beam_weapon &&
         (d.render_kind == RenderKind::Kind0 || d.render_kind == RenderKind::Kind5);
}

bool hits_surface(const WeaponDef& d) { return !d.interceptor && !d.to_air_weapon; }

// Straight-firing and guided weapons can aim at aircraft; plain ballistic weapons, dropped bombs,
// torpedoes and interceptors only when the definition names them anti-air.
bool hits_air(const WeaponDef& d) {
  return !is_underwater_only(d) && !d.interceptor &&
         (d.to_air_weapon || (!d.dropped && (d.tracks || !d.ballistic || is_guided(d))));
}

WeaponTypes WeaponTypes::compile(std::span<const WeaponDef> weapons,
                                 std::span<const zarn_data::unit::UnitDef> units) {
  // The unit-type compile numbers the same list, so a number names the same category in both.
  const CategoryNumbers categories = category_numbers(units);
  // Unit names are compared without regard to letter case; the first definition of a name wins.
  std::unordered_map<std::string, std::uint64_t> unit_index;  // only searched, never walked
  for (std::size_t i = 0; i < units.size(); ++i) {
    unit_index.try_emplace(zarn_base::ascii_upper(units[i].unit_name), i);
  }
  WeaponTypes compiled;
  compiled.types.reserve(weapons.size());
  for (std::size_t i = 0; i < weapons.size(); ++i) {
    compiled.types.push_back(compile_one(weapons[i], i, categories, unit_index));
  }
  for (std::size_t i = 0; i < compiled.types.size(); ++i) {
    compiled.names.try_emplace(compiled.types[i].name, i);
  }
  return compiled;
}

const WeaponType* WeaponTypes::by_name(std::string_view name) const {
  const auto found = names.find(name);
  return found == names.end() ? nullptr : &types[found->second];
}

Fx WeaponType::damage_to(std::uint64_t unit_type) const {
  const auto found = damage.find(unit_type);
  return found == damage.end() ? default_damage : found->second;
}

Fx WeaponType::interceptor_coverage() const {
  if (!def.interceptor) return Fx();
  if (def.interceptor_mask <= 1 && !def.stockpile) return Fx();
  if (def.coverage > 0) return Fx::from_real(def.coverage);
  return std::min(range, Fx::from_real(kMaxInterceptorCoverage));
}

}  // namespace zarn_sim::defs
