#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/recording_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::events::SimEvent;
using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Sim;
using zarn_sim::unit::CloakCosts;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;

constexpr std::uint64_t kTank = 0;

// Players 0 and 2 are one team, 1 another; a cloaking tank of player 0 at (200, 200).
struct Battle {
  Sim sim;
  UnitId cloaker;
  Unit& unit() { return *sim.unit(cloaker); }
  Fx radius() const { return sim.unit_types->types[kTank].radius; }
};

Battle battle(std::optional<CloakCosts> costs) {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50;");
  Battle b{zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(40, 40), 3), {}};
  b.sim.players[2].team = 0;
  b.sim.seam = std::make_shared<zarn_sim::testing::RecordingSeam>();
  Unit& tank = zarn_sim::testing::place_unit(b.sim, kTank, 0, {Fx::from_int(200), Fx(), Fx::from_int(200)});
  tank.wants_cloak = true;
  tank.boost = zarn_sim::unit::Boost{};
  tank.boost->cloak = costs;
  b.cloaker = tank.id();
  return b;
}

std::vector<SimEvent> cloak_events(const Sim& sim) {
  std::vector<SimEvent> found;
  for (const SimEvent& event : sim.events) {
    if (std::holds_alternative<SimEvent::CloakChanged>(event)) found.push_back(event);
  }
  return found;
}

TEST(CloakTest, TheOwnerPaysEveryTickOrTheUnitShowsItself) {
  struct Case {
    const char* name;
    std::optional<CloakCosts> costs;
    Fx speed;
    Fx energy;
    bool cloaked;
    Fx energy_after;
    Fx wanted;
  };
  const Fx thirty = Fx::from_int(30);
  const Fx tick = Fx::from_raw(65536);  // 30.0 a second
  const Case cases[] = {
      {"no costs", std::nullopt, Fx(), Fx::from_int(5), true, Fx::from_int(5), Fx()},
      {"30.0 a second is 1.0 a tick", CloakCosts{thirty, Fx(), Fx()}, Fx(), Fx::from_int(5), true, Fx::from_int(4), tick},
      {"29 raw a second is nothing", CloakCosts{Fx::from_raw(29), Fx(), Fx()}, Fx(), Fx(), true, Fx(), Fx()},
      {"exactly enough", CloakCosts{thirty, Fx(), Fx()}, Fx(), tick, true, Fx(), tick},
      {"one raw short", CloakCosts{thirty, Fx(), Fx()}, Fx(), Fx::from_raw(65535), false, Fx::from_raw(65535), tick},
      {"moving costs more", CloakCosts{thirty, Fx::from_int(60), Fx()}, Fx::from_int(1), Fx::from_int(5), true,
       Fx::from_int(3), Fx::from_int(2)},
      {"standing still costs the still cost", CloakCosts{thirty, Fx::from_int(60), Fx()}, Fx(), Fx::from_int(5), true,
       Fx::from_int(4), tick},
      {"no moving cost", CloakCosts{thirty, Fx(), Fx()}, Fx::from_int(1), Fx::from_int(5), true, Fx::from_int(4), tick},
  };
  for (const Case& c : cases) {
    Battle b = battle(c.costs);
    b.unit().speed = c.speed;
    auto& economy = b.sim.players[0].economy;
    economy.energy = c.energy;
    b.sim.update_cloak(b.cloaker);
    EXPECT_EQ(b.unit().cloaked, c.cloaked) << c.name;
    EXPECT_EQ(economy.energy, c.energy_after) << c.name;
    EXPECT_EQ(economy.tick_energy_wanted, c.wanted) << c.name;
    EXPECT_EQ(economy.tick_energy_used, c.cloaked ? c.wanted : Fx()) << c.name;
    EXPECT_EQ(cloak_events(b.sim).size(), c.cloaked ? 1u : 0u) << c.name;
  }
}

TEST(CloakTest, EnemiesWithinTheDistanceDetectTheUnit) {
  struct Case {
    const char* name;
    std::uint8_t owner;
    Fx min_distance;
    Fx offset;  // along x from the cloaker
    bool dead;
    std::uint64_t detected_by;
  };
  Battle probe = battle(std::nullopt);
  const Fx radius = probe.radius();
  const Fx eight = Fx::from_int(8);
  const Case cases[] = {
      {"an enemy at the edge", 1, Fx(), eight + radius, false, 1u << 1},
      {"an enemy one raw beyond", 1, Fx(), eight + radius + Fx::from_raw(1), false, 0},
      {"a small distance counts as 8.0", 1, Fx::from_int(3), eight + radius, false, 1u << 1},
      {"a larger distance", 1, Fx::from_int(40), Fx::from_int(40) + radius, false, 1u << 1},
      {"a dead enemy", 1, Fx(), Fx(), true, 0},
      {"a team-mate", 2, Fx(), Fx(), false, 0},
      {"an owner past 64", 70, Fx(), Fx(), false, 0},
  };
  for (const Case& c : cases) {
    Battle b = battle(CloakCosts{Fx(), Fx(), c.min_distance});
    const FxVec3 at = b.unit().position + FxVec3{c.offset, Fx(), Fx()};
    zarn_sim::testing::place_unit(b.sim, kTank, c.owner, at).dead = c.dead;
    b.sim.update_cloak(b.cloaker);
    EXPECT_TRUE(b.unit().cloaked) << c.name << ": detection never uncloaks";
    EXPECT_EQ(b.unit().detected_by, c.detected_by) << c.name;
  }
}

TEST(CloakTest, FiringKeepsTheUnitUncloakedFor45Ticks) {
  Battle b = battle(std::nullopt);
  b.sim.frame = 100;
  b.sim.update_cloak(b.cloaker);
  ASSERT_TRUE(b.unit().cloaked);
  b.unit().detected_by = 6;
  b.unit().decloaked_until = 100 + 45;  // fired at frame 100
  for (std::uint64_t frame = 101; frame <= 145; ++frame) {
    b.sim.frame = frame;
    b.sim.update_cloak(b.cloaker);
    EXPECT_EQ(b.unit().cloaked, frame == 145) << frame;
  }
  EXPECT_EQ(b.unit().detected_by, 0u) << "recomputed once cloaked again";
  const std::vector<SimEvent> expected = {SimEvent::CloakChanged{1, b.cloaker}, SimEvent::CloakChanged{0, b.cloaker},
                                          SimEvent::CloakChanged{1, b.cloaker}};
  EXPECT_EQ(cloak_events(b.sim), expected);

  b.unit().wants_cloak = false;
  b.unit().detected_by = 6;
  b.sim.update_cloak(b.cloaker);
  EXPECT_FALSE(b.unit().cloaked);
  EXPECT_EQ(b.unit().detected_by, 6u) << "kept while uncloaked";
  b.sim.update_cloak(UnitId{b.cloaker.slot, b.cloaker.generation + 1});  // a stale id does nothing
  EXPECT_EQ(cloak_events(b.sim).size(), 4u);
}

}  // namespace
