#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/cob_assembler.hpp"
#include "zarn_sim/testing/movement_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Sim;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;
using zarn_sim::world::Cell;
using zarn_sim::world::OccupantKind;
namespace move_kind = zarn_sim::defs::move_kind;

constexpr std::uint64_t kTank = 0;

Fx fx(double v) { return Fx::from_real(v); }
FxVec3 point(double x, double z) { return {fx(x), Fx(), fx(z)}; }
// The centre of cell (x, z) for a one-cell footprint.
FxVec3 cell_point(std::int32_t x, std::int32_t z) { return point(16 * x + 8, 16 * z + 8); }

// A 16 x 16 map of flat ground with the map's own walls: every cell of row `wall_row` and of column
// `wall_column` ('#').
zarn_formats::tnt::TntMap walled_map(int wall_row, int wall_column) {
  std::vector<std::string> rows(16, std::string(16, '.'));
  for (int z = 0; z < 16; ++z) {
    for (int x = 0; x < 16; ++x) {
      if (z == wall_row || x == wall_column) rows[z][x] = '#';
    }
  }
  std::vector<std::string_view> views(rows.begin(), rows.end());
  return zarn_sim::testing::ascii_map(
      {views[0], views[1], views[2], views[3], views[4], views[5], views[6], views[7], views[8], views[9], views[10],
       views[11], views[12], views[13], views[14], views[15]});
}

// One tank type, its movement values set by each test on `type`, a copy of the compiled one.
struct Field {
  Sim sim;
  std::shared_ptr<zarn_sim::testing::MovingSeam> seam = std::make_shared<zarn_sim::testing::MovingSeam>();
  zarn_sim::defs::UnitType type;

  explicit Field(const zarn_formats::tnt::TntMap& map)
      : sim(zarn_sim::testing::small_battle(data(), map, 2)), type(sim.unit_types->types[kTank]) {
    sim.seam = seam;
    sim.slots.units.reserve(4096);
    type.max_speed = fx(4);
    type.acceleration = fx(0.5);
    type.brake_rate = fx(10);
    type.turn_rate = 32768;
    type.radius = fx(8);
  }
  static zarn_sim::testing::UnitData data() {
    zarn_sim::testing::UnitData units;
    units.unit("unitname=tank; canmove=1; maxvelocity=4; maxdamage=50; maxslope=40; footprintx=1; footprintz=1;");
    return units;
  }
  // Walls of structure cells across row `row` and down column `column` (-1: none).
  void walls(int row, int column) {
    if (row >= 0) sim.world.occupy(OccupantKind::Unit, 90, 0, row, 16, 1);
    if (column >= 0) sim.world.occupy(OccupantKind::Unit, 91, column, 0, 1, 16);
  }
  Unit& put(const FxVec3& at, std::uint8_t owner = 0) { return zarn_sim::testing::place_unit(sim, kTank, owner, at); }
  // A way through `path` (the goal the last cell's centre, or `goal` without cells).
  static void route(Unit& unit, std::vector<Cell> path, std::optional<FxVec3> goal = std::nullopt) {
    unit.route.end = goal ? *goal : cell_point(path.back().x, path.back().z);
    unit.route.destination = unit.route.end;
    unit.route.waypoints = std::move(path);
  }
  std::optional<FxVec3> step(Unit& unit, std::uint64_t tick = 1, zarn_sim::avoid::Steer steer = {}) {
    return sim.ground_step(unit, type, sim.move_specs[kTank], steer, tick);
  }
};

TEST(GroundStepTest, PassedWaypointsAreSkippedButNeverTheLast) {
  struct Case {
    std::vector<Cell> path;
    std::vector<Cell> left;
  };
  const std::vector<Case> cases = {
      {{{12, 2}, {12, 3}, {5, 5}, {12, 12}}, {{12, 12}}},                       // standing on the third: three go
      {{{12, 2}, {12, 3}, {12, 4}, {12, 5}, {5, 5}, {12, 12}}, {{12, 12}}},     // the fifth is the farthest looked at
      {{{12, 2}, {12, 3}, {12, 4}, {12, 5}, {12, 6}, {5, 5}, {12, 12}},         // the sixth is not
       {{12, 2}, {12, 3}, {12, 4}, {12, 5}, {12, 6}, {5, 5}, {12, 12}}},
      {{{12, 2}, {12, 3}, {5, 5}}, {{12, 2}, {12, 3}, {5, 5}}},                 // the last one is never matched
  };
  for (const Case& c : cases) {
    Field f(zarn_sim::testing::flat_map(16, 16));
    Unit& tank = f.put(cell_point(5, 5));
    Field::route(tank, c.path);
    f.step(tank);
    EXPECT_EQ(tank.route.waypoints, c.left) << c.path.size();
  }
}

TEST(GroundStepTest, WaypointsAndGoalsAreReachedWithinTheArrivalRadius) {
  struct Case {
    double speed;
    bool last_leg;
    double distance;
    bool reached;
  };
  const std::vector<Case> cases = {
      {4, false, 12, true},  {4, false, 12.5, false},  // 3 x speed before a waypoint
      {2, false, 10, true},  {2, false, 10.5, false},  // at least 10
      {4, true, 4, true},    {4, true, 4.5, false},    // the goal: within the speed
      {1, true, 3, true},    {1, true, 3.5, false},    // at least 3
  };
  for (const Case& c : cases) {
    Field f(zarn_sim::testing::flat_map(16, 16));
    Unit& tank = f.put(point(136, 136 - c.distance));  // straight before the centre of (8, 8)
    tank.speed = fx(c.speed);
    if (c.last_leg) {
      Field::route(tank, {}, cell_point(8, 8));
    } else {
      Field::route(tank, {{8, 8}, {8, 12}});
    }
    f.step(tank);
    const bool reached = c.last_leg ? !tank.route.end.has_value() : tank.route.waypoints.front() != Cell{8, 8};
    EXPECT_EQ(reached, c.reached) << c.speed << " " << c.distance;
    if (c.last_leg && c.reached) {  // arriving does not move
      EXPECT_EQ(tank.position, point(136, 136 - c.distance));
    }
  }
}

TEST(GroundStepTest, TurningDependsOnTheSteeringModeAndTheCircleLimitsSpeed) {
  struct Case {
    std::uint32_t steering_mode;
    FxVec3 target;      // from a standing tank at (136, 136) facing +z, turn rate 1000
    std::int32_t heading;
    double min_speed;
    double max_speed;
  };
  const std::vector<Case> cases = {
      {1, point(136, 40), 0, 0.5, 0.5},         // behind: no turn standing, creeps at one acceleration step
      {2, point(136, 40), -1000, 0, 0},         // turns on the spot, does not move while facing away
      {2, point(136 + 27.71, 152), 1000, 1.8, 1.95},  // 60 degrees off, 32 away: the turning circle caps 4.6
  };
  for (const Case& c : cases) {
    Field f(zarn_sim::testing::flat_map(16, 16));
    f.type.turn_rate = 1000;
    f.type.max_speed = fx(8);
    f.type.acceleration = fx(0.5);
    f.type.def.steering_mode = c.steering_mode;
    if (c.steering_mode == 2) f.type.acceleration = fx(10);
    Unit& tank = f.put(point(136, 136));
    Field::route(tank, {}, c.target);
    f.step(tank);
    EXPECT_EQ(std::abs(tank.heading), std::abs(c.heading)) << c.steering_mode;
    EXPECT_GE(tank.speed, fx(c.min_speed)) << c.steering_mode;
    EXPECT_LE(tank.speed, fx(c.max_speed)) << c.steering_mode;
  }
}

TEST(GroundStepTest, TheLastLegIsDrivenNoFasterThanBrakingCanStop) {
  struct Case {
    double brake;
    double distance;
    double speed;
  };
  const std::vector<Case> cases = {{0.5, 16, 4}, {0.5, 4, 2}, {2, 9, 6}, {0, 16, 0.25}};
  for (const Case& c : cases) {
    Field f(zarn_sim::testing::flat_map(16, 16));
    f.type.max_speed = fx(10);
    f.type.acceleration = fx(10);
    f.type.brake_rate = fx(c.brake);
    Unit& tank = f.put(point(136, 100));
    Field::route(tank, {}, point(136, 100 + c.distance));
    f.step(tank);
    EXPECT_EQ(tank.speed, fx(c.speed)) << c.brake << " " << c.distance;
  }
}

TEST(GroundStepTest, ABlockedStepSlidesAlongTheWallOrCountsAsStuck) {
  struct Case {
    int wall_row;
    int wall_column;
    FxVec3 from;
    FxVec3 to;  // the x and z expected
    std::uint32_t stuck;
  };
  const Fx step_x = fx(4) * zarn_sim::fixed::sin(8192);
  const Fx step_z = fx(4) * zarn_sim::fixed::sin(8192 + 16384);
  const std::vector<Case> cases = {
      {-1, -1, point(90, 95), {fx(90) + step_x, Fx(), fx(95) + step_z}, 0},  // open: the full step
      {6, -1, point(90, 103), {fx(90) + step_x, Fx(), fx(103)}, 0},          // along x only
      {-1, 6, point(103, 90), {fx(103), Fx(), fx(90) + step_z}, 0},          // along z only
      {6, 6, point(103, 103), point(103, 103), 1},                           // nowhere
  };
  for (const Case& c : cases) {
    Field f(zarn_sim::testing::flat_map(16, 16));
    f.walls(c.wall_row, c.wall_column);
    Unit& tank = f.put(c.from);
    tank.heading = 8192;
    tank.speed = fx(4);
    Field::route(tank, {}, c.from + point(100, 100));
    f.step(tank);
    EXPECT_EQ(tank.position.x, c.to.x) << c.wall_row << c.wall_column;
    EXPECT_EQ(tank.position.z, c.to.z) << c.wall_row << c.wall_column;
    EXPECT_EQ(tank.route.progress, c.stuck);
    if (c.stuck != 0) {  // cut to one acceleration step
      EXPECT_EQ(tank.speed, fx(0.5));
    }
  }
}

TEST(GroundStepTest, AUnitStuckForMoreThan20TicksIsPlannedANewWayTheSameTick) {
  Field f(zarn_sim::testing::flat_map(16, 16));
  f.walls(6, 6);
  Unit& tank = f.put(point(103, 103));
  tank.heading = 8192;
  tank.speed = fx(4);
  const FxVec3 goal = point(203, 203);
  Field::route(tank, {}, goal);
  tank.route.progress = 20;
  f.sim.move_ground_units();
  EXPECT_EQ(tank.route.progress, 0u);
  EXPECT_EQ(tank.position.x, fx(88));  // snapped onto its cell's centre
  EXPECT_EQ(tank.position.z, fx(88));
  std::vector<std::string> replans;
  for (const std::string& call : f.seam->calls) {
    if (call.starts_with("move_goal")) replans.push_back(call);
  }
  EXPECT_EQ(replans, (std::vector<std::string>{"move_goal(0, 1, " + goal.debug() + ", 0)"}));
}

TEST(GroundStepTest, CrowdsAndJamsWearDownAUnitWithoutProgress) {
  struct Case {
    std::uint32_t crowded;
    std::uint32_t jammed;
    std::uint32_t stuck;
    bool in_formation;
    double distance;
    bool arrives;
    std::uint32_t jammed_after;
    std::uint64_t hold_until;
  };
  const std::vector<Case> cases = {
      {29, 0, 0, false, 50, true, 1, 0},      // 30 crowded ticks within 12 radii of the goal
      {29, 0, 0, true, 50, false, 1, 0},      // in a formation only within 2 radii
      {28, 0, 0, false, 50, false, 1, 0},
      {0, 0, 13, false, 20, true, 1, 0},      // stuck near the goal: within 3 radii
      {0, 0, 13, false, 30, false, 1, 0},
      {0, 43, 0, false, 200, false, 44, 0},   // 44 jammed ticks: nothing yet
      {0, 44, 0, false, 200, false, 0, 190},  // the 45th: hold for 90 ticks
  };
  for (const Case& c : cases) {
    Field f(zarn_sim::testing::flat_map(32, 32));
    Unit& tank = f.put(point(40, 40));
    Field::route(tank, {}, point(40, 40 + c.distance));
    tank.route.best_remaining = Fx();  // no progress this tick
    tank.route.stalled_crowded = c.crowded;
    tank.route.stalled_pushed = c.jammed;
    tank.route.progress = c.stuck;
    tank.last_crowded = 100;
    tank.second_crowded = 99;
    if (c.in_formation) tank.formation_places.push_back({1, point(40, 40 + c.distance)});
    f.step(tank, 100);
    EXPECT_EQ(!tank.route.end.has_value(), c.arrives) << c.crowded << " " << c.jammed << " " << c.stuck;
    EXPECT_EQ(tank.route.stalled_pushed, c.jammed_after);
    EXPECT_EQ(tank.yield_until, c.hold_until);
  }
}

TEST(GroundStepTest, AFactoryProductThatCannotLeaveIsPutOnTheNearestFreeCell) {
  Field f(zarn_sim::testing::flat_map(32, 32));
  f.type.max_speed = Fx();
  f.type.acceleration = Fx();
  f.sim.world.occupy(OccupantKind::Unit, 77, 6, 6, 5, 5);  // the factory: cells 6 ... 10
  Unit& product = f.put(cell_point(8, 8));
  product.built_by = UnitId{77, 1};
  product.factory_exit = zarn_sim::unit::FactoryExit{2, std::nullopt};
  const FxVec3 goal = cell_point(8, 30);
  Field::route(product, {}, goal);
  product.route.progress = 20;
  EXPECT_EQ(f.step(product), goal);
  EXPECT_EQ(product.position.x, cell_point(5, 5).x);  // ring 3, top row first, left to right
  EXPECT_EQ(product.position.z, cell_point(5, 5).z);
  EXPECT_FALSE(product.built_by.has_value());
  EXPECT_FALSE(product.factory_exit.has_value());
  EXPECT_EQ(product.route.progress, 0u);
}

TEST(GroundStepTest, IdleUnitsLeaveStructuresOnEveryEighthTickOnly) {
  struct Case {
    std::uint64_t tick;
    bool structure;  // else a cell the map walls off
    double speed;
    FxVec3 after;
  };
  const std::vector<Case> cases = {
      {8, true, 0, cell_point(6, 6)},      // ring 2, top row first, left to right
      {9, true, 0, cell_point(8, 8)},      // not its tick
      {8, true, 0.5, cell_point(8, 8)},    // still rolling
      {8, false, 0, cell_point(8, 8)},     // walled in by the terrain only
  };
  for (const Case& c : cases) {
    Field f(c.structure ? zarn_sim::testing::flat_map(16, 16) : walled_map(8, -1));
    if (c.structure) f.sim.world.occupy(OccupantKind::Unit, 77, 7, 7, 3, 3);
    Unit& tank = f.put(cell_point(8, 8));  // slot 0
    tank.speed = fx(c.speed);
    f.step(tank, c.tick);
    EXPECT_EQ(tank.position, c.after) << c.tick << c.structure << c.speed;
  }
}

TEST(GroundStepTest, StartAndStopMovingRunOncePerMove) {
  zarn_sim::testing::CobAssembler assembler;
  assembler.function("StartMoving").emit(zarn_sim::testing::op::kReturn)
      .function("StopMoving").emit(zarn_sim::testing::op::kReturn);
  auto program = std::make_shared<const zarn_sim::cob::CobProgram>(assembler.script(), std::vector<std::string>{});
  Field f(zarn_sim::testing::flat_map(16, 16));
  f.type.brake_rate = fx(1);
  Unit& tank = f.put(cell_point(4, 4));
  tank.script.emplace(program);
  const auto started = [&](std::string_view name) {
    const auto function = program->function(name);
    return std::count_if(tank.script->threads.begin(), tank.script->threads.end(),
                         [&](const auto& thread) { return thread.frames.at(0).function == *function; });
  };
  Field::route(tank, {}, cell_point(4, 14));
  for (std::uint64_t tick = 1; tick <= 3; ++tick) f.step(tank, tick);
  EXPECT_TRUE(tank.moving);
  EXPECT_EQ(started("StartMoving"), 1);
  tank.route.end.reset();
  for (std::uint64_t tick = 4; tick <= 9; ++tick) f.step(tank, tick);  // 4.0 brakes to 0 in four ticks
  EXPECT_FALSE(tank.moving);
  EXPECT_EQ(tank.speed, Fx());
  EXPECT_EQ(started("StopMoving"), 1);

  // Held by its script: no speed, and the pair follows whether it has a goal.
  tank.hold_still = true;
  tank.weapons[0].aimed = true;
  Field::route(tank, {}, cell_point(4, 14));
  f.step(tank, 10);
  f.step(tank, 11);
  EXPECT_EQ(tank.speed, Fx());
  EXPECT_EQ(started("StartMoving"), 2);
  EXPECT_FALSE(tank.weapons[0].aimed);  // the aims were dropped
  tank.route.end.reset();
  f.step(tank, 12);
  EXPECT_EQ(started("StopMoving"), 2);
}

TEST(SettleTest, UnitsSitOnTheirSurfaceAndTiltUnlessTheyStayLevel) {
  struct Case {
    std::uint8_t kind;
    bool upright;
    FxVec3 at;
    bool tilts;  // pitch and roll taken from the ground
  };
  // Row 0 dry ground, rows 1 and 2 a hill top and its flank, row 4 deep water.
  const auto map = zarn_sim::testing::ascii_map({"........", "...^....", "........", "........", "________",
                                                 "________", "........", "........"});
  const std::vector<Case> cases = {
      {move_kind::kGround, false, point(58, 34), true},     // on the flank
      {move_kind::kGround, true, point(58, 34), false},     // upright
      {move_kind::kNaval, false, point(58, 34), false},     // ships never tilt
      {move_kind::kHover, false, point(56, 80), true},      // on the flat sea: level
  };
  for (const Case& c : cases) {
    Field f(map);
    f.type.kind = c.kind;
    f.type.def.upright = c.upright;
    f.type.stays_level = false;
    Unit& unit = f.put(c.at);
    unit.pitch = 77;
    unit.roll = 77;
    Sim::settle(unit, f.type, f.sim.world);
    const Fx ground = f.sim.world.height_at(c.at.x, c.at.z);
    const bool floats = c.kind != move_kind::kGround;
    EXPECT_EQ(unit.position.y, floats ? std::max(ground, f.sim.world.sea_level()) : ground) << int{c.kind};
    EXPECT_EQ(unit.pitch != 77 || unit.roll != 77, c.tilts) << int{c.kind} << c.upright;
    if (c.kind == move_kind::kHover) {
      EXPECT_EQ(std::pair(unit.pitch, unit.roll), std::pair(0, 0));
    }
  }
}

TEST(GroundMovementTest, PooledMovesEqualSerialOnes) {
  const auto run = [](bool parallel) {
    Field f(zarn_sim::testing::terrain_map(96, 96, 7));
    f.sim.avoid_units = true;
    f.sim.parallel = parallel;
    f.seam->record = false;
    for (std::int32_t i = 0; i < 1600; ++i) {
      Unit& tank = f.put(cell_point(8 + (i % 40) * 2, 8 + (i / 40) * 2), static_cast<std::uint8_t>(i % 2));
      Field::route(tank, {}, cell_point(8 + ((i * 7) % 80), 8 + ((i * 13) % 80)));
    }
    for (int tick = 0; tick < 12; ++tick) f.sim.step({});
    return zarn_sim::testing::state_words(f.sim);
  };
  EXPECT_EQ(run(true), run(false));
}

}  // namespace
