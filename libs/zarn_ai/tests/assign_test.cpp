#include <gtest/gtest.h>

#include <variant>

#include "zarn_ai/economy.hpp"
#include "zarn_ai/testing/choosers.hpp"
#include "zarn_ai/testing/kit.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace {

using zarn_ai::Plan;
using zarn_ai::testing::add_unit;
using zarn_ai::testing::at;
using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Command;
using zarn_sim::unit::Order;
namespace economy = zarn_ai::economy;
namespace kind = zarn_ai::testing::kind;

// The kit's types with a builder that can reclaim and a reclaimable rock.
zarn_sim::testing::UnitData assign_data() {
  auto data = zarn_ai::testing::ai_unit_data();
  data.unit("unitname=builder; builder=1; workertime=100; canmove=1; maxvelocity=1; maxdamage=300; footprintx=2; "
            "footprintz=2; buildcostmetal=120; buildcostenergy=1200; canreclamate=1;",
            {"plant", "mex", "solar", "tower"});
  for (auto& feature : data.data().features) feature.reclaimable = true;
  return data;
}

const zarn_sim::testing::UnitData& assign_types() {
  static const auto data = assign_data();
  return data;
}

struct Yard : zarn_ai::testing::TurnBattle {
  explicit Yard(std::int64_t bx = 300, std::int64_t bz = 300) : TurnBattle(assign_types(), bx, bz) {}
  Plan start(std::uint64_t now, const economy::Choosers& choosers = economy::Choosers::real()) {
    sim.frame = now;
    commands.clear();
    return economy::start_builders(ai, sim, ai.survey(sim), commands, choosers);
  }
  bool leave(std::uint64_t now, zarn_sim::unit::UnitId id, bool stalled = false) {
    sim.frame = now;
    commands.clear();
    return economy::leave_alone(ai, sim, ai.survey(sim), unit(id), stalled, commands);
  }
};

TEST(AssignTest, ABuildOrderCountsAsRefusedOnlyWithin45TicksAfterItsTick) {
  struct Case {
    std::uint64_t now;
    bool busy;
    bool kept;
    bool refused;
  };
  for (const Case c : {Case{100, false, true, false}, Case{120, true, true, false}, Case{121, false, false, true},
                       Case{145, false, false, true}, Case{146, false, false, false}}) {
    Yard y;
    y.ai.build_orders.push_back({y.builder, kind::kSolar, at(400, 400), 100});
    if (c.busy) y.unit(y.builder).orders.push_back(Order::Build{kind::kSolar, at(400, 400)});
    y.start(c.now);
    EXPECT_EQ(y.ai.build_orders.size(), c.kept ? 1u : 0u) << c.now;
    EXPECT_EQ(y.ai.refusals.size(), c.refused ? 1u : 0u) << c.now;
    EXPECT_EQ(y.ai.failed_sites.size(), c.refused ? 1u : 0u) << c.now;
  }
}

TEST(AssignTest, AThirdRefusalWithin24AddsNothingAndKeepsTheConstructorIdle) {
  Yard y;
  zarn_ai::map::Deposit near;
  near.pos = at(420, 400);
  y.ai.deposits = {near};
  for (std::int64_t x : {400, 410, 440}) y.ai.build_orders.push_back({y.builder, kind::kExtractor, at(x, 400), 10});
  y.start(20);
  EXPECT_EQ(y.ai.refusals.size(), 3u);
  ASSERT_EQ(y.ai.failed_sites.size(), 2u);
  EXPECT_EQ(y.ai.failed_sites[1].position, at(410, 400));
  EXPECT_EQ(y.ai.deposits[0].avoid_until, 20u + 3600u);
  EXPECT_TRUE(y.leave(30, y.builder));
  // 25 away the refusals no longer count.
  y.unit(y.builder).position = at(325, 300);
  EXPECT_FALSE(y.leave(30, y.builder));
  // They age out after 2700 ticks.
  y.unit(y.builder).position = at(300, 300);
  y.start(2720);
  EXPECT_TRUE(y.ai.refusals.empty());
}

TEST(AssignTest, GivenUpReclaimsBanTheFeatureLongerEachTimeOnDuty) {
  for (const bool duty : {true, false}) {
    Yard y;
    y.ai.on_duty = duty;
    const std::uint64_t rock = zarn_ai::testing::add_feature(y.sim, "Rock", 500, 500);
    zarn_ai::map::Deposit blocked;
    blocked.pos = at(500, 500);
    blocked.blocking_feature = rock;
    y.ai.deposits = {blocked};
    std::vector<std::uint64_t> bans;
    for (std::uint64_t round = 0; round < 6; ++round) {
      const std::uint64_t tick = 100 + round * 3000;  // earlier refusals have aged out
      y.ai.reclaim_orders.push_back({y.builder, rock, tick});
      y.start(tick + 1);
      ASSERT_FALSE(y.ai.feature_bans.empty());
      bans.push_back(y.ai.feature_bans.back().until - (tick + 1));
      EXPECT_EQ(y.ai.deposits[0].avoid_until, y.ai.feature_bans.back().until);
    }
    const std::vector<std::uint64_t> expected =
        duty ? std::vector<std::uint64_t>{5400, 21600, 86400, 345600, 1382400, 1382400}
             : std::vector<std::uint64_t>(6, 5400);
    EXPECT_EQ(bans, expected) << duty;
  }
}

TEST(AssignTest, ATripHomeThatEndsFarFromHomeCoolsDownFor3600) {
  for (const auto& [x, stranded] : {std::pair{600, true}, std::pair{480, false}}) {
    Yard y(x, 300);
    y.ai.on_duty = true;
    y.ai.sent_home.push_back({y.builder, 50});
    y.ai.home_cooldowns.push_back({y.builder, 60});
    y.start(60);
    EXPECT_TRUE(y.ai.sent_home.empty());
    if (stranded) {
      ASSERT_EQ(y.ai.home_cooldowns.size(), 1u);
      EXPECT_EQ(y.ai.home_cooldowns[0].tick, 3660u);
    } else {
      EXPECT_TRUE(y.ai.home_cooldowns.empty()) << x;
    }
  }
}

TEST(AssignTest, ExtractorUpgradeJobs) {
  // The old extractor is gone and a reclaimable rock blocks the deposit: reclaim, then build there.
  {
    Yard y(500, 460);
    const std::uint64_t rock = zarn_ai::testing::add_feature(y.sim, "Rock", 500, 500);
    zarn_ai::map::Deposit d;
    d.pos = at(503, 497);
    d.blocking_feature = rock;
    y.ai.deposits = {d};
    y.ai.upgrade_jobs.push_back({0, y.builder, {77, 3}, kind::kExtractor, 10, 0});
    const Plan plan = y.start(20);
    ASSERT_EQ(y.commands.size(), 2u);
    const auto& reclaim = std::get<Command::Order>(y.commands[0]);
    const auto& build = std::get<Command::Order>(y.commands[1]);
    EXPECT_EQ(reclaim.order, Order{Order::Reclaim{rock}});
    EXPECT_FALSE(reclaim.queue);
    // Snapped onto the extractor's footprint grid.
    EXPECT_EQ(build.order, (Order{Order::Build{kind::kExtractor, FxVec3{Fx::from_int(496), y.sim.world.footprint_top(30, 30, 2, 2), Fx::from_int(496)}}}));
    EXPECT_TRUE(build.queue);
    EXPECT_EQ(plan.commanded_builders, std::vector{y.builder});
    EXPECT_TRUE(y.ai.upgrade_jobs.empty());
  }
  // The old extractor stands: two reclaim orders, then self-destruction; on duty the job is dropped.
  for (const bool duty : {false, true}) {
    Yard y(500, 460);
    y.ai.on_duty = duty;
    zarn_ai::map::Deposit d;
    d.pos = at(500, 500);
    y.ai.deposits = {d};
    const auto old = add_unit(y.sim, kind::kExtractor, 0, 500, 500).id();
    y.ai.upgrade_jobs.push_back({0, y.builder, old, kind::kExtractor, 10, 0});
    std::vector<std::string> seen;
    for (std::uint64_t now : {20, 35, 50}) {
      y.start(now);
      for (const Command& c : y.commands) {
        if (const auto* o = std::get_if<Command::Order>(&c)) seen.push_back(std::holds_alternative<Order::ReclaimUnit>(o->order) ? "reclaim" : "other");
        if (std::holds_alternative<Command::SelfDestruct>(c)) seen.push_back("self-destruct");
      }
    }
    if (duty) {
      EXPECT_EQ(seen, (std::vector<std::string>{"reclaim", "reclaim"}));
      EXPECT_TRUE(y.ai.upgrade_jobs.empty());
    } else {
      EXPECT_EQ(seen, (std::vector<std::string>{"reclaim", "reclaim", "self-destruct"}));
      ASSERT_EQ(y.ai.upgrade_jobs.size(), 1u);
      // While it counts down, nothing more is ordered.
      y.unit(old).self_destruct_at = 500;
      y.start(65);
      EXPECT_TRUE(y.commands.empty());
    }
  }
}

TEST(AssignTest, LeaveAloneSendsOnlyOtherConstructorsInDangerHome) {
  Yard y(900, 200);
  y.unit(y.builder).position = at(900, 200);
  for (std::int64_t x : {950, 1000}) add_unit(y.sim, kind::kTank, 1, x, 200);
  // The builder far from home with enemies about goes home.
  EXPECT_TRUE(y.leave(15, y.builder));
  ASSERT_EQ(y.commands.size(), 1u);
  EXPECT_EQ(std::get<Command::Order>(y.commands[0]).order, Order{Order::Move{y.ai.home}});
  // One already walking to a point within 64 of home is not sent again.
  y.unit(y.builder).orders.push_back(Order::Move{y.ai.home + at(64, 0)});
  EXPECT_TRUE(y.leave(30, y.builder));
  EXPECT_TRUE(y.commands.empty());
  // The Commander is never sent home by it.
  auto& commander = y.unit(y.commander);
  commander.position = at(900, 240);
  EXPECT_FALSE(y.leave(45, commander.id()));
  EXPECT_TRUE(y.commands.empty());
}

TEST(AssignTest, AStuckBuildIsStoppedAfter1200Ticks) {
  Yard y;
  y.unit(y.builder).orders.push_back(Order::Build{kind::kSolar, at(400, 400)});
  EXPECT_TRUE(y.leave(100, y.builder));
  ASSERT_EQ(y.ai.work_watch.size(), 1u);
  EXPECT_TRUE(y.leave(1299, y.builder));
  EXPECT_TRUE(y.commands.empty());
  // Moving more than 40 starts the watch again.
  y.unit(y.builder).position = at(341, 300);
  EXPECT_TRUE(y.leave(1299, y.builder));
  EXPECT_EQ(y.ai.work_watch[0].tick, 1299u);
  EXPECT_TRUE(y.leave(2498, y.builder));
  EXPECT_TRUE(y.ai.failed_sites.empty());
  EXPECT_TRUE(y.leave(2499, y.builder));
  ASSERT_EQ(y.commands.size(), 1u);
  EXPECT_EQ(std::get<Command::Order>(y.commands[0]).order, Order{Order::Stop{}});
  EXPECT_EQ(y.ai.failed_sites.size(), 1u);
  EXPECT_TRUE(y.ai.work_watch.empty());
}

TEST(AssignTest, AGuardIsReexaminedOneTurnIn40OrIn4WhenStalledStaggeredBySlot) {
  Yard y;
  auto& b = y.unit(y.builder);
  b.orders.push_back(Order::Guard{y.sim.slots.units[0]->id()});
  const std::uint64_t slot = b.slot;
  std::vector<std::uint64_t> free_turns;
  std::vector<std::uint64_t> stalled_turns;
  for (std::uint64_t turn = 0; turn < 80; ++turn) {
    if (!y.leave(turn * 15, y.builder)) free_turns.push_back(turn);
    if (!y.leave(turn * 15, y.builder, true)) stalled_turns.push_back(turn);
  }
  const std::uint64_t first = (40 - slot % 40) % 40;
  EXPECT_EQ(free_turns, (std::vector<std::uint64_t>{first, first + 40}));
  EXPECT_EQ(stalled_turns.size(), 20u);
  EXPECT_EQ(stalled_turns[0], (4 - slot % 4) % 4);
}

TEST(AssignTest, LedgerReserveAndTheEnergyFillBoundary) {
  Yard y;
  zarn_ai::Survey s;
  s.minute = 100;
  s.energy_storage = Fx::from_int(1000);
  s.metal_income = Fx::from_int(20);
  s.energy_income = Fx::from_int(1000);
  y.ai.energy_per_metal = {0, 0, 0, 0};  // k counts as 10: need = 20 x 10 + 40 = 240
  y.ai.energy_fill = Fx::from_raw(20000);
  y.ai.tuning.nuke_minute = 0;
  // Without an advanced factory there is no reserve, whatever the minute.
  EXPECT_FALSE(economy::ledger(y.ai, s).wants_energy);
  s.has_advanced_factory = true;  // the reserve 1800 now exceeds the income
  EXPECT_TRUE(economy::ledger(y.ai, s).wants_energy);
  s.has_advanced_factory = false;
  // e = 13107 leaves the answer to the income test; 13106 wants energy whatever the income.
  y.ai.energy_fill = Fx::from_raw(13107);
  EXPECT_FALSE(economy::ledger(y.ai, s).wants_energy);
  s.energy_income = Fx::from_int(239);
  EXPECT_TRUE(economy::ledger(y.ai, s).wants_energy);
  s.energy_income = Fx::from_int(1000);
  y.ai.energy_fill = Fx::from_raw(13106);
  EXPECT_TRUE(economy::ledger(y.ai, s).wants_energy);
  // The other flags.
  y.ai.energy_fill = Fx::from_raw(3931);
  s.energy_spending = Fx::from_int(1000);
  y.ai.metal_fill = Fx::from_raw(5241);
  s.minute = 4;
  const auto l = economy::ledger(y.ai, s);
  EXPECT_TRUE(l.energy_stalled);
  EXPECT_TRUE(l.metal_short);
  EXPECT_FALSE(l.energy_plenty);
  EXPECT_FALSE(l.energy_overflowing);
}

}  // namespace
