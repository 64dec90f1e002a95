#include <algorithm>
#include <cstdlib>
#include <variant>

#include "combat_internal.hpp"
#include "zarn_sim/combat.hpp"

namespace zarn_sim::combat {

using detail::type_of;

namespace {

constexpr Fx kOne = Fx::from_int(1);
constexpr Fx kTwo = Fx::from_int(2);
constexpr std::int64_t kFlatCosRaw = 3276;  // 0.05: an arc this steep is not sampled
constexpr std::uint64_t kAimRetryTicks = 90;
constexpr std::uint64_t kAimSettleTicks = 14;
constexpr std::uint64_t kAimFreshTicks = 6;
constexpr std::int32_t kSmallAimChange = 300;
constexpr std::int32_t kLargeAimChange = 4096;

// The saturating horizontal length of an offset.
Fx length_xz(const FxVec3& v) {
  const unsigned __int128 sum = detail::squared(v.x < Fx() ? -v.x : v.x) + detail::squared(v.z < Fx() ? -v.z : v.z);
  return Fx::from_raw(static_cast<std::int64_t>(std::min<std::uint64_t>(fixed::isqrt(sum), fixed::kFxClampMax)));
}

// s / d as an unsigned fraction, saturating at 2^61 - 1 raw; d is positive.
Fx fraction(Fx s, Fx d) {
  const unsigned __int128 q = (static_cast<unsigned __int128>(s.raw()) << 16) / static_cast<unsigned __int128>(d.raw());
  return Fx::from_raw(static_cast<std::int64_t>(std::min<unsigned __int128>(q, fixed::kFxClampMax)));
}

bool live_thread(const cob::CobInstance& script, std::uint16_t kind, std::uint16_t slot) {
  return std::ranges::any_of(script.threads,
                             [&](const cob::Thread& thread) { return !thread.dead && thread.tag.matches(kind, slot); });
}

}  // namespace

std::optional<FxVec3> weapon_target_point(const sim::Sim& sim, const unit::Target& target, bool water_weapon,
                                          bool torpedo) {
  FxVec3 point;
  const unit::Unit* target_unit = nullptr;
  if (const auto id = detail::unit_of(target)) {
    target_unit = sim.unit(*id);
    if (target_unit == nullptr || target_unit->dead) return std::nullopt;
    point = hit_sphere(type_of(sim, *target_unit), *target_unit).centre;
  } else if (const auto* projectile = std::get_if<unit::Target::Projectile>(&target)) {
    const Projectile* found = detail::live_projectile(sim, projectile->id);
    if (found == nullptr) return std::nullopt;
    point = found->position;
  } else {
    point = std::get<unit::Target::Ground>(target).pos;
  }
  const Fx sea = sim.world.sea_level();
  if (torpedo) {
    if (std::holds_alternative<unit::Target::Projectile>(target)) return std::nullopt;
    if (target_unit != nullptr) {
      if (!in_water(sim, *target_unit)) return std::nullopt;
    } else if (!(point.y <= sea && sim.world.height_at(point.x, point.z) < sea)) {
      return std::nullopt;
    }
    point.y = std::min(point.y, sea - kTwo);
  } else if (!water_weapon && target_unit != nullptr && in_water(sim, *target_unit) && point.y < sea + kTwo) {
    point.y = sea + kTwo;
  }
  return point;
}

FxVec3 aim_from_point(sim::Sim& sim, unit::UnitId id, std::size_t slot) {
  const unit::Unit* shooter = sim.unit(id);
  if (shooter == nullptr) return {};
  const std::uint64_t type_index = shooter->type_index;
  const auto key = std::pair{type_index, static_cast<std::uint8_t>(slot)};
  auto cached = sim.aim_from_cache.find(key);
  if (cached == sim.aim_from_cache.end()) {
    const std::string name = sim.unit_types->types[type_index].weapon_scripts[slot].aim_from;
    const std::optional<cob::CallResult> answer = sim.call_script(id.slot, id.generation, name, {0});
    std::pair<bool, std::uint32_t> entry{false, 0};
    if (answer && !answer->values.empty()) entry = {true, static_cast<std::uint32_t>(answer->values.front())};
    cached = sim.aim_from_cache.emplace(key, entry).first;
    shooter = sim.unit(id);
    if (shooter == nullptr) return {};
  }
  const defs::UnitType& type = type_of(sim, *shooter);
  const auto [found, piece] = cached->second;
  const auto signed_piece = static_cast<std::int32_t>(piece);
  if (found && shooter->script && signed_piece >= 0 &&
      static_cast<std::size_t>(signed_piece) < shooter->script->pieces.size()) {
    if (const auto at = sim::Sim::cob_piece_position(*shooter, type, signed_piece)) return *at;
  }
  return {shooter->position.x, launch_height(type, *shooter), shooter->position.z};
}

Pitch launch_pitch(Fx gravity, Fx speed, defs::Trajectory trajectory, const FxVec3& offset) {
  const Fx o = std::max(length_xz(offset), kOne);
  if (trajectory == defs::Trajectory::Dropped) return {true, 0};
  if (trajectory != defs::Trajectory::Ballistic) return {true, fixed::atan2(offset.y, o)};
  const Fx g = gravity;
  const Fx v2 = speed * speed;
  const Fx u = g * (g * (o * o) + (offset.y * 2) * v2);
  const Fx v = v2 * v2;
  if (v < u) return {false, 0};
  Fx t = v2;
  if (u < v) {
    const auto root = fixed::isqrt(static_cast<unsigned __int128>((v - u).raw()) << 16);
    t = v2 - Fx::from_raw(static_cast<std::int64_t>(std::min<std::uint64_t>(root, fixed::kFxClampMax)));
  }
  const Fx below = g * o;
  const Fx tangent = below == Fx() ? Fx() : t / below;
  return {true, fixed::atan2(tangent, kOne)};
}

bool line_of_fire_clear(const sim::Sim& sim, const FxVec3& origin, const FxVec3& target, Fx speed,
                        defs::Trajectory trajectory, std::int32_t pitch) {
  const FxVec3 delta = target - origin;
  const Fx d = length_xz(delta);
  if (d <= Fx::from_int(40)) return true;
  if (trajectory == defs::Trajectory::Guided || trajectory == defs::Trajectory::Dropped) return true;
  const auto angle = static_cast<std::uint32_t>(pitch);
  const Fx sine = fixed::sin(angle);
  const Fx cosine = fixed::cos(angle);
  const bool arc = trajectory == defs::Trajectory::Ballistic;
  if (arc && (cosine.raw() <= kFlatCosRaw || speed <= Fx())) return true;
  const Fx tangent = arc ? sine / cosine : Fx();
  const Fx fall_below = arc ? (speed * speed * 2) * (cosine * cosine) : Fx();
  const Fx step = Fx::from_int(16);
  for (Fx s = step;; s = s + step) {
    if (s != step && !(s < d - Fx::from_int(24))) break;
    const Fx f = fraction(s, d);
    const Fx x = origin.x + f * delta.x;
    const Fx z = origin.z + f * delta.z;
    Fx y;
    if (arc) {
      const Fx fall = fall_below == Fx() ? Fx() : sim.gravity * s * s / fall_below;
      y = origin.y + s * tangent - fall;
    } else {
      y = origin.y + f * delta.y;
    }
    if (y + kTwo < sim.world.height_at(x, z)) return false;
  }
  return true;
}

bool aim_weapon(sim::Sim& sim, unit::UnitId id, std::size_t slot, std::int32_t heading, std::int32_t pitch) {
  unit::Unit* shooter = sim.unit(id);
  if (shooter == nullptr) return false;
  unit::WeaponState& state = shooter->weapons[slot];
  const bool direct = shooter->direct_control.has_value();
  const std::string& name = type_of(sim, *shooter).weapon_scripts[slot].aim;
  const auto k = static_cast<std::uint16_t>(slot);
  const std::uint64_t now = sim.frame;
  if (!shooter->script || !shooter->script->program->function(name)) {
    if (!direct) return true;
    state.aim_heading = heading;
    state.aim_pitch = pitch;
    state.aimed = state.aim_started = true;
    state.aim_tick = now;
    return true;
  }
  cob::CobInstance& script = *shooter->script;
  const std::optional<cob::CallResult> result = script.take_result(cob::ThreadTag::Aim, k);
  if (result) state.aimed = result->ret != 0;
  const bool aimed = state.aimed;
  const std::int32_t change = std::max(std::abs(detail::signed16(heading - state.aim_heading)),
                                       std::abs(detail::signed16(pitch - state.aim_pitch)));
  const std::uint64_t age = now > state.aim_tick ? now - state.aim_tick : 0;
  const bool live = live_thread(script, cob::ThreadTag::Aim, k);
  bool restart = false;
  if (!direct) {
    if (live) {
      restart = age >= kAimRetryTicks && !(change <= kSmallAimChange && aimed);
    } else if (live_thread(script, cob::ThreadTag::SupersededAim, k)) {
      restart = age >= kAimRetryTicks;
    } else {
      const bool settled = change <= kLargeAimChange && state.aim_started &&
                           (change <= kSmallAimChange || age <= kAimSettleTicks) && (aimed || age < kAimFreshTicks);
      restart = !settled;
    }
  } else {
    const bool moved = now > state.aim_tick && change != 0;
    if (live) {
      restart = moved ? (script.waiting_for_turn(cob::ThreadTag::Aim, k) || !state.aim_started) : !state.aim_started;
    } else {
      restart = moved || !state.aim_started || !(result.has_value() || age <= kAimSettleTicks);
    }
  }
  if (restart) {
    script.supersede_aims(k);
    script.start(name,
                 {static_cast<std::int32_t>(static_cast<std::uint16_t>(heading)),
                  static_cast<std::int32_t>(static_cast<std::uint16_t>(pitch))},
                 cob::ThreadTag::Aim, k);
    state.aim_heading = heading;
    state.aim_pitch = pitch;
    state.aim_tick = now;
    state.aim_started = true;
  }
  return aimed;
}

}  // namespace zarn_sim::combat
