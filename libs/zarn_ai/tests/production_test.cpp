// Factory production: the rest after an order, stopping factories whose units die in the yard, the
// share left idle while saving, the army bands and the rally point.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <variant>
#include <vector>

#include "zarn_ai/factories.hpp"
#include "zarn_ai/testing/kit.hpp"
#include "zarn_base/log.hpp"
#include "zarn_base/testing/log_capture.hpp"

namespace {

using zarn_ai::Command;
using zarn_ai::testing::add_unit;
using zarn_sim::fixed::Fx;
using zarn_sim::unit::Order;
using zarn_sim::unit::UnitId;
namespace economy = zarn_ai::economy;
namespace kind = zarn_ai::testing::kind;

// The home battle with plants of player 0; the builder cap is 0 so that factories make tanks.
constexpr std::uint64_t kAirPlant = kind::kCount;
constexpr std::uint64_t kFlyerPlant = kind::kCount + 2;
constexpr std::uint64_t kStriker = kind::kCount + 3;
const zarn_sim::testing::UnitData& types() {
  static const auto data = [] {
    auto d = zarn_ai::testing::ai_unit_data();
    d.unit("unitname=airplant; builder=1; workertime=100; maxdamage=2000; footprintx=4; footprintz=4; "
           "buildcostmetal=300; buildcostenergy=1000;",
           {"striker", "plane"});
    d.unit("unitname=flyer; builder=1; workertime=60; canmove=1; canfly=1; maxvelocity=4; maxdamage=200; "
           "footprintx=2; footprintz=2; buildcostmetal=150;",
           {"mex"});
    d.unit("unitname=flyerplant; builder=1; workertime=100; maxdamage=2000; footprintx=4; footprintz=4; "
           "buildcostmetal=300;",
           {"flyer"});
    d.unit("unitname=striker; canmove=1; canfly=1; maxvelocity=5; maxdamage=200; weapon1=gun; footprintx=2; "
           "footprintz=2; buildcostmetal=100;");
    return d;
  }();
  return data;
}

struct Production : zarn_ai::testing::HomeBattle {
  std::vector<UnitId> plants;
  explicit Production(std::size_t n = 1, std::uint64_t type = kind::kPlant) : HomeBattle(types(), 260, 200) {
    for (std::size_t i = 0; i < n; ++i) {
      plants.push_back(add_unit(sim, type, 0, 100 + 150 * static_cast<std::int64_t>(i), 500).id());
    }
    ai.tuning.builders_cap = 0;
    ai.tuning.army_cap = 4;
    ai.tuning.hold_ticks = 0;
    sim.frame = 1800 * 5;
  }
  zarn_sim::unit::Unit& plant(std::size_t i = 0) { return *sim.slots.units[plants[i].slot]; }
  std::vector<Command> run(std::vector<Command> commands = {}, std::int64_t army_strength = -1) {
    auto survey = ai.survey(sim);
    if (army_strength >= 0) survey.army_strength = army_strength;
    economy::run_factories(ai, sim, survey, commands);
    return commands;
  }
  static std::vector<Command::Produce> produced(const std::vector<Command>& commands) {
    std::vector<Command::Produce> out;
    for (const Command& c : commands) {
      if (const auto* p = std::get_if<Command::Produce>(&c)) out.push_back(*p);
    }
    return out;
  }
  static std::size_t rallies(const std::vector<Command>& commands) {
    return static_cast<std::size_t>(std::count_if(commands.begin(), commands.end(), [](const Command& c) {
      return std::holds_alternative<Command::SetRally>(c);
    }));
  }
};

TEST(RunFactoriesTest, QueueHoldUpgradeAndRally) {
  struct Case {
    const char* what;
    std::size_t queued;
    std::uint64_t hold;
    bool rallied;
    bool upgrade_ordered;
    std::size_t produce, rally;
  };
  const Case cases[] = {
      {"idle", 0, 0, false, false, 1, 1},
      {"one queued", 1, 0, false, false, 1, 1},
      {"two queued", 2, 0, false, false, 0, 0},
      {"one queued with a rest", 1, 30, false, false, 0, 0},
      {"rally already set", 0, 0, true, false, 1, 0},
      {"upgrade ordered this turn", 0, 0, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    Production b;
    for (std::size_t i = 0; i < c.queued; ++i) b.plant().factory_queue.push_back(kind::kTank);
    b.ai.tuning.hold_ticks = c.hold;
    if (c.rallied) b.plant().rally_orders = {Order{Order::Move{b.ai.rally_point}}};
    std::vector<Command> before;
    if (c.upgrade_ordered) before.push_back(Command{Command::Order{0, {b.plants[0]}, Order{Order::Upgrade{kind::kPlant}}, false}});
    const auto commands = b.run(before);
    const auto p = Production::produced(commands);
    EXPECT_EQ(p.size(), c.produce) << c.what;
    if (!p.empty()) {
      EXPECT_EQ(p[0].type_id, kind::kTank) << c.what;
      EXPECT_EQ(p[0].count, 1) << c.what;
    }
    EXPECT_EQ(Production::rallies(commands), c.rally) << c.what;
    // A factory ordered with a rest is held for the next turn.
    if (c.hold == 0 && c.produce == 1) {
      EXPECT_TRUE(b.ai.held_factories.empty()) << c.what;
    }
  }
}

TEST(RunFactoriesTest, TwoYardLossesStopAFactoryOnceAndEmptyItsQueue) {
  zarn_base::testing::LogCapture capture;
  zarn_base::log::logger("zarn_ai::economy")->set_level(spdlog::level::debug);
  Production b;
  b.plant().factory_queue = {kind::kTank, kind::kBuilder};
  b.plant().work_target.reset();
  const std::uint64_t tick = b.sim.frame;
  b.ai.yard_losses = {{b.plants[0], tick - 100}, {b.plants[0], tick - 50}};
  auto p = Production::produced(b.run());
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0], (Command::Produce{0, b.plants[0], kind::kTank, -1}));
  EXPECT_EQ(p[1], (Command::Produce{0, b.plants[0], kind::kBuilder, -1}));
  ASSERT_EQ(b.ai.stopped_factories.size(), 1u);
  EXPECT_EQ(b.ai.stopped_factories[0].tick, tick + 2700);
  const auto lines = [&] {
    const auto all = capture.texts("zarn_ai::economy", spdlog::level::debug);
    return std::count_if(all.begin(), all.end(), [](const std::string& s) { return s.find("stops") != std::string::npos; });
  };
  EXPECT_EQ(lines(), 1);
  // A further loss while stopped: no line, no order; the stop ends after 2700 ticks.
  b.ai.yard_losses.push_back({b.plants[0], tick});
  b.plant().factory_queue.clear();
  EXPECT_TRUE(Production::produced(b.run()).empty());
  EXPECT_EQ(lines(), 1);
  b.sim.frame = tick + 2700;
  b.ai.yard_losses.clear();
  EXPECT_EQ(Production::produced(b.run()).size(), 1u);
  zarn_base::log::logger("zarn_ai::economy")->set_level(spdlog::level::info);
}

TEST(RunFactoriesTest, SavingIdlesAShareOfTheFactories) {
  // An unfinished project worth 140 metal cannot be paid from no income in 120 s.
  for (const auto& [factories, idle] : {std::pair{3u, 1u}, std::pair{2u, 1u}, std::pair{1u, 0u}}) {
    Production b(factories);
    auto& project = add_unit(b.sim, kind::kSolar, 0, 400, 200);
    project.build_progress = Fx();
    b.ai.info[kind::kSolar].experimental = true;
    b.ai.tuning.save_share = 34;
    b.ai.tuning.army_cap = 100;
    b.ai.metal_fill = Fx::from_real(0.1);
    EXPECT_EQ(Production::produced(b.run()).size(), factories - idle) << factories;
  }
}

TEST(RunFactoriesTest, ArmyBandsByTierAndProject) {
  // army_cap 4: below it every factory adds combat units; up to 5 only tier 2 or more; from 5 on
  // only projects.
  struct Case {
    std::size_t tanks;
    std::uint8_t tier;
    bool project;
    bool made;
  };
  for (const Case c : {Case{3, 1, false, true}, Case{4, 1, false, false}, Case{4, 2, false, true},
                       Case{5, 2, false, false}, Case{5, 1, true, true}}) {
    Production b;
    for (std::size_t i = 0; i < c.tanks; ++i) add_unit(b.sim, kind::kTank, 0, 300, 300 + 20 * static_cast<std::int64_t>(i));
    b.ai.info[kind::kPlant].tier = c.tier;
    b.ai.info[kind::kPlant].project = c.project;
    EXPECT_EQ(Production::produced(b.run()).size(), c.made ? 1u : 0u) << c.tanks << " " << int{c.tier};
  }
}

TEST(RunFactoriesTest, FarDepositBuildersFollowTheFarDeposits) {
  // Four air factories of extractor builders; each far-deposit builder wanted is ordered once.
  struct Case {
    std::uint64_t minute, far, expanders, wanted;
  };
  for (const Case c : {Case{3, 12, 3, 3}, Case{3, 12, 2, 2}, Case{3, 2, 3, 0}, Case{2, 12, 3, 0}}) {
    Production b(4, kFlyerPlant);
    b.sim.frame = 1800 * c.minute;
    b.ai.tuning.expanders = c.expanders;
    b.ai.deposits.clear();
    for (std::uint64_t i = 0; i < c.far; ++i) {
      zarn_ai::map::Deposit d;
      d.pos = zarn_ai::testing::at(40 + 40 * static_cast<std::int64_t>(i % 8), 40 + 40 * static_cast<std::int64_t>(i / 8));
      d.far = true;
      b.ai.deposits.push_back(d);
    }
    const auto p = Production::produced(b.run());
    EXPECT_EQ(p.size(), c.wanted) << c.minute << " " << c.far << " " << c.expanders;
  }
}

TEST(RunFactoriesTest, AirPauseEndsEarlyOnlyForACollapsingEnemy) {
  // While air strikes are paused an air factory adds planes only when the enemy's base collapses
  // before a far stronger army; huge known strengths must not wrap into a collapse.
  struct Case {
    std::int64_t own, enemy;
    bool made;
  };
  constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max() / 2;
  for (const Case c : {Case{3000, 0, true}, Case{2999, 0, false}, Case{kHuge, kHuge, false}}) {
    Production b(1, kAirPlant);
    b.sim.frame = 1800 * 10;
    b.ai.air_pause_until = b.sim.frame + 1000;
    b.ai.start_seen = {true};
    b.ai.peak_structures = 20;
    b.ai.known_structures.clear();
    b.ai.known_threats = {zarn_ai::KnownThreat{UnitId{}, c.enemy, 0, false, 1}};
    const auto p = Production::produced(b.run({}, c.own));
    EXPECT_EQ(p.size(), c.made ? 1u : 0u) << c.own;
    if (!p.empty()) {
      EXPECT_EQ(p[0].type_id, kStriker);
    }
  }
}

}  // namespace
