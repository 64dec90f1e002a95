#include <gtest/gtest.h>

#include <memory>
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
using zarn_sim::sim::Aim;
using zarn_sim::sim::Sim;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;
using zarn_sim::world::Cell;
using zarn_sim::world::OccupantKind;

enum Type : std::uint64_t { kTank, kPlane, kGunship, kLifter, kTower, kHut, kBuoy, kMark, kHover };

zarn_sim::testing::UnitData unit_data() {
  zarn_sim::testing::UnitData data;
  data.weapons("[GUN]{}");
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50; maxslope=40;")
      .unit("unitname=plane; canfly=1; canmove=1; maxvelocity=5; weapon1=gun;")
      .unit("unitname=gunship; canfly=1; canmove=1; weapon1=gun; hoverattack=1;")
      .unit("unitname=lifter; canfly=1; canmove=1;")
      .unit("unitname=tower; footprintx=3; footprintz=3;")
      .unit("unitname=hut; footprintx=2; footprintz=2;")
      .unit("unitname=buoy; footprintx=2; footprintz=2; floater=1; minwaterdepth=5;")
      .unit("unitname=mark; footprintx=0; footprintz=2;")
      .unit("unitname=skimmer; canmove=1; canhover=1; maxvelocity=2;");
  return data;
}

FxVec3 point(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }
// The centre of cell (x, z) for a one-cell footprint.
FxVec3 cell_point(std::int64_t x, std::int64_t z) { return point(16 * x + 8, 16 * z + 8); }

struct Battle {
  Sim sim;
  std::shared_ptr<zarn_sim::testing::RecordingSeam> seam = std::make_shared<zarn_sim::testing::RecordingSeam>();
  Unit& put(std::uint64_t type, const FxVec3& at, std::uint8_t owner = 0) {
    return zarn_sim::testing::place_unit(sim, type, owner, at);
  }
  const zarn_sim::world::MoveSpec& spec(std::uint64_t type) const { return sim.move_specs[type]; }
};

Battle battle(const zarn_formats::tnt::TntMap& map) {
  Battle b{zarn_sim::testing::small_battle(unit_data(), map, 2)};
  b.sim.seam = b.seam;
  b.sim.slots.units.reserve(512);  // units stay where the tests hold them
  return b;
}

TEST(MoveToTest, AircraftGoStraightGroundMovesQueueOnlyInTheOrdersPass) {
  Battle b = battle(zarn_sim::testing::flat_map(16, 16));
  Sim& sim = b.sim;
  Unit& plane = b.put(kPlane, cell_point(2, 2));
  plane.route.progress = 9;
  sim.move_to(plane.id(), kPlane, point(900, -40), 0);
  EXPECT_EQ(plane.route.end, (FxVec3{Fx::from_int(256), Fx(), Fx()}));  // onto the east edge, z clamped at 0
  EXPECT_EQ(plane.route.destination, point(900, -40));
  EXPECT_TRUE(plane.route.waypoints.empty());
  EXPECT_EQ(plane.route.progress, 0u);

  Unit& tank = b.put(kTank, cell_point(1, 1));
  const UnitId id = tank.id();
  tank.formation_places.push_back({4, cell_point(9, 1)});
  sim.orders_pass = true;
  sim.move_to(id, kTank, cell_point(9, 1), 0);
  sim.move_to(id, kTank, cell_point(9, 2), 0);
  ASSERT_EQ(sim.way_requests.size(), 2u);
  EXPECT_EQ(sim.way_requests[0], (zarn_sim::sim::WayRequest{id, {1, 1}, tank.position, cell_point(9, 1), b.spec(kTank), true}));
  EXPECT_FALSE(sim.way_requests[1].in_formation);
  EXPECT_FALSE(tank.route.destination) << "queued moves plan nothing";

  // A tolerance, or a factory to pass through, plans at once even in the orders pass.
  sim.move_to(id, kTank, cell_point(9, 1), 2);
  EXPECT_EQ(sim.way_requests.size(), 2u);
  ASSERT_FALSE(tank.route.waypoints.empty());
  EXPECT_EQ(tank.route.end, sim.world.anchor_to_pos(tank.route.waypoints.back(), 1, 1)) << "near 2 ends on its last cell";
  EXPECT_EQ(tank.route.destination, cell_point(9, 1));
  tank.built_by = UnitId{7, 1};
  sim.move_to(id, kTank, cell_point(5, 5), 0);
  EXPECT_EQ(sim.way_requests.size(), 2u);
  EXPECT_EQ(tank.route.destination, cell_point(5, 5));
  EXPECT_EQ(tank.route.end, cell_point(5, 5));

  // Stale ids and unknown types do nothing.
  sim.move_to(UnitId{id.slot, id.generation + 1}, kTank, cell_point(1, 9), 2);
  sim.move_to(id, 999, cell_point(1, 9), 2);
  EXPECT_EQ(tank.route.destination, cell_point(5, 5));
  tank.built_by.reset();
  sim.move_to_point(id, cell_point(3, 3));
  EXPECT_EQ(sim.way_requests.size(), 3u);
}

// A lake map: land in the top-left 60 x 60 cells, deep water elsewhere; a 200 x 200 map, so the
// far corner has no land within 96 rings.
zarn_formats::tnt::TntMap lake_map() {
  auto map = zarn_sim::testing::flat_map(200, 200);
  for (std::uint32_t z = 0; z < 200; ++z) {
    for (std::uint32_t x = 0; x < 200; ++x) {
      if (x >= 60 || z >= 60) map.heights[std::size_t{z} * 200 + x] = zarn_sim::testing::kAsciiDeep;
    }
  }
  return map;
}

TEST(AimTest, LakeGoalsMoveToTheNearestCellOfTheRegion) {
  Battle b = battle(lake_map());
  Sim& sim = b.sim;
  const auto aim = [&](const FxVec3& from, const FxVec3& to) {
    return sim.aim({1, 1}, b.spec(kTank), from.x, from.z, std::nullopt, to, 0);
  };
  const struct {
    const char* name;
    FxVec3 from;
    FxVec3 to;
    Cell goal;
    bool moved;
    std::uint64_t limit;
  } cases[] = {
      {"in the lake, land within 96 rings", cell_point(10, 30), cell_point(80, 30), {59, 30}, true, 20000},
      {"far out, no land within 96 rings", cell_point(10, 30), cell_point(190, 190), {190, 190}, false, 2000},
      {"on land", cell_point(10, 30), cell_point(40, 50), {40, 50}, false, 20000},
      {"standing in the lake", cell_point(100, 100), cell_point(110, 100), {110, 100}, false, 4000},
  };
  for (const auto& c : cases) {
    const Aim got = aim(c.from, c.to);
    EXPECT_EQ(got.goal, c.goal) << c.name;
    EXPECT_EQ(got.goal_pos, c.moved ? sim.world.anchor_to_pos(c.goal, 1, 1) : c.to) << c.name;
    EXPECT_EQ(got.limit, c.limit) << c.name;
  }
  EXPECT_EQ(sim.nearest_cells.size(), 2u) << "one answer per goal outside the region";
  aim(cell_point(11, 31), cell_point(80, 30));
  EXPECT_EQ(sim.nearest_cells.size(), 2u);
}

TEST(AimTest, FencedPensAndBuildingsMoveTheGoal) {
  // A pen of impassable ground at cells 9 ... 13 and an open field.
  Battle b = battle(zarn_sim::testing::ascii_map({
      "........................",
      "........................",
      "........................",
      "........................",
      "........................",
      "........................",
      "........................",
      "........................",
      "........................",
      ".........#####..........",
      ".........#...#..........",
      ".........#...#..........",
      ".........#...#..........",
      ".........#####..........",
      "........................",
      "........................",
      "........................",
      "........................",
      "........................",
      "........................",
      "........................",
      "........................",
      "........................",
      "........................",
  }));
  Sim& sim = b.sim;
  const auto& spec = b.spec(kTank);
  const FxVec3 from = cell_point(2, 2);
  // A goal inside the terrain pen lies in another region: the nearest cell of the unit's (least x
  // among the nearest).
  EXPECT_EQ(sim.aim({1, 1}, spec, from.x, from.z, std::nullopt, cell_point(11, 11), 0).goal, (Cell{8, 11}));

  // A pen of occupied cells at 15 ... 19 is the same region: its inside is a pocket, left for the
  // nearest cell outside (rings by distance, then z) unless a tolerance is given.
  sim.world.occupy(OccupantKind::Feature, 0, 15, 15, 5, 5, std::vector<std::uint8_t>{1, 1, 1, 1, 1,  //
                                                                                    1, 0, 0, 0, 1,  //
                                                                                    1, 0, 0, 0, 1,  //
                                                                                    1, 0, 0, 0, 1,  //
                                                                                    1, 1, 1, 1, 1});
  const Aim out = sim.aim({1, 1}, spec, from.x, from.z, std::nullopt, cell_point(17, 17), 0);
  EXPECT_EQ(out.goal, (Cell{17, 14}));
  EXPECT_EQ(out.goal_pos, sim.world.anchor_to_pos({17, 14}, 1, 1));
  EXPECT_EQ(sim.aim({1, 1}, spec, from.x, from.z, std::nullopt, cell_point(17, 17), 2).goal, (Cell{17, 17}));

  // A building's cells: the first free cell in ring order; its own factory's cells count as free.
  sim.world.occupy(OccupantKind::Unit, 5, 3, 17, 3, 3);
  EXPECT_EQ(sim.aim({1, 1}, spec, from.x, from.z, std::nullopt, cell_point(4, 18), 2).goal, (Cell{2, 16}));
  EXPECT_EQ(sim.aim({1, 1}, spec, from.x, from.z, 5u, cell_point(4, 18), 2).goal, (Cell{4, 18}));
}

TEST(FanOutTest, PlanesTakeLanesInListOrder) {
  Battle b = battle(zarn_sim::testing::flat_map(16, 16));
  Sim& sim = b.sim;
  const std::uint64_t order[] = {kPlane, kLifter, kPlane, kPlane, kGunship, kPlane, kPlane, kTank, kPlane};
  std::vector<UnitId> ids;
  for (const std::uint64_t type : order) {
    Unit& unit = b.put(type, cell_point(3, 3));
    unit.attack_side = 9;
    ids.push_back(unit.id());
  }
  sim.slots.units[6]->dead = true;     // a dying plane takes no lane
  sim.slots.units[8]->owner = 1;       // nor another player's
  ids.push_back(UnitId{40, 1});        // nor a unit that does not exist
  sim.fan_out(0, ids);
  std::vector<int> lanes;
  for (const auto& unit : sim.slots.units) lanes.push_back(unit->attack_side);
  EXPECT_EQ(lanes, (std::vector<int>{0, 0, 1, -1, 0, 2, 9, 0, 9}));
}

TEST(FanOutTest, LanesStopAtTheEdgesOfAByte) {
  Battle b = battle(zarn_sim::testing::flat_map(8, 8));
  std::vector<UnitId> ids;
  for (int i = 0; i < 300; ++i) ids.push_back(b.put(kPlane, cell_point(1, 1)).id());
  b.sim.fan_out(0, ids);
  EXPECT_EQ(b.sim.slots.units[253]->attack_side, 127);
  EXPECT_EQ(b.sim.slots.units[254]->attack_side, -127);
  EXPECT_EQ(b.sim.slots.units[256]->attack_side, -128);
  EXPECT_EQ(b.sim.slots.units[298]->attack_side, -128);
  EXPECT_EQ(b.sim.slots.units[299]->attack_side, 127);
}

TEST(PlacesTest, SnapAndRest) {
  Battle b = battle(lake_map());
  Sim& sim = b.sim;
  const Fx sea = sim.world.sea_level();
  const Fx ground = Fx::from_int(zarn_sim::testing::kAsciiGround);
  const Fx bottom = Fx::from_int(zarn_sim::testing::kAsciiDeep);
  const FxVec3 land = point(100, 100);
  EXPECT_EQ(sim.snap_to_grid(kTower, land), (FxVec3{Fx::from_int(88), ground, Fx::from_int(88)}));
  EXPECT_EQ(sim.snap_to_grid(kHut, land), (FxVec3{Fx::from_int(96), ground, Fx::from_int(96)}));
  const FxVec3 water = point(1600, 1600);
  const struct {
    const char* name;
    std::uint64_t type;
    FxVec3 at;
    FxVec3 rest;
  } cases[] = {
      {"tank on the bottom", kTank, water, {water.x, bottom, water.z}},
      {"skimmer on the sea", kHover, water, {water.x, sea, water.z}},
      {"tower on land, snapped", kTower, land, {Fx::from_int(88), ground, Fx::from_int(88)}},
      {"floating buoy, snapped", kBuoy, water, {Fx::from_int(1600), sea, Fx::from_int(1600)}},
      {"a type that takes no cells stays put", kMark, point(101, 99), {Fx::from_int(101), ground, Fx::from_int(99)}},
      {"an unknown type", 99, point(5, 5), point(5, 5)},
  };
  for (const auto& c : cases) EXPECT_EQ(sim.resting_pos(c.type, c.at), c.rest) << c.name;
  EXPECT_EQ(sim.snap_to_grid(99, point(5, 5)), point(5, 5));
}

TEST(StepAsideTest, MovesToAFreeSpotFirst) {
  Battle b = battle(zarn_sim::testing::flat_map(16, 16));
  Sim& sim = b.sim;
  Unit& tank = b.put(kTank, cell_point(4, 4));
  tank.orders.push_back(zarn_sim::unit::Order{zarn_sim::unit::Order::Stop{}});
  tank.route.waypoints = {{9, 9}};
  const zarn_sim::sim::ReservedRect keep_off[] = {{3, 3, 2, 2}};
  sim.step_aside(tank.id(), keep_off);
  const FxVec3 spot = cell_point(4, 4) + point(32, 0);
  EXPECT_EQ(b.seam->calls, (std::vector<std::string>{"clear_spot(0, 1, 12, 1)"}));
  ASSERT_EQ(tank.orders.size(), 2u);
  EXPECT_EQ(tank.orders.front(), (zarn_sim::unit::Order{zarn_sim::unit::Order::Move{spot}}));
  EXPECT_TRUE(tank.route.waypoints.empty());
  EXPECT_EQ(tank.route.end, spot);
  EXPECT_EQ(tank.route.destination, spot);
  sim.step_aside(UnitId{5, 1}, {});
  EXPECT_EQ(b.seam->calls.size(), 1u);
}

}  // namespace
