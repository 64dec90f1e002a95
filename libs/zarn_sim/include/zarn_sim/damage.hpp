// Harm in battle: where a projectile's flight of this tick first strikes something
// (`projectile_impact`), which units it may strike (`projectile_hits_unit`), blasts over the units
// and map features around a point (`blast_excluding`), one dose of damage to one unit with its
// modifiers, script call and return fire (`damage_unit`), damage and fire on map features, and
// the completion of deaths (`process_deaths`: kill credit, the "Killed" script, wrecks, death
// explosions in up to 9 rounds a tick, builders and attached units let go). Everything runs on the
// simulation's thread inside the tick, in fixed point and in fixed orders; the only random draws
// are a feature's fire chance and burn time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/projectile.hpp"
#include "zarn_sim/shield.hpp"
#include "zarn_sim/unit_id.hpp"
#include "zarn_sim/unit_types.hpp"

namespace zarn_sim::sim {
struct Sim;
}

namespace zarn_sim::combat {

// The attacker of damage without a source.
inline constexpr unit::UnitId kNoAttacker{0xFFFFFFFF, 0};
// At most this many rounds of deaths a tick; a longer chain goes on in the next tick.
inline constexpr std::uint32_t kDeathRounds = 9;

// The first strike along a projectile's segment of this tick.
struct Impact {
  fixed::Fx t;  // fraction of the segment, 0 ... 1.0
  fixed::FxVec3 pos;
  bool hit_unit = false;
  unit::UnitId unit;
  std::uint32_t kind = 2;  // 0 strike, 1 shield bubble, 2 no strike this tick
  unit::UnitId bubble;
  bool in_water = false;  // at or below the sea over ground below it
  friend bool operator==(const Impact&, const Impact&) = default;
};

struct BlastFlags {
  bool in_water = false;               // for the blast event
  bool spare_flying_aircraft = false;  // aircraft in the air take nothing
  bool enemies_only = false;           // only enemies of `enemy_of` take anything
  std::uint8_t enemy_of = 0;
  friend bool operator==(const BlastFlags&, const BlastFlags&) = default;
};

// Whether this projectile may strike this unit.
bool projectile_hits_unit(const sim::Sim& sim, const Projectile& projectile, const defs::WeaponType& weapon,
                          const unit::Unit& target);
// The earliest of a unit's hit sphere, the water, the ground, the map's edge and an enemy bubble
// along the projectile's segment from its previous position to its position; `scratch` receives
// the grid query. Changes nothing else.
Impact projectile_impact(const sim::Sim& sim, const Projectile& projectile, const defs::WeaponType& weapon,
                         std::vector<std::uint32_t>& scratch);
// One blast of `weapon` at `centre`: its event, the bubbles it drains, falloff damage (or
// paralysis) to the units around it, damage and fire to the features and the weapon's stun.
void blast_excluding(sim::Sim& sim, const defs::WeaponType& weapon, const fixed::FxVec3& centre,
                     unit::UnitId shooter, bool owned, std::uint8_t owner, std::optional<unit::UnitId> direct,
                     const BlastFlags& flags, fixed::Fx sub_tick, const sim::shield::StruckBubble& struck,
                     std::span<const unit::UnitId> excluded, bool exclude_shooter);
// One dose of damage: cheats and perks, the ceasefire, toughness, armour, experience, the personal
// shield, health and death, events, the "HitByWeapon" script and return fire. `direction` points
// from the source toward the target; an attacker slot holding no unit means no attacker.
void damage_unit(sim::Sim& sim, unit::UnitId target, fixed::Fx amount, unit::UnitId attacker,
                 const fixed::FxVec3& direction);
// Damages a feature or, by its fire chance (a percentage), sets it burning; a destroyed feature
// leaves its dead form.
void hit_feature(sim::Sim& sim, std::size_t index, fixed::Fx amount, std::uint32_t fire_chance);
// Takes a feature off the map and puts the named feature in its place (nothing for an empty or
// unknown name).
void replace_feature(sim::Sim& sim, std::size_t index, std::string_view name);
// Sets a feature burning for its burn time.
void ignite(sim::Sim& sim, std::size_t index);
// Sets burning every flammable feature within `radius` of `centre` (horizontally), in index
// order; answers how many.
std::uint32_t ignite_around(sim::Sim& sim, const fixed::FxVec3& centre, fixed::Fx radius);
// Completes the deaths of the tick in rounds until no new death is left or 9 rounds have run.
void process_deaths(sim::Sim& sim);

}  // namespace zarn_sim::combat
