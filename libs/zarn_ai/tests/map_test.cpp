#include "zarn_ai/map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "zarn_ai/lib.hpp"
#include "zarn_ai/testing/kit.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace {

using zarn_ai::map::Grid;
using zarn_ai::map::Reach;
using zarn_ai::testing::at;
using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
namespace kind = zarn_ai::testing::kind;

TEST(GridTest, AroundRoundsTheRadiusToWholeCells) {
  Grid grid = Grid::sized(64, 64);  // 5 x 5 cells
  std::fill(grid.cells.begin(), grid.cells.end(), 1);
  const FxVec3 middle = at(2 * 256 + 100, 2 * 256 + 100);
  EXPECT_EQ(grid.around(middle, 127), 1u);
  EXPECT_EQ(grid.around(middle, 128), 9u);
  EXPECT_EQ(grid.around(middle, -200), 1u);  // rounds to 0 cells
  EXPECT_EQ(grid.around(middle, -400), 0u);
  EXPECT_EQ(grid.around(at(0, 0), 128), 4u);  // clipped at the corner
  // Off the map a position falls into the border cells.
  grid.add(at(-5000, 99999), 7);
  EXPECT_EQ(grid.cells[4 * 5 + 0], 8u);
  EXPECT_EQ(grid.at(at(-1, 1 << 20)), 8u);
}

TEST(GridTest, DiscsCoverTheCellsWhoseCentreIsNearEnough) {
  // Radius 0: a cell centre, the middle of an edge, a corner.
  const struct {
    std::int64_t x, z;
    std::uint64_t cells;
  } cases[] = {{640, 640, 1}, {512, 640, 2}, {512, 512, 0}};
  for (const auto& c : cases) {
    Grid grid = Grid::sized(64, 64);
    grid.add_disc(at(c.x, c.z), 0, 1);
    EXPECT_EQ(static_cast<std::uint64_t>(std::count(grid.cells.begin(), grid.cells.end(), 1)), c.cells) << c.x;
  }
  // Away from the borders the disc is the plain geometric one.
  for (const std::int64_t radius : {0, 100, 300, 555, 900}) {
    for (const std::int64_t x : {1000, 1111, 1280}) {
      Grid grid = Grid::sized(512, 512);  // 33 x 33 cells
      grid.add_disc(at(x, 1500), radius, 1);
      for (std::uint64_t i = 0; i < grid.rows; ++i) {
        for (std::uint64_t j = 0; j < grid.cols; ++j) {
          const double dx = j * 256.0 + 128.0 - x;
          const double dz = i * 256.0 + 128.0 - 1500.0;
          const bool inside = std::sqrt(dx * dx + dz * dz) <= radius + 128.0;
          EXPECT_EQ(grid.cells[i * grid.cols + j], inside ? 1u : 0u) << radius << " " << x << " " << j << "," << i;
        }
      }
    }
  }
}

class ReachTest : public ::testing::Test {
 protected:
  zarn_sim::sim::Sim sim = zarn_ai::testing::ai_battle(2);
  zarn_sim::world::MoveSpec tank = sim.move_specs[kind::kTank];
};

TEST_F(ReachTest, RegionAtLooksUpToThreeSquaresAround) {
  const std::uint32_t land = zarn_ai::map::region_at(sim, tank, at(100, 100));
  ASSERT_NE(land, 0u);
  // The last land anchor column of the tank, then water.
  std::int32_t edge = 0;
  while (sim.world.component(tank, {edge + 1, 4}) == land) ++edge;
  const auto square_centre = [](std::int32_t col) { return col * 16 + 8; };
  // A 2 x 2 footprint's centre square is the anchor: (x - 16 + 8) / 16 + 1.
  const auto anchor_x = [&](std::int32_t col) { return square_centre(col); };
  EXPECT_EQ(zarn_ai::map::region_at(sim, tank, at(anchor_x(edge + 3), 72)), land);
  EXPECT_EQ(zarn_ai::map::region_at(sim, tank, at(anchor_x(edge + 4), 72)), 0u);
  EXPECT_TRUE(zarn_ai::map::can_reach(sim, tank, at(100, 100), at(anchor_x(edge + 8), 72), 8));
  EXPECT_FALSE(zarn_ai::map::can_reach(sim, tank, at(100, 100), at(anchor_x(edge + 9), 72), 8));
  EXPECT_FALSE(zarn_ai::map::can_reach(sim, tank, at(anchor_x(edge + 4), 72), at(100, 100), 100));
}

TEST_F(ReachTest, SiteCachesComputeEachClassAndRadiusOnce) {
  zarn_ai::map::ReachCache cache;
  const std::uint32_t land = zarn_ai::map::region_at(sim, tank, at(100, 100));
  EXPECT_FALSE(zarn_ai::map::reachable_cached(cache, sim, tank, at(100, 100), 0, 4));
  EXPECT_TRUE(cache.empty());
  EXPECT_TRUE(zarn_ai::map::reachable_cached(cache, sim, tank, at(100, 100), land, 4));
  EXPECT_TRUE(zarn_ai::map::reachable_cached(cache, sim, tank, at(100, 100), land, 4));
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache[0].regions, std::vector<std::uint32_t>{land});
  // The answer comes from the cache: a changed entry changes it.
  cache[0].regions.clear();
  EXPECT_FALSE(zarn_ai::map::reachable_cached(cache, sim, tank, at(100, 100), land, 4));
  EXPECT_FALSE(zarn_ai::map::reachable_cached(cache, sim, tank, at(100, 100), land, -1));
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_TRUE(cache[1].regions.empty());
}

TEST_F(ReachTest, UnitReachesRemembersAndEmptiesItsMemo) {
  auto ai = zarn_ai::SkirmishAi::with_persona(0, sim, zarn_ai::Difficulty::Normal, zarn_ai::Persona::Balanced);
  const auto tank_id = zarn_ai::testing::add_unit(sim, kind::kTank, 0, 100, 100).id();
  const auto plane_id = zarn_ai::testing::add_unit(sim, kind::kPlane, 0, 100, 100).id();
  const auto sailor_id = zarn_ai::testing::add_unit(sim, kind::kTank, 0, 1000, 200).id();
  const auto& tank_unit = *sim.slots.units[tank_id.slot];
  const auto& plane = *sim.slots.units[plane_id.slot];
  const auto& sailor = *sim.slots.units[sailor_id.slot];
  EXPECT_TRUE(ai.unit_reaches(sim, plane, at(900, 900)));
  EXPECT_TRUE(ai.reach_memo.empty());
  EXPECT_TRUE(ai.unit_reaches(sim, tank_unit, at(300, 300)));
  EXPECT_FALSE(ai.unit_reaches(sim, tank_unit, at(1000, 200)));  // out at sea
  EXPECT_EQ(ai.reach_memo.size(), 2u);
  for (std::int32_t i = 0; ai.reach_memo.size() < 65536; ++i) ai.reach_memo.emplace(zarn_ai::ReachKey{0, 0, 0, 0, 0, false, 0, i, 0}, true);
  EXPECT_TRUE(ai.unit_reaches(sim, tank_unit, at(200, 300)));
  EXPECT_EQ(ai.reach_memo.size(), 1u);
  EXPECT_FALSE(ai.unit_reaches(sim, sailor, at(100, 100)));
}

// The ring distances to the nearest square of `region`, capped at 255, by brute force.
std::vector<std::uint8_t> brute_reach(const zarn_sim::sim::Sim& sim, const zarn_sim::world::MoveSpec& spec,
                                      std::uint32_t region) {
  const auto w = static_cast<std::int32_t>(sim.world.width());
  const auto h = static_cast<std::int32_t>(sim.world.height());
  std::vector<std::uint8_t> dist(static_cast<std::size_t>(w * h), 255);
  std::vector<zarn_sim::world::Cell> members;
  for (std::int32_t z = 0; z < h; ++z) {
    for (std::int32_t x = 0; x < w; ++x) {
      if (sim.world.component(spec, {x, z}) == region) members.push_back({x, z});
    }
  }
  for (std::int32_t z = 0; z < h; ++z) {
    for (std::int32_t x = 0; x < w; ++x) {
      for (const auto& m : members) {
        const auto d = std::max(std::abs(m.x - x), std::abs(m.z - z));
        auto& cell = dist[static_cast<std::size_t>(z * w + x)];
        cell = static_cast<std::uint8_t>(std::min<std::int32_t>(cell, std::min(d, 255)));
      }
    }
  }
  return dist;
}

TEST_F(ReachTest, ReachMapsHoldRingDistances) {
  const std::uint32_t land = zarn_ai::map::region_at(sim, tank, at(100, 100));
  const Reach reach = Reach::of(sim, tank, land);
  EXPECT_EQ(reach.width, 64);
  EXPECT_EQ(reach.dist, brute_reach(sim, tank, land));
  const Reach none = Reach::of(sim, tank, 0);
  EXPECT_EQ(none.dist, std::vector<std::uint8_t>(64 * 64, 255));
  // Off the map the nearest border square answers.
  EXPECT_EQ(reach.cells_to(at(-500, -500)), reach.dist[0]);
  EXPECT_EQ(reach.cells_to(at(99999, 72)), reach.dist[4 * 64 + 63]);
  EXPECT_EQ(Reach{}.cells_to(at(0, 0)), std::numeric_limits<std::int32_t>::max());
  EXPECT_TRUE(Reach::fits(sim.world));
}

TEST(ReachWideTest, DistancesStopAt254) {
  // A strip of land two squares wide at the west end of a sea 600 squares wide.
  auto map = zarn_sim::testing::flat_map(600, 4);
  for (std::size_t i = 0; i < map.heights.size(); ++i) {
    map.heights[i] = i % 600 < 3 ? zarn_sim::testing::kAsciiGround : zarn_sim::testing::kAsciiDeep;
  }
  const auto sim = zarn_sim::testing::small_battle(zarn_ai::testing::ai_unit_data(), map, 1);
  const auto spec = sim.move_specs[kind::kTank];
  std::uint32_t land = 0;
  std::int32_t last = -1;
  for (std::int32_t x = 0; x < 10; ++x) {
    if (const auto r = sim.world.component(spec, {x, 1}); r != 0) land = r, last = x;
  }
  ASSERT_NE(land, 0u);
  const Reach reach = Reach::of(sim, spec, land);
  EXPECT_EQ(reach.dist[static_cast<std::size_t>(600 + last + 254)], 254);
  EXPECT_EQ(reach.dist[static_cast<std::size_t>(600 + last + 255)], 255);
  EXPECT_EQ(reach.dist[600 + 599], 255);
}

}  // namespace
