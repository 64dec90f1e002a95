// Which tiers a unit may upgrade into, room for a bigger footprint, self-work progress and the
// refund of a cancelled upgrade.
#include <gtest/gtest.h>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/upgrade.hpp"

namespace zarn_sim::sim::upgrade {
namespace {

using fixed::Fx;
using fixed::FxVec3;

enum : std::uint64_t { kTier1, kTier2, kTier3, kWide, kTank, kLoop };

struct Yard {
  Sim sim;
  Yard() : sim(make()) {}
  static Sim make() {
    testing::UnitData data;
    data.unit("unitname=tier1; footprintx=2; footprintz=2; upgradesto=tier2; buildcostmetal=100; buildtime=100;")
        .unit("unitname=tier2; footprintx=2; footprintz=2; upgradesto=tier3; buildcostmetal=400; buildtime=1000;")
        .unit("unitname=tier3; footprintx=4; footprintz=4; upgradesto=tier1; buildcostmetal=800; buildtime=1000;")
        .unit("unitname=wide; footprintx=4; footprintz=4;")
        .unit("unitname=tank; canmove=1; maxvelocity=1;")
        .unit("unitname=loop; footprintx=1; footprintz=1; upgradesto=loop;");
    return testing::small_battle(data, testing::flat_map(16, 16), 2);
  }
  // A complete building of `type` with its top-left cell at (x, z).
  unit::UnitId build(std::uint64_t type, std::int32_t x, std::int32_t z, std::uint8_t owner = 0) {
    const auto& t = sim.unit_types->types[type];
    FxVec3 at{Fx::from_int(x * 16 + 8 * std::int64_t{t.footprint[0]}), Fx(),
              Fx::from_int(z * 16 + 8 * std::int64_t{t.footprint[1]})};
    return *sim.spawn_unit_inner(type, owner, at, 0, true, 0);
  }
};

TEST(UpgradeTiersTest, NextTierAndQueuedTiersAhead) {
  Yard y;
  const unit::UnitId one = y.build(kTier1, 2, 2);
  const unit::UnitId loop = y.build(kLoop, 10, 10);
  EXPECT_EQ(next_upgrade(y.sim, one), kTier2);
  EXPECT_TRUE(can_upgrade_into(y.sim, one, kTier2));
  EXPECT_TRUE(can_upgrade_into(y.sim, one, kTier3));   // two tiers ahead
  EXPECT_FALSE(can_upgrade_into(y.sim, one, kTier1));  // the chain never holds the start
  EXPECT_FALSE(can_upgrade_into(y.sim, one, kWide));
  EXPECT_FALSE(can_upgrade_into(y.sim, one, 99));
  EXPECT_FALSE(next_upgrade(y.sim, loop));  // a type naming itself has no next tier
  EXPECT_FALSE(can_upgrade_into(y.sim, unit::UnitId{99, 1}, kTier2));
  std::vector<bool> allowed(6, true);
  allowed[kTier2] = false;
  y.sim.allowed_types = allowed;
  EXPECT_FALSE(next_upgrade(y.sim, one));
  EXPECT_FALSE(can_upgrade_into(y.sim, one, kTier2));
  EXPECT_TRUE(can_upgrade_into(y.sim, one, kTier3));
}

TEST(RoomToBecomeTest, ABiggerFootprintNeedsFreeCells) {
  struct Case {
    const char* name;
    std::int32_t x, z;            // the tier-2 building's corner
    bool neighbour;               // another building right of it
    std::uint64_t into;
    bool room;
  };
  const Case cases[] = {
      {"free ground", 6, 6, false, kTier3, true},
      {"a neighbour in the way", 6, 6, true, kTier3, false},
      {"same footprint", 6, 6, true, kTier1, true},
      {"a mobile type takes no cells", 6, 6, true, kTank, true},
      {"off the map", 0, 0, false, kTier3, false},
  };
  for (const Case& c : cases) {
    Yard y;
    const unit::UnitId two = y.build(kTier2, c.x, c.z);
    if (c.neighbour) y.build(kTier1, c.x + 2, c.z);
    EXPECT_EQ(room_to_become(y.sim, two, c.into), c.room) << c.name;
  }
}

TEST(CancelSelfWorkTest, RefundsTheMetalPaidLessSavingsWithinStorage) {
  struct Case {
    const char* name;
    std::uint64_t quarters;  // of the tier-2 type's work
    Fx saved;
    Fx metal, storage;
    Fx want;
  };
  const Case cases[] = {
      {"halfway", 2, Fx(), Fx::from_int(100), Fx::from_int(1000), Fx::from_int(300)},  // 200 back
      {"adjacency saved some", 2, Fx::from_int(50), Fx::from_int(100), Fx::from_int(1000), Fx::from_int(250)},
      {"capped by storage", 2, Fx(), Fx::from_int(900), Fx::from_int(1000), Fx::from_int(1000)},
      {"store already above storage", 2, Fx(), Fx::from_int(1500), Fx::from_int(1000), Fx::from_int(1500)},
      {"more work than needed", 12, Fx(), Fx(), Fx::from_int(1000), Fx::from_int(400)},
      {"savings above the paid", 1, Fx::from_int(100), Fx(), Fx::from_int(1000), Fx()},
  };
  for (const Case& c : cases) {
    Yard y;
    const unit::UnitId one = y.build(kTier1, 2, 2);
    const std::uint64_t total = y.sim.unit_types->types[kTier2].build_cost;
    ASSERT_EQ(total % 4, 0u);
    y.sim.unit(one)->self_work = unit::SelfWork{std::uint64_t{kTier2}, total / 4 * c.quarters, c.saved};
    y.sim.players[0].economy.metal = c.metal;
    y.sim.players[0].economy.metal_storage = c.storage;
    const Fx energy = y.sim.players[0].economy.energy;
    cancel_self_work(y.sim, one);
    EXPECT_FALSE(y.sim.unit(one)->self_work) << c.name;
    EXPECT_EQ(y.sim.players[0].economy.metal, c.want) << c.name;
    EXPECT_EQ(y.sim.players[0].economy.energy, energy) << c.name;
  }
}

TEST(SelfWorkProgressTest, ShareOfTheTargetsWork) {
  Yard y;
  const unit::UnitId one = y.build(kTier1, 2, 2);
  EXPECT_FALSE(self_work_progress(y.sim, one));
  const std::uint64_t total = y.sim.unit_types->types[kTier2].build_cost;
  y.sim.unit(one)->self_work = unit::SelfWork{std::uint64_t{kTier2}, total / 4, Fx()};
  EXPECT_EQ(self_work_progress(y.sim, one), (SelfWorkProgress{true, 0, kTier2, 16384}));
  y.sim.unit(one)->self_work->work_done = total * 3;
  EXPECT_EQ(self_work_progress(y.sim, one)->progress, 65536u);
  // An unknown enhancement counts one unit of work.
  y.sim.unit(one)->self_work = unit::SelfWork{std::uint16_t{7}, 1, Fx()};
  EXPECT_EQ(self_work_progress(y.sim, one), (SelfWorkProgress{false, 7, 0, 65536}));
}

}  // namespace
}  // namespace zarn_sim::sim::upgrade
