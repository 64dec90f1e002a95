#include <gtest/gtest.h>

#include <cstdint>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/recording_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Sim;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;

constexpr std::uint64_t kPlant = 0;
constexpr std::uint64_t kTank = 1;  // 200 metal

FxVec3 point(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }

TEST(CancelProductionTest, RefundsWhatWasPaidCappedByStorage) {
  struct Case {
    const char* name;
    std::int64_t stored;
    std::int64_t saved;   // metal adjacency saved while it was built
    std::int64_t credit;  // metal reclaiming took out of it
    std::int64_t expected;
  };
  const Case cases[] = {
      {"half built", 500, 0, 0, 600},
      {"less the saving, plus the credit", 500, 10, 5, 595},
      {"capped by capacity", 950, 0, 0, 1000},
      {"storage already over capacity is kept", 1200, 0, 0, 1200},
  };
  for (const Case& c : cases) {
    zarn_sim::testing::UnitData data;
    data.unit("unitname=plant; builder=1; workertime=30; footprintx=4; footprintz=4; maxdamage=500;", {"TANK"})
        .unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50; buildtime=600; buildcostmetal=200;");
    Sim sim = zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(16, 16), 1);
    sim.seam = std::make_shared<zarn_sim::testing::RecordingSeam>();
    sim.players[0].economy.metal = Fx::from_int(c.stored);
    const UnitId plant = zarn_sim::testing::place_unit(sim, kPlant, 0, point(100, 100)).id();
    FxVec3 at = point(100, 100);
    const UnitId tank = *sim.spawn_unit_inner(kTank, 0, at, 0, false, 0);
    sim.unit(tank)->built_by = plant;
    sim.unit(tank)->work_done = sim.unit_types->types[kTank].build_cost / 2;
    sim.unit(tank)->build_progress = Fx::from_raw(Fx::from_int(1).raw() / 2);
    sim.unit(tank)->waived_metal = Fx::from_int(c.saved);
    sim.unit(tank)->held_back_metal = Fx::from_int(c.credit);
    sim.unit(plant)->work_target = tank;

    sim.cancel_production(plant.slot, plant.generation);
    EXPECT_EQ(sim.players[0].economy.metal, Fx::from_int(c.expected)) << c.name;
    const Unit& gone = *sim.unit(tank);
    EXPECT_TRUE(gone.dead && gone.death_handled && gone.quiet_removal) << c.name;
    EXPECT_EQ(gone.held_back_metal, Fx()) << c.name;
    EXPECT_FALSE(sim.unit(plant)->work_target) << c.name;
    // Nothing in progress any more: a second call changes nothing.
    sim.cancel_production(plant.slot, plant.generation);
    EXPECT_EQ(sim.players[0].economy.metal, Fx::from_int(c.expected)) << c.name;
  }
}

}  // namespace
