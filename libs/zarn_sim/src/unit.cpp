#include "zarn_sim/unit.hpp"

#include <algorithm>
#include <cstdlib>

#include "zarn_base/log.hpp"

namespace zarn_sim::unit {

namespace {

using fixed::kFxClampMax;
using fixed::kFxClampMin;

constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ULL;
constexpr std::size_t kMaxPieceDepth = 256;

Fx clamp(Fx value) noexcept { return Fx::from_raw(std::clamp(value.raw(), kFxClampMin, kFxClampMax)); }

std::uint32_t angle_of(std::int32_t angle) noexcept { return static_cast<std::uint32_t>(angle) & 0xFFFFu; }
std::uint32_t negated(std::int32_t angle) noexcept { return (0u - static_cast<std::uint32_t>(angle)) & 0xFFFFu; }

// (a, b) turned by `angle` in their plane: (a cos - b sin, a sin + b cos).
void turn(Fx& a, Fx& b, std::uint32_t angle) noexcept {
  const Fx c = fixed::cos(angle);
  const Fx s = fixed::sin(angle);
  const Fx na = a * c - b * s;
  const Fx nb = a * s + b * c;
  a = na;
  b = nb;
}

}  // namespace

std::optional<Fx> Way::floor(const FxVec3& position, Fx top) const noexcept {
  const Fx length = direction.length_xz();
  if (length == Fx()) return std::nullopt;
  const Fx t = FxVec3::dot_xz(position - origin, direction) / length;
  if (start >= t) return origin.y;
  if (t < end) {
    const Fx fraction = end == start ? Fx() : (t - start) / (end - start);
    return origin.y + fraction * (top - origin.y);
  }
  return std::nullopt;
}

Unit::Unit(std::uint32_t slot, std::uint32_t generation, std::uint64_t type_index, std::uint8_t owner,
           const FxVec3& position)
    : slot(slot),
      generation(generation),
      type_index(type_index),
      owner(owner),
      position(position),
      rng(rng_for(slot, generation)) {}

sim::Pcg32 Unit::rng_for(std::uint32_t slot, std::uint32_t generation, std::uint64_t extra) noexcept {
  const std::uint64_t c = (std::uint64_t{slot} * kGoldenGamma) ^ (std::uint64_t{generation} << 32) ^ extra;
  return sim::Pcg32::from_stream(c);
}

std::uint8_t Unit::rank() const noexcept {
  const Fx d = experience + Fx::from_int(3);
  if (d == Fx()) return 0;
  // A quotient beyond the clamp range clamps to 2^61 - 1: rank 3.
  const Fx r = experience / d;
  if (r.raw() > 43689) return 3;
  if (r.raw() >= 32768) return 2;
  if (r.raw() >= 16384) return 1;
  return 0;
}

void Unit::retarget(std::size_t weapon, const std::optional<Target>& target) {
  if (weapon >= kWeaponSlots) {
    zarn_base::log::logger("zarn_sim::unit")->critical("weapon slot {} of a unit retargeted; a unit has 8", weapon);
    std::abort();
  }
  WeaponState& state = weapons[weapon];
  if (state.target == target) return;
  state.target = target;
  state.aimed = false;
  state.aim_started = false;
  if (script) script->supersede_aims(static_cast<std::uint16_t>(weapon));
}

void Unit::forget_aims() {
  for (std::size_t weapon = 0; weapon < kWeaponSlots; ++weapon) {
    weapons[weapon].aimed = false;
    weapons[weapon].aim_started = false;
    if (script) script->supersede_aims(static_cast<std::uint16_t>(weapon));
  }
}

bool Unit::armed(const defs::WeaponSlots* boost_weapons, const defs::UnitType& type) noexcept {
  const defs::WeaponSlots& slots = boost_weapons != nullptr ? *boost_weapons : type.weapons;
  return std::any_of(slots.begin(), slots.end(), [](const defs::WeaponSlot& slot) { return slot.has_value(); });
}

std::optional<CloakCosts> Unit::cloak_costs(const defs::UnitType& type) const {
  if (boost) return boost->cloak;
  if (!(type.def.cloak_cost > 0.0)) return std::nullopt;
  return CloakCosts{Fx::from_real(type.def.cloak_cost), Fx::from_real(type.def.cloak_cost_moving),
                    Fx::from_real(type.def.min_cloak_distance)};
}

FxVec3 piece_world_position(const Unit& unit, const defs::UnitType& type, const cob::CobInstance* script,
                            std::uint64_t piece) {
  Fx x;
  Fx y;
  Fx z;
  if (type.model) {
    const auto& pieces = type.model->pieces;
    std::optional<std::uint64_t> current = piece;
    for (std::size_t depth = 0; depth < kMaxPieceDepth && current && *current < pieces.size(); ++depth) {
      const defs::PieceDef& def = pieces[*current];
      std::array<std::int32_t, 3> move{};
      std::array<std::int32_t, 3> angle{};
      if (script != nullptr && *current < type.piece_scripts.size() && type.piece_scripts[*current] &&
          *type.piece_scripts[*current] < script->pieces.size()) {
        const cob::PieceState& state = script->pieces[*type.piece_scripts[*current]];
        move = state.position;
        angle = state.angle;
      }
      x = clamp(x);
      y = clamp(y);
      if (angle_of(angle[2]) != 0) turn(x, y, negated(angle[2]));
      if (angle_of(angle[0]) != 0) {
        turn(y, z, angle_of(angle[0]));
      } else {
        y = clamp(y);
        z = clamp(z);
      }
      if (angle_of(angle[1]) != 0) {
        // (x cos + z sin, z cos - x sin): the turn of (z, x).
        turn(z, x, angle_of(angle[1]));
      } else {
        x = clamp(x);
        z = clamp(z);
      }
      x = x + Fx::from_raw(def.offset[0]) - Fx::from_raw(move[0]);
      y = y + Fx::from_raw(def.offset[1]) + Fx::from_raw(move[1]);
      z = z + Fx::from_raw(def.offset[2]) + Fx::from_raw(move[2]);
      current = def.parent;
    }
  }
  if (angle_of(unit.roll) != 0) {
    turn(x, y, angle_of(unit.roll));
  } else {
    x = clamp(x);
    y = clamp(y);
  }
  FxVec3 v{x, y, z};
  v = angle_of(unit.pitch) != 0 ? fixed::rotate_x(v, angle_of(unit.pitch)) : FxVec3{v.x, clamp(v.y), clamp(v.z)};
  v = angle_of(unit.heading) != 0 ? fixed::rotate_y(v, angle_of(unit.heading)) : FxVec3{clamp(v.x), v.y, clamp(v.z)};
  FxVec3 world = v + unit.position;
  world.y = world.y - type.waterline;
  return world;
}

}  // namespace zarn_sim::unit
