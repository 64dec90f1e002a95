#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "zarn_sim/avoid.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/movement_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::avoid::Steer;
using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Sim;
using zarn_sim::unit::Unit;
using zarn_sim::world::Cell;

Fx fx(double v) { return Fx::from_real(v); }
FxVec3 point(double x, double z) { return {fx(x), Fx(), fx(z)}; }

// Tanks of body radius 6.4 (B = 18.8 for two of them) and top speed 4 on a flat 32 x 32 map.
struct Field {
  Sim sim;
  std::shared_ptr<zarn_sim::testing::MovingSeam> seam = std::make_shared<zarn_sim::testing::MovingSeam>();
  std::vector<Steer> steers;

  Field() : sim(zarn_sim::testing::small_battle(data(), zarn_sim::testing::flat_map(32, 32), 2)) {
    sim.seam = seam;
    sim.slots.units.reserve(64);
  }
  static zarn_sim::testing::UnitData data() {
    zarn_sim::testing::UnitData units;
    units.unit("unitname=tank; canmove=1; maxvelocity=4; maxdamage=50; footprintx=1; footprintz=1;");
    return units;
  }
  // A tank facing `heading` at `speed`, heading for `goal` when it has one.
  Unit& put(const FxVec3& at, std::int32_t heading, double speed, std::optional<FxVec3> goal) {
    Unit& tank = zarn_sim::testing::place_unit(sim, 0, 0, at);
    tank.heading = heading;
    tank.speed = fx(speed);
    tank.route.end = goal;
    return tank;
  }
  // Plans on `frame` and on the next one, so that every slot has planned once.
  void plan_both(std::uint64_t frame = 0) {
    seam->rebuild_unit_grid(sim);
    for (std::uint64_t at = frame; at < frame + 2; ++at) {
      sim.frame = at;
      zarn_sim::avoid::plan(steers, sim);
    }
  }
};

TEST(AvoidTest, NearMissesTurnAndSlowLeadersCap) {
  struct Case {
    const char* name;
    FxVec3 other;
    std::int32_t other_heading;
    double other_speed;
    std::int32_t offset;
    std::optional<Fx> cap;
  };
  // The planner drives along +z from (100, 200) at 2.0 toward (100, 480).
  const std::vector<Case> cases = {
      {"head-on: both lean toward decreasing heading", point(100, 260), 32768, 2, -3200, std::nullopt},
      {"a slower leader ahead caps at its speed", point(100, 220), 0, 1, -2133, fx(1)},
      {"a leader standing still gives no cap", point(100, 220), 0, 0, -4266, std::nullopt},
      {"a leader driving away sideways gives no cap", point(100, 220), 16384, 1, -2460, std::nullopt},
      {"already overlapping: left to the crowd", point(100, 205), 0, 0, 0, std::nullopt},
      {"a meeting more than 30 ticks ahead", point(100, 264), 0, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    Field f;
    f.put(point(100, 200), 0, 2, point(100, 480));
    f.put(c.other, c.other_heading, c.other_speed, std::nullopt);
    f.plan_both();
    ASSERT_EQ(f.steers.size(), 2u);
    EXPECT_EQ(f.steers[0].offset, c.offset) << c.name;
    EXPECT_EQ(f.steers[0].cap, c.cap) << c.name;
  }
}

TEST(AvoidTest, TheWeightFallsWithTheMissAndTheTimeAhead) {
  // A standing tank 15 ticks ahead at the planner's prediction speed 1.0, missed by B / 2: weight
  // 0.5 x 0.5, a turn of 1600 away from it.
  Field f;
  f.put(point(100, 200), 0, 0.5, point(100, 480));
  const Fx wide = zarn_sim::avoid::body_radius(fx(8)) * 2 + fx(6);
  f.put({fx(100) + Fx::from_raw(wide.raw() / 2), Fx(), fx(215)}, 0, 0, std::nullopt);
  f.plan_both();
  EXPECT_EQ(f.steers[0].offset, -1600);
  // Mirrored to the other side, the turn is mirrored.
  Field g;
  g.put(point(100, 200), 0, 0.5, point(100, 480));
  g.put({fx(100) - Fx::from_raw(wide.raw() / 2), Fx(), fx(215)}, 0, 0, std::nullopt);
  g.plan_both();
  EXPECT_EQ(g.steers[0].offset, 1600);
}

TEST(AvoidTest, AUnitStandingAtTheGoalIsDodgedOnlyBeforeTheLastLeg) {
  for (const bool last_leg : {true, false}) {
    Field f;
    Unit& mover = f.put(point(100, 200), 0, 2, point(100, 248));
    if (!last_leg) mover.route.waypoints = {Cell{6, 14}, Cell{6, 15}};
    f.put(point(100, 250), 0, 0, std::nullopt);  // 2 from the goal, within 6.4 + 6.4 + 14
    f.plan_both();
    EXPECT_EQ(f.steers[0].offset == 0, last_leg);
  }
}

TEST(AvoidTest, EachUnitReplansOnAlternateTicksAndIdleUnitsHaveNoSteer) {
  Field f;
  f.put(point(100, 200), 0, 2, point(100, 480));
  f.put(point(100, 260), 32768, 2, point(100, 0));
  f.put(point(300, 300), 0, 0, std::nullopt);  // no goal
  f.steers = {Steer{}, Steer{77, fx(9)}, Steer{5, fx(1)}};
  f.seam->rebuild_unit_grid(f.sim);
  f.sim.frame = 10;
  zarn_sim::avoid::plan(f.steers, f.sim);
  EXPECT_EQ(f.steers[0].offset, -3200);
  EXPECT_EQ(f.steers[1], (Steer{77, fx(9)}));  // odd slot, even tick: kept although things changed
  EXPECT_EQ(f.steers[2], Steer{});
  f.sim.frame = 11;
  zarn_sim::avoid::plan(f.steers, f.sim);
  EXPECT_EQ(f.steers[1].offset, -3200);

  f.sim.slots.units.resize(2);
  zarn_sim::avoid::plan(f.steers, f.sim);
  EXPECT_EQ(f.steers.size(), 2u);
}

TEST(AvoidTest, WithAvoidanceOffTheGroundMoveHasNoSteers) {
  Field f;
  f.put(point(100, 200), 0, 2, point(100, 480));
  f.put(point(100, 260), 32768, 2, point(100, 0));
  f.sim.avoidance = {Steer{300, fx(1)}, Steer{300, fx(1)}};
  f.sim.move_ground_units();
  EXPECT_TRUE(f.sim.avoidance.empty());
  EXPECT_EQ(f.sim.slots.units[0]->heading, 0);  // straight on
  f.sim.avoid_units = true;
  f.seam->rebuild_unit_grid(f.sim);
  f.sim.move_ground_units();
  EXPECT_EQ(f.sim.avoidance.size(), 2u);
  EXPECT_LT(f.sim.slots.units[0]->heading, 0);  // leaning away
}

}  // namespace
