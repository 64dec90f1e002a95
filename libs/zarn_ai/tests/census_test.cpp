#include <gtest/gtest.h>

#include <algorithm>

#include "zarn_ai/lib.hpp"
#include "zarn_ai/map.hpp"
#include "zarn_ai/sight.hpp"
#include "zarn_ai/testing/kit.hpp"
#include "zarn_base/text.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace {

using zarn_ai::SkirmishAi;
using zarn_ai::testing::add_unit;
using zarn_ai::testing::at;
using zarn_sim::fixed::Fx;
using zarn_sim::unit::Order;
using zarn_sim::unit::UnitId;
namespace kind = zarn_ai::testing::kind;

// The kit's unit data with a metal patch ("Metal", category given), a plain rock and a vent.
zarn_sim::testing::UnitData site_data(const char* category) {
  auto data = zarn_ai::testing::ai_unit_data();
  auto& game = data.data();
  const auto add = [&](const char* name, const char* cat, bool geothermal) {
    zarn_data::feature::FeatureDef def;
    def.name = name;
    def.category = cat;
    def.geothermal = geothermal;
    def.blocking = false;
    game.feature_ids.emplace(zarn_base::ascii_lower(def.name), game.features.size());
    game.features.push_back(def);
  };
  add("Metal", category, false);
  add("Vent", "", true);
  return data;
}

zarn_sim::sim::Sim site_battle(const char* category = "METAL") {
  auto sim = zarn_sim::testing::small_battle(site_data(category), zarn_ai::testing::ai_map(), 2);
  sim.world.ore.assign(std::size_t{64} * 64, 0);
  return sim;
}

TEST(SitesTest, FeatureDepositsNeedMetalAndMergeWithin24) {
  auto sim = site_battle("metal");
  // The first two 24 apart (one deposit), the third 25 from the first; the ore under each.
  for (const std::int64_t x : {100, 124, 149}) {
    zarn_ai::testing::add_feature(sim, "Metal", x, 200);
    auto& placed = sim.features.back();
    placed.position = at(x, 200);
    sim.world.ore[sim.world.index(placed.cell.x, placed.cell.z)] = 50;
  }
  zarn_ai::testing::add_feature(sim, "Metal", 300, 300);  // on ground without metal
  const auto deposits = zarn_ai::map::find_deposits(sim);
  ASSERT_EQ(deposits.size(), 2u);
  EXPECT_EQ(deposits[0].pos, sim.features[0].position);
  EXPECT_EQ(deposits[1].pos, sim.features[2].position);
  EXPECT_EQ(deposits[0].metal, 50);
  EXPECT_TRUE(deposits[0].from_feature);
  // A category that is not the word metal finds nothing.
  auto other = site_battle("metals");
  zarn_ai::testing::add_feature(other, "Metal", 100, 200);
  other.world.ore.assign(other.world.ore.size(), 50);
  EXPECT_TRUE(zarn_ai::map::find_deposits(other).empty());
}

TEST(SitesTest, VentsMergeWithin48) {
  auto sim = site_battle();
  for (const std::int64_t x : {100, 148, 197}) {
    zarn_ai::testing::add_feature(sim, "Vent", x, 100);
    sim.features.back().position = at(x, 100);
  }
  const auto vents = zarn_ai::map::find_vents(sim);
  ASSERT_EQ(vents.size(), 2u);
  EXPECT_EQ(vents[1].pos, sim.features[2].position);
}

zarn_sim::sim::Sim metal_world(std::uint32_t width, std::uint32_t height, std::uint32_t ore, std::uint32_t floor) {
  auto sim = zarn_sim::testing::small_battle(zarn_ai::testing::ai_unit_data(),
                                             zarn_sim::testing::flat_map(width, height), 1);
  sim.world.ore.assign(std::size_t{width} * height, ore);
  sim.world.ore_floor = floor;
  return sim;
}

TEST(SitesTest, MetalSpotsPassTheThresholdAndTheOreTest) {
  // 2 x 2 windows every 4 squares, while the window ends before the last column and row.
  EXPECT_EQ(zarn_ai::map::find_metal_spots(metal_world(16, 16, 100, 100), {}, 2, 2, at(0, 0)).size(), 16u);
  EXPECT_TRUE(zarn_ai::map::find_metal_spots(metal_world(16, 16, 99, 99), {}, 2, 2, at(0, 0)).empty());
  EXPECT_EQ(zarn_ai::map::find_metal_spots(metal_world(16, 16, 40, 0), {}, 2, 2, at(0, 0)).size(), 16u);
  EXPECT_TRUE(zarn_ai::map::find_metal_spots(metal_world(16, 16, 39, 0), {}, 2, 2, at(0, 0)).empty());
  EXPECT_TRUE(zarn_ai::map::find_metal_spots(metal_world(2, 16, 100, 0), {}, 2, 2, at(0, 0)).empty());

  // Ranked by metal, then nearness to home; spots within 64 of a known deposit dropped.
  auto sim = metal_world(16, 16, 50, 0);
  sim.world.ore[sim.world.index(8, 8)] = 500;
  zarn_ai::map::Deposit known;
  known.pos = at(16 - 64, 16);  // exactly 64 from the window at (0, 0), centred at (16, 16)
  const auto spots = zarn_ai::map::find_metal_spots(sim, {known}, 2, 2, at(256, 0));
  ASSERT_EQ(spots.size(), 15u);
  EXPECT_EQ(spots[0].pos.x, Fx::from_int(8 * 16 + 16));
  EXPECT_EQ(spots[0].metal, 650);
  EXPECT_EQ(spots[1].pos.x, Fx::from_int(12 * 16 + 16));  // nearest home among the rest
  EXPECT_EQ(spots[1].pos.z, Fx::from_int(16));
  EXPECT_FALSE(spots[0].from_feature);
  known.pos.x = known.pos.x - Fx::from_real(0.1);
  EXPECT_EQ(zarn_ai::map::find_metal_spots(sim, {known}, 2, 2, at(256, 0)).size(), 16u);

  // At most 400: a 1 x 1 footprint every 3 squares over 64 x 64 gives 21 x 21.
  EXPECT_EQ(zarn_ai::map::find_metal_spots(metal_world(64, 64, 100, 0), {}, 1, 1, at(0, 0)).size(), 400u);
}

TEST(CensusTest, CanCommandLeavesUnfinishedHeldAndOwnerOrderedUnitsAlone) {
  auto sim = zarn_ai::testing::ai_battle(2);
  auto& tank = add_unit(sim, kind::kTank, 0, 100, 100);
  const struct {
    const char* what;
    void (*set)(zarn_sim::unit::Unit&);
    bool commandable;
  } cases[] = {
      {"idle", [](zarn_sim::unit::Unit&) {}, true},
      {"unfinished", [](zarn_sim::unit::Unit& u) { u.build_progress = Fx::from_real(0.5); }, false},
      {"carried", [](zarn_sim::unit::Unit& u) { u.carrier = UnitId{9, 1}; }, false},
      {"possessed", [](zarn_sim::unit::Unit& u) { u.direct_control.emplace(); }, false},
      {"drone", [](zarn_sim::unit::Unit& u) { u.drone_carrier = UnitId{9, 1}; }, false},
      {"dying", [](zarn_sim::unit::Unit& u) { u.dead = true; }, false},
      {"moving", [](zarn_sim::unit::Unit& u) { u.orders.push_back(Order::Move{at(5, 5)}); }, true},
      {"stopping", [](zarn_sim::unit::Unit& u) { u.orders.push_back(Order::Stop{}); }, true},
      {"patrolling", [](zarn_sim::unit::Unit& u) { u.orders.push_back(Order::Patrol{}); }, false},
      {"waiting", [](zarn_sim::unit::Unit& u) { u.orders.push_back(Order::Wait{}); }, false},
      {"patrol later", [](zarn_sim::unit::Unit& u) {
         u.orders.push_back(Order::Move{at(5, 5)});
         u.orders.push_back(Order::Patrol{});
       }, true},
  };
  const zarn_sim::unit::Unit fresh = tank;
  for (const auto& c : cases) {
    tank = fresh;
    c.set(tank);
    EXPECT_EQ(SkirmishAi::can_command(sim, tank), c.commandable) << c.what;
  }
}

TEST(CensusTest, ListsAndCountsOwnAlliedAndEnemyUnits) {
  auto sim = zarn_ai::testing::ai_battle(3);
  zarn_ai::testing::set_teams(sim, {0, 0, 1});
  auto ai = SkirmishAi::with_persona(0, sim, zarn_ai::Difficulty::Normal, zarn_ai::Persona::Balanced);
  const UnitId commander = add_unit(sim, kind::kCommander, 0, 100, 100).id();
  const UnitId plant = add_unit(sim, kind::kPlant, 0, 200, 200).id();
  auto& patrol_unit = add_unit(sim, kind::kTank, 0, 150, 100);
  patrol_unit.orders.push_back(Order::Patrol{});
  const UnitId patrol = patrol_unit.id();
  auto& yard_unit = add_unit(sim, kind::kTank, 0, 260, 260);
  yard_unit.built_by = plant;
  const UnitId in_yard = yard_unit.id();
  const UnitId out = add_unit(sim, kind::kTank, 0, 250, 100).id();
  auto& tower = add_unit(sim, kind::kTower, 0, 300, 300);
  tower.build_progress = Fx::from_real(0.25);
  const UnitId building = tower.id();
  const auto building_position = tower.position;
  const UnitId ally = add_unit(sim, kind::kTank, 1, 120, 120).id();
  const auto& enemy_unit = add_unit(sim, kind::kTank, 2, 500, 500);
  const UnitId enemy = enemy_unit.id();
  const auto enemy_position = enemy_unit.position;
  add_unit(sim, kind::kTank, 2, 520, 500).carrier = enemy;
  sim.fog = false;
  sim.vision = zarn_sim::vision::Vision::empty(64, 64, 3);

  const zarn_ai::Survey s = ai.survey(sim);
  EXPECT_EQ(s.own, (std::vector<UnitId>{commander, plant, patrol, in_yard, out, building}));
  EXPECT_EQ(s.role_counts[static_cast<std::size_t>(zarn_ai::info::Role::Combat)], 3u);
  EXPECT_EQ(s.commander, commander);
  EXPECT_EQ(s.builders, std::vector<UnitId>{commander});
  EXPECT_EQ(s.factories, std::vector<UnitId>{plant});
  EXPECT_EQ(s.factory_types, std::vector<std::uint64_t>{kind::kPlant});
  EXPECT_EQ(s.top_factory_tier, 1);
  EXPECT_EQ(s.army, std::vector<UnitId>{out});  // not the one in the yard, not the patrol
  EXPECT_EQ(s.unfinished, std::vector<UnitId>{building});
  EXPECT_EQ(s.tower_spots, std::vector<zarn_sim::fixed::FxVec3>{building_position});
  const std::int64_t tank_cost = 150 + 1500 / 60;
  EXPECT_EQ(s.army_strength, 2 * tank_cost);  // in the yard counts, the patrol does not
  EXPECT_EQ(s.base_value, 600 + 1000 / 60);   // the unfinished tower does not
  EXPECT_EQ(s.allies, std::vector<UnitId>{ally});
  EXPECT_EQ(s.enemies, std::vector<UnitId>{enemy});
  EXPECT_TRUE(s.blips.empty());
  EXPECT_EQ(s.metal_stored, sim.players[0].economy.metal);

  // With fog, an enemy out of sight and off radar is unknown; on radar a blip.
  sim.fog = true;
  EXPECT_TRUE(ai.survey(sim).enemies.empty());
  const auto cell = [&](std::int64_t x, std::int64_t z) -> std::uint8_t& {
    return sim.vision.team_grids[0][static_cast<std::size_t>(z / 32 * sim.vision.width + x / 32)];
  };
  cell(500, 500) = zarn_ai::sight::kRadar;
  const zarn_ai::Survey radar = ai.survey(sim);
  EXPECT_TRUE(radar.enemies.empty());
  EXPECT_EQ(radar.blips, std::vector<zarn_sim::fixed::FxVec3>{enemy_position});
  cell(500, 500) = zarn_ai::sight::kInSight;
  EXPECT_EQ(ai.survey(sim).enemies, std::vector<UnitId>{enemy});
}

}  // namespace
