#include "zarn_sim/perks.hpp"

#include <algorithm>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::perks {

namespace {

// The owner of a live commander with `perk`; null otherwise.
bool commander_with(const sim::Sim& sim, unit::UnitId id, Perk perk) {
  const unit::Unit* u = sim.unit(id);
  if (u == nullptr || u->type_index >= sim.unit_types->types.size()) return false;
  if (!sim.unit_types->types[u->type_index].def.commander || u->owner >= sim.players.size()) return false;
  return has_perk(sim.players[u->owner], perk);
}

// x n / d with the product clamped to the `Fx` range before the truncating division.
Fx times(Fx x, std::int64_t n, std::int64_t d) {
  return Fx::from_raw(fixed::detail::clamp_raw(static_cast<__int128>(x.raw()) * n) / d);
}

}  // namespace

bool has_perk(const unit::Player& player, Perk perk) noexcept {
  return player.perks && ((*player.perks >> static_cast<unsigned>(perk)) & 1u) != 0;
}

Fx perk_damage(const sim::Sim& sim, unit::UnitId attacker, unit::UnitId target, Fx amount) {
  if (attacker != target && commander_with(sim, attacker, Perk::Marksman)) amount = times(amount, 5, 4);
  if (commander_with(sim, target, Perk::Armour)) amount = times(amount, 7, 10);
  return amount;
}

Fx shot_energy(const sim::Sim& sim, unit::UnitId shooter, const defs::WeaponType& weapon) {
  Fx energy = weapon.energy_per_shot;
  if (weapon.command_fire && commander_with(sim, shooter, Perk::Capacitors)) energy = Fx::from_raw(energy.raw() / 2);
  const unit::Unit* u = sim.unit(shooter);
  if (u != nullptr && u->adjacency && u->adjacency->energy_per_shot != Fx()) {
    const Fx bonus = u->adjacency->energy_per_shot;
    const Fx factor = bonus < -Fx::from_int(1) ? Fx() : Fx::from_int(1) + bonus;
    energy = factor * energy;
  }
  return energy;
}

Fx cheat_damage(const sim::Sim& sim, unit::UnitId attacker, unit::UnitId target, std::uint8_t target_owner,
                Fx amount) {
  if (attacker == target) return amount;
  if (target_owner < sim.players.size() && sim.players[target_owner].cheat_switches.flags[0]) return Fx();
  const unit::Unit* a = sim.unit(attacker);
  if (a == nullptr || a->owner >= sim.players.size()) return amount;
  switch (sim.players[a->owner].cheat_switches.damage) {
    case -1: return Fx::from_raw(amount.raw() / 2);
    case 1: return amount * std::int64_t{2};
    default: return amount;
  }
}

}  // namespace zarn_sim::perks
