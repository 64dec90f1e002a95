#include "zarn_sim/adjacency.hpp"

#include <algorithm>

namespace zarn_sim::sim::adjacency {

namespace {

bool holds_all(const defs::TokenSet& have, const defs::TokenSet& need) noexcept {
  for (std::size_t i = 0; i < need.words.size(); ++i) {
    if ((have.words[i] & need.words[i]) != need.words[i]) return false;
  }
  return true;
}

bool qualifies(const defs::WeaponTypes& weapons, Affect kind, const defs::UnitType& receiver,
               const defs::WeaponSlots& slots) {
  const Fx zero;
  const auto any_weapon = [&](auto&& test) {
    return std::any_of(slots.begin(), slots.end(), [&](const defs::WeaponSlot& w) {
      return w && *w < weapons.types.size() && test(weapons.types[*w]);
    });
  };
  switch (kind) {
    case Affect::BuildEnergy:
    case Affect::BuildMetal: return receiver.work_rate > zero || receiver.builder;
    case Affect::EnergyUse: return receiver.energy_use > zero;
    case Affect::EnergyPerShot:
      return any_weapon([&](const defs::WeaponType& w) { return !w.def.stockpile && w.energy_per_shot > zero; });
    case Affect::ReloadTime: return any_weapon([](const defs::WeaponType&) { return true; });
    case Affect::EnergyMake:
      return receiver.energy_make > zero || receiver.wind_make > zero || receiver.tidal_make > zero ||
             receiver.energy_use < zero;
    case Affect::MetalMake:
      return receiver.metal_make > zero || receiver.metal_maker > zero || receiver.extraction > zero;
  }
  return false;
}

}  // namespace

Bonuses bonuses_for(const defs::WeaponTypes& weapons, std::span<const defs::AdjacencyRule> rules,
                    const defs::UnitType& receiver, const unit::Unit* unit) {
  const defs::WeaponSlots& slots = unit != nullptr && unit->boost ? unit->boost->weapons : receiver.weapons;
  Bonuses out;
  for (const defs::AdjacencyRule& rule : rules) {
    if (rule.size != 0 && rule.size != receiver.adjacency_size) continue;
    if (!rule.targets || !holds_all(receiver.categories, *rule.targets)) continue;
    if (!qualifies(weapons, rule.affects, receiver, slots)) continue;
    const auto kind = static_cast<std::size_t>(static_cast<Affect::Value>(rule.affects));
    out.sums[kind] = out.sums[kind] + rule.amount;
    out.kinds = static_cast<std::uint8_t>(out.kinds | (1u << kind));
  }
  return out;
}

}  // namespace zarn_sim::sim::adjacency
