#include <gtest/gtest.h>

#include <memory>

#include "zarn_sim/flow_field.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/movers.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::sim::Sim;
using zarn_sim::sim::StepProfile;

Sim battle(std::size_t players) {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50;");
  return zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(30, 30), players);
}

TEST(SimSharesTest, ShareIsWhatTheStocksCoverOfTheLastRequests) {
  struct Case {
    const char* name;
    Fx metal, energy, metal_demand, energy_demand, share;
  };
  const Fx one = Fx::from_int(1);
  const Case cases[] = {
      {"nothing asked", Fx(), Fx(), Fx(), Fx(), one},
      {"a third of the metal", Fx::from_int(10), Fx::from_int(500), Fx::from_int(30), Fx(), Fx::from_raw(21845)},
      {"stock equals request", Fx::from_int(30), Fx::from_int(5), Fx::from_int(30), Fx::from_int(5), one},
      {"stock above request", Fx::from_int(90), Fx::from_int(90), Fx::from_int(30), Fx::from_int(5), one},
      {"energy is shorter", Fx::from_int(90), Fx::from_int(1), Fx::from_int(30), Fx::from_int(4), Fx::from_raw(16384)},
      {"empty stock", Fx(), Fx::from_int(9), Fx::from_int(30), Fx(), Fx()},
      {"negative stock", Fx::from_int(-5), Fx::from_int(9), Fx::from_int(30), Fx(), Fx()},
      {"request of one raw unit", Fx::from_raw(0), Fx(), Fx::from_raw(1), Fx(), Fx()},
  };
  for (const Case& c : cases) {
    Sim sim = battle(1);
    auto& economy = sim.players[0].economy;
    economy.metal = c.metal;
    economy.energy = c.energy;
    economy.metal_demand = c.metal_demand;
    economy.energy_demand = c.energy_demand;
    economy.tick_metal_made = Fx::from_int(3);
    economy.tick_energy_made = Fx::from_int(3);
    sim.share_resources();
    EXPECT_EQ(economy.share, c.share) << c.name;
    EXPECT_EQ(economy.last_metal_demand, c.metal_demand) << c.name;
    EXPECT_EQ(economy.last_energy_demand, c.energy_demand) << c.name;
    EXPECT_EQ(economy.metal_demand, Fx()) << c.name;
    EXPECT_EQ(economy.energy_demand, Fx()) << c.name;
    EXPECT_EQ(economy.tick_metal_made, Fx()) << c.name;
    EXPECT_EQ(economy.tick_energy_made, Fx()) << c.name;
  }
}

TEST(SimSharesTest, FlowRepairCountsDueFieldsInTheStepProfile) {
  Sim sim = battle(1);
  const zarn_sim::world::MoveSpec spec = zarn_sim::testing::ground_mover(1);
  sim.world.prepare_all(std::vector{spec});
  const auto field_at = [&sim, &spec](zarn_sim::world::Cell goal) {
    return std::make_shared<zarn_sim::path::FlowField>(
        zarn_sim::path::FlowField::build_within(sim.world, spec, goal, 500, {0, 0, 30, 30}));
  };
  sim.flow_cache.keep({spec, {5, 5}}, field_at({5, 5}));
  sim.flow_cache.keep({spec, {20, 5}}, field_at({20, 5}));
  sim.frame = 600;
  sim.repair_flows();  // nothing changed on the map: nothing due
  EXPECT_EQ(sim.profile.counters[StepProfile::kFlowRepairs], 0u);

  sim.world.occupy(zarn_sim::world::OccupantKind::Feature, 1, 20, 5, 1, 1);  // the second goal is taken
  sim.repair_flows();
  EXPECT_EQ(sim.profile.counters[StepProfile::kFlowRepairs], 2u);
  EXPECT_EQ(sim.profile.counters[StepProfile::kFlowRepairUs], sim.profile.counters[StepProfile::kFlowFieldUs]);
  EXPECT_TRUE(sim.flow_cache.contains({spec, {5, 5}}));
  EXPECT_FALSE(sim.flow_cache.contains({spec, {20, 5}}));  // could not be repaired: dropped
}

}  // namespace
