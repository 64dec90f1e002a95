#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "zarn_ai/factories.hpp"
#include "zarn_ai/testing/kit.hpp"

namespace {

using zarn_ai::Plan;
using zarn_ai::Survey;
using zarn_ai::Task;
using zarn_ai::info::Domain;
using zarn_ai::info::Role;
using zarn_ai::testing::add_unit;
namespace economy = zarn_ai::economy;
namespace kind = zarn_ai::testing::kind;
using zarn_sim::unit::Order;

constexpr std::uint64_t kAirPlant = kind::kCount;

zarn_sim::testing::UnitData factory_data() {
  auto data = zarn_ai::testing::ai_unit_data();
  data.unit("unitname=airplant; builder=1; workertime=100; maxdamage=2000; footprintx=4; footprintz=4; "
            "buildcostmetal=300; buildcostenergy=1000;",
            {"builder", "plane"});
  return data;
}

struct FactoryBattle : zarn_ai::testing::HomeBattle {
  FactoryBattle() : HomeBattle(data, 260, 200) {}
  static inline const zarn_sim::testing::UnitData data = factory_data();
};

TEST(FactoryTaskTest, AirFirstFromMinuteThree) {
  for (const auto& [minute, expected] : {std::pair{2u, kind::kPlant}, std::pair{3u, kAirPlant}}) {
    FactoryBattle b;
    ASSERT_EQ(b.ai.info[kAirPlant].role, Role::Factory);
    b.ai.info[kAirPlant].domain = Domain::Air;
    b.ai.tuning.air_first = true;
    b.ai.type_reach.assign(b.ai.info.size(), 1);
    Survey s;
    s.minute = minute;
    s.role_counts[static_cast<std::size_t>(Role::Factory)] = 1;
    Plan plan;
    const std::vector<std::uint64_t> options{kind::kPlant, kAirPlant};
    const auto t = economy::factory_task(b.ai, b.sim, s, b.unit(b.builder), options, plan);
    ASSERT_TRUE(t) << minute;
    EXPECT_EQ(std::get<Task::Build>(*t).type, expected) << minute;
  }
}

TEST(FactoryTaskTest, TheFirstFactoryMustMakeExtractorBuilders) {
  FactoryBattle b;
  Survey s;
  Plan plan;
  // Neither factory makes a constructor that builds extractors once the builder type cannot.
  for (const auto t : {kind::kBuilder}) b.ai.info[t].builds_extractors = false;
  const std::vector<std::uint64_t> options{kind::kPlant, kAirPlant};
  EXPECT_FALSE(economy::factory_task(b.ai, b.sim, s, b.unit(b.builder), options, plan));
  b.ai.info[kind::kBuilder].builds_extractors = true;
  const auto t = economy::factory_task(b.ai, b.sim, s, b.unit(b.builder), options, plan);
  ASSERT_TRUE(t);
  EXPECT_EQ(std::get<Task::Build>(*t).type, kAirPlant);  // the cheaper
}

TEST(FactoryToHelpTest, EachGuardCountsFourHundredUnitsTiesToTheLowerSlot) {
  // The builder stands at (260, 200); the far factory nobody guards, the near one 100 units away
  // with one other constructor guarding it (key 500).
  for (const auto& [far, far_wins] : {std::pair{450, true}, std::pair{500, true}, std::pair{550, false}}) {
    FactoryBattle b;
    const auto far_id = add_unit(b.sim, kind::kPlant, 0, 260, 200 + far).id();
    const auto near_id = add_unit(b.sim, kind::kPlant, 0, 260, 300).id();
    const auto helper_id = add_unit(b.sim, kind::kBuilder, 0, 200, 300).id();
    ASSERT_LT(far_id.slot, near_id.slot);
    b.sim.slots.units[far_id.slot]->factory_queue.push_back(kind::kTank);
    b.sim.slots.units[near_id.slot]->factory_queue.push_back(kind::kTank);
    b.sim.slots.units[helper_id.slot]->orders.push_back(Order{Order::Guard{near_id}});
    Survey s;
    s.factories = {far_id, near_id};
    s.builders = {b.builder, helper_id};
    const auto pick = economy::factory_to_help(b.ai, b.sim, s, b.unit(b.builder), 1'000'000);
    EXPECT_EQ(pick, far_wins ? far_id : near_id) << far;
    // The limit is strict: the near factory 100 units away is not below 100.
    EXPECT_EQ(economy::factory_to_help(b.ai, b.sim, s, b.unit(b.builder), 100), std::nullopt);
  }
}

}  // namespace
