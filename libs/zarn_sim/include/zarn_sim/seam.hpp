// The operations the tick calls in movement (avoidance, locomotion, aircraft, crowds) and in
// orders, combat and rules (the unit grid, orders, factories, weapons, stockpiles, air bases, free
// spots, deaths, mission scripts). The tick reaches them only through a `Seam`, so that the
// simulation core runs end to end while those modules are still being built: tests put recording
// fakes behind it (zarn_sim/testing/recording_seam.hpp), and each module's own implementation
// takes a fake's place as it lands. Every call may remove units or reuse slots; callers look units
// up again by id afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zarn_sim/avoid.hpp"
#include "zarn_sim/crowd.hpp"
#include "zarn_sim/direct_input.hpp"
#include "zarn_sim/fixed.hpp"
#include "zarn_sim/formation.hpp"
#include "zarn_sim/order.hpp"
#include "zarn_sim/unit.hpp"
#include "zarn_sim/unit_id.hpp"
#include "zarn_sim/unit_types.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_sim::sim {

struct Sim;

// A rectangle of cells that a free-spot search keeps a unit's footprint off: first column and row,
// width and depth.
struct ReservedRect {
  std::int32_t x0 = 0;
  std::int32_t z0 = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
  friend bool operator==(const ReservedRect&, const ReservedRect&) = default;
};

class Seam {
 public:
  virtual ~Seam() = default;

  // ---- Movement ------------------------------------------------------------------------------

  // Fills `Sim::avoidance`, one entry per unit slot; by default `avoid::plan`.
  virtual void avoid_plan(Sim& sim);
  // One tick of a ground unit: moves it; answers the goal it wants a new way to when it is stuck,
  // else none. Changes only `unit` (it runs on the pool). By default `Sim::ground_step`.
  virtual std::optional<fixed::FxVec3> ground_step(unit::Unit& unit, const defs::UnitType& type,
                                                   const world::MoveSpec& spec, const Sim& sim,
                                                   const avoid::Steer& steer, std::uint64_t frame);
  // One tick of a unit a player steers directly, from the driver's input; changes `unit` in place
  // (it runs on the pool).
  virtual void direct_step(unit::Unit& unit, const defs::UnitType& type, const world::MoveSpec& spec, const Sim& sim,
                           const unit::DirectInput& input) = 0;
  // Buckets the crowd's bodies into `grid`; by default `CrowdGrid::build`.
  virtual void build_crowd(crowd::CrowdGrid& grid, std::span<const crowd::Body> bodies, const Sim& sim);
  // The push the crowd gives body `index`, if any. Changes nothing (it runs on the pool). By
  // default `crowd::body_push`.
  virtual std::optional<crowd::Push> body_push(const crowd::CrowdGrid& grid, std::span<const crowd::Body> bodies,
                                               std::size_t index, const Sim& sim);
  // Moves a unit and keeps the indexes, footprints and dependants up to date.
  virtual void move_to(Sim& sim, unit::UnitId unit, const fixed::FxVec3& position, bool forced) = 0;
  // One tick of flight of an aircraft; by default `Sim::update_air`.
  virtual void update_air(Sim& sim, unit::UnitId unit);
  // Ends direct control of a unit.
  virtual void let_go(Sim& sim, unit::UnitId unit) = 0;
  // Where an aircraft rests on its air pad for its owner; none when the pad cannot take it. By
  // default `Sim::air_pad_point`.
  virtual std::optional<fixed::FxVec3> air_pad_point(const Sim& sim, std::uint8_t owner, const unit::AirPad& pad);
  // Builds the crowd grid and pushes overlapping bodies apart; by default `Sim::crowd_units`.
  virtual void push_crowds(Sim& sim);
  // Puts a unit on its surface: its height (the sea for hover and naval types when it is higher),
  // pitch and roll from the ground. Changes only `unit`. By default `Sim::settle`.
  virtual void settle(unit::Unit& unit, const defs::UnitType& type, const world::World& world);
  // Puts an aircraft into the air at once, at `cruise` above the ground when given; by default
  // `Sim::put_in_flight`.
  virtual void put_in_flight(Sim& sim, unit::UnitId unit, std::optional<fixed::Fx> cruise);

  // ---- Orders, combat and rules --------------------------------------------------------------

  // Refills the unit grid from the unit slots; by default `UnitGrid::rebuild`.
  virtual void rebuild_unit_grid(Sim& sim);
  // By default `combat::check_kamikaze` with the unit type's radius and trigger distance.
  virtual void check_kamikaze(Sim& sim, unit::UnitId unit);
  // One tick of a unit's order machine; by default `Sim::update_orders`.
  virtual void update_orders(Sim& sim, unit::UnitId unit);
  // One tick of a factory's production; by default `Sim::update_factory`.
  virtual void update_factory(Sim& sim, unit::UnitId unit);
  // One tick of a unit's weapons: targets, aiming, reloads and firing; by default
  // `combat::update_weapons`.
  virtual void update_weapons(Sim& sim, unit::UnitId unit);
  // One tick of a unit's stockpile; by default `combat::update_stockpile`.
  virtual void update_stockpile(Sim& sim, unit::UnitId unit);
  // One tick of an air repair pad; by default `drones::update_air_base`.
  virtual void update_air_base(Sim& sim, unit::UnitId unit);
  // Fills `out` (emptied first) with the slots the unit grid files in the cells that the square of
  // half-side `radius` around `centre` overlaps; no distance test. Changes nothing else. By default
  // `UnitGrid::query`.
  virtual void query_units(const Sim& sim, const fixed::FxVec3& centre, fixed::Fx radius,
                           std::vector<std::uint32_t>& out);
  // The point (y = 0) and range a unit reveals by remote view now, if any. Changes nothing.
  virtual std::optional<std::pair<fixed::FxVec3, fixed::Fx>> viewing(const Sim& sim, unit::UnitId unit) = 0;
  // The slots of the placed buildings whose footprints share an edge with `footprint`, ascending,
  // without `leave_out`. Changes nothing. By default `adjacency::touching`.
  virtual std::vector<std::uint32_t> touching(const Sim& sim, const unit::Footprint& footprint,
                                              std::optional<std::uint32_t> leave_out);
  // The adjacency bonuses a building of `type` with `footprint` takes from `owner`'s touching
  // buildings; none when nobody gives it anything. Changes nothing. By default
  // `adjacency::adjacency_taken`.
  virtual std::optional<unit::Adjacency> adjacency_taken(const Sim& sim, const defs::UnitType& type,
                                                         const unit::Unit* unit, std::uint8_t owner,
                                                         const unit::Footprint& footprint,
                                                         std::optional<std::uint32_t> slot);
  // The bonuses a building of type `type_index` centred at `position` would take from `owner`'s
  // buildings; none when no type has adjacency rules. Changes nothing. By default what
  // `adjacency::adjacency_preview` says it would take.
  virtual std::optional<unit::Adjacency> adjacency_preview(const Sim& sim, std::uint64_t type_index,
                                                           const fixed::FxVec3& position, std::uint8_t owner);
  // Keeps an unfinished unit on the factory piece that builds it; by default
  // `Sim::follow_build_pad`.
  virtual void follow_build_pad(Sim& sim, unit::UnitId unit, unit::UnitId pad);
  // Where a carried unit sits on its carrier; none when it has no place there.
  virtual std::optional<fixed::FxVec3> carried_position(const Sim& sim, unit::UnitId unit) = 0;
  // Deals `amount` of damage to a unit from `attacker` hitting at `velocity`; by default
  // `combat::damage_unit`.
  virtual void damage_unit(Sim& sim, unit::UnitId victim, fixed::Fx amount, unit::UnitId attacker,
                           const fixed::FxVec3& velocity);
  // The cheat rules' and the commander perks' change to a dose of damage; by default
  // `perks::cheat_damage` and `perks::perk_damage`.
  virtual fixed::Fx cheat_damage(const Sim& sim, unit::UnitId attacker, unit::UnitId target, std::uint8_t owner,
                                 fixed::Fx amount);
  virtual fixed::Fx perk_damage(const Sim& sim, unit::UnitId attacker, unit::UnitId target, fixed::Fx amount);
  // The area stun of weapon `weapon` around `centre` after its blast; by default `combat::stun_round`.
  virtual void stun_round(Sim& sim, std::uint64_t weapon, const fixed::FxVec3& centre, unit::UnitId shooter,
                          bool owned, std::uint8_t owner, std::optional<unit::UnitId> direct);
  // A free place where the unit could stand within `radius` cells of where it stands, its footprint
  // clear of the reserved rectangles when that is possible; none when there is no such place.
  // By default `Sim::clear_spot`.
  virtual std::optional<fixed::FxVec3> clear_spot(Sim& sim, unit::UnitId unit, std::int32_t radius,
                                                  std::span<const ReservedRect> reserved);
  // Ends a unit's build, repair or assist work (its "StopBuilding" script when it had a target);
  // by default `Sim::finish_build_job`.
  virtual void finish_build_job(Sim& sim, unit::UnitId unit);
  // Handles a unit's completion once: its completion event, standing states, activation, wind and
  // extraction scripts, and its drones when bit 0 of `argument` is set; by default
  // `Sim::on_completed_inner`.
  virtual void on_completed_inner(Sim& sim, unit::UnitId unit, std::uint32_t argument);
  // The nearest place around (x, z) where a unit of type `type_index` can be set down, as its
  // footprint's centre on the footprint's top; none when there is none. Changes nothing.
  virtual std::optional<fixed::FxVec3> drop_spot(const Sim& sim, std::uint64_t type_index, fixed::Fx x,
                                                 fixed::Fx z) = 0;
  // Handles the units marked dead whose death is not handled yet; by default
  // `combat::process_deaths`.
  virtual void process_deaths(Sim& sim);
  // Advances the mission's unit scripts by one step.
  virtual void run_unit_scripts(Sim& sim) = 0;

  // ---- Later phases of the tick ---------------------------------------------------------------

  // Shield charge and regeneration, and the list of this tick's shield bubbles.
  virtual void update_shields(Sim& sim) = 0;
  // Interceptor weapons choose missiles to shoot down and fire.
  virtual void run_interceptors(Sim& sim) = 0;
  // Guides and moves every projectile one tick.
  virtual void fly_projectiles(Sim& sim) = 0;
  // Hits, impacts and blasts; compacts the projectile list and adds this tick's launches.
  virtual void hit_projectiles(Sim& sim) = 0;
  virtual void burn_features(Sim& sim) = 0;
  // Water damage, regeneration and healing auras.
  virtual void heal_and_harm(Sim& sim) = 0;
  // The drone phase; by default `drones::update_drones`.
  virtual void update_drones(Sim& sim);
  // Decay of abandoned buildings, defeat and self-destructs.
  virtual void decay_and_defeat(Sim& sim) = 0;
  // Mission waves and held areas.
  virtual void mission_waves(Sim& sim) = 0;
  // Mission attackers and the end of a mission.
  virtual void mission_end(Sim& sim) = 0;
  // Statistics and the removal of the dead.
  virtual void statistics_and_removal(Sim& sim) = 0;

  // ---- Commands ------------------------------------------------------------------------------

  // Gives one unit of `player` an order, appended to its queue or replacing it, with the order
  // machine's own checks; by default `Sim::order_unit`.
  virtual void order_unit(Sim& sim, std::uint8_t player, unit::UnitId unit, const unit::Order& order, bool queue);
  // Sends the units of `player` off as one formation with `shape`.
  virtual void form(Sim& sim, std::uint8_t player, std::span<const unit::UnitId> units, const unit::Order& order,
                    bool queue, const formation::Shape& shape) = 0;
  // A formation's spots without the formation: which unit goes where around `point`, and the units
  // that take no spot.
  struct Plan {
    std::vector<std::pair<unit::UnitId, fixed::FxVec3>> planned;
    std::vector<unit::UnitId> left_out;
  };
  virtual Plan formation_plan(Sim& sim, std::uint8_t player, std::span<const unit::UnitId> units,
                              const fixed::FxVec3& point, const formation::Shape& shape, bool queue) = 0;
  // Puts a unit under a player's direct control.
  virtual void take_over(Sim& sim, std::uint8_t player, unit::UnitId unit) = 0;
  // The number of units that change hands with a unit: itself, what it carries, its drones; by
  // default `Sim::transfer_size`.
  virtual std::uint32_t transfer_size(const Sim& sim, unit::UnitId unit);
  // Whether a commander travels inside the unit.
  virtual bool carries_commander(const Sim& sim, unit::UnitId unit) = 0;
  // Stops the unit a factory is building; by default `Sim::cancel_production`.
  virtual void cancel_production(Sim& sim, unit::UnitId factory);
  // Installs the unit's enhancements again with its toggle switched `on` or off.
  virtual void refit(Sim& sim, unit::UnitId unit, std::vector<std::uint16_t> enhancements, bool on) = 0;
  // Places up to `count` new units of a type near `position`, as many as the unit limit allows.
  virtual void place_units_bound(Sim& sim, std::uint64_t type_index, std::uint8_t owner,
                                 const fixed::FxVec3& position, std::uint32_t count) = 0;
  // Forgets the order machine's work on a unit's current order, and its movement way and path.
  virtual void drop_current_work(Sim& sim, unit::UnitId unit) = 0;

  // ---- What the order machine and the work operations call ----------------------------------

  // Sends a unit toward `point` with an arrival tolerance of `near` cells: queued as a way request
  // during the orders pass, planned at once otherwise.
  virtual void move_goal(Sim& sim, unit::UnitId unit, const fixed::FxVec3& point, std::int32_t near);
  // The goal cell of the aim of a unit of `type` from where it stands toward `point` with a
  // tolerance of one cell.
  virtual world::Cell work_goal_cell(Sim& sim, unit::UnitId unit, const defs::UnitType& type,
                                     const fixed::FxVec3& point);
  // Plans a worker's way at once (never queued, no flow fields) toward `point` with a tolerance of
  // `near` cells, aimed as `work_goal_cell` aims.
  virtual void plan_work_way(Sim& sim, unit::UnitId unit, const defs::UnitType& type, const fixed::FxVec3& point,
                             std::int32_t near);
  // Where a unit ordered to `point` heads now (its gather point while its formation gathers) and
  // whether its formation holds it back.
  virtual std::pair<fixed::FxVec3, bool> formation_goal(const Sim& sim, unit::UnitId unit,
                                                        const fixed::FxVec3& point) = 0;
  // A unit reached its formation place at `point`.
  virtual void arrived(Sim& sim, unit::UnitId unit, const fixed::FxVec3& point) = 0;
  // Whether the ceasefire bars `player` from building at `point`; by default
  // `mutators::ceasefire_bars`.
  virtual bool ceasefire_bars(const Sim& sim, std::uint8_t player, const fixed::FxVec3& point);
  // By default `upgrade::can_upgrade_into`.
  virtual bool can_upgrade_into(const Sim& sim, unit::UnitId unit, std::uint64_t type_index);
  virtual bool can_view_afar(const Sim& sim, unit::UnitId unit) = 0;
  virtual bool can_teleport(const Sim& sim, unit::UnitId unit) = 0;
  // Whether some weapon of the unit may take an ordered attack (`manual` false) or manual fire.
  virtual bool may_attack(const Sim& sim, unit::UnitId unit, bool manual) = 0;
  // Ends the upgrade or enhancement a unit works on for itself; by default
  // `upgrade::cancel_self_work`.
  virtual void cancel_self_work(Sim& sim, unit::UnitId unit);
  // Spends a worker's build power of `rate` (its raw value in work units) on `target` (building,
  // helping or repairing); by default `Sim::apply_build_power`.
  virtual void apply_build_power(Sim& sim, unit::UnitId worker, fixed::Fx rate, bool builder,
                                 unit::UnitId target);
  // Whether weapon slot `weapon` still has a valid unit target that is not a bad target for it; by
  // default `combat::target_valid` and `combat::bad_target`.
  virtual bool keeps_target(const Sim& sim, unit::UnitId unit, std::size_t weapon);
  // Whether `target` is a bad target for weapon slot `weapon` of the unit; by default
  // `combat::bad_target` (false for stale ids).
  virtual bool bad_target(const Sim& sim, unit::UnitId unit, std::size_t weapon, unit::UnitId target);
  // One tick of a head order that the order machine hands on (fight, patrol, guard, transport,
  // attacks, repair, reclaim, capture, upgrades, remote view and teleport).
  virtual void run_order(Sim& sim, unit::UnitId unit, const unit::Order& order) = 0;
};

}  // namespace zarn_sim::sim
