#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "zarn_ai/economy.hpp"
#include "zarn_ai/testing/kit.hpp"

namespace {

using zarn_ai::Survey;
using zarn_ai::info::Domain;
using zarn_ai::info::Role;
using zarn_ai::testing::add_unit;
using zarn_sim::fixed::Fx;
namespace economy = zarn_ai::economy;
namespace kind = zarn_ai::testing::kind;

const economy::FactoryReaches kReaches = [](zarn_ai::SkirmishAi&, const zarn_sim::sim::Sim&, std::uint64_t) {
  return true;
};
const economy::FactoryReaches kStuck = [](zarn_ai::SkirmishAi&, const zarn_sim::sim::Sim&, std::uint64_t) {
  return false;
};

// The home battle where the kit's ship counts as land artillery stronger than the tank, and every
// type reaches the enemy.
struct CombatBattle : zarn_ai::testing::HomeBattle {
  CombatBattle() {
    auto& gun = ai.info[kind::kShip];
    gun.role = Role::Combat;
    gun.domain = Domain::Land;
    gun.artillery = true;
    gun.threat = 500;
    ai.info[kind::kTank].threat = 100;
    ai.reaches_enemy.assign(ai.info.size(), true);
    ai.tuning.army_cap = 1000;
    ai.tuning.top_tier = 0;
  }
  std::vector<zarn_sim::unit::UnitId> place(std::uint64_t type, int n) {
    std::vector<zarn_sim::unit::UnitId> ids;
    for (int i = 0; i < n; ++i) ids.push_back(add_unit(sim, type, 0, 100 + 10 * i, 400).id());
    return ids;
  }
};

TEST(PickCombatTest, ArtilleryStaysBelowThirtyPercentOfTheLandArmy) {
  struct Case {
    int artillery, total;
    bool kept;
  };
  for (const Case& c : {Case{1, 3, true}, Case{2, 4, false}, Case{2, 7, true}, Case{3, 10, false}}) {
    CombatBattle b;
    b.ai.tuning.choose_best = true;
    // A generator whose first draw picks the best of two (draw mod 5 at most 2).
    for (std::uint64_t seed = 1;; ++seed) {
      auto probe = zarn_sim::sim::Pcg32::seeded(seed);
      if (probe.next_u32() % 5 <= 2) {
        b.ai.rng = zarn_sim::sim::Pcg32::seeded(seed);
        break;
      }
    }
    Survey s;
    for (const auto& id : b.place(kind::kShip, c.artillery)) s.own.push_back(id);
    for (const auto& id : b.place(kind::kTank, c.total - c.artillery)) s.own.push_back(id);
    const std::vector<std::uint64_t> options{kind::kTank, kind::kShip};
    const auto pick = economy::pick_combat(b.ai, b.sim, s, kind::kPlant, options, kReaches);
    EXPECT_EQ(pick, c.kept ? kind::kShip : kind::kTank) << c.artillery << " of " << c.total;
  }
}

TEST(PickCombatTest, AFactoryThatCannotReachStopsAtTheStrandedBound) {
  // Transport capacity 2: stranded land units below 3 x 2 + 8 = 14 still let it build.
  for (const auto& [stranded, built] : {std::pair{13, true}, std::pair{14, false}}) {
    CombatBattle b;
    b.ai.reaches_enemy.assign(b.ai.info.size(), false);
    b.ai.info[kind::kPlane].capacity = 2;
    Survey s;
    s.army = b.place(kind::kTank, stranded);
    s.transports = b.place(kind::kPlane, 1);
    const std::vector<std::uint64_t> options{kind::kTank};
    EXPECT_EQ(economy::pick_combat(b.ai, b.sim, s, kind::kPlant, options, kStuck).has_value(), built) << stranded;
  }
  // A naval factory gets nothing from 12 units in the army, whatever the transports; with 11 it builds.
  for (const auto& [army, built] : {std::pair{11, true}, std::pair{12, false}}) {
    CombatBattle b;
    b.ai.info[kind::kPlant].domain = Domain::Sea;
    Survey s;
    s.army = b.place(kind::kTank, army);
    const std::vector<std::uint64_t> options{kind::kTank};
    EXPECT_EQ(economy::pick_combat(b.ai, b.sim, s, kind::kPlant, options, kStuck).has_value(), built) << army;
  }
}

TEST(PickCombatTest, ASingleCandidateDrawsOnlyWithChooseBest) {
  for (const bool choose_best : {true, false}) {
    CombatBattle b;
    b.ai.tuning.choose_best = choose_best;
    const auto before = b.ai.rng;
    const std::vector<std::uint64_t> options{kind::kTank};
    EXPECT_EQ(economy::pick_combat(b.ai, b.sim, Survey{}, kind::kPlant, options, kReaches), kind::kTank);
    auto expected = before;
    if (choose_best) expected.next_u32();
    EXPECT_EQ(b.ai.rng, expected) << choose_best;
  }
}

TEST(PickBestTest, StrongestOfTheRoleTiesToTheLowerIndex) {
  CombatBattle b;
  const std::vector<std::uint64_t> options{kind::kShip, kind::kTank, kind::kPlane};
  for (const auto t : {kind::kShip, kind::kTank}) b.ai.info[t].air_rate = 0;
  b.ai.info[kind::kShip].threat = 100;  // equal to the tank
  EXPECT_EQ(economy::pick_best(b.ai, options, Role::Combat), kind::kTank);
  b.ai.info[kind::kShip].threat = 101;
  EXPECT_EQ(economy::pick_best(b.ai, options, Role::Combat), kind::kShip);
  EXPECT_EQ(economy::pick_best(b.ai, options, Role::Silo), std::nullopt);
}

TEST(FirstMissileDueTest, OnlyAnEmptyFinishedStrategicSiloTheIncomeCannotSoonFill) {
  CombatBattle b;
  auto& silo_info = b.ai.info[kind::kTower];
  silo_info.role = Role::Silo;
  silo_info.silo_kind = 1;
  silo_info.missile_metal = 1300;  // more than 120 x 10
  auto& silo = add_unit(b.sim, kind::kTower, 0, 300, 300);
  Survey s;
  s.own.push_back(silo.id());
  s.metal_income = Fx::from_int(10);
  EXPECT_TRUE(economy::first_missile_due(b.ai.info, b.sim, s));
  silo.stockpile_progress = 65536 / 2;  // 650 left
  EXPECT_FALSE(economy::first_missile_due(b.ai.info, b.sim, s));
  silo.stockpile_progress = 0;
  silo.stockpile = 1;
  s.metal_income = Fx();
  EXPECT_FALSE(economy::first_missile_due(b.ai.info, b.sim, s));
}

}  // namespace
