#include <gtest/gtest.h>

#include <cstdint>
#include <random>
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
using zarn_sim::sim::Sim;
using zarn_sim::testing::RecordingSeam;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;
namespace events = zarn_sim::events;

constexpr std::uint64_t kTank = 0;
constexpr std::uint64_t kTower = 1;    // 2 x 2, 900 seconds to build, 777 health
constexpr std::uint64_t kMaker = 2;    // reach 40 (build distance 32, radius 8), slow
constexpr std::uint64_t kRacer = 3;    // a builder faster than its reach
constexpr std::uint64_t kFar = 4;      // a builder that reaches 1000
constexpr std::uint64_t kPlane = 5;
constexpr std::uint64_t kYard = 6;     // 2 x 2, its first row free
constexpr std::uint64_t kHauler = 7;   // carries units

FxVec3 point(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }

struct Battle {
  Sim sim;
  std::shared_ptr<RecordingSeam> seam = std::make_shared<RecordingSeam>();

  Unit& put(std::uint64_t type, FxVec3 at, std::uint8_t owner = 0) {
    return zarn_sim::testing::place_unit(sim, type, owner, at);
  }
  Unit& put(std::uint64_t type, std::int64_t x, std::int64_t z, std::uint8_t owner = 0) {
    return put(type, point(x, z), owner);
  }
};

Battle battle() {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50;")
      .unit("unitname=tower; maxdamage=777; buildtime=900; footprintx=2; footprintz=2;")
      .unit("unitname=maker; builder=1; canmove=1; maxvelocity=1; workertime=30; builddistance=32; maxdamage=90;")
      .unit("unitname=racer; builder=1; canmove=1; maxvelocity=3000; workertime=30; builddistance=32; maxdamage=90;")
      .unit("unitname=far; builder=1; canmove=1; maxvelocity=1; workertime=30; builddistance=1000; maxdamage=90;")
      .unit("unitname=plane; canfly=1; canmove=1; maxvelocity=5; maxdamage=50;")
      .unit("unitname=yard; maxdamage=500; footprintx=2; footprintz=2; yardmap=yyoo;")
      .unit("unitname=hauler; canmove=1; maxvelocity=2; maxdamage=50; transportcapacity=4;");
  Battle b{zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(16, 16), 2)};
  b.sim.seam = b.seam;
  b.sim.frame = 100;
  b.sim.slots.units.reserve(64);
  return b;
}

TEST(RepairHealthTest, EveryBuildTimeOfWorkRestoresExactlyTheMaximumHealth) {
  Battle b = battle();
  const std::uint64_t build = b.sim.unit_types->types[kTower].build_cost;
  const Fx most = b.sim.unit_types->types[kTower].max_health;
  Unit& tower = b.put(kTower, 100, 100);
  const UnitId id = tower.id();
  std::mt19937_64 random(27);
  std::uniform_int_distribution<std::uint64_t> step(1, build / 4);
  std::uint64_t total = 0;
  Fx gained;
  for (int call = 0; call < 400; ++call) {
    // Kept low, so that the cap never cuts a gain short.
    if (b.sim.unit(id)->health > Fx::from_raw(most.raw() / 2)) b.sim.unit(id)->health = Fx::from_int(1);
    const Fx before = b.sim.unit(id)->health;
    const std::uint64_t work = call % 7 == 0 ? 1 : step(random);
    b.sim.repair_health(id.slot, id.generation, work);
    gained += b.sim.unit(id)->health - before;
    total += work;
    const auto expected = static_cast<std::int64_t>(total / build) * most.raw() +
                          static_cast<std::int64_t>(static_cast<__int128>(most.raw()) * (total % build) / build);
    ASSERT_EQ(gained.raw(), expected) << "after " << total << " work units";
  }
}

TEST(RepairHealthTest, CapsAndUnitsThatCannotBeRepaired) {
  struct Case {
    const char* name;
    Fx progress;
    Fx health;
    bool completed_once;
    bool carried;
    std::uint64_t work;
    Fx expected;
  };
  const std::uint64_t build = 900 * 30 * 65536;
  const Fx most = Fx::from_int(777);
  const std::vector<Case> cases = {
      {"a whole build time in one call", Fx::from_int(1), Fx::from_int(1), false, false, build, most},
      {"more than a build time counts as one", Fx::from_int(1), Fx::from_int(1), false, false, 3 * build, most},
      {"a frame completed before: up to its share", Fx::from_int(1) .mul_div(1, 2), Fx::from_int(1), true, false, build,
       Fx::from_raw(most.raw() / 2)},
      {"a frame completed before keeps more health", Fx::from_int(1).mul_div(1, 2), Fx::from_int(700), true, false,
       build, Fx::from_int(700)},
      {"a frame never completed", Fx::from_int(1).mul_div(1, 2), Fx::from_int(1), false, false, build, Fx::from_int(1)},
      {"a carried unit", Fx::from_int(1), Fx::from_int(1), false, true, build, Fx::from_int(1)},
  };
  for (const Case& c : cases) {
    Battle b = battle();
    ASSERT_EQ(b.sim.unit_types->types[kTower].build_cost, build);
    Unit& tower = b.put(kTower, 100, 100);
    tower.build_progress = c.progress;
    tower.health = c.health;
    tower.completed = c.completed_once;
    if (c.carried) tower.carrier = UnitId{9, 1};
    b.sim.repair_health(tower.slot, tower.generation, c.work);
    EXPECT_EQ(b.sim.unit(tower.id())->health, c.expected) << c.name;
    EXPECT_EQ(b.sim.unit(tower.id())->repair_work, 0u) << c.name;
  }

  // Worker time 30 against a build time of 900: 30 calls restore exactly the maximum and end the cycle.
  Battle b = battle();
  Unit& tower = b.put(kTower, 100, 100);
  tower.health = Fx::from_int(1);
  for (int call = 0; call < 30; ++call) b.sim.repair_health(tower.slot, tower.generation, build / 30);
  EXPECT_EQ(tower.health, most);
  EXPECT_EQ(tower.repair_work, 0u);
}

TEST(WorkApproachTest, ReachAndTheToleranceOfTheWalk) {
  Battle b = battle();
  const Unit& maker = b.put(kMaker, 100, 100);
  // Reach 40 to a 2 x 2 footprint: 40 + 16 away along x is exactly in reach, a raw unit more is not.
  EXPECT_TRUE(b.sim.in_build_range(maker, point(156, 100), 2, 2));
  EXPECT_FALSE(b.sim.in_build_range(maker, FxVec3{Fx::from_raw(Fx::from_int(156).raw() + 1), Fx(), Fx::from_int(100)}, 2, 2));

  struct Case {
    const char* name;
    std::uint64_t type;
    std::uint32_t side;
    std::int32_t tolerance;
  };
  // The worker stands on the target's cell (200 / 16 = 12, centre 200). By a 2 x 2 target, slack
  // 40 - 3 - 2 = 35 gives at most 35 / 16 + 1 = 3 cells, but corners 48 away are 45.3 from the
  // target and 32 away only 22.6. A worker faster than its reach has no slack: tolerance 0, unless
  // the corners 16 away touch a 2 x 2 footprint. A worker of reach 1000 is held to the map's side.
  const std::vector<Case> cases = {{"slack 35", kMaker, 2, 2},
                                   {"no slack", kRacer, 1, 0},
                                   {"no slack, corners on the footprint", kRacer, 2, 1},
                                   {"the map's side", kFar, 1, 16}};
  for (const Case& c : cases) {
    Battle walk = battle();
    const Unit& worker = walk.put(c.type, 40, 40);
    walk.sim.move_to_work(worker.slot, worker.generation, walk.sim.unit_types->types[c.type], point(200, 200), c.side, c.side);
    EXPECT_EQ(walk.seam->calls, (std::vector<std::string>{"work_goal_cell(0, 1)",
                                                          "plan_work_way(0, 1, (200, 0, 200), " +
                                                              std::to_string(c.tolerance) + ")"}))
        << c.name;
  }

  Battle air = battle();
  const Unit& plane = air.put(kPlane, 40, 40);
  air.sim.move_to_work(plane.slot, plane.generation, air.sim.unit_types->types[kPlane], point(200, 200), 1, 1);
  EXPECT_EQ(air.seam->calls, (std::vector<std::string>{"move_goal(0, 1, (200, 0, 200), 0)"}));
}

TEST(WorkOnTest, StartsInReachThenSpendsBuildPowerAndWalksBackWhenOutOfReach) {
  Battle b = battle();
  const UnitId maker = b.put(kMaker, 100, 100).id();
  const UnitId tower = b.put(kTower, 140, 100).id();
  const auto& type = b.sim.unit_types->types[kMaker];
  b.sim.work_on(maker.slot, maker.generation, type, tower, false);
  const Unit& worker = *b.sim.unit(maker);
  EXPECT_EQ(worker.work_target, tower);
  EXPECT_NE(worker.work_target_flag, 0);
  EXPECT_TRUE(worker.in_build_stance) << "without a script it works at once";
  EXPECT_EQ(b.sim.events, (std::vector<events::SimEvent>{events::SimEvent::WorkStarted{maker, tower}}));
  EXPECT_TRUE(b.seam->calls.empty()) << "build power flows from the next call";

  b.sim.work_on(maker.slot, maker.generation, type, tower, true);
  EXPECT_EQ(b.seam->calls, (std::vector<std::string>{"apply_build_power(0, 1, 30, true, 1, 1)"}));

  b.seam->calls.clear();
  b.sim.unit(tower)->position = point(300, 100);
  b.sim.work_on(maker.slot, maker.generation, type, tower, true);
  EXPECT_EQ(b.seam->calls,
            (std::vector<std::string>{"finish_build_job(0, 1)", "work_goal_cell(0, 1)", "plan_work_way(0, 1, (300, 0, 100), 2)"}));

  b.seam->calls.clear();
  b.sim.work_on(maker.slot, maker.generation, type, UnitId{1, 2}, true);  // a stale target
  EXPECT_TRUE(b.seam->calls.empty());
}

TEST(WorkOnTest, AnAircraftWorkerHoversOnlyOnceStillAndFacingItsTarget) {
  Battle b = battle();
  Unit& plane = b.put(kPlane, 100, 100);
  const UnitId id = plane.id();
  const UnitId tower = b.put(kTower, 120, 100).id();
  const auto& type = b.sim.unit_types->types[kPlane];
  plane.speed = Fx::from_int(2);
  b.sim.work_on(id.slot, id.generation, type, tower, true);
  EXPECT_FALSE(b.sim.unit(id)->work_memo) << "still moving";
  EXPECT_EQ(b.sim.unit(id)->position, point(100, 100));

  b.sim.unit(id)->speed = Fx();
  b.sim.unit(id)->heading = 16384;  // facing +x, toward the tower
  b.sim.work_on(id.slot, id.generation, type, tower, true);
  ASSERT_TRUE(b.sim.unit(id)->work_memo);
  const zarn_sim::unit::WorkMemo memo = *b.sim.unit(id)->work_memo;
  EXPECT_EQ(memo.a, 100u);
  EXPECT_EQ(memo.f, 1) << "tick 100 + slot 0 is even";
  EXPECT_EQ(FxVec3::distance_xz(b.sim.unit(id)->position, point(120, 100)), Fx::from_int(20));

  b.sim.frame += 1;
  b.sim.work_on(id.slot, id.generation, type, tower, true);
  EXPECT_EQ(b.sim.unit(id)->work_memo->a, 100u) << "the hover goes on";
  b.sim.frame += 2;
  b.sim.unit(id)->heading = 16384;
  b.sim.work_on(id.slot, id.generation, type, tower, true);
  EXPECT_EQ(b.sim.unit(id)->work_memo->a, 103u) << "a tick without work starts it afresh";
}

TEST(SiteTest, UnitsOnASiteAndOnAPad) {
  Battle b = battle();
  // The yard's corner square is (10, 10); its row z = 10 is free, row 11 blocks.
  b.put(kTank, 168, 168);                  // 0: on square (10, 10): free
  b.put(kTank, 168, 184);                  // 1: on (10, 11): blocks
  b.put(kTower, 176, 184);                 // 2: a structure
  b.put(kPlane, 184, 184);                 // 3: flying
  b.put(kPlane, 184, 184).landed = true;   // 4: landed
  b.put(kTank, 184, 184).dead = true;      // 5: dying
  b.put(kTank, 216, 184);                  // 6: off the site
  EXPECT_EQ(b.sim.units_on_site(kYard, 10, 10), (std::vector<UnitId>{{1, 1}, {4, 1}}));

  // A 2 x 2 pad at (176, 176) spans [160, 192) in x and z.
  Battle p = battle();
  p.put(kTank, 160, 170);  // 0: on the lower edge
  p.put(kTank, 192, 170);  // 1: on the upper edge
  p.put(kTank, 170, 191);  // 2: inside
  p.put(kPlane, 170, 170).landed = true;  // 3: aircraft never count
  EXPECT_EQ(p.sim.on_pad(kYard, point(176, 176)), (std::vector<UnitId>{{0, 1}, {2, 1}}));
}

TEST(ExitTest, AnExitTurnsWithItsFactory) {
  Battle b = battle();
  Unit& factory = b.put(kTower, 100, 100);
  zarn_sim::defs::Exit exit;
  exit.offset = point(10, 30);
  const auto ground = [&b](std::int64_t x, std::int64_t z) {
    FxVec3 at = point(x, z);
    at.y = b.sim.world.height_at(at.x, at.z);
    return at;
  };
  EXPECT_EQ(b.sim.exit_end(factory.slot, factory.generation, exit), ground(110, 130));
  factory.heading = 16384;  // a quarter turn: +z of the factory points along +x
  EXPECT_EQ(b.sim.exit_end(factory.slot, factory.generation, exit), ground(130, 90));
}

TEST(TransferTest, WhatChangesHandsWithAUnit) {
  Battle b = battle();
  Unit& hauler = b.put(kHauler, 100, 100);                        // 0
  const UnitId hauler_id = hauler.id();
  EXPECT_EQ(b.sim.transfer_size(hauler_id.slot, hauler_id.generation), 1u);
  for (std::uint8_t owner : {0, 0, 1}) {                           // 1, 2, 3 (another player's)
    Unit& rider = b.put(kTank, 100, 100, owner);
    rider.carrier = hauler_id;
    b.sim.unit(hauler_id)->passengers.push_back(rider.id());
  }
  Unit& listed = b.put(kTank, 100, 100);                           // 4: listed, but riding elsewhere
  listed.carrier = UnitId{9, 1};
  b.sim.unit(hauler_id)->passengers.push_back(listed.id());
  b.sim.unit(hauler_id)->passengers.push_back(UnitId{1, 1});      // listed twice
  EXPECT_EQ(b.sim.transfer_size(hauler_id.slot, hauler_id.generation), 3u);
  b.sim.unit(hauler_id)->dead = true;
  EXPECT_EQ(b.sim.transfer_size(hauler_id.slot, hauler_id.generation), 0u);

  Battle t = battle();
  const UnitId tank = t.put(kTank, 100, 100).id();
  t.sim.transfer_unit(tank.slot, tank.generation, 0);
  EXPECT_TRUE(t.sim.events.empty());
  t.sim.transfer_unit(tank.slot, tank.generation, 1);
  EXPECT_EQ(t.sim.unit(tank)->owner, 1);
  EXPECT_TRUE(t.sim.received_types.contains({1, kTank}));
  EXPECT_EQ(t.sim.events, (std::vector<events::SimEvent>{events::SimEvent::UnitCaptured{0, 1, tank}}));
}

}  // namespace
