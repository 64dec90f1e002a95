// The mutators' text form, the bans they put on unit types, and the ceasefire's protected starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_sim/mutators.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace zarn_sim::mutators {
namespace {

using fixed::Fx;
using fixed::FxVec3;

TEST(MutatorsParseTest, TextEntries) {
  struct Case {
    std::string text;
    Mutators want;
  };
  const Mutators d;
  const auto with = [](auto edit) {
    Mutators m;
    edit(m);
    return m;
  };
  const Case cases[] = {
      {"", d},
      {" , ,", d},
      {"resources=8, build_speed=2", with([](Mutators& m) { m.resources = 8, m.build_speed = 2; })},
      {"toughness = 8", with([](Mutators& m) { m.toughness = 8; })},
      {"resources=300", d},
      {"resources=-1", d},
      {"resources=+6", with([](Mutators& m) { m.resources = 6; })},
      {"resources=+", d},
      {"resources=", d},
      {"resources", d},
      {"resources=6,resources=x", with([](Mutators& m) { m.resources = 6; })},  // keeps the earlier one
      {"resources=6,resources=2", with([](Mutators& m) { m.resources = 2; })},
      {"no_rush=10", with([](Mutators& m) { m.no_rush_minutes = 10; })},
      {"no_rush_minutes=10", with([](Mutators& m) { m.no_rush_minutes = 10; })},
      {"no_air", with([](Mutators& m) { m.no_air = true; })},
      {"no_air=1", with([](Mutators& m) { m.no_air = true; })},
      {"no_air=yes", with([](Mutators& m) { m.no_air = true; })},
      {"no_air=", with([](Mutators& m) { m.no_air = true; })},
      {"no_air, no_air=false", d},
      {"no_air=0", d},
      {"no_naval,no_nukes,no_artillery,no_experimentals=true", with([](Mutators& m) {
         m.no_naval = m.no_nukes = m.no_artillery = m.no_experimentals = true;
       })},
      {"toughness=8=9", d},  // the value is "8=9"
  };
  for (const Case& c : cases) EXPECT_EQ(Mutators::parse(c.text), c.want) << c.text;
}

TEST(MutatorsParseTest, UnknownKeysAreLoggedAndSkipped) {
  zarn_base::testing::LogCapture log;
  EXPECT_EQ(Mutators::parse("No_Air, resources=8"), Mutators{.resources = 8});
  EXPECT_EQ(log.texts("zarn_sim::mutators", spdlog::level::warn),
            std::vector<std::string>{"unknown mutator \"No_Air\""});
}

// Unit types for the bans; their indices in order.
enum : std::uint64_t { kTank, kPlane, kBoat, kSilo, kAntiNuke, kBigGun, kTower, kGiant, kCommander, kAirPlant,
                       kMixedPlant, kAirCon, kAirConPlant, kCount };

sim::Sim ban_battle() {
  testing::UnitData data;
  data.weapons("[NUKE]{range=5000; stockpile=1; targetable=1; [DAMAGE]{default=10;}}"
               "[ANTI]{range=2000; stockpile=1; interceptor=1; [DAMAGE]{default=10;}}"
               "[BERTHA]{range=3000; [DAMAGE]{default=10;}}"
               "[LASER]{range=2999; [DAMAGE]{default=10;}}");
  data.unit("unitname=tank; canmove=1; maxvelocity=1; buildcostmetal=100;")
      .unit("unitname=plane; canfly=1; canmove=1; maxvelocity=1;")
      .unit("unitname=boat; canmove=1; maxvelocity=1; waterline=1; minwaterdepth=10;")
      .unit("unitname=silo; weapon1=nuke;")
      .unit("unitname=antinuke; weapon1=anti;")
      .unit("unitname=biggun; weapon1=bertha;")
      .unit("unitname=tower; weapon1=laser;")
      .unit("unitname=giant; canmove=1; maxvelocity=1; buildcostmetal=10000;")
      .unit("unitname=boss; canmove=1; maxvelocity=1; buildcostmetal=20000; commander=1;")
      .unit("unitname=airplant; builder=1; workertime=100;", {"plane"})
      .unit("unitname=mixedplant; builder=1; workertime=100;", {"plane", "tank"})
      .unit("unitname=aircon; builder=1; workertime=100; canfly=1; canmove=1; maxvelocity=1;", {"tower"})
      .unit("unitname=airconplant; builder=1; workertime=100;", {"tower", "aircon"});
  return testing::small_battle(data, testing::flat_map(16, 16), 1);
}

TEST(SetMutatorsTest, EachBanRemovesItsTypesAndTheBuildersLeftWithNothingMobile) {
  struct Case {
    const char* name;
    Mutators mutators;
    std::vector<std::uint64_t> banned;
  };
  const Case cases[] = {
      {"air", Mutators{.no_air = true}, {kPlane, kAirPlant, kAirCon, kAirConPlant}},
      {"naval", Mutators{.no_naval = true}, {kBoat}},
      {"nukes", Mutators{.no_nukes = true}, {kSilo, kAntiNuke}},
      {"artillery", Mutators{.no_artillery = true}, {kBigGun}},
      {"experimentals", Mutators{.no_experimentals = true}, {kGiant}},
  };
  for (const Case& c : cases) {
    sim::Sim sim = ban_battle();
    ASSERT_EQ(sim.unit_types->types.size(), kCount);
    set_mutators(sim, c.mutators);
    EXPECT_EQ(sim.mutators, c.mutators) << c.name;
    ASSERT_TRUE(sim.allowed_types) << c.name;
    std::vector<std::uint64_t> banned;
    for (std::uint64_t i = 0; i < kCount; ++i) {
      if (!(*sim.allowed_types)[i]) banned.push_back(i);
    }
    EXPECT_EQ(banned, c.banned) << c.name;
  }
}

TEST(SetMutatorsTest, EarlierBansStayAndNoBanKeepsTheListAsItIs) {
  sim::Sim sim = ban_battle();
  std::vector<bool> earlier(kCount, true);
  earlier[kTank] = false;
  sim.allowed_types = earlier;
  set_mutators(sim, Mutators{.resources = 8});
  EXPECT_EQ(sim.allowed_types, earlier);
  EXPECT_EQ(sim.mutators.resources, 8);
  set_mutators(sim, Mutators{.no_naval = true});
  // The tank stays banned; the mixed plant still has nothing mobile allowed but aircraft.
  EXPECT_FALSE((*sim.allowed_types)[kTank]);
  EXPECT_FALSE((*sim.allowed_types)[kBoat]);
  EXPECT_TRUE((*sim.allowed_types)[kMixedPlant]);
}

TEST(CeasefireBarsTest, EnemyStartsAreProtectedWhileItRuns) {
  testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=1;");
  sim::Sim sim = testing::small_battle(data, testing::flat_map(16, 16), 4);
  const auto at = [](std::int64_t x, std::int64_t z) { return FxVec3{Fx::from_int(x), Fx(), Fx::from_int(z)}; };
  sim.players[0].start = at(0, 0);
  sim.players[1].start = at(3000, 0);  // radius 1000 (1200 capped)
  sim.players[2].start = at(0, 2000);  // radius 800
  sim.players[3].start = at(5000, 5000);
  sim.players[3].team = sim.players[0].team;  // a team-mate
  sim.mutators.no_rush_minutes = 1;
  struct Case {
    FxVec3 point;
    bool barred;
  };
  const Case cases[] = {
      {at(2000, 0), true},      // exactly 1000 from player 1
      {at(1999, 0), false},     // 1001 away
      {at(0, 1200), true},      // exactly 800 from player 2
      {at(0, 1199), false},
      {at(5000, 5000), false},  // a team-mate's start
  };
  for (const Case& c : cases) EXPECT_EQ(ceasefire_bars(sim, 0, c.point), c.barred) << c.point.debug();
  EXPECT_FALSE(ceasefire_bars(sim, 9, at(3000, 0)));  // no such player
  sim.players[1].out = true;
  EXPECT_FALSE(ceasefire_bars(sim, 0, at(3000, 0)));  // a defeated player's start
  sim.frame = 1800;
  EXPECT_FALSE(ceasefire_bars(sim, 0, at(0, 2000)));  // over
}

}  // namespace
}  // namespace zarn_sim::mutators
