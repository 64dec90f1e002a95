#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "zarn_ai/economy.hpp"
#include "zarn_ai/testing/kit.hpp"

namespace {

using zarn_ai::SkirmishAi;
using zarn_ai::Task;
using zarn_ai::testing::add_unit;
using zarn_ai::testing::at;
using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Command;
using zarn_sim::unit::Order;
using Role = zarn_ai::info::Role;
namespace economy = zarn_ai::economy;
namespace kind = zarn_ai::testing::kind;

struct Desk : zarn_ai::testing::TurnBattle {
  explicit Desk(zarn_ai::Difficulty difficulty = zarn_ai::Difficulty::Normal) : TurnBattle(difficulty) {}
  void give(const Task& task, const economy::Choosers& choosers = economy::Choosers::real()) {
    economy::give_task(ai, sim, survey, *sim.unit(builder), task, true, plan, commands, choosers);
  }
  // The orders given, with their queue flags.
  std::vector<std::pair<Order, bool>> orders() const {
    std::vector<std::pair<Order, bool>> out;
    for (const Command& c : commands) {
      const auto& o = std::get<Command::Order>(c);
      EXPECT_EQ(o.units, std::vector{builder});
      out.emplace_back(o.order, o.queue);
    }
    return out;
  }
};

TEST(HandoutTest, EachTaskBecomesItsCommandsAndBookings) {
  using Orders = std::vector<std::pair<Order, bool>>;
  const zarn_sim::unit::UnitId target{0, 1};
  const FxVec3 site = at(400, 400);
  struct Case {
    Task task;
    Orders orders;
  };
  const Case cases[] = {
      {Task{Task::Build{kind::kSolar, site}}, {{Order::Build{kind::kSolar, site}, false}}},
      {Task{Task::ReclaimBuild{3, kind::kSolar, site}},
       {{Order::Reclaim{3}, false}, {Order::Build{kind::kSolar, site}, true}}},
      {Task{Task::Repair{target}}, {{Order::Repair{target}, false}}},
      {Task{Task::Guard{target}}, {{Order::Guard{target}, false}}},
      {Task{Task::Move{site}}, {{Order::Move{site}, false}}},
      {Task{Task::Reclaim{3}}, {{Order::Reclaim{3}, false}}},
  };
  for (const Case& c : cases) {
    Desk d;
    d.give(c.task);
    EXPECT_EQ(d.orders(), c.orders) << zarn_ai::debug_text(c.task);
  }
  Desk d;
  d.give(Task{Task::ReclaimBuild{3, kind::kSolar, site}});
  ASSERT_EQ(d.plan.claimed_sites.size(), 1u);
  EXPECT_EQ(d.plan.claimed_sites[0].radius, Fx::from_int(d.sim.unit_types->types[kind::kSolar].radius.floor() + 16));
  EXPECT_EQ(d.plan.ordered(Role::Generator), 1u);
  EXPECT_EQ(d.ai.build_orders.size(), 1u);
  EXPECT_EQ(d.ai.reclaim_orders.size(), 1u);
  // A guard already on the constructor's first order is not sent again, but still booked.
  d.commands.clear();
  d.sim.unit(d.builder)->orders = {Order::Guard{target}};
  d.give(Task{Task::Guard{target}});
  EXPECT_TRUE(d.commands.empty());
  EXPECT_EQ(d.plan.helped_targets, std::vector{target});
}

TEST(HandoutTest, UpgradeWalks110TowardHome) {
  for (const auto& [deposit, point] : {std::pair{at(200, 500), at(200, 390)}, std::pair{at(200, 200), at(200, 200)}}) {
    Desk d;
    zarn_ai::map::Deposit found;
    found.pos = deposit;
    d.ai.deposits = {found};
    d.give(Task{Task::Upgrade{0, {9, 1}, kind::kExtractor}});
    EXPECT_EQ(d.orders(), (std::vector<std::pair<Order, bool>>{{Order::Move{point}, false}}));
    EXPECT_EQ(d.plan.ordered(Role::Extractor), 1u);
    ASSERT_EQ(d.ai.upgrade_jobs.size(), 1u);
    EXPECT_EQ(d.ai.upgrade_jobs[0].tries, 0u);
  }
}

TEST(HandoutTest, RepairOfACompleteUnitIsADutyJob) {
  for (const bool complete : {false, true}) {
    Desk d;
    d.ai.on_duty = true;
    auto& target = add_unit(d.sim, kind::kSolar, 0, 300, 300);
    if (!complete) target.build_progress = Fx::from_real(0.5);
    const auto id = target.id();
    d.give(Task{Task::Repair{id}});
    EXPECT_EQ(d.plan.duty_jobs.size(), complete ? 1u : 0u);
  }
}

TEST(HandoutTest, ProtectiveTowerBesideAFarExtractor) {
  struct Case {
    std::int64_t z;      // the extractor at (200, z), home at (200, 200)
    std::int64_t claim;  // a claimed site this far from it, 0 for none
    bool tower;
  };
  for (const Case c : {Case{800, 0, false}, Case{801, 0, true}, Case{801, 24, true}, Case{801, 25, false},
                       Case{801, 200, false}, Case{801, 201, true}}) {
    Desk d;
    d.ai.tuning.towers = true;
    d.survey.minute = 4;
    d.survey.metal_income = Fx::from_int(5);
    zarn_ai::map::Deposit deposit;
    deposit.pos = at(200, c.z);
    deposit.losses = 1;
    d.ai.deposits = {deposit};
    if (c.claim != 0) d.plan.claimed_sites.push_back({at(200 + c.claim, c.z), Fx::from_int(10)});
    d.give(Task{Task::Build{kind::kExtractor, at(200, c.z)}});
    const auto orders = d.orders();
    ASSERT_EQ(orders.size(), c.tower ? 2u : 1u) << c.z << " " << c.claim;
    if (c.tower) {
      const auto& build = std::get<Order::Build>(orders[1].first);
      EXPECT_EQ(build.type_id, kind::kTower);
      EXPECT_TRUE(orders[1].second);
      EXPECT_EQ(d.plan.ordered(Role::Defence), 1u);
    }
  }
}

TEST(HandoutTest, AntiAirBesideAnExtractorNeverOnEasyAndUnderItsLimit) {
  struct Case {
    zarn_ai::Difficulty difficulty;
    std::uint64_t ordered;
    bool tower;
  };
  // E = 5, no tower owned, 3 air-cover points, whole income 10: min(10 / 2 + 3, max(0 + 3, 10 / 3 + 2)) = 5.
  for (const Case c : {Case{zarn_ai::Difficulty::Normal, 4, true}, Case{zarn_ai::Difficulty::Normal, 5, false},
                       Case{zarn_ai::Difficulty::Easy, 0, false}}) {
    Desk d(c.difficulty);
    d.survey.tick = 1000;
    d.survey.metal_income = Fx::from_int(10);
    d.ai.enemy_air_plant = true;
    d.ai.bomber_count = 5;
    d.ai.bomber_count_at = 1000;
    d.ai.air_cover_points = {at(0, 0), at(0, 0), at(0, 0)};
    d.plan.ordered_by_role[static_cast<std::size_t>(Role::AirDefence)] = c.ordered;
    auto choosers = economy::Choosers::real();
    choosers.pick_aa_tower = [](const SkirmishAi&, Fx, std::span<const std::uint64_t>) {
      return std::optional<std::uint64_t>{kind::kTower};
    };
    choosers.aa_site = [](const economy::Ask&, std::uint64_t, Fx, const FxVec3&, bool reach) { return !reach; };
    d.give(Task{Task::Build{kind::kExtractor, at(300, 400)}}, choosers);
    EXPECT_EQ(d.orders().size(), c.tower ? 2u : 1u);
    EXPECT_EQ(d.plan.aa_sites.size(), c.tower ? 1u : 0u);
  }
}

TEST(HandoutTest, FinishTaskPrefersWorthOverNearness) {
  Desk d;
  const auto half_built = [&](std::uint64_t type, std::int64_t z) {
    auto& unit = add_unit(d.sim, type, 0, 260, z);
    unit.build_progress = Fx::from_real(0.5);
    return unit.id();
  };
  const auto factory = half_built(kind::kPlant, 700);       // 500 away: 6000 - 500
  const auto extractor = half_built(kind::kExtractor, 300);  // 100 away: 1000 - 100
  const auto second = half_built(kind::kPlant, 700);
  const auto finish = [&](std::vector<zarn_sim::unit::UnitId> ids, std::int64_t limit) {
    return economy::finish_task_of(d.ai, d.sim, ids, *d.sim.unit(d.builder), limit);
  };
  EXPECT_EQ(finish({extractor, factory}, 1600), (Task{Task::Repair{factory}}));
  EXPECT_EQ(finish({extractor, factory}, 499), (Task{Task::Repair{extractor}}));
  // Equal scores: the first in the list; a banned target is passed over.
  EXPECT_EQ(finish({second, factory}, 1600), (Task{Task::Repair{second}}));
  d.ai.assist_bans.push_back({second, 99999});
  EXPECT_EQ(finish({second, factory}, 1600), (Task{Task::Repair{factory}}));
}

TEST(HandoutTest, TaskDebugTexts) {
  const zarn_sim::unit::UnitId id{3, 1};
  const std::pair<Task, std::string> cases[] = {
      {Task{Task::Build{4, at(100, 200)}}, "Build(4, (100, 0, 200))"},
      {Task{Task::ReclaimBuild{7, 4, at(100, 200)}}, "ReclaimBuild(7, 4, (100, 0, 200))"},
      {Task{Task::Repair{id}}, "Repair(UnitId(3, 1))"},
      {Task{Task::Guard{id}}, "Guard(UnitId(3, 1))"},
      {Task{Task::Move{FxVec3{Fx::from_real(1.5), Fx(), Fx::from_int(2)}}}, "Move((1.5, 0, 2))"},
      {Task{Task::Upgrade{2, id, 5}}, "Upgrade(2, UnitId(3, 1), 5)"},
      {Task{Task::Reclaim{9}}, "Reclaim(9)"},
  };
  for (const auto& [task, text] : cases) EXPECT_EQ(zarn_ai::debug_text(task), text);
}

}  // namespace
