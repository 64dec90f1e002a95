// Building beside a neighbour: the edge-sharing site, the storage beside a producer and the power
// plant beside a factory.
#include <gtest/gtest.h>

#include <optional>

#include "zarn_ai/adjacency.hpp"
#include "zarn_ai/economy.hpp"
#include "zarn_ai/testing/kit.hpp"

namespace {

using zarn_ai::Plan;
using zarn_ai::Task;
using zarn_ai::testing::add_unit;
using zarn_ai::testing::at;
using zarn_sim::fixed::Fx;
namespace adjacency = zarn_ai::adjacency;
namespace kind = zarn_ai::testing::kind;

// The kit's types with a storage that raises touching producers' output, a power plant that
// lowers a touching factory's build costs, and an extractor that upgrades to a wider one.
constexpr std::uint64_t kStore = 9;
constexpr std::uint64_t kPad = 10;
constexpr std::uint64_t kWideMex = 11;
const zarn_sim::testing::UnitData& types() {
  static const auto data = [] {
    auto d = zarn_ai::testing::ai_unit_data();
    d.unit("unitname=store; maxdamage=300; energystorage=1000; footprintx=2; footprintz=2; buildcostmetal=60; "
           "[adjacency]{[a]{affects=energymake; add=0.5;}[b]{affects=metalmake; add=0.5;}}");
    d.unit("unitname=pad; maxdamage=300; energymake=20; footprintx=2; footprintz=2; buildcostmetal=140; "
           "[adjacency]{[a]{affects=buildenergy; add=-0.1;}}");
    d.unit("unitname=widemex; maxdamage=200; extractsmetal=0.002; footprintx=4; footprintz=2; buildcostmetal=90;");
    d.unit("unitname=mex; maxdamage=200; extractsmetal=0.001; footprintx=2; footprintz=2; buildcostmetal=50; "
           "upgradesto=widemex;");
    return d;
  }();
  return data;
}

struct Beside : zarn_ai::testing::HomeBattle {
  Plan plan;
  Beside() : HomeBattle(types(), 200, 300) {}
  std::optional<zarn_sim::fixed::FxVec3> site(std::uint64_t type, zarn_sim::unit::UnitId n) const {
    return adjacency::site_beside(ai, sim, unit(builder), type, unit(n), plan);
  }
};

TEST(SiteBesideTest, LongestContactThenNearestAwayFromUpgradesAndOtherStructures) {
  // A solar (4 x 4, squares 17 ... 20) and the builder west of it at (200, 300): the 2 x 2 sites
  // with a whole edge against the solar have contact 2; the nearest of them is west, rows 18 ... 19.
  const auto expect_site = [](const std::optional<zarn_sim::fixed::FxVec3>& s, std::int64_t x, std::int64_t z) {
    ASSERT_TRUE(s);
    EXPECT_EQ(s->x, Fx::from_int(x));
    EXPECT_EQ(s->z, Fx::from_int(z));
  };
  {
    Beside b;
    const auto solar = add_unit(b.sim, kind::kSolar, 0, 304, 304).id();
    expect_site(b.site(kStore, solar), 256, 304);
  }
  // An extractor that may widen to 4 x 2 (squares 16 ... 19): west and east sites would stand in
  // the upgrade's way and no longer touch the extractor; the nearest of north and south is taken.
  {
    Beside b;
    const auto mex = add_unit(b.sim, kind::kExtractor, 0, 300, 300).id();
    expect_site(b.site(kStore, mex), 288, 320);
  }
  // A tower two squares west of the solar's west site keeps it off; a structure touching the solar
  // does not.
  {
    Beside b;
    const auto solar = add_unit(b.sim, kind::kSolar, 0, 304, 304).id();
    add_unit(b.sim, kind::kTower, 0, 208, 296);
    const auto s = b.site(kStore, solar);
    ASSERT_TRUE(s);
    EXPECT_NE(s->x, Fx::from_int(264));
    Beside c;
    const auto solar2 = add_unit(c.sim, kind::kSolar, 0, 304, 304).id();
    add_unit(c.sim, kind::kTower, 0, 256, 272);  // squares 15 ... 16, rows 16 ... 17: against the solar
    expect_site(c.site(kStore, solar2), 256, 304);
  }
}

TEST(StorageBesideTest, PaysBackWithinEightMinutesBesideFinishedProducers) {
  // A storage beside a solar making 20 energy a second gains 0.5 x 20 / 60 a second: 80 metal
  // in 480 s.
  struct Case {
    std::uint64_t cost;
    Fx progress;
    bool built;
  };
  for (const Case c : {Case{60, Fx::from_int(1), true}, Case{81, Fx::from_int(1), false},
                       Case{60, Fx::from_real(0.5), false}}) {
    Beside b;
    auto& solar = add_unit(b.sim, kind::kSolar, 0, 304, 304);
    solar.build_progress = c.progress;
    b.ai.info[kStore].cost = c.cost;
    const std::vector<zarn_sim::unit::UnitId> own{solar.id()};
    const std::uint64_t options[] = {kind::kSolar, kStore};
    const auto t = adjacency::storage_beside_task(b.ai, b.sim, own, b.unit(b.builder), options, b.plan);
    EXPECT_EQ(t.has_value(), c.built) << c.cost;
    if (t) {
      EXPECT_EQ(std::get<Task::Build>(*t).type, kStore);
    }
  }
}

TEST(PlantBesideTest, APlantThatHelpsAFactoryStandsAgainstIt) {
  Beside b;
  const auto& plant = add_unit(b.sim, kind::kPlant, 0, 320, 480);  // squares 18 ... 21, 28 ... 31
  const auto survey = b.ai.survey(b.sim);
  const std::uint64_t options[] = {kPad};
  const auto t = zarn_ai::economy::plant_task(b.ai, b.sim, survey, b.unit(b.builder), options, b.plan,
                                             adjacency::plant_beside_factory);
  ASSERT_TRUE(t);
  const auto& build = std::get<Task::Build>(*t);
  EXPECT_EQ(build.type, kPad);
  // The nearest 2 x 2 site with a whole edge against the plant: north of it, columns 18 ... 19.
  EXPECT_EQ(build.site.x, Fx::from_int(304));
  EXPECT_EQ(build.site.z, Fx::from_int(432));
  (void)plant;
}

}  // namespace
