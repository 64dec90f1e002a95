// Stockpile rounds and area stuns.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "combat_internal.hpp"
#include "zarn_sim/combat.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::combat {

namespace {

const defs::WeaponType* stockpile_weapon(const sim::Sim& sim, const unit::Unit& unit, const defs::UnitType& type) {
  const defs::WeaponSlots& slots = unit.boost ? unit.boost->weapons : type.weapons;
  for (const defs::WeaponSlot& slot : slots) {
    if (slot && *slot < sim.weapon_types->types.size() && sim.weapon_types->types[*slot].def.stockpile) {
      return &sim.weapon_types->types[*slot];
    }
  }
  return nullptr;
}

// The round's reload time in ticks as `Fx`, at least 1.0.
Fx round_ticks(const defs::WeaponType& weapon) {
  return std::max(Fx::from_int(std::int64_t{weapon.reload_ticks}), Fx::from_int(1));
}

// cost x (1.0 + bonus): unchanged for a bonus of 0, a factor below 0 counting as 0.
Fx scaled(Fx cost, Fx bonus) {
  if (bonus == Fx()) return cost;
  return cost * std::max(Fx::from_int(1) + bonus, Fx());
}

// cost x work / total in 128 bits, truncated toward zero and clamped.
Fx share_at(Fx cost, Fx work, Fx total) {
  const __int128 product = static_cast<__int128>(cost.raw()) * work.raw();
  return Fx::from_raw(fixed::detail::clamp_raw(product / total.raw()));
}

Fx stored_work(const unit::Unit& unit) {
  return Fx::from_raw(static_cast<std::int64_t>(
      std::min<std::uint64_t>(unit.stockpile_progress, static_cast<std::uint64_t>(fixed::kFxClampMax))));
}

}  // namespace

Fx stockpile_fraction(const sim::Sim& sim, const unit::Unit& unit) {
  if (unit.type_index >= sim.unit_types->types.size()) return Fx();
  const defs::WeaponType* weapon = stockpile_weapon(sim, unit, sim.unit_types->types[unit.type_index]);
  if (weapon == nullptr) return Fx();
  return stored_work(unit) / round_ticks(*weapon);
}

void update_stockpile(sim::Sim& sim, unit::UnitId id) {
  unit::Unit* unit = sim.unit(id);
  if (unit == nullptr || unit->type_index >= sim.unit_types->types.size()) return;
  const defs::UnitType& type = sim.unit_types->types[unit->type_index];
  const defs::WeaponType* weapon = stockpile_weapon(sim, *unit, type);
  if (weapon == nullptr) return;
  if (unit->stockpile >= kMaxStockpile || (type.def.on_offable && !unit->active)) return;
  if (unit->owner >= sim.players.size()) return;
  unit::Economy& economy = sim.players[unit->owner].economy;

  const Fx metal = scaled(weapon->metal_per_shot, unit->adjacency ? unit->adjacency->build_metal : Fx());
  const Fx energy = scaled(weapon->energy_per_shot, unit->adjacency ? unit->adjacency->build_energy : Fx());
  const Fx total = round_ticks(*weapon);
  const Fx done = std::min(stored_work(*unit), total);
  Fx step = done >= total ? Fx() : std::min(total - done, Fx::from_int(1));
  const auto draw = [&](Fx cost, Fx s) { return share_at(cost, done + s, total) - share_at(cost, done, total); };

  const Fx metal_request = draw(metal, step);
  const Fx energy_request = draw(energy, step);
  economy.metal_demand += metal_request;
  economy.tick_metal_wanted += metal_request;
  economy.energy_demand += energy_request;
  economy.tick_energy_wanted += energy_request;

  step = std::min(step, std::max(economy.share, Fx()));
  if ((metal > Fx() && economy.metal <= Fx()) || (energy > Fx() && economy.energy <= Fx())) {
    step = Fx();
  } else {
    const auto affordable = [&](Fx s) { return draw(metal, s) <= economy.metal && draw(energy, s) <= economy.energy; };
    if (!affordable(step)) {
      std::int64_t lo = 0;
      std::int64_t hi = step.raw();
      while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo + 1) / 2;
        if (affordable(Fx::from_raw(mid))) {
          lo = mid;
        } else {
          hi = mid - 1;
        }
      }
      step = Fx::from_raw(lo);
    }
  }

  const Fx metal_paid = draw(metal, step);
  const Fx energy_paid = draw(energy, step);
  economy.metal -= metal_paid;
  economy.energy -= energy_paid;
  economy.tick_metal_used += metal_paid;
  economy.tick_energy_used += energy_paid;

  const Fx now_done = done + step;
  if (now_done >= total) {
    unit->stockpile_progress = 0;
    unit->stockpile += 1;
  } else {
    unit->stockpile_progress = static_cast<std::uint64_t>(std::max(now_done.raw(), std::int64_t{0}));
  }
}

void stun_round(sim::Sim& sim, const defs::WeaponType& weapon, const FxVec3& centre, unit::UnitId shooter, bool owned,
                std::uint8_t owner, std::optional<unit::UnitId> direct_target) {
  if (!owned || !weapon.stun || !sim.seam) return;
  const defs::Stun& stun = *weapon.stun;
  const Fx reach = stun.radius ? *stun.radius : weapon.blast_radius;

  std::vector<std::uint32_t>& found = sim.query_scratch;
  sim.seam->query_units(sim, centre, reach + sim.unit_types->max_radius, found);
  std::vector<unit::UnitId> struck;
  for (const std::uint32_t index : found) {
    if (index >= sim.slots.units.size() || !sim.slots.units[index]) continue;
    const unit::Unit& other = *sim.slots.units[index];
    if (other.dead || detail::held(other) || !detail::hostile(sim, owner, other.owner)) continue;
    if (other.type_index >= sim.unit_types->types.size()) continue;
    const defs::UnitType& type = sim.unit_types->types[other.type_index];
    if (!weapon.water_weapon && sim.submerged_at(other.type_index, other.position)) continue;
    if (other.id() != direct_target) {
      const Sphere sphere = hit_sphere(type, other);
      const Fx gap = std::max((sphere.centre - centre).length() - sphere.radius, Fx());
      if (!(gap < reach)) continue;
    }
    struck.push_back(other.id());
  }

  const bool ceasefire = sim.frame < std::uint64_t{sim.mutators.no_rush_minutes} * 1800;
  const bool shooter_alive = sim.unit(shooter) != nullptr;
  const std::uint64_t until =
      std::min(sim.frame + kMaxStunTicks, sim.frame + std::min<std::uint64_t>(stun.ticks, kMaxStunTicks));
  for (const unit::UnitId id : struck) {
    unit::Unit* victim = sim.unit(id);
    if (victim == nullptr || victim->dead) continue;
    const defs::UnitType& type = sim.unit_types->types[victim->type_index];
    if (type.def.immune_to_paralyzer || type.kind == defs::move_kind::kAircraft) continue;
    if (type.categories.intersects(stun.exempt)) continue;
    if (ceasefire && victim->owner != owner && detail::hostile(sim, owner, victim->owner)) continue;
    victim->start_frame = std::max(victim->start_frame, until);
    if (shooter_alive) {
      victim->last_attacker = shooter;
      victim->last_hit = sim.frame;
    }
  }
}

}  // namespace zarn_sim::combat
