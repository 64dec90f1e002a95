#include <gtest/gtest.h>

#include "zarn_ai/testing/kit.hpp"

namespace {

namespace kind = zarn_ai::testing::kind;
using zarn_sim::world::Cell;

// The kit's world is what the AI's tests rely on: a tank's land and the island are apart, the sea
// joins the coast and the island's shore for a ship, and features and units land where asked.
TEST(KitTest, WorldHasLandSeaAndAnIsland) {
  zarn_sim::sim::Sim sim = zarn_ai::testing::ai_battle(2);
  ASSERT_EQ(sim.unit_types->types.size(), kind::kCount);
  EXPECT_EQ(sim.world.width(), zarn_ai::testing::kWorldSquares);
  const auto& tank = sim.move_specs[kind::kTank];
  const auto& ship = sim.move_specs[kind::kShip];
  const std::uint32_t land = sim.world.component(tank, Cell{10, 10});
  const std::uint32_t island = sim.world.component(tank, Cell{53, 11});
  EXPECT_NE(land, 0u);
  EXPECT_NE(island, 0u);
  EXPECT_NE(land, island);
  EXPECT_EQ(sim.world.component(tank, Cell{60, 40}), 0u);  // deep water
  EXPECT_EQ(sim.world.component(ship, Cell{10, 10}), 0u);  // dry land
  EXPECT_EQ(sim.world.component(ship, Cell{60, 40}), sim.world.component(ship, Cell{47, 12}));

  const std::size_t rock = zarn_ai::testing::add_feature(sim, "Rock", 200, 300);
  EXPECT_TRUE(sim.features.at(rock).present);
  auto& unit = zarn_ai::testing::add_unit(sim, kind::kPlant, 1, 100, 100);
  EXPECT_EQ(unit.owner, 1);
  EXPECT_EQ(sim.players[1].unit_count, 1u);
}

}  // namespace
