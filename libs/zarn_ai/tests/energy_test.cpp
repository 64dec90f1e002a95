#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "zarn_ai/economy.hpp"
#include "zarn_ai/testing/kit.hpp"

namespace {

using zarn_ai::Plan;
using zarn_ai::Survey;
using zarn_ai::Task;
using zarn_sim::fixed::Fx;
namespace economy = zarn_ai::economy;
namespace kind = zarn_ai::testing::kind;

// The kit's types and a wind generator, a big plant, a copy of the solar, a metal maker and an
// energy storage.
constexpr std::uint64_t kWind = kind::kCount;
constexpr std::uint64_t kFusion = kind::kCount + 1;
constexpr std::uint64_t kSolar2 = kind::kCount + 2;
constexpr std::uint64_t kMaker = kind::kCount + 3;
constexpr std::uint64_t kStore = kind::kCount + 4;

zarn_sim::testing::UnitData energy_data() {
  auto data = zarn_ai::testing::ai_unit_data();
  data.unit("unitname=wind; maxdamage=200; windgenerator=30; footprintx=2; footprintz=2; buildcostmetal=300;");
  data.unit("unitname=fusion; maxdamage=2000; energymake=1000; footprintx=4; footprintz=4; buildcostmetal=4000; "
            "buildcostenergy=20000;");
  data.unit("unitname=solar2; maxdamage=300; energymake=20; footprintx=4; footprintz=4; buildcostmetal=140;");
  data.unit("unitname=maker; maxdamage=200; energyuse=60; makesmetal=1; footprintx=2; footprintz=2; "
            "buildcostmetal=100;");
  data.unit("unitname=store; maxdamage=500; energystorage=6000; footprintx=2; footprintz=2; buildcostmetal=200;");
  return data;
}

struct EnergyBattle : zarn_ai::testing::HomeBattle {
  EnergyBattle() : HomeBattle(data, 260, 200) {}
  static inline const zarn_sim::testing::UnitData data = energy_data();
};

TEST(BestGeneratorTest, BigPlantsOnlyWhenAffordableWindCappedTiesToTheLowerIndex) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> options;
    std::int64_t metal_stored, metal_income, energy_income, wind;
    bool usable;
    std::uint64_t type;
  };
  const std::vector<Case> cases{
      {"big unaffordable: no metal", {kind::kSolar, kFusion}, 0, 0, 1000, 0, true, kind::kSolar},
      {"big affordable", {kind::kSolar, kFusion}, 5000, 0, 200, 0, true, kFusion},
      {"big affordable by income", {kind::kSolar, kFusion}, 0, 12, 200, 0, true, kFusion},
      {"big beyond 180 s of energy", {kind::kSolar, kFusion}, 5000, 0, 100, 0, true, kind::kSolar},
      {"only big, unaffordable", {kFusion}, 0, 0, 0, 0, false, 0},
      {"wind capped by its figure", {kind::kSolar, kWind}, 0, 0, 0, 100, true, kind::kSolar},
      {"wind at zero", {kWind}, 0, 0, 0, 0, false, kWind},
      {"equal score", {kSolar2, kind::kSolar}, 0, 0, 0, 0, true, kind::kSolar},
  };
  for (const Case& c : cases) {
    EnergyBattle b;
    Survey s;
    s.metal_stored = Fx::from_int(c.metal_stored);
    s.metal_income = Fx::from_int(c.metal_income);
    s.energy_income = Fx::from_int(c.energy_income);
    b.ai.wind = Fx::from_int(c.wind);
    const auto choice = economy::best_generator(b.ai, b.sim, s, c.options);
    EXPECT_EQ(choice.usable, c.usable) << c.name;
    if (c.usable) {
      EXPECT_EQ(choice.type, c.type) << c.name;
    }
  }
}

TEST(MakerTaskTest, TwoPerTurnFourWhenUrgentNeverBeyondTheCap) {
  struct Case {
    bool urgent;
    std::uint64_t ordered, owned, max_makers;
    bool built;
  };
  for (const Case& c : {Case{false, 1, 0, 10, true}, Case{false, 2, 0, 10, false}, Case{true, 3, 0, 10, true},
                        Case{true, 4, 0, 10, false}, Case{false, 0, 9, 10, true}, Case{false, 1, 9, 10, false}}) {
    EnergyBattle b;
    ASSERT_EQ(b.ai.info[kMaker].role, zarn_ai::info::Role::MetalMaker);
    b.ai.energy_fill = Fx::from_raw(52428);  // 0.8
    b.ai.metal_fill = Fx::from_raw(19660);   // 0.3
    b.ai.energy_surplus = Fx::from_int(5000);
    b.ai.tuning.max_makers = c.max_makers;
    Survey s;
    s.makers = c.owned;
    Plan plan;
    plan.ordered_by_role[static_cast<std::size_t>(zarn_ai::info::Role::MetalMaker)] = c.ordered;
    const std::vector<std::uint64_t> options{kind::kSolar, kMaker};
    const auto t = economy::maker_task(b.ai, b.sim, s, b.unit(b.builder), options, plan, c.urgent);
    EXPECT_EQ(t.has_value(), c.built) << c.urgent << " " << c.ordered << " " << c.owned;
    if (t) {
      EXPECT_EQ(std::get<Task::Build>(*t).type, kMaker);
    }
  }
}

TEST(MakerTaskTest, AFullStoreLetsTheFirstMakerOfATurnPassWithANegativeBudget) {
  for (const auto& [full, built] : {std::pair{32769, true}, std::pair{32768, false}}) {
    EnergyBattle b;
    b.ai.energy_fill = Fx::from_raw(52428);
    b.ai.metal_fill = Fx::from_raw(19660);
    b.ai.energy_surplus = Fx::from_int(-100);
    b.ai.energy_full = Fx::from_raw(full);
    b.ai.tuning.max_makers = 10;
    Survey s;
    s.energy_income = Fx::from_int(240);  // 4 x 60
    Plan plan;
    const std::vector<std::uint64_t> options{kMaker};
    EXPECT_EQ(economy::maker_task(b.ai, b.sim, s, b.unit(b.builder), options, plan, false).has_value(), built);
  }
}

TEST(FusionTaskTest, NeverAnOrdinaryPlantNorASecondBigOneWhileOneIsUnfinished) {
  EnergyBattle b;
  b.ai.energy_fill = Fx::from_raw(6553);
  b.ai.tuning.power_plants = 3;
  Survey s;
  s.metal_income = Fx::from_int(20);
  s.metal_stored = Fx::from_int(5000);
  s.energy_income = Fx::from_int(200);
  Plan plan;
  const std::vector<std::uint64_t> ordinary{kind::kSolar};
  EXPECT_FALSE(economy::fusion_task(b.ai, b.sim, s, b.unit(b.builder), ordinary, plan));
  const std::vector<std::uint64_t> options{kind::kSolar, kFusion};
  const auto t = economy::fusion_task(b.ai, b.sim, s, b.unit(b.builder), options, plan);
  ASSERT_TRUE(t);
  EXPECT_EQ(std::get<Task::Build>(*t).type, kFusion);
  auto& unfinished = zarn_ai::testing::add_unit(b.sim, kFusion, 0, 400, 400);
  s.unfinished.push_back(unfinished.id());
  EXPECT_FALSE(economy::fusion_task(b.ai, b.sim, s, b.unit(b.builder), options, plan));
}

TEST(StorageTaskTest, StoragesFollowTheMinuteBands) {
  // (energy_full at 0.2 or not, minute, storages owned) -> ordered.
  struct Case {
    bool full;
    std::uint64_t minute, owned;
    bool built;
  };
  const Case cases[] = {
      {true, 3, 0, false},  {true, 4, 0, true},   {true, 11, 1, false}, {true, 12, 1, true},
      {true, 23, 2, false}, {true, 24, 2, true},  {true, 99, 3, false}, {false, 7, 0, false},
      {false, 8, 0, true},  {false, 19, 1, false}, {false, 20, 1, true}, {false, 39, 2, false},
      {false, 40, 2, true},
  };
  for (const Case& c : cases) {
    EnergyBattle b;
    ASSERT_EQ(b.ai.info[kStore].role, zarn_ai::info::Role::Storage);
    b.ai.energy_full = Fx::from_raw(c.full ? 13108 : 13107);
    b.ai.energy_fill = Fx::from_raw(45876);
    Survey s;
    s.minute = c.minute;
    s.energy_income = Fx::from_int(250);
    s.role_counts[static_cast<std::size_t>(zarn_ai::info::Role::Storage)] = c.owned;
    Plan plan;
    const std::vector<std::uint64_t> options{kind::kSolar, kStore};
    const auto t = economy::storage_task(b.ai, b.sim, s, b.unit(b.builder), options, plan);
    EXPECT_EQ(t.has_value(), c.built) << c.full << " minute " << c.minute << " owned " << c.owned;
  }
}

}  // namespace
