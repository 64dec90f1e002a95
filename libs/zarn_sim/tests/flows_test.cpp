#include <gtest/gtest.h>

#include <memory>

#include "zarn_sim/flows.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/recording_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::flows::Flows;
using zarn_sim::sim::Sim;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;

constexpr std::uint64_t kPlant = 0;  // a 2 x 2 structure
constexpr std::uint64_t kTruck = 1;  // a builder and carrier

struct Battle {
  Sim sim;
  std::shared_ptr<zarn_sim::defs::UnitTypes> types;
  zarn_sim::defs::UnitType& type(std::uint64_t index) { return types->types[index]; }
  UnitId put(std::uint64_t type_index) {
    Unit& unit = zarn_sim::testing::place_unit(sim, type_index, 0, {Fx::from_int(64), Fx(), Fx::from_int(64)});
    unit.active = true;
    return unit.id();
  }
  Unit& at(UnitId id) { return *sim.unit(id); }
};

Battle battle() {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=plant; footprintx=2; footprintz=2; maxdamage=50;");
  data.unit("unitname=truck; footprintx=2; footprintz=2; maxdamage=50;");
  data.weapons("[NUKE] { stockpile=1; reloadtime=10; metalpershot=300; energypershot=600; }");
  Battle b{zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(20, 20), 1), nullptr};
  b.types = std::make_shared<zarn_sim::defs::UnitTypes>(*b.sim.unit_types);
  b.sim.unit_types = b.types;
  b.sim.seam = std::make_shared<zarn_sim::testing::RecordingSeam>();
  return b;
}


TEST(FlowsTest, SteadyProductionAndUpkeepASecond) {
  struct Case {
    const char* name;
    void (*prepare)(Battle&, zarn_sim::unit::Adjacency&);
    bool in_use;
    bool powered;
    Flows expected;
  };
  const Case cases[] = {
      {"0.5 energy a tick", [](Battle& b, auto&) { b.type(kPlant).energy_make = Fx::from_raw(32768); }, true, true,
       {Fx(), Fx(), Fx::from_int(15), Fx()}},
      {"halved by the resources mutator",
       [](Battle& b, auto&) {
         b.type(kPlant).energy_make = Fx::from_raw(32768);
         b.sim.mutators.resources = 2;
       },
       true, true, {Fx(), Fx(), Fx::from_raw(15 * 65536 / 2), Fx()}},
      {"a 20.0 wind generator in wind 30.0",
       [](Battle& b, auto&) {
         b.type(kPlant).wind_make = Fx::from_int(20);
         b.sim.wind_speed = Fx::from_int(30);
       },
       true, true, {Fx(), Fx(), Fx::from_raw(1310700), Fx()}},
      {"a radar switched off", [](Battle& b, auto&) { b.type(kPlant).energy_use = Fx::from_int(2); }, false, true,
       {}},
      {"a radar switched on", [](Battle& b, auto&) { b.type(kPlant).energy_use = Fx::from_int(2); }, true, true,
       {Fx(), Fx(), Fx(), Fx::from_int(60)}},
      {"a radar without power", [](Battle& b, auto&) { b.type(kPlant).energy_use = Fx::from_int(2); }, true, false,
       {}},
      {"upkeep lowered by adjacency, plus the shield",
       [](Battle& b, zarn_sim::unit::Adjacency& a) {
         b.type(kPlant).energy_use = Fx::from_int(2);
         a.energy_use = Fx::from_raw(-32768);
         b.type(kPlant).shield = zarn_sim::defs::Shield{};
         b.type(kPlant).shield->energy_per_tick = Fx::from_int(1);
       },
       true, true, {Fx(), Fx(), Fx(), Fx::from_int(60)}},
      {"negative upkeep is energy made while on",
       [](Battle& b, auto&) { b.type(kPlant).energy_use = Fx::from_int(-2); }, true, true,
       {Fx(), Fx(), Fx::from_int(60), Fx()}},
      {"negative upkeep switched off", [](Battle& b, auto&) { b.type(kPlant).energy_use = Fx::from_int(-2); }, false,
       true, {}},
      {"an extractor over 60 metal, made more by adjacency",
       [](Battle& b, zarn_sim::unit::Adjacency& a) {
         b.type(kPlant).extraction = Fx::from_int(1);
         a.metal_make = Fx::from_int(1);
       },
       true, true, {Fx::from_int(120), Fx(), Fx(), Fx()}},
      {"an extractor without power", [](Battle& b, auto&) { b.type(kPlant).extraction = Fx::from_int(1); }, true,
       false, {}},
  };
  for (const Case& c : cases) {
    Battle b = battle();
    b.sim.world.ore.assign(20 * 20, 0);
    b.sim.world.ore[3 * 20 + 2] = 60;
    b.sim.world.ore[5 * 20 + 2] = 99;  // below the footprint
    zarn_sim::unit::Adjacency adjacency;
    c.prepare(b, adjacency);
    const Flows flows =
        zarn_sim::flows::flows_of(b.sim, kPlant, nullptr, c.in_use, c.powered, std::pair{2, 3}, &adjacency);
    EXPECT_EQ(flows, c.expected) << c.name;
  }
}

TEST(FlowsTest, ActivitiesAddTheirCosts) {
  Battle b = battle();
  auto& truck = b.type(kTruck);
  truck.work_rate = Fx::from_raw(300);
  truck.remote_view = zarn_sim::defs::RemoteView{Fx::from_int(100), Fx::from_int(1)};
  truck.weapons[0] = b.sim.weapon_types->names.at("NUKE");
  auto& plant = b.type(kPlant);
  plant.build_cost = 3000;
  plant.metal_cost = Fx::from_int(100);
  plant.energy_cost = Fx::from_int(200);
  plant.energy_use = Fx::from_int(1);

  const UnitId builder = b.put(kTruck);
  const UnitId site = b.put(kPlant);
  b.at(site).build_progress = Fx::from_raw(100);
  b.at(builder).work_target = site;
  b.at(builder).stockpile = 10;  // full: no stockpiling
  // A tenth of the cost a tick: 10 metal and 20 energy, 300 and 600 a second.
  EXPECT_EQ(zarn_sim::flows::own_flows(b.sim, b.at(builder)),
            (Flows{Fx(), Fx::from_int(300), Fx(), Fx::from_int(600)}));
  EXPECT_EQ(zarn_sim::flows::own_flows(b.sim, b.at(site)), Flows{}) << "unfinished: nothing of its own";

  b.sim.mutators.build_speed = 2;
  b.at(builder).adjacency = zarn_sim::unit::Adjacency{};
  b.at(builder).adjacency->build_metal = Fx::from_raw(-32768);
  EXPECT_EQ(zarn_sim::flows::own_flows(b.sim, b.at(builder)),
            (Flows{Fx(), Fx::from_int(300), Fx(), Fx::from_int(1200)}));
  b.sim.mutators.build_speed = 1;
  b.at(builder).adjacency.reset();

  b.at(builder).work_target.reset();
  b.at(builder).stockpile = 9;  // a round of 300 metal and 600 energy over 300 ticks
  b.at(builder).remote_viewing = FxVec3{};
  EXPECT_EQ(zarn_sim::flows::own_flows(b.sim, b.at(builder)),
            (Flows{Fx(), Fx::from_int(30), Fx(), Fx::from_int(60 + 30)}));

  // An unfinished cloaking unit shows its cloak; a dead one nothing.
  b.at(site).wants_cloak = true;
  b.at(site).boost = zarn_sim::unit::Boost{};
  b.at(site).boost->cloak = zarn_sim::unit::CloakCosts{Fx::from_int(5), Fx::from_int(9), Fx()};
  EXPECT_EQ(zarn_sim::flows::own_flows(b.sim, b.at(site)), (Flows{Fx(), Fx(), Fx(), Fx::from_int(5)}));
  b.at(site).speed = Fx::from_int(1);
  EXPECT_EQ(zarn_sim::flows::own_flows(b.sim, b.at(site)), (Flows{Fx(), Fx(), Fx(), Fx::from_int(9)}));
  b.at(site).dead = true;
  EXPECT_EQ(zarn_sim::flows::own_flows(b.sim, b.at(site)), Flows{});
}

TEST(FlowsTest, ACarrierShowsItsPassengersUnlessItIsATransport) {
  Battle b = battle();
  b.type(kPlant).energy_make = Fx::from_int(1);
  b.type(kTruck).metal_make = Fx::from_int(1);
  const UnitId carrier = b.put(kTruck);
  const UnitId rider = b.put(kPlant);
  const UnitId left = b.put(kPlant);  // listed, but no longer aboard
  b.at(rider).carrier = carrier;
  b.at(carrier).passengers = {rider, left};
  const Flows both{Fx::from_int(30), Fx(), Fx::from_int(30), Fx()};
  EXPECT_EQ(zarn_sim::flows::unit_flows(b.sim, b.at(carrier)), both);
  EXPECT_EQ(zarn_sim::flows::unit_flows(b.sim, b.at(rider)), Flows{});
  b.type(kTruck).capacity = 2;
  EXPECT_EQ(zarn_sim::flows::unit_flows(b.sim, b.at(carrier)), (Flows{Fx::from_int(30), Fx(), Fx(), Fx()}));
}

TEST(FlowsTest, APreviewExtractsFromTheFootprintAtThePosition) {
  Battle b = battle();
  b.type(kPlant).extraction = Fx::from_int(1);
  b.sim.world.ore.assign(20 * 20, 0);
  b.sim.world.ore[3 * 20 + 2] = 30;
  b.sim.world.ore[4 * 20 + 3] = 30;
  // Centred at (48, 64): the corner is ((48 - 16 + 0.5) floored) / 16 = 2 and (64 - 16 + 0.5) / 16 = 3.
  EXPECT_EQ(zarn_sim::flows::type_flows_beside(b.sim, kPlant, {Fx::from_int(48), Fx(), Fx::from_int(64)}, 0),
            (Flows{Fx::from_int(60), Fx(), Fx(), Fx()}));
  EXPECT_EQ(zarn_sim::flows::type_flows_beside(b.sim, kPlant, {Fx::from_int(47), Fx(), Fx::from_int(64)}, 0),
            (Flows{Fx::from_int(30), Fx(), Fx(), Fx()}));
}

}  // namespace
