// Recording fakes of the seam to movement and orders: every call is written down as text
// ("update_orders(3, 1)", ...) and does a small, deterministic stand-in of the real work, enough to
// run battles end to end: move orders go to the real `Sim::move_to` (queued for the real way
// planning) and head for their point, ground steps head for it at the type's speed, armed units fire at the nearest enemy (drawing from the battle's
// generator), deaths are handled with a plain death event, settling puts a unit on the ground or
// the sea, putting an aircraft in flight lifts it to its cruise height above the ground, an air pad's point and a carried unit's place are their owner's position 8.0 higher, damage
// lowers health (killing at 0), a free spot lies 32.0 along x from the unit, ending a build job clears the work target, and completion marks the unit completed once
// with its event and its type among the owner's built types. Of the commands' calls, giving an
// order replaces or extends the unit's queue, a formation plan puts the first unit of three or
// more aside and the others 16.0 apart in x from the point, a transfer counts the unit, its
// passengers and its drones, a commander is carried when a passenger's type is one, a refit sets the
// toggle, and dropping the current work clears the route. A directly steered unit moves its
// throttle's percent of 1.0 along x; a body standing on an earlier body's spot is pushed its
// radius along x (flagged when it moves). The later phases of the tick are only recorded, except
// that removal releases the slots of dead units whose death is handled. The queries are not
// recorded: the unit grid answers every occupied slot, a remote view is the unit's point with its
// ability's radius, buildings touch when their recorded footprints share an edge, and a building
// takes, from each touching building of its owner, every bonus of that building's type rules (no
// category or size tests); there is no preview.
#pragma once

#include <string>
#include <vector>

#include "zarn_sim/seam.hpp"

namespace zarn_sim::testing {

class RecordingSeam : public sim::Seam {
 public:
  bool record = true;  // benchmarks turn the record off
  std::vector<std::string> calls;

  void avoid_plan(sim::Sim& sim) override;
  std::optional<fixed::FxVec3> ground_step(unit::Unit& unit, const defs::UnitType& type, const world::MoveSpec& spec,
                                           const sim::Sim& sim, const avoid::Steer& steer,
                                           std::uint64_t frame) override;
  void direct_step(unit::Unit& unit, const defs::UnitType& type, const world::MoveSpec& spec, const sim::Sim& sim,
                   const unit::DirectInput& input) override;
  void build_crowd(crowd::CrowdGrid& grid, std::span<const crowd::Body> bodies, const sim::Sim& sim) override;
  std::optional<crowd::Push> body_push(const crowd::CrowdGrid& grid, std::span<const crowd::Body> bodies,
                                       std::size_t index, const sim::Sim& sim) override;
  void move_to(sim::Sim& sim, unit::UnitId unit, const fixed::FxVec3& position, bool forced) override;
  void update_air(sim::Sim& sim, unit::UnitId unit) override;
  void let_go(sim::Sim& sim, unit::UnitId unit) override;
  std::optional<fixed::FxVec3> air_pad_point(const sim::Sim& sim, std::uint8_t owner, const unit::AirPad& pad) override;
  void push_crowds(sim::Sim& sim) override;
  void settle(unit::Unit& unit, const defs::UnitType& type, const world::World& world) override;
  void put_in_flight(sim::Sim& sim, unit::UnitId unit, std::optional<fixed::Fx> cruise) override;
  void rebuild_unit_grid(sim::Sim& sim) override;
  void check_kamikaze(sim::Sim& sim, unit::UnitId unit) override;
  void update_orders(sim::Sim& sim, unit::UnitId unit) override;
  void update_factory(sim::Sim& sim, unit::UnitId unit) override;
  void update_weapons(sim::Sim& sim, unit::UnitId unit) override;
  void update_stockpile(sim::Sim& sim, unit::UnitId unit) override;
  void update_air_base(sim::Sim& sim, unit::UnitId unit) override;
  void query_units(const sim::Sim& sim, const fixed::FxVec3& centre, fixed::Fx radius,
                   std::vector<std::uint32_t>& out) override;
  std::optional<std::pair<fixed::FxVec3, fixed::Fx>> viewing(const sim::Sim& sim, unit::UnitId unit) override;
  std::vector<std::uint32_t> touching(const sim::Sim& sim, const unit::Footprint& footprint,
                                      std::optional<std::uint32_t> leave_out) override;
  std::optional<unit::Adjacency> adjacency_taken(const sim::Sim& sim, const defs::UnitType& type,
                                                 const unit::Unit* unit, std::uint8_t owner,
                                                 const unit::Footprint& footprint,
                                                 std::optional<std::uint32_t> slot) override;
  std::optional<unit::Adjacency> adjacency_preview(const sim::Sim& sim, std::uint64_t type_index,
                                                   const fixed::FxVec3& position, std::uint8_t owner) override;
  void follow_build_pad(sim::Sim& sim, unit::UnitId unit, unit::UnitId pad) override;
  std::optional<fixed::FxVec3> carried_position(const sim::Sim& sim, unit::UnitId unit) override;
  void damage_unit(sim::Sim& sim, unit::UnitId victim, fixed::Fx amount, unit::UnitId attacker,
                   const fixed::FxVec3& velocity) override;
  std::optional<fixed::FxVec3> clear_spot(sim::Sim& sim, unit::UnitId unit, std::int32_t radius,
                                          std::span<const sim::ReservedRect> reserved) override;
  void finish_build_job(sim::Sim& sim, unit::UnitId unit) override;
  void on_completed_inner(sim::Sim& sim, unit::UnitId unit, std::uint32_t argument) override;
  // Any point on the map is a drop spot (at its ground height) while `drops` is set.
  bool drops = true;
  std::optional<fixed::FxVec3> drop_spot(const sim::Sim& sim, std::uint64_t type_index, fixed::Fx x,
                                         fixed::Fx z) override;
  void process_deaths(sim::Sim& sim) override;
  void run_unit_scripts(sim::Sim& sim) override;
  void update_shields(sim::Sim& sim) override;
  void run_interceptors(sim::Sim& sim) override;
  void fly_projectiles(sim::Sim& sim) override;
  void hit_projectiles(sim::Sim& sim) override;
  void burn_features(sim::Sim& sim) override;
  void heal_and_harm(sim::Sim& sim) override;
  void update_drones(sim::Sim& sim) override;
  void decay_and_defeat(sim::Sim& sim) override;
  void mission_waves(sim::Sim& sim) override;
  void mission_end(sim::Sim& sim) override;
  void statistics_and_removal(sim::Sim& sim) override;
  void order_unit(sim::Sim& sim, std::uint8_t player, unit::UnitId unit, const unit::Order& order,
                  bool queue) override;
  void form(sim::Sim& sim, std::uint8_t player, std::span<const unit::UnitId> units, const unit::Order& order,
            bool queue, const formation::Shape& shape) override;
  Plan formation_plan(sim::Sim& sim, std::uint8_t player, std::span<const unit::UnitId> units,
                      const fixed::FxVec3& point, const formation::Shape& shape, bool queue) override;
  void take_over(sim::Sim& sim, std::uint8_t player, unit::UnitId unit) override;
  std::uint32_t transfer_size(const sim::Sim& sim, unit::UnitId unit) override;
  bool carries_commander(const sim::Sim& sim, unit::UnitId unit) override;
  void cancel_production(sim::Sim& sim, unit::UnitId factory) override;
  void refit(sim::Sim& sim, unit::UnitId unit, std::vector<std::uint16_t> enhancements, bool on) override;
  void place_units_bound(sim::Sim& sim, std::uint64_t type_index, std::uint8_t owner, const fixed::FxVec3& position,
                         std::uint32_t count) override;
  void drop_current_work(sim::Sim& sim, unit::UnitId unit) override;

  // The order machine's neighbours. Moving to a goal queues a way request as the orders pass does,
  // a worker's goal cell is the anchor cell of the target point and its way ends there at once,
  // formations let every unit head straight for its point, the grid answers every unit in slot
  // order, `barred` answers the ceasefire, `able` every ability and weapon question, weapons keep
  // their targets and find none bad, cancelling self work drops it; the rest is only recorded.
  bool barred = false;
  bool able = true;
  void move_goal(sim::Sim& sim, unit::UnitId unit, const fixed::FxVec3& point, std::int32_t near) override;
  world::Cell work_goal_cell(sim::Sim& sim, unit::UnitId unit, const defs::UnitType& type,
                             const fixed::FxVec3& point) override;
  void plan_work_way(sim::Sim& sim, unit::UnitId unit, const defs::UnitType& type, const fixed::FxVec3& point,
                     std::int32_t near) override;
  std::pair<fixed::FxVec3, bool> formation_goal(const sim::Sim& sim, unit::UnitId unit,
                                                const fixed::FxVec3& point) override;
  void arrived(sim::Sim& sim, unit::UnitId unit, const fixed::FxVec3& point) override;
  bool ceasefire_bars(const sim::Sim& sim, std::uint8_t player, const fixed::FxVec3& point) override;
  bool can_upgrade_into(const sim::Sim& sim, unit::UnitId unit, std::uint64_t type_index) override;
  bool can_view_afar(const sim::Sim& sim, unit::UnitId unit) override;
  bool can_teleport(const sim::Sim& sim, unit::UnitId unit) override;
  bool may_attack(const sim::Sim& sim, unit::UnitId unit, bool manual) override;
  void cancel_self_work(sim::Sim& sim, unit::UnitId unit) override;
  void apply_build_power(sim::Sim& sim, unit::UnitId worker, fixed::Fx rate, bool builder,
                         unit::UnitId target) override;
  bool keeps_target(const sim::Sim& sim, unit::UnitId unit, std::size_t weapon) override;
  bool bad_target(const sim::Sim& sim, unit::UnitId unit, std::size_t weapon, unit::UnitId target) override;
  void run_order(sim::Sim& sim, unit::UnitId unit, const unit::Order& order) override;

 private:
  void note(std::string text);
  void note(const char* name, unit::UnitId unit);
};

}  // namespace zarn_sim::testing
