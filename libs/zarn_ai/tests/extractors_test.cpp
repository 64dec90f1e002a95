#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "zarn_ai/economy.hpp"
#include "zarn_ai/testing/kit.hpp"

namespace {

using zarn_ai::Task;
using zarn_ai::testing::add_unit;
using zarn_ai::testing::at;
using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
namespace economy = zarn_ai::economy;
namespace kind = zarn_ai::testing::kind;

constexpr std::uint64_t kOptions[] = {kind::kExtractor, kind::kSolar};

// The home battle with its deposits replaced by the given ones (on land, west of column 40), each
// with metal in the square under it, as a map's metal patch has (an extractor stands only on metal).
struct DepositBattle : zarn_ai::testing::HomeBattle {
  explicit DepositBattle(std::initializer_list<FxVec3> places) {
    ai.deposits.clear();
    for (const FxVec3& p : places) {
      zarn_ai::map::Deposit d;
      d.pos = p;
      ai.deposits.push_back(d);
      sim.world.ore[sim.world.index(p.x.floor() / 16, p.z.floor() / 16)] = 10;
    }
  }
  const zarn_sim::unit::Unit& unit(zarn_sim::unit::UnitId id) const { return *sim.slots.units[id.slot]; }
  std::optional<Task> task(zarn_sim::unit::UnitId who, bool opening = false, std::int64_t reach = 0,
                           const economy::SiteOf& site_of = economy::extractor_site) {
    return economy::extractor_task(ai, sim, 0, unit(who), kOptions, opening, reach, {}, site_of);
  }
  // The position of the deposit the task builds on (the site lies within one square of it).
  std::optional<std::size_t> deposit_of(const std::optional<Task>& t) const {
    if (!t) return std::nullopt;
    const auto* b = std::get_if<Task::Build>(&*t);
    if (b == nullptr) return std::nullopt;
    for (std::size_t i = 0; i < ai.deposits.size(); ++i) {
      const auto dx = (b->site.x - ai.deposits[i].pos.x).floor();
      const auto dz = (b->site.z - ai.deposits[i].pos.z).floor();
      if (dx >= -24 && dx <= 24 && dz >= -24 && dz <= 24) return i;
    }
    return std::nullopt;
  }
};

TEST(ExtractorTaskTest, OpeningReachAndTheScoreDecideTheDeposit) {
  // Home is (200, 200); 650 and 651 whole units straight south of it.
  struct Case {
    bool opening;
    std::int64_t reach;
    std::optional<std::size_t> taken;
  };
  for (const Case& c : {Case{true, 650, 0}, Case{true, 649, std::nullopt}, Case{false, 0, 0}}) {
    DepositBattle b{at(200, 850), at(200, 851)};
    EXPECT_EQ(b.deposit_of(b.task(b.commander, c.opening, c.reach)), c.taken) << c.reach;
  }
  DepositBattle far{at(200, 851)};
  EXPECT_FALSE(far.task(far.commander, true, 650));
  EXPECT_TRUE(far.task(far.commander, true, 651));
}

TEST(ExtractorTaskTest, NearestFirstAndAlliesPushADepositBack) {
  DepositBattle b{at(300, 850), at(300, 300)};
  EXPECT_EQ(b.deposit_of(b.task(b.builder)), 1u);
  b.ai.ally_commanders.push_back(at(0, 0));  // 424 from the near deposit, 901 from the far one
  EXPECT_EQ(b.deposit_of(b.task(b.builder)), 0u);
  // Taken, blocked, threatened and failed deposits are passed over.
  DepositBattle c{at(500, 500), at(300, 300)};
  c.ai.deposits[1].occupied = true;
  EXPECT_EQ(c.deposit_of(c.task(c.builder)), 0u);
  c.ai.deposits[0].avoid_until = 1;
  EXPECT_FALSE(c.task(c.builder));
  // A land constructor never walks to a far deposit.
  DepositBattle f{at(300, 300)};
  f.ai.deposits[0].far = true;
  EXPECT_FALSE(f.task(f.builder));
}

TEST(ExtractorTaskTest, OnlyTheEightBestAreTried) {
  // Nine deposits in a row; the site search fails for the first `failing` of them by distance.
  for (const auto& [failing, found] : {std::pair{8, false}, std::pair{7, true}}) {
    DepositBattle b{};
    for (int i = 0; i < 9; ++i) {
      zarn_ai::map::Deposit d;
      d.pos = at(300, 240 + 40 * i);
      b.ai.deposits.push_back(d);
    }
    const auto site_of = [&](const zarn_ai::SkirmishAi&, const zarn_sim::sim::Sim&, std::uint64_t, Fx, Fx z)
        -> std::optional<FxVec3> {
      if ((z.floor() - 240) / 40 < failing) return std::nullopt;
      return at(300, z.floor());
    };
    const auto t = b.task(b.builder, false, 0, site_of);
    EXPECT_EQ(t.has_value(), found) << failing;
    if (found) {
      EXPECT_EQ(std::get<Task::Build>(*t).site, at(300, 240 + 40 * 7));
    }
  }
}

TEST(ExtractorTaskTest, ABlockingFeatureGivesReclaimBuild) {
  DepositBattle b{};
  const auto rock = zarn_ai::testing::add_feature(b.sim, "Rock", 300, 300);
  zarn_ai::map::Deposit d;
  d.pos = at(300, 300);
  d.blocking_feature = rock;
  b.ai.deposits.push_back(d);
  const auto t = b.task(b.commander);
  ASSERT_TRUE(t);
  const auto* r = std::get_if<Task::ReclaimBuild>(&*t);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->feature, rock);
  EXPECT_EQ(r->type, kind::kExtractor);
  EXPECT_EQ(r->site.x, Fx::from_int(288));  // top-left column floor((300 - 16 + 0.5) / 16) = 17
  // Banned features are left alone.
  b.ai.feature_bans.push_back({rock, 100});
  EXPECT_FALSE(b.task(b.commander));
}

TEST(ExtractorSiteTest, MostMetalThenCentreThenSide) {
  DepositBattle b{};
  const auto& world = b.sim.world;
  const auto ore = [&](std::int64_t x, std::int64_t z, std::uint32_t v) {
    b.sim.world.ore[world.index(x, z)] = v;
  };
  const auto site_at = [&] {
    return economy::extractor_site(b.ai, b.sim, kind::kExtractor, Fx::from_int(300), Fx::from_int(300));
  };
  // No metal anywhere: no footprint may hold an extractor.
  std::fill(b.sim.world.ore.begin(), b.sim.world.ore.end(), 0u);
  EXPECT_FALSE(site_at());
  // Even metal everywhere: (300, 300) with a 2 x 2 footprint takes the centre, top-left square
  // (17, 17), squares 17 ... 18.
  std::fill(b.sim.world.ore.begin(), b.sim.world.ore.end(), 1u);
  auto site = site_at();
  ASSERT_TRUE(site);
  EXPECT_EQ(site->x, Fx::from_int(288));
  EXPECT_EQ(site->z, Fx::from_int(288));
  EXPECT_EQ(site->y, b.sim.world.footprint_top(17, 17, 2, 2));
  // More metal at square (19, 18): the side footprint (18, 17) and the corner one (18, 18) both
  // hold it; the side wins.
  ore(19, 18, 5);
  site = site_at();
  ASSERT_TRUE(site);
  EXPECT_EQ(site->x, Fx::from_int(304));
  EXPECT_EQ(site->z, Fx::from_int(288));
  // More metal under the corner footprint wins.
  ore(19, 19, 2);
  site = site_at();
  ASSERT_TRUE(site);
  EXPECT_EQ(site->x, Fx::from_int(304));
  EXPECT_EQ(site->z, Fx::from_int(304));
}

TEST(FarDepositsTest, MarksFollowTheLandConstructorsAndTheShore) {
  // On land, on the island (columns 50 ... 57, rows 8 ... 15) and under the sea.
  DepositBattle b{at(300, 300), at(900, 190), at(700, 600)};
  const std::vector<zarn_sim::unit::UnitId> land_builder{b.builder};
  economy::mark_far_deposits(b.ai, b.sim, land_builder);
  EXPECT_FALSE(b.ai.deposits[0].far);
  EXPECT_TRUE(b.ai.deposits[1].far);
  EXPECT_FALSE(b.ai.deposits[2].far);
  EXPECT_EQ(economy::far_deposits(b.ai, 0), 1u);
  b.ai.deposits[1].occupied = true;
  EXPECT_EQ(economy::far_deposits(b.ai, 0), 0u);
  // The Commander does not count: no land constructor clears every mark.
  const std::vector<zarn_sim::unit::UnitId> commander_only{b.commander};
  economy::mark_far_deposits(b.ai, b.sim, commander_only);
  for (const auto& d : b.ai.deposits) EXPECT_FALSE(d.far);
}

}  // namespace
