#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/recording_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::ReservedRect;
using zarn_sim::sim::Sim;
using zarn_sim::world::Cell;

constexpr std::uint64_t kTank = 0;   // 1 x 1
constexpr std::uint64_t kTower = 1;  // 2 x 2

FxVec3 point(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }
FxVec3 cell_centre(std::int64_t x, std::int64_t z, std::int64_t size) {
  return point(x * 16 + size * 8, z * 16 + size * 8);
}

Sim battle() {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50;")
      .unit("unitname=tower; maxdamage=900; buildtime=900; footprintx=2; footprintz=2;");
  Sim sim = zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(16, 16), 1);
  sim.seam = std::make_shared<zarn_sim::testing::RecordingSeam>();
  return sim;
}

TEST(FindBuildSiteTest, TriesTheSquareThenEachRingRowByRow) {
  Sim sim = battle();
  // A tower with corner (4, 4) takes cells 4..5; a new one asked at that corner fits first at
  // corner (2, 2) on ring 2 (ring 1 overlaps the standing tower everywhere).
  FxVec3 at = cell_centre(4, 4, 2);
  ASSERT_TRUE(sim.spawn_unit_inner(kTower, 0, at, 0, true, 0));
  EXPECT_FALSE(sim.find_build_site(kTower, cell_centre(4, 4, 2), 0));
  EXPECT_FALSE(sim.find_build_site(kTower, cell_centre(4, 4, 2), 1));
  const std::optional<FxVec3> found = sim.find_build_site(kTower, cell_centre(4, 4, 2), 2);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->x, cell_centre(2, 2, 2).x);
  EXPECT_EQ(found->z, cell_centre(2, 2, 2).z);
  // A free square is its own answer with radius 0.
  const std::optional<FxVec3> free = sim.find_build_site(kTower, cell_centre(10, 10, 2), 0);
  ASSERT_TRUE(free);
  EXPECT_EQ(free->x, cell_centre(10, 10, 2).x);
  EXPECT_FALSE(sim.find_build_site(kTower, cell_centre(10, 10, 2), -1));
}

TEST(PlacementCellsTest, OneEntryPerFootprintCell) {
  Sim sim = battle();
  FxVec3 at = cell_centre(4, 4, 2);
  ASSERT_TRUE(sim.spawn_unit_inner(kTower, 0, at, 0, true, 0));  // takes cells 4..5 with corner (4, 4)
  // A tower with corner (3, 3) overlaps it in its last cell only.
  EXPECT_EQ(sim.placement_cells(kTower, cell_centre(3, 3, 2)), (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(sim.placement_cells(kTower, cell_centre(10, 10, 2)), (std::vector<bool>{true, true, true, true}));
}

TEST(ClearSpotWhereTest, PrefersAFreeBlockAndNeverTheAnchor) {
  struct Case {
    const char* name;
    std::set<std::pair<int, int>> blocked;  // empty with `only` set: everything but `only` blocked
    std::set<std::pair<int, int>> only;
    std::optional<Cell> expected;
  };
  const Case cases[] = {
      {"all free: the first cell of ring 1", {}, {}, Cell{4, 4}},
      {"a blocked cell spoils the blocks around it", {{3, 3}}, {}, Cell{5, 4}},
      {"no free block: the first free cell", {}, {{7, 5}}, Cell{7, 5}},
      {"the anchor alone is free", {}, {{5, 5}}, std::nullopt},
  };
  Sim sim = battle();
  for (const Case& c : cases) {
    const auto pred = [&](Cell q) {
      if (!c.only.empty()) return c.only.contains({q.x, q.z});
      return !c.blocked.contains({q.x, q.z});
    };
    const std::optional<Cell> found = sim.clear_spot_where(Cell{5, 5}, 3, pred);
    EXPECT_EQ(found.has_value(), c.expected.has_value()) << c.name;
    if (found && c.expected) {
      EXPECT_EQ(found->x, c.expected->x) << c.name;
      EXPECT_EQ(found->z, c.expected->z) << c.name;
    }
  }
}

TEST(ClearSpotTest, KeepsOffReservedRectanglesWhenItCan) {
  Sim sim = battle();
  const auto tank = zarn_sim::testing::place_unit(sim, kTank, 0, cell_centre(5, 5, 1)).id();
  const std::optional<FxVec3> near = sim.clear_spot(tank, 12, {});
  ASSERT_TRUE(near);
  EXPECT_EQ(near->x, cell_centre(4, 4, 1).x);
  EXPECT_EQ(near->z, cell_centre(4, 4, 1).z);
  const ReservedRect around[] = {{3, 3, 4, 4}};
  const std::optional<FxVec3> away = sim.clear_spot(tank, 12, around);
  ASSERT_TRUE(away);
  // The first cell whose whole block lies outside cells 3..6.
  EXPECT_EQ(away->x, cell_centre(8, 2, 1).x);
  EXPECT_EQ(away->z, cell_centre(8, 2, 1).z);
  // Reserved everywhere within reach: the plain search answers.
  const ReservedRect everything[] = {{0, 0, 16, 16}};
  const std::optional<FxVec3> anyway = sim.clear_spot(tank, 12, everything);
  ASSERT_TRUE(anyway);
  EXPECT_EQ(anyway->x, cell_centre(4, 4, 1).x);
}

}  // namespace
