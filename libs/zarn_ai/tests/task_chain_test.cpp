#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "zarn_ai/economy.hpp"
#include "zarn_ai/testing/choosers.hpp"
#include "zarn_ai/testing/kit.hpp"

namespace {

using zarn_ai::SkirmishAi;
using zarn_ai::Task;
using zarn_ai::testing::at;
using zarn_sim::fixed::Fx;
using Role = zarn_ai::info::Role;
namespace economy = zarn_ai::economy;
namespace kind = zarn_ai::testing::kind;

// The chain runs with recording choosers over a census the test sets up.
struct Chain : zarn_ai::testing::TurnBattle {
  zarn_ai::testing::RecordingChoosers record;

  using TurnBattle::TurnBattle;
  std::optional<Task> run(zarn_sim::unit::UnitId who) {
    record.calls.clear();
    const auto table = record.table();
    return economy::builder_task(ai, sim, survey, *sim.unit(who), plan, table);
  }
  bool asked(const std::string& name) const { return record.find(name) != nullptr; }
  void income(double metal) { survey.metal_income = Fx::from_real(metal); }
};

std::vector<std::string> head(const std::vector<std::string>& names, std::size_t n) {
  return {names.begin(), names.begin() + static_cast<std::ptrdiff_t>(std::min(n, names.size()))};
}

TEST(TaskChainTest, CommanderOpeningAndItsExtractorReach) {
  Chain c;
  c.record.answers["extractor"] = Task{Task::Build{kind::kExtractor, at(300, 300)}};
  EXPECT_EQ(c.run(c.commander), (Task{Task::Build{kind::kExtractor, at(300, 300)}}));
  ASSERT_EQ(c.record.calls.size(), 1u);
  EXPECT_TRUE(c.record.calls[0].opening);
  EXPECT_EQ(c.record.calls[0].number, 1000);
  EXPECT_EQ(c.record.calls[0].options, (std::vector<std::uint64_t>{kind::kBuilder, kind::kPlant, kind::kExtractor,
                                                                    kind::kSolar, kind::kTower}));
  c.record.answers.clear();
  // The opening's steps in order while nothing is owned.
  c.run(c.commander);
  EXPECT_EQ(head(c.record.names(), 8), (std::vector<std::string>{"extractor", "geo", "plant", "factory", "shipyard",
                                                                 "extractor", "geo", "plant"}));
  // 3 extractors owned plus ordered: reach 650.
  c.survey.role_counts[0] = 2;
  c.plan.ordered_by_role[0] = 1;
  c.run(c.commander);
  ASSERT_TRUE(c.record.find("extractor"));
  EXPECT_EQ(c.record.find("extractor")->number, 650);
  // Minute 5 skips the opening; the reach stays 1000 below minute 6 and is 650 from it.
  for (const auto& [minute, reach] : {std::pair{5, 1000}, std::pair{6, 650}}) {
    Chain late;
    late.survey.minute = minute;
    late.run(late.commander);
    EXPECT_EQ(late.record.names().front(), "factory") << minute;
    ASSERT_TRUE(late.record.find("extractor"));
    EXPECT_EQ(late.record.find("extractor")->number, reach);
  }
  // Other builders never get the opening flag.
  Chain other;
  other.run(other.builder);
  ASSERT_TRUE(other.record.find("extractor"));
  EXPECT_FALSE(other.record.find("extractor")->opening);
}

TEST(TaskChainTest, EnergyStallAsksForPowerWhileFewerThanTwoAreOrdered) {
  for (const std::uint64_t ordered : {0u, 1u, 2u}) {
    Chain c;
    c.survey.factory_types = {kind::kPlant};
    c.survey.role_counts[static_cast<std::size_t>(Role::Factory)] = 1;
    c.ai.energy_fill = Fx::from_raw(3931);
    c.survey.energy_spending = c.survey.energy_income;
    c.plan.ordered_by_role[1] = ordered;
    c.run(c.builder);
    EXPECT_EQ(head(c.record.names(), 2) == (std::vector<std::string>{"geo", "plant"}), ordered < 2) << ordered;
  }
}

TEST(TaskChainTest, CrossingFactoryThresholds) {
  struct Case {
    std::uint64_t minute;
    double income;
    bool yard;
    bool asked;
  };
  for (const Case k : {Case{4, 5.0, false, true}, Case{3, 5.0, false, false}, Case{4, 4.99, false, false},
                       Case{6, 10.0, true, false}, Case{7, 9.99, true, false}, Case{7, 10.0, true, true}}) {
    Chain c;
    c.survey.minute = k.minute;
    c.income(k.income);
    c.survey.factory_types = {kind::kPlant};
    c.survey.role_counts[static_cast<std::size_t>(Role::Factory)] = 1;
    if (k.yard) c.ai.yard_plan = zarn_ai::YardPlan{kind::kShip, at(700, 500), at(800, 500), true};
    // The plant's tanks do reach the enemy on this map; here they must not.
    auto table = c.record.table();
    table.factory_reaches = [](const SkirmishAi&, const zarn_sim::sim::Sim&, std::uint64_t) { return false; };
    economy::builder_task(c.ai, c.sim, c.survey, *c.sim.unit(c.builder), c.plan, table);
    const auto names = c.record.names();
    const auto crossing = std::find(names.begin(), names.end(), "crossing_factory");
    EXPECT_EQ(crossing != names.end(), k.asked) << k.minute << " " << k.income;
    // Nothing answered: the factory chooser right after it.
    if (crossing != names.end()) {
      EXPECT_EQ(*std::next(crossing), "factory");
    }
  }
  // A factory type whose products reach the enemy ends the stage.
  Chain c;
  c.survey.minute = 8;
  c.income(20);
  c.survey.factory_types = {kind::kPlant};
  c.survey.role_counts[static_cast<std::size_t>(Role::Factory)] = 1;
  auto table = c.record.table();
  table.factory_reaches = [](const SkirmishAi&, const zarn_sim::sim::Sim&, std::uint64_t) { return true; };
  economy::builder_task(c.ai, c.sim, c.survey, *c.sim.unit(c.builder), c.plan, table);
  EXPECT_FALSE(c.asked("crossing_factory"));
}

TEST(TaskChainTest, AdvancedFactoryQuotaByIncomeDifficultyAndPersona) {
  struct Case {
    zarn_ai::Difficulty difficulty;
    zarn_ai::Persona persona;
    double income;
    std::uint64_t quota;
  };
  using D = zarn_ai::Difficulty;
  using P = zarn_ai::Persona;
  for (const Case k : {Case{D::Normal, P::Balanced, 74.9, 2}, Case{D::Normal, P::Balanced, 75.0, 3},
                       Case{D::Normal, P::Balanced, 200.0, 3}, Case{D::Normal, P::Tech, 99.9, 3},
                       Case{D::Normal, P::Tech, 100.0, 4}, Case{D::Easy, P::Tech, 200.0, 1}}) {
    for (const std::uint64_t owned : {k.quota - 1, k.quota}) {
      Chain c(k.difficulty, k.persona);
      c.ai.tuning.tech_minute = 0;
      c.ai.tuning.tech_income = 0;
      c.ai.experimental_near = false;
      c.income(k.income);
      c.survey.factory_types = {kind::kPlant};
      c.survey.role_counts[static_cast<std::size_t>(Role::Factory)] = 9;
      c.survey.has_advanced_factory = true;
      c.survey.free_advanced_factory = true;
      c.survey.advanced_factories = owned;
      c.run(c.builder);
      EXPECT_EQ(c.asked("tech_factory"), owned < k.quota) << k.income << " owned " << owned;
    }
  }
}

TEST(TaskChainTest, FactoryAllowanceExample) {
  // Income 24 on Normal, 4 factories allowed, metal piling, the army not behind: min(4 + 2, 24 / 8 + 1) = 4.
  for (const std::uint64_t owned : {3u, 4u}) {
    Chain c;
    c.ai.tuning.max_factories = 4;
    c.ai.tuning.army_cap = 100;
    c.survey.minute = 5;
    c.income(24);
    c.ai.metal_fill = Fx::from_raw(39322);
    c.survey.role_counts[static_cast<std::size_t>(Role::Factory)] = owned;
    c.run(c.builder);
    EXPECT_EQ(c.asked("factory"), owned < 4) << owned;
  }
}

TEST(TaskChainTest, HelpDistancesAndTheCommandersShortCut) {
  struct Case {
    bool commander;
    std::int32_t metal_fill;
    bool helps;
    std::int64_t distance;
  };
  for (const Case k : {Case{false, 40000, true, 1600}, Case{true, 40000, true, 700}, Case{true, 6553, true, 700},
                       Case{true, 6552, false, 700}, Case{false, 30000, false, 1600}}) {
    Chain c;
    c.survey.role_counts[static_cast<std::size_t>(Role::Factory)] = 1;
    c.survey.role_counts[static_cast<std::size_t>(Role::Extractor)] = 3;
    c.survey.role_counts[static_cast<std::size_t>(Role::Generator)] = 3;
    c.survey.minute = 5;
    c.ai.tuning.army_cap = 0;
    c.ai.metal_fill = Fx::from_raw(k.metal_fill);
    c.run(k.commander ? c.commander : c.builder);
    // A builder with metal piling first looks for any factory to guard, without a limit.
    std::vector<std::int64_t> limits;
    for (const auto& call : c.record.calls) {
      if (call.name == "factory_to_help") limits.push_back(call.number);
    }
    if (!k.commander && k.metal_fill > 39321) {
      ASSERT_FALSE(limits.empty());
      EXPECT_EQ(limits.front(), std::numeric_limits<std::int64_t>::max());
      limits.erase(limits.begin());
    }
    EXPECT_EQ(limits, k.helps ? std::vector<std::int64_t>{k.distance} : std::vector<std::int64_t>{})
        << k.commander << " " << k.metal_fill;
    ASSERT_TRUE(c.record.find("assist"));
    EXPECT_EQ(c.record.find("assist")->number, k.distance);
    EXPECT_EQ(c.record.names().back(), "assist");
  }
}

TEST(TaskChainTest, ANegativeArmyRatioNeverPutsTheArmyBehind) {
  // The army is behind when its strength x 100 is below the base's value x `army_ratio`, read as
  // signed: -5 gives a negative product, never a huge wrapped one.
  for (const auto& [ratio, behind] : {std::pair{std::int64_t{5}, true}, std::pair{std::int64_t{-5}, false}}) {
    Chain c;
    c.survey.minute = 6;
    c.survey.role_counts[static_cast<std::size_t>(Role::Factory)] = 1;
    c.survey.base_value = 1000;
    c.survey.army_strength = 0;
    c.ai.tuning.army_cap = 100;
    c.ai.tweak("army_ratio", ratio);
    c.run(c.builder);
    const auto* help = c.record.find("factory_to_help");
    EXPECT_EQ(help != nullptr && help->number == std::numeric_limits<std::int64_t>::max(), behind) << ratio;
  }
}

TEST(TaskChainTest, AWaterBuilderIsOfferedOnlyTypesThatCannotStandOnLand) {
  Chain c;
  c.ai.info[kind::kTower].land_placeable = false;
  c.run(c.builder);
  ASSERT_TRUE(c.record.find("factory"));
  EXPECT_EQ(c.record.find("factory")->options, (std::vector<std::uint64_t>{kind::kPlant, kind::kExtractor, kind::kSolar}));
  c.ai.info[kind::kBuilder].domain = zarn_ai::info::Domain::Sea;
  c.run(c.builder);
  EXPECT_EQ(c.record.find("factory")->options, (std::vector<std::uint64_t>{kind::kTower}));
  // The extractor chooser gets the full options.
  EXPECT_EQ(c.record.find("extractor")->options.size(), 4u);
}

}  // namespace
