// Weapons in battle: the questions a weapon asks about a target (can it reach it, do the slot's
// category rules admit it, does it stay valid), aiming (the aim point, the aim origin, the launch
// pitch, the terrain in the way, the unit's aim script), the shot itself with its cost, scripts,
// spread, projectile and timers, the per-tick weapon update with its target choice, the Attack and
// ManualFire orders and the movement of units that approach a point while fighting. Everything
// runs on the simulation's thread inside the tick, in fixed point and in fixed orders; the only
// random draws are the spread of a shot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/order.hpp"
#include "zarn_sim/unit.hpp"
#include "zarn_sim/unit_id.hpp"
#include "zarn_sim/unit_types.hpp"

namespace zarn_sim::sim {
struct Sim;
}

namespace zarn_sim::combat {

using fixed::Fx;
using fixed::FxVec3;

// A search skips a unit it gave up on for this many ticks.
inline constexpr std::uint64_t kIgnoreTicks = 60;

// ---- Bodies ----------------------------------------------------------------------------------

struct Sphere {
  FxVec3 centre;
  Fx radius;
  friend bool operator==(const Sphere&, const Sphere&) = default;
};

// The sphere weapons aim at and strike: h = max(model height, 8.0) / 2, R = max(radius, h), the
// radius max(R, 8.0) x 3/4; a ship without a waterline keeps h at most half that radius; the centre
// is h above the unit's foot (its position less the waterline).
Sphere hit_sphere(const defs::UnitType& type, const unit::Unit& unit);
// Where a unit's weapons leave without a script piece: its foot plus half its model height.
Fx launch_height(const defs::UnitType& type, const unit::Unit& unit);

// ---- Target predicates -------------------------------------------------------------------------

// A unit counts as in the air when it is an aircraft that has not landed.
bool in_the_air(const sim::Sim& sim, const unit::Unit& unit);
// Whether the weapon can reach the target at all (submerged units, torpedoes and water).
bool weapon_reaches(const sim::Sim& sim, const defs::WeaponType& weapon, const unit::Target& target);
// The slot's only-target rule: true without one, else only for a live unit in its categories that
// the weapon can hit.
bool only_allows(const sim::Sim& sim, const defs::UnitType& shooter, std::size_t slot,
                 const defs::WeaponType& weapon, const unit::Target& target);
// The weapon can hit the unit's class, it is not submerged out of reach, and a torpedo finds water.
bool can_engage(const sim::Sim& sim, const defs::WeaponType& weapon, const unit::Unit& target);
// The target type falls in the slot's bad-target categories.
bool bad_target(const defs::UnitTypes& types, std::uint64_t shooter_type, std::size_t slot, std::uint64_t target_type);
// A slot other than the first that leaves its bad targets to the others.
bool keeps_to_own_targets(const sim::Sim& sim, const defs::UnitType& shooter, std::size_t slot,
                          const defs::WeaponType& weapon, std::uint64_t target_type, std::uint8_t owner);
// Whether a unit target stays a valid target of this weapon of the shooter.
bool target_valid(const sim::Sim& sim, unit::UnitId shooter, const defs::WeaponType& weapon,
                  const unit::Target& target);
// An enemy building the unit may keep attacking after it no longer passes `target_valid`.
bool held_building(const sim::Sim& sim, const unit::Target& target, std::uint8_t owner);
// The target is closer to (x, z) than a positive minimum range (projectiles never are).
bool too_near(const sim::Sim& sim, Fx x, Fx z, Fx min_range, const unit::Target& target);
// A unit at the surface or below it over water.
bool in_water(const sim::Sim& sim, const unit::Unit& unit);
// Whether a ballistic shot of speed `v` a tick carries to the offset under `gravity`.
bool shell_carries(Fx gravity, Fx v, Fx dx, Fx dz, Fx dy);

// ---- Aiming ----------------------------------------------------------------------------------

struct Pitch {
  bool ok = false;
  std::int32_t pitch = 0;  // 16-bit elevation angle, sign-extended
  friend bool operator==(const Pitch&, const Pitch&) = default;
};

// The point a weapon aims at on a target; none for a target that is gone.
std::optional<FxVec3> weapon_target_point(const sim::Sim& sim, const unit::Target& target, bool water_weapon,
                                          bool torpedo);
// Where slot `slot` of a unit fires from: its aim-from piece (asked of the script once per type and
// slot), else the unit's centre.
FxVec3 aim_from_point(sim::Sim& sim, unit::UnitId id, std::size_t slot);
// The low-arc launch pitch toward the offset for a trajectory class.
Pitch launch_pitch(Fx gravity, Fx speed, defs::Trajectory trajectory, const FxVec3& offset);
// Whether the terrain leaves the path from `origin` to `target` open.
bool line_of_fire_clear(const sim::Sim& sim, const FxVec3& origin, const FxVec3& target, Fx speed,
                        defs::Trajectory trajectory, std::int32_t pitch);
// Whether slot `slot` counts as aimed at (heading relative to the unit, pitch); (re)starts the
// slot's aim script when due.
bool aim_weapon(sim::Sim& sim, unit::UnitId id, std::size_t slot, std::int32_t heading, std::int32_t pitch);

// ---- Firing ----------------------------------------------------------------------------------

// One shot of slot `slot` at `target`: cost or stockpile, scripts, recoil, spread, projectile,
// `WeaponFired` and the burst and reload timers. True when a projectile was launched.
bool fire(sim::Sim& sim, unit::UnitId id, std::size_t slot, const defs::WeaponType& weapon, unit::Target target,
          FxVec3 aim, std::int32_t pitch);
// Whether no friendly unit stands in the way of the shot; the answer is kept for 6 ticks.
bool clear_of_friends(sim::Sim& sim, unit::UnitId id, std::size_t slot, std::uint8_t owner, const FxVec3& origin,
                      const FxVec3& aim, const defs::WeaponType& weapon, std::int32_t pitch,
                      const unit::Target& target);

// ---- Weapon update, attack orders, engaging movement -----------------------------------------

// One tick of a unit's weapons: timers, target choice, aiming and firing.
void update_weapons(sim::Sim& sim, unit::UnitId id);
// One tick of a head `Attack` or `ManualFire` order: the target followed, the order ended when
// the target is gone or out of reach of every weapon, the unit walked into range or kept off.
void attack_step(sim::Sim& sim, unit::UnitId id, const unit::Target& target, bool manual);
// A kamikaze unit schedules its own detonation for this tick when an enemy that is not an aircraft
// comes within its trigger distance (`distance` x 1.0 when above 0, else `radius` + 24.0) plus that
// unit's radius.
void check_kamikaze(sim::Sim& sim, unit::UnitId id, Fx radius, double distance);
// Moves a unit toward `goal`, halting while a weapon can hit its target; true on arrival.
bool advance_engaging(sim::Sim& sim, unit::UnitId id, const FxVec3& goal, std::optional<Fx> tolerance);
// Backs a unit with a minimum range `near` away from `point` (it stands `distance` from it and
// engages up to `engage`); true while it keeps off.
bool keep_off(sim::Sim& sim, unit::UnitId id, const FxVec3& point, Fx distance, Fx near, Fx engage);

// ---- Air attacks -------------------------------------------------------------------------------

// Steers a plane one tick of its attack pass on `point`: a run-in at the point, shifted sideways by
// its attack lane, then a straight run-out past it before the next pass. Sets the plane's goal and
// pass state; `point` becomes where it now heads.
void air_attack_pass(sim::Sim& sim, unit::UnitId id, FxVec3& point);
// Whether a bomb of blast radius `blast` that the unit released now from `origin` would land close
// enough to `aim` on `target`.
bool bomb_on_target(const sim::Sim& sim, unit::UnitId id, const FxVec3& origin, const FxVec3& aim, Fx blast,
                    const unit::Target& target);
// How far ahead a bomber of `type` looks for targets under `gravity`: its throw from cruise height
// plus 160.0, never below its sight.
Fx bomber_lookout(Fx gravity, const defs::UnitType& type);

// ---- Stockpiles and stuns ---------------------------------------------------------------------

inline constexpr std::uint32_t kMaxStockpile = 10;
inline constexpr std::uint64_t kMaxStunTicks = 1800;

// One tick of building a round for the unit's first stockpile weapon (up to `kMaxStockpile`
// ready): at most one tick of work, no more than the owner's supply share, and only as much as
// the stores pay for; the round's metal and energy per shot (scaled by the unit's build adjacency
// bonuses) are paid bit by bit so that a whole round costs exactly its price. A unit that must be
// switched on to stockpile works only while active. The work done is kept in `stockpile_progress`
// as a raw `Fx` count of ticks.
void update_stockpile(sim::Sim& sim, unit::UnitId id);
// The progress of the round being built, 0 ... 1.0, for display.
Fx stockpile_fraction(const sim::Sim& sim, const unit::Unit& unit);

// One area stun of `weapon` (nothing unless `owned` and the weapon has a stun) around `centre`:
// every live enemy of `owner` within reach (the direct target regardless of distance), not held,
// not submerged unless the weapon is a water weapon, not immune, not an aircraft and not in the
// stun's exempt categories, is paralysed until at least now + the stun's ticks, never beyond
// now + `kMaxStunTicks`; the shooter, when alive, becomes its last attacker. Nothing during the
// ceasefire.
void stun_round(sim::Sim& sim, const defs::WeaponType& weapon, const FxVec3& centre, unit::UnitId shooter, bool owned,
                std::uint8_t owner, std::optional<unit::UnitId> direct_target);

}  // namespace zarn_sim::combat
