// Recording fakes of the seam to movement and orders: every call is written down as text
// ("update_orders(3, 1)", ...) and does a small, deterministic stand-in of the real work, enough to
// run battles end to end: move orders go to the real `Sim::move_to` (queued for the real way
// planning) and head for their point, ground steps head for it at the type's speed, armed units fire at the nearest enemy (drawing from the battle's
// generator), deaths are handled with a plain death event, settling puts a unit on the ground or
// the sea, an air pad's point and a carried unit's place are their owner's position 8.0 higher, damage
// lowers health (killing at 0), a free spot lies 32.0 along x from the unit, ending a build job clears the work target, and completion marks the unit completed once
// with its event and its type among the owner's built types. Of the commands' calls, giving an
// order replaces or extends the unit's queue, a formation plan puts the first unit of three or
// more aside and the others 16.0 apart in x from the point, a transfer counts the unit, its
// passengers and its drones, a commander is carried when a passenger's type is one, a refit sets the
// toggle, and dropping the current work clears the route. A directly steered unit moves its
// throttle's percent of 1.0 along x; a body standing on an earlier body's spot is pushed its
// radius along x (flagged when it moves). The later phases of the tick are only recorded, except
// that removal releases the slots of dead units whose death is handled.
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
  void rebuild_unit_grid(sim::Sim& sim) override;
  void check_kamikaze(sim::Sim& sim, unit::UnitId unit) override;
  void update_orders(sim::Sim& sim, unit::UnitId unit) override;
  void update_factory(sim::Sim& sim, unit::UnitId unit) override;
  void update_weapons(sim::Sim& sim, unit::UnitId unit) override;
  void update_stockpile(sim::Sim& sim, unit::UnitId unit) override;
  void update_air_base(sim::Sim& sim, unit::UnitId unit) override;
  void update_cloak(sim::Sim& sim, unit::UnitId unit) override;
  void follow_build_pad(sim::Sim& sim, unit::UnitId unit, unit::UnitId pad) override;
  std::optional<fixed::FxVec3> carried_position(const sim::Sim& sim, unit::UnitId unit) override;
  void damage_unit(sim::Sim& sim, unit::UnitId victim, fixed::Fx amount, unit::UnitId attacker,
                   const fixed::FxVec3& velocity) override;
  std::optional<fixed::FxVec3> clear_spot(sim::Sim& sim, unit::UnitId unit, std::int32_t radius,
                                          std::span<const sim::ReservedRect> reserved) override;
  void finish_build_job(sim::Sim& sim, unit::UnitId unit) override;
  void on_completed_inner(sim::Sim& sim, unit::UnitId unit, std::uint32_t argument) override;
  void process_deaths(sim::Sim& sim) override;
  void run_unit_scripts(sim::Sim& sim) override;
  void rebuild_vision(sim::Sim& sim) override;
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
  void refresh_adjacency(sim::Sim& sim) override;
  void run_economy(sim::Sim& sim) override;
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

 private:
  void note(std::string text);
  void note(const char* name, unit::UnitId unit);
};

}  // namespace zarn_sim::testing
