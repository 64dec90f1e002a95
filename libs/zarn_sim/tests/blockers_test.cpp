#include "zarn_sim/blockers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn_sim/testing/ascii_map.hpp"

namespace zarn_sim::sim {
namespace {

using fixed::Fx;
using fixed::FxVec3;
using world::Cell;
using world::OccupantKind;
using world::World;

struct TestFeature {
  FxVec3 position;
  bool present = true;
};

const world::MoveSpec kOne{1, 1, 25, 5, -world::kAnyDepth, false};

FxVec3 centre(Cell c) { return {Fx::from_int(16 * c.x + 8), Fx(), Fx::from_int(16 * c.z + 8)}; }

// 30 x 11 cells of open ground split by a wall along column `wall_x`, open on the rows `gaps`.
World walled(std::int32_t wall_x, const std::vector<std::int32_t>& gaps) {
  auto map = testing::flat_map(30, 11);
  map.marks.assign(map.heights.size(), 0);
  for (std::int32_t z = 0; z < 11; ++z) {
    if (std::find(gaps.begin(), gaps.end(), z) == gaps.end()) map.marks[z * 30 + wall_x] = 1;
  }
  World world(map);
  world.prepare_all(std::vector{kOne});
  return world;
}

TEST(WayBlockersTest, FeaturesThatCloseTheWay) {
  std::vector<TestFeature> features(5, TestFeature{centre({0, 0}), true});
  const FxVec3 start = centre({5, 5});
  const FxVec3 goal = centre({25, 5});

  World open = walled(15, {5});
  EXPECT_TRUE(way_blockers(open, features, kOne, start, goal).empty()) << "an open corridor";
  EXPECT_TRUE(way_blockers(open, features, kOne, start, centre({10, 5})).empty()) << "a goal 5 steps away";

  World one = open;
  one.occupy(OccupantKind::Feature, 3, 15, 5, 1, 1);
  features[3].position = centre({15, 5});
  EXPECT_EQ(way_blockers(one, features, kOne, start, goal), (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(way_blockers(one, features, kOne, goal, start), (std::vector<std::uint64_t>{3})) << "either way";
  EXPECT_TRUE(way_blockers(one, features, kOne, start, centre({13, 2})).empty()) << "a goal on the near side";

  features[3].present = false;
  EXPECT_TRUE(way_blockers(one, features, kOne, start, goal).empty()) << "a feature that is gone";
  features[3].present = true;
  World stray = open;
  stray.occupy(OccupantKind::Feature, 99, 15, 5, 1, 1);
  EXPECT_TRUE(way_blockers(stray, features, kOne, start, goal).empty()) << "an index past the list";
  World structure = open;
  structure.occupy_yard(7, 15, 5, 1, 1, {}, {}, false);
  EXPECT_TRUE(way_blockers(structure, features, kOne, start, goal).empty()) << "closed by a structure";
  World unit = one;
  unit.occupy(OccupantKind::Unit, 8, 14, 5, 1, 1);  // the reach stops one cell earlier
  EXPECT_EQ(way_blockers(unit, features, kOne, start, goal), (std::vector<std::uint64_t>{3}));

  EXPECT_TRUE(way_blockers(one, features, world::MoveSpec{2, 2, 1, 1, 1, false}, start, goal).empty())
      << "an unprepared spec";
  EXPECT_TRUE(way_blockers(one, features, kOne, centre({-9, 5}), goal).empty()) << "no region near the start";
}

TEST(WayBlockersTest, TwoFeaturesSideBySideNearestFirst) {
  World world = walled(15, {5, 6});
  world.occupy(OccupantKind::Feature, 2, 15, 5, 1, 1);
  world.occupy(OccupantKind::Feature, 1, 15, 6, 1, 1);
  const FxVec3 start = centre({5, 5});
  const FxVec3 goal = centre({25, 5});
  // The blockage is (14,5); its footprint centre is (232, 88).
  std::vector<TestFeature> features(3);
  features[2].position = centre({15, 5});  // 16 away
  features[1].position = centre({15, 6});  // 16 * sqrt(2) away
  EXPECT_EQ(way_blockers(world, features, kOne, start, goal), (std::vector<std::uint64_t>{2, 1}));
  features[1].position = features[2].position;  // equal distances: the smaller index first
  EXPECT_EQ(way_blockers(world, features, kOne, start, goal), (std::vector<std::uint64_t>{1, 2}));
}

TEST(WayBlockersTest, AStartWithoutARegionJoinsTheFirstRegionAroundIt) {
  // A full wall along column 15 parts the left region (label 1) from the right one (label 2); a
  // second wall along column 8 is open on row 5, where a feature stands. The start lies on the
  // full wall: ring 1 around it meets (14,2) of the left region before (16,2) of the right one.
  auto map = testing::flat_map(30, 11);
  map.marks.assign(map.heights.size(), 0);
  for (std::int32_t z = 0; z < 11; ++z) {
    map.marks[z * 30 + 15] = 1;
    if (z != 5) map.marks[z * 30 + 8] = 1;
  }
  World world(map);
  world.prepare_all(std::vector{kOne});
  ASSERT_EQ(world.component(kOne, {14, 2}), 1u);
  ASSERT_EQ(world.component(kOne, {16, 2}), 2u);
  world.occupy(OccupantKind::Feature, 0, 8, 5, 1, 1);
  const std::vector<TestFeature> features = {{centre({8, 5}), true}};
  EXPECT_EQ(way_blockers(world, features, kOne, centre({15, 3}), centre({0, 5})), (std::vector<std::uint64_t>{0}));
  EXPECT_TRUE(way_blockers(world, features, kOne, centre({15, 3}), centre({25, 5})).empty())
      << "the right region is not the start's";
}

}  // namespace
}  // namespace zarn_sim::sim
