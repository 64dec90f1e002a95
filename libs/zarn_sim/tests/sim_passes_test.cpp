#include <gtest/gtest.h>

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

constexpr std::uint64_t kTank = 0;
constexpr std::uint64_t kBomber = 1;  // a kamikaze
constexpr std::uint64_t kPlant = 2;
constexpr std::uint64_t kPlane = 3;
constexpr std::uint64_t kPad = 4;  // an unarmed air base

FxVec3 point(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }

struct Battle {
  Sim sim;
  std::shared_ptr<RecordingSeam> seam = std::make_shared<RecordingSeam>();
};

Battle battle() {
  zarn_sim::testing::UnitData data;
  data.weapons("[GUN]{range=200;damage{default=10;}}");
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50; weapon1=gun;")
      .unit("unitname=bomber; canmove=1; maxvelocity=2; maxdamage=50; kamikaze=1; kamikazedistance=40;")
      .unit("unitname=plant; builder=1; workertime=100; maxdamage=500; footprintx=2; footprintz=2;", {"TANK"})
      .unit("unitname=plane; canfly=1; canmove=1; maxvelocity=5; maxdamage=50;")
      .unit("unitname=pad; isairbase=1; maxdamage=500;");
  Battle b{zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(16, 16), 2)};
  b.sim.seam = b.seam;
  b.sim.frame = 100;
  return b;
}

Unit& put(Sim& sim, std::uint64_t type, std::int64_t x = 8) { return zarn_sim::testing::place_unit(sim, type, 0, point(x, 8)); }

TEST(UnitPassesTest, OrdersPassVisitsWhoMayActInSlotOrder) {
  Battle b = battle();
  Sim& sim = b.sim;
  ASSERT_TRUE(sim.unit_types->types[kPlant].factory);
  put(sim, kTank);                                       // 0: runs its orders
  put(sim, kTank).build_progress = Fx::from_raw(100);    // 1: unfinished
  put(sim, kTank).start_frame = 101;                     // 2: not yet
  put(sim, kTank).carrier = UnitId{0, 1};                // 3: carried
  put(sim, kTank).parked = true;                         // 4: parked: no orders
  put(sim, kBomber);                                     // 5: (100 + 5) % 3 = 0: checked
  put(sim, kBomber);                                     // 6: not this tick
  put(sim, kPlant);                                      // 7: orders and production
  put(sim, kPlane);                                      // 8: orders and flight
  put(sim, kTank).direct_control = zarn_sim::unit::DirectControl{1, std::nullopt, 500};  // 9: steered by another player
  sim.orders_pass_units();
  EXPECT_FALSE(sim.orders_pass);
  const std::vector<std::string> expected = {
      "update_orders(0, 1)", "check_kamikaze(5, 1)", "update_orders(5, 1)", "update_orders(6, 1)",
      "update_orders(7, 1)", "update_factory(7, 1)", "update_orders(8, 1)", "update_air(8, 1)",
      "let_go(9, 1)",        "update_orders(9, 1)"};
  EXPECT_EQ(b.seam->calls, expected);
}

TEST(UnitPassesTest, CombatPassCarriesBuildsArmsAndCloaks) {
  Battle b = battle();
  Sim& sim = b.sim;
  for (const std::uint64_t type : {kTank, kTank, kTank, kTank, kTank, kTank, kTank, kPad, kPlane}) {
    put(sim, type, type == kPad ? 100 : type == kTank && sim.slots.units.empty() ? 40 : 8);
  }
  const auto at = [&sim](std::uint32_t slot) -> Unit& { return *sim.slots.units[slot]; };
  at(0).heading = 1234;  // 0: armed
  at(1).carrier = UnitId{0, 1};  // 1: rides at its carrier's place
  at(1).speed = Fx::from_int(3);
  at(2).dead = true;  // 2: a dead carrier ...
  at(3).carrier = UnitId{2, 1};  // 3: ... takes its passenger with it
  at(4).build_progress = Fx();  // 4: unfinished on a pad
  at(4).built_by = UnitId{7, 1};
  at(5).start_frame = 200;  // 5: stands still
  at(5).speed = Fx::from_int(2);
  at(6).wants_cloak = true;  // 6: weapons, then cloak
  at(7).heading = 99;  // 7: an air base
  at(8).landed = true;  // 8: landed on the pad
  at(8).air_pad = zarn_sim::unit::AirPad{UnitId{7, 1}, std::nullopt};
  sim.combat_pass_units();

  const std::vector<std::string> expected = {
      "update_weapons(0, 1)", "carried_position(1, 1)", "damage_unit(3, 1, 500, 3, 1)", "follow_build_pad(4, 1, 7, 1)",
      "update_weapons(6, 1)", "update_air_base(7, 1)",        "air_pad_point(0, 7, 1)"};
  EXPECT_EQ(b.seam->calls, expected);
  const Unit& rider = *sim.unit({1, 1});
  const FxVec3 raised{Fx(), Fx::from_int(8), Fx()};
  EXPECT_EQ(rider.position, sim.unit(UnitId{0, 1})->position + raised);
  EXPECT_EQ(rider.heading, 1234);
  EXPECT_EQ(rider.speed, Fx());
  const Unit& lost = *sim.unit({3, 1});
  EXPECT_TRUE(lost.dead);
  EXPECT_EQ(sim.unit({5, 1})->speed, Fx());
  EXPECT_EQ(sim.unit(UnitId{8, 1})->position, point(100, 8) + raised);
  EXPECT_EQ(sim.unit({8, 1})->heading, 99);
  EXPECT_TRUE(sim.unit({6, 1})->cloaked);  // the cloak ran after the weapons
}

TEST(UnitPassesTest, APassengerThatSurvivesItsCarriersDamageDiesAnyway) {
  Battle b = battle();
  Sim& sim = b.sim;
  const UnitId carrier = put(sim, kTank).id();
  sim.release_slot(carrier.slot);
  put(sim, kTank);  // the slot taken again by another unit
  Unit& rider = put(sim, kPad);  // 500 health: the fake's 10 x 500 would kill it, so heal it first
  rider.carrier = carrier;
  rider.health = Fx::from_int(100000);
  sim.combat_pass_units();
  const Unit& after = *sim.unit(rider.id());
  EXPECT_TRUE(after.dead);
  EXPECT_EQ(after.health, Fx());
  EXPECT_EQ(after.death_record, (zarn_sim::unit::DeathRecord{1, rider.slot, rider.generation}));
}

TEST(UnitPassesTest, OneTickInEightIsTimed) {
  Battle b = battle();
  std::vector<std::uint64_t> timed;
  for (std::uint64_t frame = 0; frame < 80; ++frame) {
    b.sim.frame = frame;
    if (b.sim.profiled_tick()) timed.push_back(frame);
  }
  EXPECT_EQ(timed, (std::vector<std::uint64_t>{0, 9, 18, 27, 36, 45, 54, 63, 64, 73}));
}

}  // namespace
