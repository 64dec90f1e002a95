#include "zarn_sim/shield.hpp"

#include <algorithm>

#include "combat_internal.hpp"
#include "zarn_sim/combat.hpp"
#include "zarn_sim/hit_geometry.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim::shield {

namespace {

using fixed::Fx;
using fixed::FxVec3;
namespace cd = combat::detail;

constexpr std::uint8_t kNotStarted = 2;
constexpr std::uint8_t kCollapsed = 1;

const std::optional<defs::Shield>& shield_values(const unit::Unit& unit, const defs::UnitType& type) {
  return unit.boost ? unit.boost->shield : type.shield;
}

// The bubble's unit is live, not dying, its shield started and up.
const unit::Unit* working(const Sim& sim, const Bubble& bubble) {
  const unit::Unit* found = sim.unit(bubble.unit);
  if (found == nullptr || found->dead || !found->shield) return nullptr;
  if (found->shield->collapse == kNotStarted || !found->shield->up) return nullptr;
  return found;
}

// Bubbles do not stop interceptors, water weapons, and targetable shots whose value is below 2 or odd.
bool passes_bubbles(const defs::WeaponType& weapon) {
  if (weapon.def.interceptor || weapon.water_weapon) return true;
  const std::uint32_t value = weapon.def.targetable_mask;
  return weapon.def.targetable && (value < 2 || (value & 1u) != 0);
}

// A point's offset from the bubble's centre, with the vertical offset also in sphere space (scaled
// by radius / height, 0 for a bubble of height 0).
struct Offset {
  Fx dx;
  Fx dy;
  Fx dz;
  Fx scaled;
};

Offset offset_of(const Bubble& bubble, const FxVec3& point) {
  const Fx dy = point.y - bubble.centre.y;
  const Fx scaled = bubble.height == Fx() ? Fx() : (dy * bubble.radius) / bubble.height;
  return {point.x - bubble.centre.x, dy, point.z - bubble.centre.z, scaled};
}

}  // namespace

Fx Bubble::distance_out(const FxVec3& point) const noexcept {
  const auto [dx, dy, dz, scaled] = offset_of(*this, point);
  const Fx v = FxVec3{dx, scaled, dz}.length();
  if (radius >= v) return Fx();
  const Fx s = height == Fx() ? Fx() : radius / height;
  const Fx k = (dy * s) * s;
  const Fx g = FxVec3{dx, k, dz}.length();
  if (g == Fx()) return v - radius;
  return (v * (v - radius)) / g;
}

FxVec3 Bubble::surface_towards(const FxVec3& point) const noexcept {
  const auto [dx, dy, dz, scaled] = offset_of(*this, point);
  const Fx v = FxVec3{dx, scaled, dz}.length();
  if (v == Fx()) return {centre.x, centre.y + height, centre.z};
  const Fx t = radius / v;
  return {centre.x + dx * t, centre.y + dy * t, centre.z + dz * t};
}

bool Bubble::holds(const FxVec3& point) const noexcept {
  const Offset o = offset_of(*this, point);
  return cd::squared_raw(o.dx, o.scaled, o.dz) <= cd::squared_raw(radius, Fx(), Fx());
}

std::optional<Fx> Bubble::entry(const FxVec3& start, const FxVec3& end) const {
  const auto mapped = [this](const FxVec3& p) { return FxVec3{p.x, centre.y + offset_of(*this, p).scaled, p.z}; };
  const FxVec3 from = mapped(start);
  if (holds(start)) return std::nullopt;
  return combat::segment_entry(from, mapped(end), centre, radius);
}

Absorbed absorb(unit::Unit& unit, const defs::UnitType& type, Fx damage, std::uint64_t frame) {
  const std::optional<defs::Shield>& values = shield_values(unit, type);
  if (!values || values->radius > Fx() || !unit.shield || unit.shield->collapse == kNotStarted || !unit.shield->up) {
    return {damage, Fx(), 2};
  }
  unit::ShieldState& state = *unit.shield;
  const Fx before = state.charge;
  const Fx absorbed = std::max(std::min(before, damage), Fx());
  state.last_hit = frame;
  state.charge = before - absorbed;
  if (state.charge <= Fx()) {
    state.charge = Fx();
    state.up = false;
    state.collapse = kCollapsed;
    state.countdown = std::max<std::uint64_t>(values->recharge_ticks, 1);
  }
  return {damage - absorbed, absorbed, static_cast<std::uint8_t>(before <= absorbed ? 1 : 0)};
}

BubbleHit bubble_entry(const Sim& sim, const combat::Projectile& projectile, const defs::WeaponType& weapon) {
  BubbleHit best;
  if (sim.shield_bubbles.empty() || passes_bubbles(weapon)) return best;
  const FxVec3& start = projectile.previous;
  const FxVec3& end = projectile.position;
  const Fx length = (end - start).length();
  const unit::Unit* shooter = sim.unit(projectile.shooter);
  const bool from_air = projectile.age <= 1 && shooter != nullptr && cd::flying(sim, *shooter);
  for (const Bubble& bubble : sim.shield_bubbles) {
    if (FxVec3::distance_xz(bubble.centre, start) > length + bubble.radius) continue;
    if (sim.allies(bubble.owner, projectile.owner) || working(sim, bubble) == nullptr) continue;
    std::optional<Fx> t;
    if (from_air && bubble.holds(start)) {
      t = Fx();
    } else {
      t = bubble.entry(start, end);
    }
    if (t && (!best.found || *t < best.t)) best = {true, *t, bubble.unit};
  }
  return best;
}

bool shielded_from(const Sim& sim, const FxVec3& target, const FxVec3& source, std::uint8_t owner) {
  for (const Bubble& bubble : sim.shield_bubbles) {
    if (sim.allies(bubble.owner, owner)) continue;
    if (bubble.holds(target) && !bubble.holds(source) && working(sim, bubble) != nullptr) return true;
  }
  return false;
}

std::optional<std::vector<BubbleCover>> blast_on_bubbles(Sim& sim, const defs::WeaponType& weapon,
                                                         const FxVec3& centre, Fx radius, unit::UnitId shooter,
                                                         bool owned, std::uint8_t owner, const StruckBubble& struck) {
  if (sim.shield_bubbles.empty() || weapon.water_weapon) return std::nullopt;
  const std::uint32_t value = weapon.def.targetable_mask;
  if (weapon.def.targetable && (value < 2 || (value & 1u) != 0)) return std::nullopt;

  struct Reached {
    Bubble bubble;
    Fx amount;
    bool struck = false;
  };
  std::vector<Reached> reached;
  for (const Bubble& bubble : sim.shield_bubbles) {
    if (owned && sim.allies(bubble.owner, owner)) continue;
    const unit::Unit* holder = working(sim, bubble);
    if (holder == nullptr) continue;
    Fx f = Fx::from_int(1);
    const bool is_struck = struck.kind == 1 && struck.unit == bubble.unit;
    if (!is_struck) {
      if (bubble.holds(centre)) continue;
      const Fx d = bubble.distance_out(centre);
      if (d >= radius) continue;
      f = std::max(cd::falloff(radius, d, weapon.edge_effect), Fx());
    }
    reached.push_back({bubble, weapon.damage_to(holder->type_index) * f, is_struck});
  }
  if (reached.empty()) return std::nullopt;

  std::vector<BubbleCover> covers;
  covers.reserve(reached.size());
  if (weapon.paralyzer) {
    for (const Reached& r : reached) covers.push_back({r.bubble, Fx()});
    return covers;
  }
  const unit::Unit* from = sim.unit(shooter);
  const bool live_shooter = from != nullptr;
  const std::uint8_t shooter_owner = live_shooter ? from->owner : 0;
  for (const Reached& r : reached) {
    const Bubble& bubble = r.bubble;
    const FxVec3 contact = r.struck ? centre : bubble.surface_towards(centre);
    if (live_shooter && cd::ceasefire(sim) && !sim.allies(shooter_owner, bubble.owner)) {
      covers.push_back({bubble, Fx::from_int(1)});
      continue;
    }
    unit::Unit* holder = sim.unit(bubble.unit);
    const Fx amount = cd::dose_rules(sim, shooter, bubble.unit, bubble.owner, r.amount);
    if (amount <= Fx()) {
      covers.push_back({bubble, Fx()});
      continue;
    }
    const std::optional<defs::Shield>& values =
        holder ? shield_values(*holder, cd::type_of(sim, *holder)) : std::optional<defs::Shield>{};
    if (holder == nullptr || !values || !holder->shield || !holder->shield->up ||
        holder->shield->collapse == kNotStarted) {
      covers.push_back({bubble, Fx::from_int(1)});
      continue;
    }
    unit::ShieldState& state = *holder->shield;
    const Fx before = state.charge;
    state.last_hit = sim.frame;
    const Fx absorbed = std::max(std::min(before, amount), Fx());
    state.charge = before - absorbed;
    const bool broke = absorbed >= before;
    if (broke) {
      state.charge = Fx();
      state.up = false;
      state.collapse = kCollapsed;
      state.countdown = std::max<std::uint64_t>(values->recharge_ticks, 1);
      std::erase_if(sim.shield_bubbles, [&](const Bubble& b) { return b.unit == bubble.unit; });
    }
    sim.events.emplace_back(events::SimEvent::ShieldHit{bubble.unit, contact, absorbed});
    if (broke) sim.events.emplace_back(events::SimEvent::Shield{0, 1, bubble.unit});
    if (!(live_shooter && sim.allies(shooter_owner, bubble.owner))) {
      cd::under_attack(sim, bubble.owner, bubble.unit, contact);
    }
    covers.push_back({bubble, (amount - absorbed) / amount});
  }
  return covers;
}

}  // namespace zarn_sim::sim::shield
