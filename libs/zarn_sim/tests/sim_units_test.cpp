#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zarn_sim/cob.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/cob_assembler.hpp"
#include "zarn_sim/testing/recording_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Sim;
using zarn_sim::unit::UnitId;

Sim battle() {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50; footprintx=1; footprintz=1;");
  zarn_data::feature::FeatureDef wreck;
  wreck.name = "Wreck";
  data.data().feature_ids.emplace("wreck", data.data().features.size());
  data.data().features.push_back(wreck);
  return zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(8, 8), 2);
}

FxVec3 point(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }

TEST(SimUnitsTest, SetHealthStaysBetweenOneAndTheMaximum) {
  Sim sim = battle();
  auto& tank = zarn_sim::testing::place_unit(sim, 0, 0, point(8, 8));
  const UnitId id = tank.id();
  struct Case {
    Fx value, expected;
  };
  for (const Case& c : {Case{Fx(), Fx::from_int(1)}, Case{Fx::from_int(-5), Fx::from_int(1)},
                        Case{Fx::from_int(20), Fx::from_int(20)}, Case{Fx::from_int(90), Fx::from_int(50)}}) {
    sim.set_health(id, c.value);
    EXPECT_EQ(sim.unit(id)->health, c.expected) << c.value.raw();
  }
  sim.unit(id)->boost.emplace();
  sim.unit(id)->boost->max_health = Fx::from_int(80);
  sim.set_health(id, Fx::from_int(90));
  EXPECT_EQ(sim.unit(id)->health, Fx::from_int(80));  // a boost raises the maximum

  sim.release_slot(id.slot);
  sim.set_health(id, Fx::from_int(5));  // stale: nothing, no crash
}

TEST(SimUnitsTest, SwitchingOffStartsDeactivateOnce) {
  Sim sim = battle();
  zarn_sim::testing::CobAssembler assembler;
  namespace op = zarn_sim::testing::op;
  assembler.function("Create").emit(op::kReturn).function("Deactivate").emit(op::kReturn);
  auto program = std::make_shared<const zarn_sim::cob::CobProgram>(assembler.script(), std::vector<std::string>{});
  auto& tank = zarn_sim::testing::place_unit(sim, 0, 0, point(8, 8));
  tank.script.emplace(program);
  tank.active = true;
  const UnitId id = tank.id();
  sim.set_active(id);
  EXPECT_FALSE(sim.unit(id)->active);
  ASSERT_EQ(sim.unit(id)->script->threads.size(), 1u);
  sim.set_active(id);  // already off: no second start
  EXPECT_EQ(sim.unit(id)->script->threads.size(), 1u);
}

TEST(SimUnitsTest, WreckTypeOfPresentWrecksOnly) {
  Sim sim = battle();
  ASSERT_EQ(sim.place_feature("wreck", point(40, 40), 0), 0u);
  EXPECT_EQ(sim.wreck_type(0), std::nullopt);  // no unit leaves this kind yet
  sim.wreck_units[0] = 0;
  EXPECT_EQ(sim.wreck_type(0), 0u);
  EXPECT_EQ(sim.wreck_type(1), std::nullopt);
  sim.take_off_map(0);
  EXPECT_EQ(sim.wreck_type(0), std::nullopt);
}

}  // namespace

namespace spawning {

using zarn_sim::testing::RecordingSeam;
using zarn_sim::world::OccupantKind;
namespace op = zarn_sim::testing::op;

constexpr std::uint64_t kTank = 0;
constexpr std::uint64_t kTower = 1;
constexpr std::uint64_t kShield = 2;
constexpr std::uint64_t kBoss = 3;

// The tank's "Create" plays sound 0 and switches the unit on; "SetMaxReloadTime" keeps its
// argument and plays sound 1.
zarn_base::Bytes tank_script() {
  zarn_sim::testing::CobAssembler assembler;
  assembler.statics(1)
      .function("Create").emit(op::kPlaySound, {0}).push(1).push(1).emit(op::kSet).emit(op::kReturn)
      .function("SetMaxReloadTime").emit(op::kPushLocal, {0}).emit(op::kPopStatic, {0})
      .emit(op::kPlaySound, {1}).emit(op::kReturn)
      .function("Activate").emit(op::kReturn);
  return assembler.bytes();
}

zarn_data::feature::FeatureDef feature(std::string name) {
  zarn_data::feature::FeatureDef def;
  def.name = std::move(name);
  return def;
}

struct Battle {
  Sim sim;
  std::shared_ptr<RecordingSeam> seam = std::make_shared<RecordingSeam>();
};

Battle battle(std::size_t players = 2) {
  zarn_sim::testing::UnitData data;
  data.weapons("[GUN]{range=200;reloadtime=3;damage{default=10;}} [ABM]{range=900;interceptor=1;damage{default=1;}}");
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50; buildtime=10; weapon1=gun; "
            "standingmoveorder=2;")
      .unit("unitname=tower; maxdamage=500; footprintx=2; footprintz=2; noautofire=1; weapon1=gun;")
      .unit("unitname=shield; maxdamage=500; noautofire=1; weapon1=abm; standingfireorder=1;")
      .unit("unitname=boss; canmove=1; maxvelocity=1; maxdamage=3000; commander=1;");
  data.file("scripts/tank.cob", tank_script());
  zarn_data::feature::FeatureDef tree = feature("tree");
  tree.blocking = false;
  zarn_data::feature::FeatureDef patch = feature("patch");
  patch.blocking = false;
  patch.metal = 5;
  data.feature(tree).feature(feature("rock")).feature(patch);
  Battle battle{zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(8, 8), players, 9)};
  battle.sim.seam = battle.seam;
  return battle;
}

UnitId spawn(Sim& sim, std::uint64_t type, std::uint8_t owner, bool complete = true, std::int64_t x = 8) {
  FxVec3 at = point(x, 8);
  return *sim.spawn_unit_inner(type, owner, at, 0, complete, 0);
}

TEST(SimSpawnTest, SlotsOwnersAndCounts) {
  Battle b = battle();
  Sim& sim = b.sim;
  FxVec3 at = point(8, 8);
  EXPECT_EQ(sim.spawn_unit_inner(kTank, 2, at, 0, true, 0), std::nullopt);  // two players: 2 is none
  EXPECT_TRUE(sim.slots.units.empty());
  EXPECT_TRUE(sim.events.empty());

  EXPECT_EQ(spawn(sim, kTank, 0), (UnitId{0, 1}));
  EXPECT_EQ(spawn(sim, kTank, 0), (UnitId{1, 1}));
  sim.release_slot(0);
  EXPECT_EQ(spawn(sim, kTank, 1), (UnitId{0, 2}));  // the freed slot, one generation on
  EXPECT_EQ(spawn(sim, kBoss, 1), (UnitId{2, 1}));
  EXPECT_EQ(sim.players[0].unit_count, 1u);
  EXPECT_EQ(sim.players[1].unit_count, 2u);
  EXPECT_FALSE(sim.players[0].had_commander);
  EXPECT_TRUE(sim.players[1].had_commander);
  const auto& boss = *sim.unit({2, 1});
  EXPECT_EQ(boss.rng, zarn_sim::unit::Unit::rng_for(2, 1, sim.seed));
  EXPECT_EQ(boss.position, (FxVec3{Fx::from_int(8), Fx::from_int(40), Fx::from_int(8)}));
  const auto created = std::ranges::count_if(sim.events, [](const zarn_sim::events::SimEvent& event) {
    return std::holds_alternative<zarn_sim::events::SimEvent::UnitCreated>(event);
  });
  EXPECT_EQ(created, 4);
}

TEST(SimSpawnTest, BuildingsSnapToTheGridAndClearSmallFeatures) {
  Battle b = battle();
  Sim& sim = b.sim;
  const auto tree = *sim.place_feature("tree", point(24, 24), 0);
  const auto rock = *sim.place_feature("rock", point(40, 40), 0);
  const auto patch = *sim.place_feature("patch", point(20, 36), 0);
  const auto outside = *sim.place_feature("tree", point(56, 24), 0);
  FxVec3 at{Fx::from_real(40.3), Fx(), Fx::from_real(40.3)};
  const UnitId id = *sim.spawn_unit_inner(kTower, 0, at, 0, true, 0);
  // 40.3 - 16.0 = 24.3 rounds to 24, floored by 16 to cell 1; the centre is 1 x 16 + 2 x 8.
  EXPECT_EQ(at, (FxVec3{Fx::from_int(32), Fx::from_int(40), Fx::from_int(32)}));
  EXPECT_EQ(sim.unit(id)->position, at);
  EXPECT_EQ(sim.unit(id)->placement, std::make_pair(1, 1));
  const auto occupant = [&sim](std::int64_t x, std::int64_t z) { return sim.world.occupants()[sim.world.index(x, z)]; };
  const zarn_sim::world::Occupant building{OccupantKind::Unit, id.slot};
  EXPECT_EQ(occupant(1, 1), building);
  EXPECT_EQ(occupant(2, 1), building);
  EXPECT_EQ(occupant(1, 2), building);
  EXPECT_EQ(occupant(2, 2), (zarn_sim::world::Occupant{OccupantKind::Feature, static_cast<std::uint32_t>(rock)}));
  EXPECT_FALSE(sim.features[tree].present);
  EXPECT_TRUE(sim.features[rock].present);
  EXPECT_TRUE(sim.features[patch].present);
  EXPECT_TRUE(sim.features[outside].present);
  EXPECT_EQ(b.seam->calls, std::vector<std::string>{"on_completed_inner(0, 1, 0)"});  // structures are not settled
}

TEST(SimSpawnTest, HealthProgressAndStandingStates) {
  struct Case {
    std::uint64_t type;
    bool complete;
    Fx health;
    bool finished;
    std::uint8_t fire_state, move_state;
  };
  const Case cases[] = {
      {kTank, false, Fx::from_int(1), false, 2, 2},  // 50 / 100 = 0.5 is raised to 1.0
      {kTank, true, Fx::from_int(50), true, 2, 2},
      {kTower, false, Fx::from_int(5), false, 0, 1},  // no automatic fire
      {kShield, true, Fx::from_int(500), true, 1, 1},  // ... unless it intercepts
  };
  for (const Case& c : cases) {
    Battle b = battle();
    Sim& sim = b.sim;
    const UnitId id = spawn(sim, c.type, 0, c.complete);
    const auto& unit = *sim.unit(id);
    const std::uint64_t total = sim.unit_types->types[c.type].build_cost;
    EXPECT_EQ(unit.health, c.health) << c.type << c.complete;
    EXPECT_EQ(unit.work_done, c.finished ? total : 0) << c.type << c.complete;
    EXPECT_EQ(unit.build_progress, c.finished ? Fx::from_int(1) : Fx()) << c.type << c.complete;
    EXPECT_EQ(unit.fire_state, c.fire_state) << c.type << c.complete;
    EXPECT_EQ(unit.move_state, c.move_state) << c.type << c.complete;
  }
}

TEST(SimSpawnTest, CreateThenReloadTimeThenCompletion) {
  Battle b = battle();
  Sim& sim = b.sim;
  FxVec3 at = point(8, 8);
  const UnitId id = *sim.spawn_unit_inner(kTank, 0, at, 0, true, 1);
  using zarn_sim::events::SimEvent;
  EXPECT_EQ(sim.events, (std::vector<SimEvent>{SimEvent::UnitCreated{id, kTank}, SimEvent::Sound{0, id},
                                               SimEvent::Sound{1, id}, SimEvent::UnitCompleted{id, kTank}}));
  const auto& tank = *sim.unit(id);
  EXPECT_EQ(tank.script->statics, std::vector<std::int32_t>{3000});  // 90 ticks of reload in ms
  EXPECT_TRUE(tank.active);
  ASSERT_EQ(tank.script->threads.size(), 1u);  // "Activate", started by the switch
  EXPECT_EQ(b.seam->calls, (std::vector<std::string>{"settle(0, 1)", "on_completed_inner(0, 1, 1)"}));

  b.seam->calls.clear();
  spawn(sim, kTank, 0, false);
  EXPECT_EQ(b.seam->calls, std::vector<std::string>{"settle(1, 1)"});  // unfinished: no completion
}

TEST(SimSpawnTest, HandingOverCarriesProductsPassengersAndDrones) {
  Battle b = battle(3);
  Sim& sim = b.sim;
  const UnitId factory = spawn(sim, kTower, 0, true, 40);
  const UnitId product = spawn(sim, kTank, 0, false);
  const UnitId rider = spawn(sim, kTank, 0);
  const UnitId drone = spawn(sim, kTank, 0);
  const UnitId stranger = spawn(sim, kTank, 2);
  auto& f = *sim.unit(factory);
  f.work_target = product;
  f.passengers = {rider, stranger};
  f.drones = {drone};
  f.factory_queue = {kTank, kShield};
  f.orders.push_back(zarn_sim::unit::Order::Stop{});
  sim.unit(product)->built_by = factory;
  sim.unit(rider)->carrier = factory;
  sim.unit(stranger)->carrier = factory;
  sim.unit(drone)->drone_carrier = factory;
  sim.unit(drone)->weapons[0].target = zarn_sim::unit::Target::Ground{point(1, 1)};
  sim.unit_grid.cell_of_unit.assign(sim.slots.units.size(), zarn_sim::combat::kNoGridEntry);
  sim.unit_grid.cell_of_unit[factory.slot] = 0;
  sim.unit_grid.masks = {0b1};
  b.seam->calls.clear();

  sim.change_owner(factory.slot, factory.generation, 1);
  for (const UnitId& id : {factory, product, rider, drone}) EXPECT_EQ(sim.unit(id)->owner, 1) << id.slot;
  EXPECT_EQ(sim.unit(stranger)->owner, 2);
  EXPECT_EQ(sim.unit(factory)->factory_queue, std::deque<std::uint64_t>{kTank});  // keeps building the tank
  EXPECT_EQ(sim.unit(factory)->work_target, product);
  EXPECT_TRUE(sim.unit(factory)->orders.empty());
  EXPECT_EQ(sim.unit(drone)->drone_carrier, factory);
  EXPECT_EQ(sim.unit(drone)->weapons[0].target, std::nullopt);
  EXPECT_EQ(sim.unit_grid.masks, std::vector<std::uint64_t>{0b11});
  EXPECT_EQ(sim.players[0].unit_count, 0u);
  EXPECT_EQ(sim.players[1].unit_count, 4u);
  // The drone first, then the passenger, then the product; the factory's job goes on.
  EXPECT_EQ(b.seam->calls, (std::vector<std::string>{"finish_build_job(3, 1)", "finish_build_job(2, 1)",
                                                      "finish_build_job(1, 1)"}));

  // A factory that builds nothing for itself ends its job and forgets its queue; a drone leashed to
  // a carrier that stays behind is let go.
  sim.unit(factory)->work_target.reset();
  b.seam->calls.clear();
  sim.change_owner(drone.slot, drone.generation, 2);
  EXPECT_EQ(sim.unit(drone)->drone_carrier, std::nullopt);
  EXPECT_TRUE(sim.unit(factory)->drones.empty());
  sim.change_owner(factory.slot, factory.generation, 2);
  EXPECT_TRUE(sim.unit(factory)->factory_queue.empty());
  EXPECT_EQ(sim.unit(rider)->owner, 2);
  EXPECT_EQ(b.seam->calls, (std::vector<std::string>{"finish_build_job(3, 1)", "finish_build_job(0, 1)",
                                                      "finish_build_job(2, 1)"}));

  const auto before = zarn_sim::testing::state_words(sim);
  sim.change_owner(factory.slot, factory.generation, 3);  // not a player
  sim.change_owner(factory.slot, factory.generation + 1, 0);  // stale
  sim.unit(rider)->dead = true;
  sim.change_owner(rider.slot, rider.generation, 0);  // dead
  sim.unit(rider)->dead = false;
  EXPECT_EQ(zarn_sim::testing::state_words(sim), before);
}

TEST(SimSpawnTest, AdvancingAFrameNeverGoesBackNorCompletes) {
  Battle b = battle();
  Sim& sim = b.sim;
  const UnitId id = spawn(sim, kTank, 0, false);
  const std::uint64_t total = sim.unit_types->types[kTank].build_cost;
  struct Case {
    std::uint64_t work;
    std::uint64_t done;
    Fx health;
  };
  const Case cases[] = {
      {0, 0, Fx::from_int(1)},
      {total / 2, total / 2, Fx::from_int(26)},       // 1.0 + half of 50.0
      {total / 4, total / 2, Fx::from_int(26)},       // never backwards
      {total * 2, total - 1, Fx::from_int(50).mul_div(static_cast<std::int64_t>(total - 1), static_cast<std::int64_t>(total)) + Fx::from_int(1)},
  };
  for (const Case& c : cases) {
    sim.advance_frame(id.slot, id.generation, c.work);
    const auto& unit = *sim.unit(id);
    EXPECT_EQ(unit.work_done, c.done) << c.work;
    EXPECT_EQ(unit.health, std::min(c.health, Fx::from_int(50))) << c.work;
    EXPECT_LT(unit.build_progress, Fx::from_int(1)) << c.work;
  }
  EXPECT_EQ(sim.unit(id)->build_progress, Fx::from_raw(65535));
  EXPECT_TRUE(b.seam->calls.size() == 1);  // only the settle of the spawn: no completion

  const UnitId done = spawn(sim, kTank, 0, true);
  sim.unit(done)->health = Fx::from_int(7);
  sim.advance_frame(done.slot, done.generation, 5);
  EXPECT_EQ(sim.unit(done)->health, Fx::from_int(7));  // complete units are left alone
}

}  // namespace spawning
