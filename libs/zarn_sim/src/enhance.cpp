#include "zarn_sim/enhance.hpp"

#include <algorithm>

#include "zarn_sim/drones.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim::enhance {

namespace {

using fixed::Fx;

// 3000 / m as a raw rate (0 for 0) and back: m is the ticks in which a unit mends 100.0 health.
constexpr std::int64_t kMendScale = 196608000;

std::optional<defs::Cloak> type_cloak(const defs::UnitType& type) {
  if (!(type.def.cloak_cost > 0.0)) return std::nullopt;
  return defs::Cloak{Fx::from_real(type.def.cloak_cost), Fx::from_real(type.def.cloak_cost_moving),
                     Fx::from_real(type.def.min_cloak_distance)};
}

// What an aura heals a unit of the type's base maximum health `h`.
Fx aura_rating(const defs::RegenAura& aura, Fx h) {
  if (aura.share.raw() >= 1) {
    const Fx healed = aura.share * h;
    return aura.rate > Fx() ? std::min(healed, aura.rate) : healed;
  }
  return aura.rate;
}

void reset_slot(unit::WeaponState& slot) {
  slot.target.reset();
  slot.manual_target.reset();
  slot.ignored.reset();
  slot.friend_check.reset();
  slot.aim_tick = 0;
  slot.aim_heading = 0;
  slot.aim_pitch = 0;
  slot.aimed = false;
  slot.aim_started = false;
}

std::optional<std::uint64_t> first_stockpile(const Sim& sim, const defs::WeaponSlots& slots) {
  for (const defs::WeaponSlot& slot : slots) {
    if (slot && *slot < sim.weapon_types->types.size() && sim.weapon_types->types[*slot].def.stockpile) return *slot;
  }
  return std::nullopt;
}

}  // namespace

std::optional<unit::Boost> boost(const defs::UnitType& type, std::span<const std::uint16_t> installed, bool switched) {
  const bool alternative = switched && type.toggle_weapons.has_value();
  if (installed.empty() && !alternative) return std::nullopt;
  unit::Boost b;
  b.weapons = type.weapons;
  b.cloak = type_cloak(type);
  b.remote_view = type.remote_view;
  b.regen_aura = type.regen_aura;
  b.shield = type.shield;
  b.jam_ranges = type.jam_ranges;
  b.stealth_ranges = type.stealth_ranges;
  b.max_health = type.max_health;
  b.work_rate = type.work_rate;
  b.sight_range = type.sight_range;
  b.radar_range = type.radar_range;
  b.sonar_range = Fx::from_real(type.def.sonar_distance);
  b.metal_make = type.metal_make;
  b.energy_make = type.energy_make;
  b.stealth = type.def.stealth;
  b.heal_ticks = type.heal_ticks;
  Fx mend = type.heal_ticks == 0 || type.heal_ticks > static_cast<std::uint64_t>(kMendScale)
                ? Fx()
                : Fx::from_raw(kMendScale / static_cast<std::int64_t>(type.heal_ticks));

  for (const std::uint16_t index : installed) {
    if (index >= type.enhancements.size()) continue;
    const defs::Enhancement& e = type.enhancements[index];
    b.max_health = b.max_health + e.extra_health;
    mend = mend + e.heal_rate;
    b.work_rate = b.work_rate + e.extra_work_rate;
    b.sight_range = b.sight_range + e.extra_sight;
    b.radar_range = b.radar_range + e.extra_radar;
    b.sonar_range = b.sonar_range + e.extra_sonar;
    b.metal_make = b.metal_make + e.metal_make;
    b.energy_make = b.energy_make + e.energy_make;
    b.energy_upkeep = b.energy_upkeep + e.energy_use;
    for (std::size_t k = 0; k < b.weapons.size(); ++k) {
      if (e.weapons[k]) b.weapons[k] = e.weapons[k];
    }
    b.stealth = b.stealth || e.stealth;
    if (e.cloak) {
      b.cloak = b.cloak ? defs::Cloak{std::max(b.cloak->still_cost, e.cloak->still_cost),
                                      std::max(b.cloak->moving_cost, e.cloak->moving_cost),
                                      std::max(b.cloak->min_distance, e.cloak->min_distance)}
                        : *e.cloak;
    }
    if (e.remote_view && (!b.remote_view || e.remote_view->radius > b.remote_view->radius)) {
      b.remote_view = e.remote_view;
    }
    if (e.regen_aura) {
      if (!b.regen_aura) {
        b.regen_aura = e.regen_aura;
      } else {
        const Fx mine = aura_rating(*b.regen_aura, type.max_health);
        const Fx theirs = aura_rating(*e.regen_aura, type.max_health);
        if (theirs > mine || (theirs == mine && e.regen_aura->radius > b.regen_aura->radius)) {
          b.regen_aura = e.regen_aura;
        }
      }
    }
    if (e.shield && (!b.shield || e.shield->health > b.shield->health ||
                     (e.shield->health == b.shield->health && e.shield->radius > b.shield->radius))) {
      b.shield = e.shield;
    }
    for (std::size_t k = 0; k < 2; ++k) {
      b.jam_ranges[k] = std::max(b.jam_ranges[k], e.jam_ranges[k]);
      b.stealth_ranges[k] = std::max(b.stealth_ranges[k], e.stealth_ranges[k]);
    }
  }
  if (!installed.empty()) {
    if (mend <= Fx()) {
      b.heal_ticks = 0;
    } else {
      const unsigned __int128 ticks =
          (static_cast<unsigned __int128>(3000) << 32) / static_cast<unsigned __int128>(mend.raw());
      b.heal_ticks = std::max<std::uint64_t>(static_cast<std::uint64_t>(ticks >> 16), 1);
    }
  }
  if (alternative) type.toggle_weapons->apply(b.weapons);
  b.ability_shield = b.shield;
  b.healing_aura = b.regen_aura;
  return b;
}

void refit(Sim& sim, unit::UnitId id, std::vector<std::uint16_t> installed, bool switched) {
  unit::Unit* u = sim.unit(id);
  if (u == nullptr) return;
  const defs::UnitType& type = sim.unit_types->types[u->type_index];
  const Fx health_before = u->boost ? u->boost->max_health : type.max_health;
  const defs::WeaponSlots weapons_before = u->boost ? u->boost->weapons : type.weapons;
  const std::optional<defs::Shield> shield_before = u->boost ? u->boost->shield : type.shield;

  u->boost = boost(type, installed, switched);
  u->enhancements = std::move(installed);
  u->toggle = switched;

  const Fx health_after = u->boost ? u->boost->max_health : type.max_health;
  if (health_after > health_before) u->health = u->health + (health_after - health_before);
  u->health = std::min(u->health, health_after);

  const defs::WeaponSlots& weapons_after = u->boost ? u->boost->weapons : type.weapons;
  for (std::size_t k = 0; k < weapons_after.size(); ++k) {
    if (weapons_after[k] == weapons_before[k]) continue;
    reset_slot(u->weapons[k]);
    if (u->script) u->script->supersede_aims(static_cast<std::uint16_t>(k));
  }
  if (!u->cloak_costs(type)) u->wants_cloak = false;
  const std::optional<defs::Shield> shield_after = u->boost ? u->boost->shield : type.shield;
  if (shield_after != shield_before) u->shield.reset();
  if (first_stockpile(sim, weapons_before) != first_stockpile(sim, weapons_after)) {
    u->stockpile = 0;
    u->stockpile_progress = 0;
  }
  u->recorded_footprint.reset();
}

void set_enhancement(Sim& sim, unit::UnitId id, std::uint16_t index, bool install) {
  const unit::Unit* u = sim.unit(id);
  if (u == nullptr) return;
  const defs::UnitType& type = sim.unit_types->types[u->type_index];
  if (index >= type.enhancements.size()) return;
  std::vector<std::uint16_t> kept;
  std::vector<std::uint16_t> removed;
  for (const std::uint16_t present : u->enhancements) {
    const bool goes = install ? present < type.enhancements.size() &&
                                    type.enhancements[present].group == type.enhancements[index].group
                              : present == index;
    (goes ? removed : kept).push_back(present);
  }
  if (install) {
    kept.push_back(index);
  } else {
    removed = {index};
  }
  std::sort(kept.begin(), kept.end());
  const drones::Entitlement before = drones::drone_entitlement(sim, *u);
  refit(sim, id, std::move(kept), u->toggle);
  drones::make_drones(sim, id, before);
  if (type.has_set_enhancement) {
    for (const std::uint16_t r : removed) sim.call_script(id.slot, id.generation, "SetEnhancement", {r, 0});
    if (install) sim.call_script(id.slot, id.generation, "SetEnhancement", {index, 1});
  }
  sim.events.push_back(events::SimEvent::EnhancementChanged{static_cast<std::uint8_t>(install), index, id});
}

}  // namespace zarn_sim::sim::enhance
