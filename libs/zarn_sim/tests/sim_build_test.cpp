#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_data::feature::FeatureDef;
using zarn_data::map::MapInfo;
using zarn_data::map::MapSchema;
using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Pcg32;
using zarn_sim::sim::Sim;
using zarn_sim::testing::UnitData;
using zarn_sim::unit::PlayerSetup;
using zarn_sim::world::OccupantKind;

FeatureDef feature(std::string name, std::uint32_t fx, std::uint32_t fz) {
  FeatureDef def;
  def.name = std::move(name);
  def.footprint_x = fx;
  def.footprint_z = fz;
  return def;
}

// Two unit types leaving the same corpse (the later loses), a free one (no metal cost) whose
// corpse turns into a heap, and corpse chains: "tank_dead" -> "tank_heap" -> "tank_dead" loops.
UnitData wreck_data() {
  UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; buildcostmetal=50; corpse=tank_dead;")
      .unit("unitname=tank2; canmove=1; maxvelocity=2; buildcostmetal=60; corpse=TANK_DEAD;")
      .unit("unitname=gift; canmove=1; maxvelocity=2; corpse=gift_dead;")
      .unit("unitname=boat; floater=1; canmove=1; maxvelocity=2; buildcostmetal=5; corpse=unknown;");
  FeatureDef dead = feature("tank_dead", 1, 1);
  dead.feature_dead = "tank_heap";
  FeatureDef heap = feature("tank_heap", 1, 1);
  heap.feature_dead = "Tank_Dead";
  FeatureDef gift = feature("gift_dead", 1, 1);
  gift.feature_dead = "gift_heap";
  data.feature(dead).feature(heap).feature(gift).feature(feature("gift_heap", 1, 1));
  return data;
}

struct Built {
  UnitData data;
  zarn_formats::tnt::TntMap map = zarn_sim::testing::flat_map(8, 8);
  MapInfo info;
  std::vector<PlayerSetup> players;

  Sim create(std::uint64_t schema = 0, std::uint64_t seed = 5) const {
    UnitData copy = data;
    return Sim::create(std::make_shared<const zarn_sim::defs::UnitTypes>(copy.compile()),
                       std::make_shared<const zarn_data::GameData>(data.data()), map, info, schema, players, seed);
  }
};

TEST(SimBuildTest, MapFeaturesMarkMetalTakeCellsAndMarkVents) {
  Built b;
  FeatureDef patch = feature("MetalPatch", 2, 2);
  patch.category = "METAL";
  patch.metal = 30;
  FeatureDef rock = feature("rock", 1, 1);
  rock.damage = 0.5;
  FeatureDef vent = feature("vent", 2, 2);
  vent.geothermal = true;
  FeatureDef ore = feature("ore", 1, 1);  // metal, indestructible and flat: a patch without the category
  ore.metal = 9.5;
  ore.indestructible = true;
  ore.height = 8;
  FeatureDef thin = feature("thin", 0, 2);
  thin.category = "metal";
  thin.metal = 50;
  b.data.feature(patch).feature(rock).feature(vent).feature(ore).feature(thin);
  b.map.feature_names = {"metalpatch", "ROCK", "ghost", "vent", "ore", "thin"};
  const auto at = [&b](std::uint32_t x, std::uint32_t z, std::uint16_t spot) { b.map.features[z * 8 + x] = spot; };
  at(1, 1, 0);
  at(5, 5, 1);
  at(6, 6, 2);   // not in the game data: skipped
  at(7, 0, 99);  // past the name list: skipped
  at(0, 6, 3);
  at(7, 7, 4);   // its 1x1 footprint lies on the map's last cell
  at(4, 0, 5);
  b.info.schemas.push_back(MapSchema{});
  b.info.schemas[0].surface_metal = 7.9;
  const Sim sim = b.create();

  ASSERT_EQ(sim.features.size(), 5u);
  EXPECT_EQ(sim.world.ore_floor, 7u);
  const auto ore_at = [&sim](std::int64_t x, std::int64_t z) { return sim.world.ore[sim.world.index(x, z)]; };
  for (std::int64_t z = 1; z <= 2; ++z) {
    for (std::int64_t x = 1; x <= 2; ++x) EXPECT_EQ(ore_at(x, z), 30u) << x << "," << z;
  }
  EXPECT_EQ(ore_at(7, 7), 9u);
  EXPECT_EQ(ore_at(4, 0), 7u);  // a 0-wide patch raises nothing
  EXPECT_EQ(ore_at(3, 3), 7u);

  const auto occupant = [&sim](std::int64_t x, std::int64_t z) { return sim.world.occupants()[sim.world.index(x, z)]; };
  EXPECT_EQ(occupant(1, 1).kind, OccupantKind::Free);  // a blocking patch takes no cells
  EXPECT_EQ(occupant(5, 5), (zarn_sim::world::Occupant{OccupantKind::Feature, 2}));
  EXPECT_EQ(occupant(0, 6).kind, OccupantKind::Free);  // nor does a blocking vent
  EXPECT_NE(sim.world.vents()[sim.world.index(1, 7)], 0);
  EXPECT_EQ(sim.world.vents()[sim.world.index(2, 7)], 0);

  // In the order of the map's cells; the centre of the footprint on the ground; at least 1 hit point.
  EXPECT_EQ(sim.features[0].kind, *sim.data->feature_id("thin"));
  EXPECT_EQ(sim.features[1].position, (FxVec3{Fx::from_int(32), Fx::from_int(40), Fx::from_int(32)}));
  EXPECT_EQ(sim.features[2].cell, (zarn_sim::world::Cell{5, 5}));
  EXPECT_EQ(sim.features[2].health, Fx::from_int(1));
  EXPECT_TRUE(sim.features[2].present);
  std::vector<std::uint32_t> near;
  sim.feature_grid.near(sim.features[2].position, Fx::from_int(1), near);
  EXPECT_EQ(near, (std::vector<std::uint32_t>{2, 4}));  // both lie in one 64-unit cell of the grid
}

TEST(SimBuildTest, SchemaWorldValuesPlayersAndTheFirstWind) {
  Built b;
  b.info.gravity = 0.5;  // below 1: counts as 1
  b.info.min_wind_speed = 1000;
  b.info.max_wind_speed = 200;  // below the least: the range closes
  b.info.tidal_strength = 20;
  b.info.water_damage = 30;
  for (double metal : {-5.0, 3.0}) {
    MapSchema schema;
    schema.surface_metal = metal;
    schema.start_positions = {{1, 100.5f, 200.0f}, {2, 300.0f, 40.25f}};
    b.info.schemas.push_back(schema);
  }
  b.info.schemas[1].start_positions.resize(1);
  b.players = {PlayerSetup{"ARM", {Fx::from_int(1), Fx(), Fx::from_int(2)}, Fx::from_int(500), Fx::from_int(700), true, 3},
               PlayerSetup{"CORE", {}, Fx(), Fx(), false, 9}};
  const Sim sim = b.create(0, 77);

  EXPECT_EQ(sim.world.ore_floor, 0u);  // a negative surface metal adds nothing
  EXPECT_EQ(sim.gravity, Fx::from_real(1.0 / 900.0));
  EXPECT_EQ(sim.wind_min, Fx::from_int(10));
  EXPECT_EQ(sim.wind_max, Fx::from_int(10));
  EXPECT_EQ(sim.wind_speed, Fx::from_int(10));
  EXPECT_EQ(sim.tidal_strength, Fx::from_int(20));
  EXPECT_EQ(sim.water_damage, Fx());  // the map's water does no damage
  EXPECT_EQ(sim.start_positions, (std::vector<FxVec3>{{Fx::from_real(100.5), Fx(), Fx::from_int(200)},
                                                       {Fx::from_int(300), Fx(), Fx::from_real(40.25)}}));
  // Exactly two draws: the first wind.
  Pcg32 drawn = Pcg32::seeded(77);
  drawn.next_u32();
  EXPECT_EQ(static_cast<std::int32_t>(drawn.next_u32() & 0xFFFF), sim.wind_heading);
  EXPECT_EQ(sim.rng, drawn);
  EXPECT_EQ(sim.seed, 77u);

  ASSERT_EQ(sim.players.size(), 2u);
  const auto& arm = sim.players[0];
  EXPECT_EQ(arm.name, "ARM");
  EXPECT_EQ(arm.start, b.players[0].start);
  EXPECT_TRUE(arm.human);
  EXPECT_EQ(arm.color, 3);
  EXPECT_EQ(arm.economy.metal, Fx::from_int(500));
  EXPECT_EQ(arm.economy.energy, Fx::from_int(700));
  EXPECT_EQ(arm.economy.metal_storage, Fx::from_int(1000));
  EXPECT_EQ(sim.players[1].index, 1);
  EXPECT_EQ(sim.players[1].team, 1);
  EXPECT_EQ(sim.vision.team_grids.size(), 2u);
  EXPECT_EQ(sim.frame, 0u);
  EXPECT_EQ(sim.path_budget, 60000u);
  EXPECT_EQ(sim.unit_limit, 0xFFFFFFFFu);
  EXPECT_TRUE(sim.parallel);
  EXPECT_TRUE(sim.fog);

  // The second schema; a schema past the list takes the first one's starts and no metal.
  b.info.gravity = 112;
  b.info.water_does_damage = true;
  const Sim second = b.create(1);
  EXPECT_EQ(second.world.ore_floor, 3u);
  EXPECT_EQ(second.start_positions.size(), 1u);
  EXPECT_EQ(second.gravity, Fx::from_real(112.0 / 900.0));
  EXPECT_EQ(second.water_damage, Fx::from_int(30));
  const Sim past = b.create(9);
  EXPECT_EQ(past.world.ore_floor, 0u);
  EXPECT_EQ(past.start_positions.size(), 2u);

  // Equal arguments, equal battles.
  EXPECT_EQ(zarn_sim::testing::state_words(b.create(1, 3)), zarn_sim::testing::state_words(b.create(1, 3)));
}

TEST(SimBuildTest, WreckTypesAndWreckChains) {
  Built b;
  b.data = wreck_data();
  const Sim sim = b.create();
  const auto kind = [&sim](const char* name) { return *sim.data->feature_id(name); };
  EXPECT_EQ(sim.wreck_units, (std::map<std::uint64_t, std::uint64_t>{{kind("tank_dead"), 0}, {kind("gift_dead"), 2}}));
  std::vector<bool> expected(sim.data->features.size(), false);
  expected[kind("tank_dead")] = true;
  expected[kind("tank_heap")] = true;  // reached through the loop, each once
  EXPECT_EQ(sim.wreck_kinds, expected);  // the free unit's wreck is not one
}

TEST(SimBuildTest, SetupCheckComesBeforeTheLimits) {
  zarn_formats::tnt::TntMap map;
  map.width = 16384;
  map.height = 16384;  // 2^28 cells: still searchable
  EXPECT_TRUE(Sim::check_setup(map, 64).has_value());
  const auto players = Sim::check_setup(map, 65);
  ASSERT_FALSE(players.has_value());
  EXPECT_EQ(players.error(), (zarn_sim::sim::SetupError{zarn_sim::sim::SetupError::Kind::TooManyPlayers,
                                                         "65 players: a game holds at most 64"}));
  map.width = 16386;
  const auto cells = Sim::check_setup(map, 2);
  ASSERT_FALSE(cells.has_value());
  EXPECT_EQ(cells.error().kind, zarn_sim::sim::SetupError::Kind::MapTooLarge);
  EXPECT_EQ(cells.error().message, "a map of 16386 x 16384 cells is more than routes can be found on");

  Built b;
  b.players.resize(65);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH((void)b.create(), "65 players: a game holds at most 64");
}

}  // namespace
