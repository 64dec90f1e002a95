#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn_base/text.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::events::SimEvent;
using zarn_sim::world::Cell;
using zarn_sim::world::OccupantKind;

zarn_data::feature::FeatureDef feature(std::string name, std::uint32_t side, double damage, std::string reclaimed = "") {
  zarn_data::feature::FeatureDef def;
  def.name = std::move(name);
  def.footprint_x = def.footprint_z = side;
  def.damage = damage;
  def.feature_reclamate = std::move(reclaimed);
  return def;
}

// A wreck that reclaims into a heap, a heap that reclaims into a metal spot, a tree, and metal
// spots by category and by their values, all blocking by their flag.
zarn_sim::sim::Sim battle() {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=100; footprintx=1; footprintz=1;");
  auto& game = data.data();
  std::vector<zarn_data::feature::FeatureDef> defs{feature("Wreck", 2, 500, "heap"), feature("Heap", 2, 0.25, "spot"),
                                                   feature("Tree", 1, 20), feature("Spot", 2, 1, "lowrock")};
  defs[3].category = "METAL";
  auto rock = feature("LowRock", 2, 1);
  rock.indestructible = true;
  rock.metal = 3;
  rock.height = 8;
  defs.push_back(rock);
  for (auto& def : defs) {
    game.feature_ids.emplace(zarn_base::ascii_lower(def.name), game.features.size());
    game.features.push_back(def);
  }
  return zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(16, 16), 2);
}

FxVec3 at(double x, double z) { return {Fx::from_real(x), Fx::from_int(99), Fx::from_real(z)}; }

OccupantKind taken(const zarn_sim::sim::Sim& sim, Cell cell) {
  return sim.world.occupants()[static_cast<std::size_t>(cell.z) * sim.world.width() + cell.x].kind;
}

TEST(SimFeaturesTest, FootprintCells) {
  struct Case {
    double x, z;
    std::uint32_t side;
    Cell cell;
  };
  for (const Case& c : {Case{32.0, 32.0, 2, {1, 1}}, Case{-0.6, 8.0, 1, {-1, 0}}, Case{8.0, 8.0, 1, {0, 0}},
                        Case{7.4, 23.5, 1, {-1, 1}}}) {
    EXPECT_EQ(zarn_sim::sim::footprint_cell(Fx::from_real(c.x), Fx::from_real(c.z), c.side, c.side), c.cell)
        << c.x << ", " << c.z;
  }
  // Far outside: the difference saturates and the cell clamps instead of overflowing.
  const Cell far = zarn_sim::sim::footprint_cell(Fx::from_raw(INT64_MIN), Fx::from_raw(INT64_MAX), 4, 4);
  EXPECT_EQ(far, (Cell{INT32_MIN, INT32_MAX}));
}

TEST(SimFeaturesTest, PlacingTakesTheFootprintOnTheGround) {
  auto sim = battle();
  EXPECT_EQ(sim.place_feature("nosuch", at(32, 32), 0), std::nullopt);
  EXPECT_TRUE(sim.features.empty() && sim.events.empty());

  const auto wreck = sim.place_feature("WRECK", at(32, 32), 1234);
  ASSERT_EQ(wreck, 0u);
  const auto& placed = sim.features[0];
  EXPECT_EQ(placed.cell, (Cell{1, 1}));
  EXPECT_EQ(placed.position, (FxVec3{Fx::from_int(32), sim.world.height_at(Fx::from_int(32), Fx::from_int(32)),
                                     Fx::from_int(32)}));
  EXPECT_EQ(placed.health, Fx::from_int(500));
  EXPECT_EQ(placed.heading, 1234);
  EXPECT_TRUE(placed.present);
  for (const Cell cell : {Cell{1, 1}, Cell{2, 1}, Cell{1, 2}, Cell{2, 2}}) EXPECT_EQ(taken(sim, cell), OccupantKind::Feature);
  EXPECT_EQ(taken(sim, {3, 3}), OccupantKind::Free);
  EXPECT_EQ(sim.events, (std::vector<SimEvent>{SimEvent::FeatureAdded{std::nullopt, 0}}));

  EXPECT_EQ(sim.place_feature("heap", at(100, 100), 0), 1u);
  EXPECT_EQ(sim.features[1].health, Fx::from_int(1));  // hit points below 1 become 1
}

TEST(SimFeaturesTest, ReclaimChainsIntoNewRecords) {
  auto sim = battle();
  ASSERT_EQ(sim.place_feature("wreck", at(32, 32), 77), 0u);
  sim.events.clear();

  sim.remove_feature(0);  // the wreck becomes a heap on the same spot
  ASSERT_EQ(sim.features.size(), 2u);
  EXPECT_FALSE(sim.features[0].present);
  const auto& heap = sim.features[1];
  EXPECT_EQ(heap.kind, 1u);
  EXPECT_EQ(heap.cell, sim.features[0].cell);
  EXPECT_EQ(heap.position, sim.features[0].position);
  EXPECT_EQ(heap.health, Fx::from_int(1));
  EXPECT_EQ(heap.heading, 77);
  EXPECT_EQ(sim.world.occupants()[1 * 16 + 1], (zarn_sim::world::Occupant{OccupantKind::Feature, 1}));
  EXPECT_EQ(sim.events, (std::vector<SimEvent>{SimEvent::FeatureRemoved{0, sim.features[0].position},
                                               SimEvent::FeatureAdded{std::nullopt, 1}}));

  sim.events.clear();
  sim.remove_feature(0);   // no longer present: nothing
  sim.remove_feature(99);  // no such feature: nothing
  EXPECT_TRUE(sim.events.empty());
  EXPECT_EQ(sim.features.size(), 2u);

  // Metal spots, by category or by being low indestructible metal, never take their cells.
  sim.remove_feature(1);
  ASSERT_EQ(sim.features.size(), 3u);
  EXPECT_EQ(taken(sim, {1, 1}), OccupantKind::Free);
  sim.remove_feature(2);
  ASSERT_EQ(sim.features.size(), 4u);
  EXPECT_EQ(taken(sim, {1, 1}), OccupantKind::Free);
  sim.remove_feature(3);  // no reclaimed form: gone for good
  EXPECT_EQ(sim.features.size(), 4u);
  EXPECT_FALSE(sim.features[3].present);
}

TEST(SimFeaturesTest, TakingOffTheMapIgnoresThePresentFlag) {
  auto sim = battle();
  ASSERT_EQ(sim.place_feature("tree", at(8, 8), 0), 0u);
  EXPECT_EQ(taken(sim, {0, 0}), OccupantKind::Feature);
  sim.take_off_map(0);
  sim.take_off_map(0);
  EXPECT_EQ(taken(sim, {0, 0}), OccupantKind::Free);
  EXPECT_EQ(sim.events.size(), 3u);  // added, then removed twice
  EXPECT_EQ(sim.features.size(), 1u);
}

}  // namespace
