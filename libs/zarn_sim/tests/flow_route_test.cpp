#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn_sim/flow_field.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/movers.hpp"

namespace zarn_sim::path {
namespace {

using testing::ascii_map;
using world::OccupantKind;

MoveSpec ground(std::uint32_t f) { return testing::ground_mover(f); }

std::string text(const std::optional<std::vector<Cell>>& route) {
  if (!route) return "none";
  std::string out;
  for (const Cell c : *route) out += "(" + std::to_string(c.x) + "," + std::to_string(c.z) + ")";
  return out.empty() ? "empty" : out;
}

// Every leg of a route, from the start on, is a straight open band of the field.
void expect_walkable(const FlowField& field, Cell start, const std::vector<Cell>& route, const std::string& name) {
  Cell from = start;
  for (const Cell c : route) {
    EXPECT_TRUE(field.line_open(from, c))
        << name << ": (" << from.x << "," << from.z << ") to (" << c.x << "," << c.z << ")";
    from = c;
  }
}

TEST(FlowRouteTest, RoutesOverOpenGround) {
  World world = testing::ground_world(testing::flat_map(40, 20));
  const FlowField field = FlowField::build_within(world, ground(1), {30, 10}, 0, {10, 0, 40, 20});
  const struct {
    const char* name;
    Cell start;
    Cell destination;
    bool unbounded;
    std::string expected;
  } cases[] = {
      {"from the goal", {30, 10}, {30, 10}, false, "empty"},
      {"to the goal in sight", {12, 2}, {30, 10}, false, "(30,10)"},
      {"to a destination in sight", {12, 3}, {25, 15}, true, "(25,15)"},
      // Ring 1 around (9, 10): (10, 10) has the least distance of (10, 9), (10, 10), (10, 11).
      {"start one cell off the window", {9, 10}, {30, 10}, false, "(10,10)(30,10)"},
      {"start four cells off the window", {6, 10}, {30, 10}, false, "(10,10)(30,10)"},
      {"start five cells off the window", {5, 10}, {30, 10}, false, "none"},
      // The destination's nearest reachable cell by squared distance.
      {"destination off the window", {20, 10}, {5, 4}, false, "(10,4)"},
      {"destination 25 rings off", {20, 10}, {-15, 4}, false, "none"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(field.route_to_with(c.start, c.destination, c.unbounded)), c.expected) << c.name;
  }
}

// A feature at (2, 1) hides the destination (20, 10) from the descent's first two cells (0, 0)
// and (1, 0); from (2, 0) on it is in sight. With at most 12 candidates every one is probed and
// the route turns off at (2, 0); with 30 only every third is, and it turns off at (3, 0).
TEST(FlowRouteTest, ProbesAtMostTwelveCandidates) {
  const struct {
    std::int32_t goal_x;
    std::string expected;
  } cases[] = {{11, "(2,0)(20,10)"}, {29, "(3,0)(20,10)"}};
  for (const auto& c : cases) {
    World world = testing::ground_world(testing::flat_map(40, 20));
    world.occupy(OccupantKind::Feature, 1, 2, 1, 1, 1);
    const FlowField field = FlowField::build_within(world, ground(1), {c.goal_x, 0}, 0, {0, 0, 40, 20});
    ASSERT_EQ(field.descend({0, 0}).cells.size(), static_cast<std::size_t>(c.goal_x));
    const auto route = field.route_to_with({0, 0}, {20, 10}, false);
    EXPECT_EQ(text(route), c.expected) << "goal x " << c.goal_x;
  }
}

// A destination in a room that no cell of the descent sees: the route walks down to where the
// destination's own descent joins it, then up that descent, pulled tight to the corners in sight.
TEST(FlowRouteTest, WalksBackUpTheDestinationsDescent) {
  World world = testing::ground_world(ascii_map({
      "....................",
      "....................",
      "#########.##########",
      "#.......#.##########",
      "#.................##",
      "####################",
  }));
  const FlowField field = FlowField::build_within(world, ground(1), {19, 0}, 0, {0, 0, 20, 6});
  const auto route = field.route_to_with({0, 0}, {1, 4}, false);
  ASSERT_TRUE(route);
  EXPECT_EQ(text(route), "(9,1)(9,4)(1,4)");
  expect_walkable(field, {0, 0}, *route, "room");
  // Straight up the corridor the destination is in sight.
  EXPECT_EQ(text(field.route_to_with({9, 4}, {9, 1}, false)), "(9,1)");
}

// On a staircase where every cell is a corner and every band is open, each waypoint is the
// farthest of the next 8 corners: route cells 8, 17, 26 and the last.
TEST(FlowRouteTest, LooksAtMostEightCornersAhead) {
  FlowField field;
  field.origin = {0, 0};
  field.size_x = 20;
  field.size_z = 20;
  field.open.assign(22 * 22, 0);
  field.dist.assign(22 * 22, kUnreachable);
  for (std::int32_t z = 0; z < 20; ++z) {
    for (std::int32_t x = 0; x < 20; ++x) field.open[field.padded_index({x, z})] = 1;
  }
  constexpr std::int32_t kLast = 30;
  const auto stair = [](std::int32_t i) { return Cell{(i + 1) / 2, i / 2}; };
  for (std::int32_t i = 0; i <= kLast; ++i) {
    field.dist[field.padded_index(stair(i))] = static_cast<std::uint32_t>(10 * (kLast - i));
  }
  field.goal = stair(kLast);

  const Descent descent = field.descend(stair(0));
  ASSERT_EQ(descent.cells.size(), static_cast<std::size_t>(kLast));
  for (std::int32_t i = 1; i <= kLast; ++i) EXPECT_EQ(descent.cells[i - 1], stair(i)) << i;
  EXPECT_EQ(descent.stop, field.padded_index(field.goal));

  const auto route = field.route_to_with(stair(0), field.goal, false);
  ASSERT_TRUE(route);
  EXPECT_EQ(*route, (std::vector<Cell>{stair(9), stair(18), stair(27), stair(30)}));
}

TEST(FlowRouteTest, StraightBandsOverTheOpenCells) {
  World world = testing::ground_world(ascii_map({
      ".....",
      ".#...",
      ".....",
  }));
  const FlowField field = FlowField::build_within(world, ground(1), {4, 2}, 0, {0, 0, 5, 3});
  const struct {
    const char* name;
    Cell a, b;
    bool open;
  } cases[] = {
      {"one open cell", {0, 0}, {0, 0}, true},
      {"one closed cell", {1, 1}, {1, 1}, false},
      {"diagonal past one closed corner", {2, 1}, {1, 2}, false},
      {"diagonal between open corners", {2, 0}, {3, 1}, true},
      {"band over a closed cell", {0, 1}, {4, 1}, false},
      {"band leaving the window", {0, 0}, {5, 0}, false},
      {"shallow band beside the closed cell", {0, 2}, {4, 0}, false},
      {"row below the closed cell", {0, 2}, {4, 2}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(field.line_open(c.a, c.b), c.open) << c.name;
}

}  // namespace
}  // namespace zarn_sim::path
