// The commanders' campaign perks and the damage cheats as they bend damage, shot energy and work
// rates: `perk_damage` (marksman commanders deal 5/4, armoured commanders take 7/10),
// `shot_energy` (capacitor commanders pay half for manual-fire shots; adjacency bonuses scale the
// rest) and `cheat_damage` (god mode, half or double weapon damage). Pure functions of the battle:
// the thread that holds it.
#pragma once

#include <cstdint>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/player.hpp"
#include "zarn_sim/unit_id.hpp"
#include "zarn_sim/unit_types.hpp"

namespace zarn_sim::sim {
struct Sim;
}

namespace zarn_sim::perks {

using fixed::Fx;

// The perk switches of `Player::perks`, by bit.
enum class Perk : std::uint8_t { Engineer = 0, Armour = 1, Marksman = 2, Instructor = 3, Capacitors = 4 };

bool has_perk(const unit::Player& player, Perk perk) noexcept;

// Damage `amount` from `attacker` to `target` after the commanders' perks: x 5/4 when the attacker
// is a marksman commander other than the target, then x 7/10 when the target is an armoured
// commander; each product clamped to the `Fx` range, each quotient truncated toward zero.
Fx perk_damage(const sim::Sim& sim, unit::UnitId attacker, unit::UnitId target, Fx amount);

// The energy one shot of `weapon` costs `shooter`: half (truncated) for a manual-fire weapon of a
// capacitor commander, then x (1.0 + the unit's energy-per-shot adjacency bonus, 0 below -1.0).
Fx shot_energy(const sim::Sim& sim, unit::UnitId shooter, const defs::WeaponType& weapon);

// Damage `amount` from `attacker` to `target` (owned by `target_owner`) after the cheats: self-
// inflicted damage is never changed; a god-mode player's units take none; otherwise the
// attacker's owner's weapon-damage cheat halves (truncated) or doubles (clamped) it.
Fx cheat_damage(const sim::Sim& sim, unit::UnitId attacker, unit::UnitId target, std::uint8_t target_owner,
                Fx amount);

}  // namespace zarn_sim::perks
