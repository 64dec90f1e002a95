#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarn_sim/crowd.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/movement_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::crowd::Body;
using zarn_sim::crowd::CrowdGrid;
using zarn_sim::crowd::Push;
using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::unit::Unit;

Fx fx(double v) { return Fx::from_real(v); }

// A body of radius 16 at (x, 100) of `owner`, facing +x (`east`) or -x.
Body body(std::uint32_t slot, double x, bool moving, bool east = true, std::uint8_t owner = 0) {
  return Body{fx(x), fx(100), fx(16), Fx(), east ? Fx::from_int(1) : -Fx::from_int(1), slot, owner, moving,
              false};
}

// The pushes of every body, in body order; `units` gives the slots' units (none: empty slots).
std::vector<std::optional<Push>> pushes(const std::vector<Body>& bodies,
                                        const std::vector<std::optional<Unit>>& units = {}) {
  CrowdGrid grid;
  grid.build(bodies, 64, 64);
  std::vector<std::optional<Push>> out;
  for (std::size_t i = 0; i < bodies.size(); ++i) out.push_back(zarn_sim::crowd::body_push(grid, bodies, i, units));
  return out;
}

std::optional<Push> push(std::uint32_t slot, double dx, bool jam = false) { return Push{fx(dx), Fx(), slot, jam}; }

TEST(CrowdTest, OverlapsAreSharedByWhoMovesAndCutTo2) {
  struct Case {
    const char* name;
    std::vector<Body> bodies;
    std::optional<Push> first;
    std::optional<Push> second;
  };
  // The bodies' sines are 0, so "east" and "west" are their cosines: +1 and -1.
  const std::vector<Case> cases = {
      {"two idle friends 20 apart: 6 each, cut to 2", {body(0, 100, false), body(1, 120, false)},
       push(0, -2), push(1, 2)},
      {"idle friends barely apart (0.5 each)", {body(0, 100, false), body(1, 131, false)}, push(0, -0.5),
       push(1, 0.5)},
      {"a mover takes 3/4 (cut to 2) and a jam, the idle friend 1/4",
       {body(0, 100, true), body(1, 128, false)}, push(0, -2, true), push(1, 1)},
      {"friends driving against each other: half each, both jammed",
       {body(0, 100, true, true), body(1, 128, true, false)}, push(0, -2, true), push(1, 2, true)},
      {"friends driving the same way: half each, no jam", {body(0, 100, true), body(1, 128, true)}, push(0, -2),
       push(1, 2)},
      {"an enemy standing in the way: no jam", {body(0, 100, true), body(1, 128, false, true, 1)}, push(0, -2),
       push(1, 1)},
      {"enemies driving against each other: no jam", {body(0, 100, true, true), body(1, 128, true, false, 1)},
       push(0, -2), push(1, 2)},
      {"touching is not overlapping", {body(0, 100, false), body(1, 132, false)}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = pushes(c.bodies);
    EXPECT_EQ(got[0], c.first) << c.name;
    EXPECT_EQ(got[1], c.second) << c.name;
  }
}

TEST(CrowdTest, HoldingUnitsStopHeadOnAndIdleFriendsFromPushing) {
  struct Case {
    const char* name;
    Body first;
    Body second;
    bool busy;  // the standing friend (slot 1) has a weapon target
    std::optional<Push> pushed;
    std::optional<Push> other;
  };
  const auto holding = [](Body b) {
    b.yielding = true;
    return b;
  };
  const std::vector<Case> cases = {
      {"head-on, one holding", holding(body(0, 100, true, true)), body(1, 128, true, false), false, std::nullopt,
       std::nullopt},
      {"mover holding, idle friend", holding(body(0, 100, true)), body(1, 128, false), false, std::nullopt,
       std::nullopt},
      {"mover holding, busy friend still pushes", holding(body(0, 100, true)), body(1, 128, false), true,
       push(0, -2), push(1, 1)},
      {"a busy friend gives the mover no jam", body(0, 100, true), body(1, 128, false), true, push(0, -2),
       push(1, 1)},
  };
  for (const Case& c : cases) {
    std::vector<std::optional<Unit>> units(2);
    units[1].emplace(1, 1, 0, 0, FxVec3{});
    if (c.busy) units[1]->weapons[3].target = zarn_sim::unit::Target::Unit{{7, 1}};
    const auto got = pushes({c.first, c.second}, units);
    EXPECT_EQ(got[0], c.pushed) << c.name;
    EXPECT_EQ(got[1], c.other) << c.name;
  }
}

TEST(CrowdTest, BodiesOnOneSpotSeparateAlongTheirSlotsAngles) {
  const auto got = pushes({body(0, 100, false), body(1, 100, false)});
  EXPECT_EQ(got[0], (Push{Fx(), fx(2), 0, false}));  // slot 0: angle 0, along +z
  ASSERT_TRUE(got[1].has_value());                     // slot 1: angle 9973, larger along x
  EXPECT_EQ(got[1]->dx, fx(2));
  EXPECT_GT(got[1]->dz, Fx());
  EXPECT_LT(got[1]->dz, fx(2));
}

TEST(CrowdTest, UnitsLeavingAFactoryOrHeldAreNotPushedButPush) {
  for (const bool factory : {true, false}) {
    std::vector<std::optional<Unit>> units(2);
    units[0].emplace(0, 1, 0, 0, FxVec3{});
    if (factory) {
      units[0]->built_by = zarn_sim::unit::UnitId{5, 1};
    } else {
      units[0]->hold_still = true;
    }
    const auto got = pushes({body(0, 100, false), body(1, 120, false)}, units);
    EXPECT_EQ(got[0], std::nullopt);
    EXPECT_EQ(got[1], push(1, 2));
  }
}

TEST(CrowdTest, TheGridSortsBodiesByBucketAndKeepsOffMapBodiesOnTheEdge) {
  const std::vector<Body> bodies = {body(0, 5000, false), body(1, -300, false), body(2, 10, false),
                                    body(3, 70, false)};
  CrowdGrid grid;
  grid.build(bodies, 16, 16);  // 5 x 5 buckets
  EXPECT_EQ(grid.cols, 5u);
  EXPECT_EQ(grid.rows, 5u);
  EXPECT_EQ(grid.largest, fx(16));
  // Row 1 (z = 100): buckets 0 (x -300 and 10), 1 (x 70), 4 (x 5000).
  EXPECT_EQ(grid.items, (std::vector<std::uint32_t>{1, 2, 3, 0}));
  EXPECT_EQ(grid.starts.size(), 26u);
  EXPECT_EQ(grid.starts[5], 0u);
  EXPECT_EQ(grid.starts[6], 2u);
  EXPECT_EQ(grid.starts[10], 4u);
  // A body off the map still meets its neighbours in the edge bucket.
  const auto got = zarn_sim::crowd::body_push(grid, bodies, 1, {});
  EXPECT_EQ(got, std::nullopt);  // 310 away from the nearest
  grid.build({}, 16, 16);
  EXPECT_EQ(grid.largest, Fx());
  EXPECT_TRUE(grid.items.empty());
}

TEST(CrowdPassTest, APushIntoAWallIsRejectedButStillRecorded) {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50; footprintx=2; footprintz=2;");
  auto sim = zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(8, 8), 2);
  sim.world.occupy(zarn_sim::world::OccupantKind::Unit, 50, 4, 0, 1, 8);  // column 4 (x 64 ... 80) walled off
  auto seam = std::make_shared<zarn_sim::testing::MovingSeam>();
  sim.seam = seam;
  sim.slots.units.reserve(8);
  sim.frame = 30;
  // Bodies of radius 12.8, 16 apart: each is pushed 2.0 away from the other.
  Unit& west = zarn_sim::testing::place_unit(sim, 0, 0, {fx(46), Fx(), fx(64)});
  Unit& east = zarn_sim::testing::place_unit(sim, 0, 0, {fx(62), Fx(), fx(64)});  // pushed into the wall
  sim.crowd_units();
  EXPECT_EQ(west.position.x, fx(44));
  EXPECT_EQ(east.position.x, fx(62));
  EXPECT_EQ(west.last_crowded, 30u);
  EXPECT_EQ(east.last_crowded, 30u);
  EXPECT_EQ(east.second_crowded, 0u);
}

}  // namespace
