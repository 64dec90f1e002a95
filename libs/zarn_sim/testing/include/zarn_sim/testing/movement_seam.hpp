// The recording fakes with the simulation's own movement: avoidance, ground steps, crowds and
// settling run the real code, and the unit grid that avoidance asks for neighbours is a plain
// index of unit slots in squares of 128 world units, refilled when the tick rebuilds the grid.
// For the movement tests and benchmarks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn_sim/testing/recording_seam.hpp"

namespace zarn_sim::testing {

class MovingSeam : public RecordingSeam {
 public:
  void avoid_plan(sim::Sim& sim) override { Seam::avoid_plan(sim); }
  std::optional<fixed::FxVec3> ground_step(unit::Unit& unit, const defs::UnitType& type, const world::MoveSpec& spec,
                                           const sim::Sim& sim, const avoid::Steer& steer,
                                           std::uint64_t frame) override {
    return Seam::ground_step(unit, type, spec, sim, steer, frame);
  }
  void build_crowd(crowd::CrowdGrid& grid, std::span<const crowd::Body> bodies, const sim::Sim& sim) override {
    Seam::build_crowd(grid, bodies, sim);
  }
  std::optional<crowd::Push> body_push(const crowd::CrowdGrid& grid, std::span<const crowd::Body> bodies,
                                       std::size_t index, const sim::Sim& sim) override {
    return Seam::body_push(grid, bodies, index, sim);
  }
  void push_crowds(sim::Sim& sim) override { Seam::push_crowds(sim); }
  void settle(unit::Unit& unit, const defs::UnitType& type, const world::World& world) override {
    Seam::settle(unit, type, world);
  }
  void rebuild_unit_grid(sim::Sim& sim) override;
  // The slots filed in the squares that the square of half-side `radius` around `centre` overlaps:
  // rows of squares in increasing z, squares in increasing x, slots ascending in each.
  void query_units(const sim::Sim& sim, const fixed::FxVec3& centre, fixed::Fx radius,
                   std::vector<std::uint32_t>& out) override;

 private:
  std::int64_t cols_ = 0;
  std::int64_t rows_ = 0;
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> slots_;
};

}  // namespace zarn_sim::testing
