#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zarn_ai/lib.hpp"
#include "zarn_ai/testing/kit.hpp"

namespace {

using zarn_ai::Plan;
using zarn_ai::SkirmishAi;
using zarn_ai::testing::add_unit;
using zarn_ai::testing::at;
using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
namespace kind = zarn_ai::testing::kind;

const auto kAny = [](const FxVec3&) { return true; };

struct SiteBattle : zarn_ai::testing::HomeBattle {
  // A finished structure whose footprint's top-left square is (column, row), holding its squares.
  void structure(std::uint64_t type, std::int32_t column, std::int32_t row) {
    const auto [w, d] = sim.unit_types->types[type].footprint;
    auto& unit = add_unit(sim, type, 0, column * 16 + w * 8, row * 16 + d * 8);
    sim.world.occupy(zarn_sim::world::OccupantKind::Unit, unit.slot, column, row, static_cast<std::int32_t>(w),
                     static_cast<std::int32_t>(d));
  }
  std::optional<FxVec3> solar_at_400(std::uint32_t rings = 0) const {
    return ai.find_site(sim, kind::kSolar, Fx::from_int(400), Fx::from_int(400), rings, kAny);
  }
};

TEST(BuildSiteTest, SpiralVisitsRingsRowByRowAndZeroRingsOnlyTheCentre) {
  SiteBattle b;
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  const auto note = [&](const FxVec3& c) {
    seen.emplace_back(c.x.floor(), c.z.floor());
    return false;
  };
  EXPECT_FALSE(b.ai.find_site(b.sim, kind::kSolar, Fx::from_int(400), Fx::from_int(400), 0, note));
  EXPECT_EQ(seen, (decltype(seen){{400, 400}}));
  seen.clear();
  // The centre footprint starts at floor((x - 32 + 0.5) / 16): 407.5 still gives column 23.
  EXPECT_FALSE(b.ai.find_site(b.sim, kind::kSolar, Fx::from_real(407.5), Fx::from_int(400), 1, note));
  const decltype(seen) ring{{400, 400}, {384, 384}, {400, 384}, {416, 384}, {384, 400},
                            {416, 400}, {384, 416}, {400, 416}, {416, 416}};
  EXPECT_EQ(seen, ring);
  // The first accepted candidate is the answer, with the footprint's top height.
  const auto site = b.ai.find_site(b.sim, kind::kSolar, Fx::from_int(400), Fx::from_int(400), 1,
                                   [](const FxVec3& c) { return c.x == Fx::from_int(416); });
  ASSERT_TRUE(site);
  EXPECT_EQ(*site, (FxVec3{Fx::from_int(416), b.sim.world.footprint_top(24, 22, 4, 4), Fx::from_int(384)}));
}

TEST(BuildSiteTest, StructuresKeepThreeFreeSquaresToOthersAndTheEdgeExtractorsDoNot) {
  // The solar at (400, 400) covers columns 23 ... 26; a tower whose footprint starts at column
  // 30 leaves 3 squares, at column 29 only 2.
  for (const auto& [column, free] : {std::pair{30, true}, std::pair{29, false}, std::pair{18, true}, std::pair{19, false}}) {
    SiteBattle b;
    b.structure(kind::kTower, column, 24);
    EXPECT_EQ(b.solar_at_400().has_value(), free) << column;
  }
  SiteBattle edge;
  EXPECT_FALSE(edge.ai.find_site(edge.sim, kind::kSolar, Fx::from_int(64), Fx::from_int(400), 0, kAny));
  EXPECT_TRUE(edge.ai.find_site(edge.sim, kind::kSolar, Fx::from_int(80), Fx::from_int(400), 0, kAny));
  // An extractor stands right beside a structure.
  SiteBattle mex;
  mex.sim.world.ore.assign(mex.sim.world.ore.size(), 0);
  mex.sim.world.ore[mex.sim.world.index(24, 24)] = 500;
  mex.structure(kind::kTower, 26, 24);
  EXPECT_TRUE(mex.ai.find_site(mex.sim, kind::kExtractor, Fx::from_int(400), Fx::from_int(400), 0, kAny));
}

TEST(BuildSiteTest, DepositsVentsKeepClearAndFailedSitesRefuse) {
  struct Case {
    const char* what;
    std::function<void(SiteBattle&)> set;
    bool free;
  };
  const auto deposit = [](std::int64_t x, bool feature) {
    return [=](SiteBattle& b) {
      zarn_ai::map::Deposit d;
      d.pos = at(x, 400);
      d.from_feature = feature;
      b.ai.deposits.push_back(d);
    };
  };
  const auto vent = [](std::int64_t x) {
    return [=](SiteBattle& b) {
      zarn_ai::map::Vent v;
      v.pos = at(x, 400);
      b.ai.vents.push_back(v);
    };
  };
  const auto rect = [](std::int64_t x0) { return [=](SiteBattle& b) { b.ai.keep_clear.push_back({x0, 368, 500, 432}); }; };
  const auto failed = [](std::uint64_t type, std::int64_t z) {
    return [=](SiteBattle& b) { b.ai.failed_sites.push_back({type, at(400, z), 0}); };
  };
  const Case cases[] = {
      // The solar's half side is 32: deposits and vents within 72 of its centre refuse it.
      {"feature deposit at 72", deposit(472, true), false},
      {"feature deposit at 73", deposit(473, true), true},
      {"metal spot at 72", deposit(472, false), true},
      {"vent at 72", vent(328), false},
      {"vent at 73", vent(327), true},
      {"keep-clear touching", rect(432), true},
      {"keep-clear overlapping", rect(431), false},
      {"failed site at 32", failed(kind::kSolar, 432), false},
      {"failed site at 33", failed(kind::kSolar, 433), true},
      {"failed site of another type", failed(kind::kTower, 400), true},
  };
  for (const Case& c : cases) {
    SiteBattle b;
    c.set(b);
    EXPECT_EQ(b.solar_at_400().has_value(), c.free) << c.what;
  }
}

TEST(BuildSiteTest, FactoryExitLaneMustBePassableForItsLargestProduct) {
  // The plant at (400, 400) covers rows 23 ... 26; its 2-square products leave through rows
  // 28 ... 31 at columns 24 ... 26, beyond the 3-square band.
  for (const auto& [row, free] : {std::pair{31, false}, std::pair{32, true}}) {
    SiteBattle b;
    zarn_ai::testing::add_feature(b.sim, "Rock", 26 * 16 + 8, row * 16 + 8);
    EXPECT_EQ(b.ai.find_site(b.sim, kind::kPlant, Fx::from_int(400), Fx::from_int(400), 0, kAny).has_value(), free)
        << row;
  }
  // A feature deposit (a square of 24 around it) in the lane box (x 352 ... 448, z 408 ... 606)
  // refuses the plant; touching it does not.
  SiteBattle b;
  zarn_ai::map::Deposit d;
  d.pos = at(400, 629);
  d.from_feature = true;
  b.ai.deposits.push_back(d);
  EXPECT_FALSE(b.ai.find_site(b.sim, kind::kPlant, Fx::from_int(400), Fx::from_int(400), 0, kAny));
  b.ai.deposits.back().pos = at(400, 630);
  EXPECT_TRUE(b.ai.find_site(b.sim, kind::kPlant, Fx::from_int(400), Fx::from_int(400), 0, kAny));
}

TEST(BuildSiteTest, OnDutyWithFogOnlySeenGround) {
  SiteBattle b;
  b.sim.fog = true;
  EXPECT_TRUE(b.solar_at_400());
  b.ai.on_duty = true;
  EXPECT_FALSE(b.solar_at_400());
  b.sim.vision.team_grids[0][12 * b.sim.vision.width + 12] = 1u << 5;  // explored
  EXPECT_TRUE(b.solar_at_400());
  b.sim.vision.team_grids[0][12 * b.sim.vision.width + 12] = 0;
  b.sim.fog = false;
  EXPECT_TRUE(b.solar_at_400());
}

TEST(BuildSiteTest, PlacePausesTheTypeFor450TicksAfterAFailure) {
  SiteBattle b;
  b.ai.ground_threat.cells.assign(b.ai.ground_threat.cells.size(), 1);
  const auto& builder = *b.sim.slots.units[0];
  b.sim.frame = 1000;
  Plan plan;
  EXPECT_FALSE(b.ai.place(b.sim, builder, kind::kSolar, 0, 100, plan));
  ASSERT_EQ(b.ai.site_cooldowns.size(), 1u);
  EXPECT_EQ(b.ai.site_cooldowns[0].until, 1450u);
  b.sim.frame = 1449;
  const auto rng = b.ai.rng;
  EXPECT_FALSE(b.ai.place(b.sim, builder, kind::kSolar, 0, 100, plan));
  EXPECT_EQ(b.ai.rng, rng);  // no search, no draw
  b.sim.frame = 1450;
  b.ai.ground_threat.clear();
  const auto site = b.ai.place(b.sim, builder, kind::kSolar, 0, 100, plan);
  EXPECT_TRUE(site);
  EXPECT_NE(b.ai.rng, rng);
  // A claimed site keeps the sum of both clearances: the solar's (radius + 16) and the claim's.
  const Fx clearance = Fx::from_int(b.sim.unit_types->types[kind::kSolar].radius.floor() + 16);
  const Plan claimed{.claimed_sites = {{*site, Fx::from_int(20)}}};
  EXPECT_FALSE(SkirmishAi::clear_of_claims(claimed, *site + FxVec3{clearance + Fx::from_int(20), Fx(), Fx()}, clearance));
  EXPECT_TRUE(SkirmishAi::clear_of_claims(claimed, *site + FxVec3{clearance + Fx::from_int(21), Fx(), Fx()}, clearance));
}

TEST(BuildSiteTest, PlaceFallsBackToSixtyFourRingsAroundHome) {
  // Ground threat everywhere within 768 of the map's corner: the two searches of 20 rings around
  // points 100 ... 280 behind the base find nothing; the one around home reaches beyond.
  SiteBattle b;
  for (std::uint64_t row = 0; row < 3; ++row) {
    for (std::uint64_t col = 0; col < 3; ++col) b.ai.ground_threat.cells[row * b.ai.ground_threat.cols + col] = 1;
  }
  Plan plan;
  const auto site = b.ai.place(b.sim, *b.sim.slots.units[0], kind::kSolar, 0, 100, plan);
  ASSERT_TRUE(site);
  EXPECT_GE(site->z, Fx::from_int(768));
  EXPECT_LE(FxVec3::distance_xz(*site, b.ai.home), Fx::from_int(64 * 16 + 32));
}

TEST(BuildSiteTest, SiteInReachNeedsAConfirmedBaseAndPausesAFailedSearch) {
  SiteBattle b;
  const auto& builder = *b.sim.slots.units[0];
  b.sim.frame = 300;
  Plan plan;
  EXPECT_FALSE(b.ai.site_in_reach(b.sim, builder, kind::kTower, 2000, plan));
  EXPECT_TRUE(b.ai.site_cooldowns.empty());
  ASSERT_FALSE(b.ai.start_seen.empty());
  b.ai.start_seen[0] = true;
  const auto site = b.ai.site_in_reach(b.sim, builder, kind::kTower, 400, plan);
  ASSERT_TRUE(site);
  // Within 92% of the range of the enemy base.
  EXPECT_LE(FxVec3::distance_xz(*site, b.ai.enemy_starts[0]), Fx::from_int(368));
  b.ai.ground_threat.cells.assign(b.ai.ground_threat.cells.size(), 1);
  EXPECT_FALSE(b.ai.site_in_reach(b.sim, builder, kind::kTower, 400, plan));
  ASSERT_EQ(b.ai.site_cooldowns.size(), 1u);
  EXPECT_EQ(b.ai.site_cooldowns[0].until, 1200u);
}

TEST(BuildSiteTest, DomeAndSegmentAgreeWithFloatGeometry) {
  SiteBattle b;
  b.ai.info[kind::kTower].shield_radius = 0;
  std::ifstream reference(ZARN_AI_GEOMETRY_REFERENCE);
  ASSERT_TRUE(reference);
  std::string line;
  std::size_t segments = 0;
  std::size_t domes = 0;
  while (std::getline(reference, line)) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    const auto point = [&] {
      std::int64_t x = 0;
      std::int64_t z = 0;
      in >> x >> z;
      return FxVec3{Fx::from_raw(x), Fx(), Fx::from_raw(z)};
    };
    if (what == "segment") {
      const FxVec3 a = point();
      const FxVec3 c = point();
      const FxVec3 p = point();
      std::int64_t radius = 0;
      int expected = 0;
      in >> radius >> expected;
      EXPECT_EQ(SkirmishAi::segment_near(a, c, p, Fx::from_raw(radius)), expected == 1) << line;
      ++segments;
    } else {
      const FxVec3 s = point();
      std::uint64_t radius = 0;
      in >> radius;
      const FxVec3 p = point();
      int expected = 0;
      in >> expected;
      b.ai.info[kind::kTower].shield_radius = radius;
      b.ai.known_structures = {{{5, 1}, s, kind::kTower, 1}};
      EXPECT_EQ(b.ai.under_enemy_dome(p), expected == 1) << line;
      ++domes;
    }
  }
  EXPECT_EQ(segments, 200u);
  EXPECT_EQ(domes, 100u);
  // A shield last seen unfinished covers nothing; exactly 90% of the radius counts.
  b.ai.info[kind::kTower].shield_radius = 100;
  b.ai.known_structures = {{{5, 1}, at(500, 500), kind::kTower, 1}};
  EXPECT_TRUE(b.ai.under_enemy_dome(at(590, 500)));
  EXPECT_FALSE(b.ai.under_enemy_dome(at(591, 500)));
  b.ai.unfinished_structures.insert({5, 1});
  EXPECT_FALSE(b.ai.under_enemy_dome(at(500, 500)));
  // a = b measures the distance to a.
  EXPECT_TRUE(SkirmishAi::segment_near(at(100, 100), at(100, 100), at(130, 140), Fx::from_int(50)));
  EXPECT_FALSE(SkirmishAi::segment_near(at(100, 100), at(100, 100), at(130, 141), Fx::from_int(50)));
}

}  // namespace
