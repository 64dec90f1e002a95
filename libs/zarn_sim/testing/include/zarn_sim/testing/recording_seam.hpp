// Recording fakes of the seam to movement and orders: every call is written down as text
// ("update_orders(3, 1)", ...) and does a small, deterministic stand-in of the real work, enough to
// run battles end to end: move orders queue ways, planning gives each way its goal, ground steps
// head for it at the type's speed, armed units fire at the nearest enemy (drawing from the battle's
// generator), deaths are handled with a plain death event, settling puts a unit on the ground or
// the sea, an air pad's point and a carried unit's place are their owner's position 8.0 higher, damage
// lowers health (killing at 0), ending a build job clears the work target, and completion marks the unit completed once
// with its event and its type among the owner's built types.
#pragma once

#include <string>
#include <vector>

#include "zarn_sim/seam.hpp"

namespace zarn_sim::testing {

class RecordingSeam : public sim::Seam {
 public:
  bool record = true;  // benchmarks turn the record off
  std::vector<std::string> calls;

  void plan_ways(sim::Sim& sim) override;
  void avoid_plan(sim::Sim& sim) override;
  std::optional<fixed::FxVec3> ground_step(unit::Unit& unit, const defs::UnitType& type, const world::MoveSpec& spec,
                                           const sim::Sim& sim, const avoid::Steer& steer,
                                           std::uint64_t frame) override;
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
  void finish_build_job(sim::Sim& sim, unit::UnitId unit) override;
  void on_completed_inner(sim::Sim& sim, unit::UnitId unit, std::uint32_t argument) override;
  void process_deaths(sim::Sim& sim) override;
  void run_unit_scripts(sim::Sim& sim) override;

 private:
  void note(std::string text);
  void note(const char* name, unit::UnitId unit);
};

}  // namespace zarn_sim::testing
