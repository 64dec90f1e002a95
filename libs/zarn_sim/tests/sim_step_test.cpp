#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/recording_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Command;
using zarn_sim::sim::Sim;
using zarn_sim::testing::RecordingSeam;
using zarn_sim::unit::Order;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;

constexpr std::uint64_t kTank = 0;
constexpr std::uint64_t kPlane = 1;

FxVec3 point(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }

struct Battle {
  Sim sim;
  std::shared_ptr<RecordingSeam> seam = std::make_shared<RecordingSeam>();
  Unit& put(std::uint64_t type, std::int64_t x, std::uint8_t owner = 0) {
    return zarn_sim::testing::place_unit(sim, type, owner, point(x, 40));
  }
  std::vector<std::string> calls_like(const std::string& prefix) const {
    std::vector<std::string> found;
    std::copy_if(seam->calls.begin(), seam->calls.end(), std::back_inserter(found),
                 [&](const std::string& call) { return call.starts_with(prefix); });
    return found;
  }
};

Battle battle(std::size_t map_cells = 16) {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50; footprintx=1; footprintz=1;")
      .unit("unitname=plane; canfly=1; canmove=1; maxvelocity=5; maxdamage=50;");
  Battle b{zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(map_cells, map_cells), 2)};
  b.sim.seam = b.seam;
  b.sim.slots.units.reserve(4096);
  return b;
}

TEST(GroundMovementTest, OnlyFreeFinishedGroundUnitsMoveAndCapsJoin) {
  Battle b = battle();
  Sim& sim = b.sim;
  sim.frame = 10;
  for (int i = 0; i < 6; ++i) b.put(i == 4 ? kPlane : kTank, 8 + 16 * i).route.destination = point(200, 40);
  sim.slots.units[1]->build_progress = Fx::from_raw(10);  // unfinished
  sim.slots.units[2]->carrier = UnitId{0, 1};              // carried
  sim.slots.units[3]->start_frame = 11;                    // not yet
  sim.slots.units[5]->direct_control = zarn_sim::unit::DirectControl{};
  sim.slots.units[5]->direct_control->input.throttle = 50;
  sim.speed_caps.assign(6, std::nullopt);
  sim.move_ground_units();
  EXPECT_EQ(sim.slots.units[0]->position, point(10, 40));  // the only one that moved
  for (int i = 1; i < 4; ++i) EXPECT_EQ(sim.slots.units[i]->position, point(8 + 16 * i, 40));
  EXPECT_TRUE(b.calls_like("avoid_plan").empty());  // avoidance is off
  EXPECT_EQ(sim.slots.units[5]->position.x, Fx::from_int(88) + Fx::from_int(1).mul_div(1, 2));
}

TEST(CrowdingTest, OverlappingBodiesArePushedWhereTheGroundAllows) {
  Battle b = battle();
  Sim& sim = b.sim;
  sim.frame = 20;
  b.put(kTank, 40);
  Unit& second = b.put(kTank, 40);  // stands on the first one's spot
  second.route.destination = point(100, 40);
  second.route.end = point(100, 40);
  Unit& plane = b.put(kPlane, 40);  // landed, no pad: a body
  plane.landed = true;
  Unit& flying = b.put(kPlane, 40);  // in the air: none
  flying.position.y = Fx::from_int(100);
  sim.crowd_units();
  EXPECT_EQ(b.seam->calls, (std::vector<std::string>{"build_crowd(3)"}));
  EXPECT_EQ(second.last_crowded, 20u);
  EXPECT_EQ(second.second_crowded, 20u);  // it was moving
  EXPECT_EQ(plane.last_crowded, 20u);
  EXPECT_EQ(plane.second_crowded, 0u);
  const Fx radius = sim.unit_types->types[kTank].radius;
  EXPECT_EQ(second.position.x, Fx::from_int(40) + Fx::from_raw(radius.raw() * 4 / 5));
  EXPECT_EQ(sim.slots.units[0]->position.x, Fx::from_int(40));
  EXPECT_EQ(flying.last_crowded, 0u);
}

TEST(StepTest, PhasesRunInOrderWithTheirCadences) {
  Battle b = battle();
  Sim& sim = b.sim;
  b.put(kTank, 8);
  sim.way_memo[1] = 2;
  sim.path_budget = 7;
  sim.step({});
  EXPECT_EQ(sim.frame, 1u);
  EXPECT_TRUE(sim.way_memo.empty());
  const std::vector<std::string> first = {
      "rebuild_unit_grid", "update_orders(0, 1)", "build_crowd(1)",
      "update_shields", "fly_projectiles", "hit_projectiles", "burn_features", "heal_and_harm", "update_drones",
      "decay_and_defeat", "process_deaths", "run_unit_scripts", "mission_waves", "mission_end",
      "statistics_and_removal"};
  EXPECT_EQ(b.seam->calls, first);
  EXPECT_EQ(sim.vision.version, 1u);  // vision is rebuilt on the first frame
  EXPECT_EQ(sim.profile.counters[zarn_sim::sim::StepProfile::kTicks], 1u);

  // Frames 2 ... 240: vision on 7, 13, ...; interceptors on every fifth; the wind on 240 only.
  b.seam->calls.clear();
  const auto rng_before = sim.rng;
  for (int i = 2; i < 240; ++i) sim.step({});
  EXPECT_EQ(sim.rng, rng_before);
  EXPECT_EQ(sim.vision.version, 40u);                        // and on 7, 13, ..., 235
  EXPECT_EQ(b.calls_like("run_interceptors").size(), 47u);  // 5 ... 235
  sim.step({});
  auto two_draws = rng_before;
  two_draws.next_u32();
  two_draws.next_u32();
  EXPECT_EQ(sim.rng, two_draws);  // the wind's two draws
}

TEST(StepTest, CommandsComeFirstAndOrdersMoveUnits) {
  Battle b = battle();
  Sim& sim = b.sim;
  const UnitId tank = b.put(kTank, 8).id();
  const std::vector<Command> commands = {Command::Order{0, {tank}, Order{Order::Move{point(20, 40)}}, false}};
  sim.step(commands);
  EXPECT_EQ(b.seam->calls.front(), "order_unit(0, 0, 1, 0, false)");
  for (int i = 0; i < 10; ++i) sim.step({});
  EXPECT_EQ(sim.unit(tank)->position.x, Fx::from_int(20));
}

// A busy battle of `slots` units stepped 12 ticks, pooled or not.
std::vector<std::uint64_t> run(std::size_t slots, bool parallel) {
  Battle b = battle(64);
  b.seam->record = false;
  Sim& sim = b.sim;
  sim.parallel = parallel;
  std::vector<Command> commands;
  for (std::size_t i = 0; i < slots; ++i) {
    Unit& unit = b.put(kTank, 8 + static_cast<std::int64_t>(i % 60) * 16, static_cast<std::uint8_t>(i % 2));
    unit.position.z = Fx::from_int(8 + static_cast<std::int64_t>(i / 60) * 16);
    if (i % 3 == 0) {
      commands.push_back(Command::Order{static_cast<std::uint8_t>(i % 2), {unit.id()},
                                        Order{Order::Move{point(500, 500)}}, false});
    }
  }
  sim.step(commands);
  for (int tick = 0; tick < 11; ++tick) sim.step({});
  return zarn_sim::testing::state_words(sim);
}

TEST(StepTest, PooledStepsEqualPlainOnes) {
  for (const std::size_t slots : {std::size_t{1499}, std::size_t{1500}}) {
    SCOPED_TRACE(slots);
    EXPECT_EQ(run(slots, true), run(slots, false));
  }
}

}  // namespace
