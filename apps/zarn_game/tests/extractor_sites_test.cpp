#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "zarn_game/game.hpp"
#include "zarn_game/testing/tiny_battle.hpp"
#include "zarn_sim/testing/ascii_map.hpp"

namespace zarn_solvane::game {
namespace {

using history::WorldPoint;
using zarn_sim::fixed::Fx;

struct ExtractorSites : ::testing::Test {
  testing::TinyBattle battle = testing::tiny_battle(2, 0);
  Game& game = battle.game;

  void SetUp() override {
    auto& world = game.sim.world;
    world.ore.assign(std::size_t{world.width()} * world.height(), 0);
  }
  void ore(std::int64_t x, std::int64_t z, std::uint32_t amount) {
    game.sim.world.ore[game.sim.world.index(x, z)] = amount;
  }
  // The centres of the sites, height left out (the map is flat).
  std::vector<std::pair<float, float>> sites(std::size_t count, float x = 512, float z = 512, float radius = 600) {
    std::vector<std::pair<float, float>> out;
    for (const WorldPoint& site : game.extractor_sites(testing::kExtractor, count, x, z, radius)) {
      out.emplace_back(site.x, site.z);
    }
    return out;
  }
};

TEST_F(ExtractorSites, EqualYieldsTakeTheSmallerX) {
  // Four 2 x 2 footprints cover the ore cell with the same yield; the left and upper one wins and
  // the others overlap it.
  ore(40, 40, 10);
  EXPECT_EQ(sites(8), (std::vector<std::pair<float, float>>{{640, 640}}));
}

TEST_F(ExtractorSites, PoorSitesAreNeverChosen) {
  ore(40, 40, 100);
  ore(20, 40, 10);  // a tenth of the best
  ore(50, 20, 24);  // under a quarter
  ore(10, 10, 30);  // at least a quarter
  EXPECT_EQ(sites(10), (std::vector<std::pair<float, float>>{{640, 640}, {160, 160}}));
  EXPECT_EQ(sites(1), (std::vector<std::pair<float, float>>{{640, 640}}));
  EXPECT_TRUE(sites(10, 512, 512, 100).empty()) << "nothing within the radius";
  EXPECT_EQ(sites(10, 512, 512, 3e38F).size(), 2u) << "a huge radius scans the map only";
  EXPECT_TRUE(sites(10, 512, 512, std::numeric_limits<float>::infinity()).empty());
  EXPECT_TRUE(sites(10, std::numeric_limits<float>::quiet_NaN(), 512, 600).empty());
  ore(40, 40, 0);
  ore(41, 41, 0);
  EXPECT_EQ(sites(10).size(), 3u) << "with the rich spot gone the poorer sites count";
}

TEST_F(ExtractorSites, QueuedBuildingsKeepTheirSpotsOut) {
  ore(40, 40, 100);
  ore(10, 10, 30);
  auto& constructor = *game.sim.unit(battle.units[testing::kConstructor]);
  const zarn_sim::unit::Order build{
      zarn_sim::unit::Order::Build{testing::kPlant, {Fx::from_int(656), Fx(), Fx::from_int(656)}}};
  constructor.orders.push_back(build);
  EXPECT_EQ(sites(10), (std::vector<std::pair<float, float>>{{160, 160}}));
  // Once the head order's building has begun, the building itself holds the ground.
  constructor.work_target = battle.units[testing::kRadar];
  EXPECT_EQ(sites(10).front(), (std::pair<float, float>{640, 640}));
  constructor.orders.push_front(build);
  EXPECT_EQ(sites(10), (std::vector<std::pair<float, float>>{{160, 160}})) << "a later order still counts";
  // Other players' orders do not.
  constructor.owner = 1;
  EXPECT_EQ(sites(10).front(), (std::pair<float, float>{640, 640}));
}

TEST_F(ExtractorSites, SitesSkipGroundThatCannotTakeTheExtractor) {
  ore(40, 40, 100);
  game.sim.world.occupy(zarn_sim::world::OccupantKind::Unit, 99, 39, 39, 1, 2);
  EXPECT_EQ(sites(10), (std::vector<std::pair<float, float>>{{656, 640}}));
}

TEST_F(ExtractorSites, TheBestExtractor) {
  game.selection = {battle.units[testing::kCommander]};
  EXPECT_EQ(game.area_extractor_type(), testing::kExtractor) << "equal rates: the lower index";
  game.sim.allowed_types = std::vector<bool>(testing::kTinyTypes, true);
  (*game.sim.allowed_types)[testing::kExtractor] = false;
  EXPECT_EQ(game.area_extractor_type(), testing::kTwinExtractor) << "the banned one is left out";
  game.sim.allowed_types.reset();
  game.selection = {battle.units[testing::kTank], battle.rivals[0]};
  EXPECT_FALSE(game.area_extractor_type()) << "an enemy's commander is not ours to order";
}

TEST_F(ExtractorSites, FreeMetalNearTheCommander) {
  EXPECT_FALSE(game.free_metal_near_commander()) << "no metal";
  ore(12, 6, 50);   // near the commander at (96, 96)
  ore(40, 40, 60);  // richer, farther
  EXPECT_EQ(game.free_metal_near_commander(), (WorldPoint{192, 40, 96})) << "on the ground, 40 high";
  game.sim.unit(battle.units[testing::kCommander])->dead = true;
  EXPECT_FALSE(game.free_metal_near_commander());
}

TEST(CannotBuild, Texts) {
  auto battle = testing::tiny_battle(2, 0);
  Game& game = battle.game;
  game.sim.world = zarn_sim::world::World(zarn_sim::testing::ascii_map({
      "........",
      "..~~....",
      "........",
      ".....^..",
      "........",
  }));
  game.sim.world.occupy(zarn_sim::world::OccupantKind::Unit, 99, 0, 2, 1, 1);
  game.sim.world.occupy(zarn_sim::world::OccupantKind::Feature, 7, 1, 2, 1, 1);
  const auto centre = [](std::int32_t x, std::int32_t z) -> std::optional<WorldPoint> {
    return WorldPoint{static_cast<float>(x * 16 + 8), 0.0F, static_cast<float>(z * 16 + 8)};
  };
  struct Case {
    std::uint64_t type;
    std::optional<WorldPoint> spot;
    std::string_view text;
  };
  const Case cases[] = {
      {testing::kRadar, centre(-3, 0), "Cannot build there: it is off the map"},
      {testing::kRadar, centre(0, 2), "Cannot build there: something is in the way"},
      {testing::kRadar, centre(1, 2), "Cannot build there: rocks or trees are in the way (reclaim them first)"},
      {testing::kRadar, centre(2, 1), "Cannot build there: the water is too deep"},
      {testing::kTidal, centre(0, 0), "Cannot build there: it is built on water"},
      {testing::kGeo, centre(5, 3), "Cannot build there: the ground is too steep"},
      {testing::kGeo, centre(0, 4), "Cannot build there: a geothermal plant goes on a vent"},
      {testing::kExtractor, {WorldPoint{112, 0, 48}}, "Cannot build there: an extractor goes on a metal deposit"},
      {testing::kRadar, centre(7, 4), "Cannot build there"},
      {testing::kRadar, std::nullopt, "Cannot build there"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game.cannot_build(c.type, c.spot), c.text) << c.text;
  }
  game.sim.world.mark_geo(0, 4, 1, 1);
  EXPECT_EQ(game.cannot_build(testing::kGeo, centre(0, 4)), "Cannot build there");
}

TEST(BuildPlacement, BeginsEmpty) {
  auto battle = testing::tiny_battle(2, 0);
  Game& game = battle.game;
  game.command_mode = static_cast<std::uint8_t>(CommandMode::Patrol);
  game.placement = Placement{testing::kRadar, WorldPoint{1, 2, 3}, true, {1}, {}, {}};
  game.begin_placement(testing::kExtractor);
  EXPECT_EQ(game.command_mode, kNoCommandMode);
  ASSERT_TRUE(game.placement);
  EXPECT_EQ(game.placement->unit_type, testing::kExtractor);
  EXPECT_FALSE(game.placement->spot);
  EXPECT_TRUE(game.placement->spot_cells.empty());
}

}  // namespace
}  // namespace zarn_solvane::game
