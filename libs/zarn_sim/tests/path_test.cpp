#include "zarn_sim/path.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <queue>
#include <string>
#include <vector>

#include "zarn_sim/testing/ascii_map.hpp"

namespace zarn_sim::path {
namespace {

using testing::ascii_map;
using world::kAnyDepth;
using world::OccupantKind;

constexpr std::uint64_t kUnreached = std::numeric_limits<std::uint64_t>::max();

MoveSpec ground(std::uint32_t f) { return MoveSpec{f, f, 40, 15, -kAnyDepth, false}; }

std::uint64_t octile(Cell a, Cell b) {
  const std::uint64_t dx = std::abs(a.x - b.x);
  const std::uint64_t dz = std::abs(a.z - b.z);
  return 10 * std::max(dx, dz) + 4 * std::min(dx, dz);
}

// Plain Dijkstra over the 8-neighbour graph of anchor cells, diagonal steps only between two
// passable side cells; the start itself need not be passable.
std::vector<std::uint64_t> dijkstra(const World& world, const MoveSpec& spec, Cell start,
                                    std::optional<std::uint32_t> pass_through) {
  const std::int32_t w = static_cast<std::int32_t>(world.width());
  const std::int32_t h = static_cast<std::int32_t>(world.height());
  std::vector<std::uint64_t> dist(static_cast<std::size_t>(w) * h, kUnreached);
  std::vector<std::int8_t> pass(dist.size());
  for (std::int32_t z = 0; z < h; ++z) {
    for (std::int32_t x = 0; x < w; ++x) pass[z * w + x] = world.passable(spec, {x, z}, pass_through) ? 1 : 0;
  }
  const auto ok = [&](std::int32_t x, std::int32_t z) { return x >= 0 && z >= 0 && x < w && z < h && pass[z * w + x]; };
  using Item = std::pair<std::uint64_t, std::int32_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  dist[start.z * w + start.x] = 0;
  queue.emplace(0, start.z * w + start.x);
  while (!queue.empty()) {
    const auto [d, i] = queue.top();
    queue.pop();
    if (d != dist[i]) continue;
    const std::int32_t x = i % w;
    const std::int32_t z = i / w;
    for (std::int32_t dz = -1; dz <= 1; ++dz) {
      for (std::int32_t dx = -1; dx <= 1; ++dx) {
        if ((dx == 0 && dz == 0) || !ok(x + dx, z + dz)) continue;
        if (dx != 0 && dz != 0 && !(ok(x + dx, z) && ok(x, z + dz))) continue;
        const std::uint64_t next = d + (dx != 0 && dz != 0 ? 14 : 10);
        const std::int32_t j = (z + dz) * w + x + dx;
        if (next < dist[j]) {
          dist[j] = next;
          queue.emplace(next, j);
        }
      }
    }
  }
  return dist;
}

// The cost of walking the waypoints straight from the start.
std::uint64_t waypoint_cost(Cell start, const std::vector<Cell>& cells) {
  std::uint64_t cost = 0;
  for (const Cell c : cells) {
    cost += octile(start, c);
    start = c;
  }
  return cost;
}

TEST(PathTest, CostsEqualAShortestPathOracle) {
  Pathfinder finder(1, 1);
  std::uint64_t state = 99;
  const auto draw = [&](std::uint32_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::int32_t>((state >> 33) % n);
  };
  int reached = 0;
  int unreached = 0;
  int pulled = 0;
  for (const std::uint64_t seed : {4u, 5u}) {
    World world(testing::terrain_map(48, 40, seed));
    for (int i = 0; i < 40; ++i) {
      world.occupy(OccupantKind::Feature, static_cast<std::uint32_t>(i), draw(48), draw(40), 1 + draw(3), 1 + draw(3));
    }
    world.occupy_yard(900, 20, 20, 4, 4, {}, {}, false);
    for (const std::uint32_t f : {1u, 2u, 3u}) {
      const MoveSpec spec = ground(f);
      world.prepare_all(std::vector{spec});
      for (int trial = 0; trial < 40; ++trial) {
        PathQuery query;
        query.spec = spec;
        query.start_x = draw(48);
        query.start_z = draw(40);
        query.goal_x = draw(48);
        query.goal_z = draw(40);
        query.max_expansions = 1'000'000;
        query.allow_self = trial % 2 == 0;
        query.unit = 900;
        const std::optional<std::uint32_t> pass_through = query.allow_self ? std::optional(900u) : std::nullopt;
        const Cell start{query.start_x, query.start_z};
        const Cell goal{query.goal_x, query.goal_z};
        const auto dist = dijkstra(world, spec, start, pass_through);
        const PathResult result = finder.find(world, query);
        const std::string name = std::to_string(seed) + "/" + std::to_string(f) + "/" + std::to_string(trial);
        const Cell end = result.cells.empty() ? start : result.cells.back();
        const std::uint64_t goal_cost = dist[goal.z * 48 + goal.x];
        if (goal_cost != kUnreached) {
          ++reached;
          EXPECT_TRUE(result.reached) << name;
          EXPECT_EQ(end, goal) << name;
        } else {
          ++unreached;
          EXPECT_FALSE(result.reached) << name;
          // The end is a reachable cell nearest to the goal by the heuristic.
          std::uint64_t nearest = kUnreached;
          for (std::int32_t z = 0; z < 40; ++z) {
            for (std::int32_t x = 0; x < 48; ++x) {
              if (dist[z * 48 + x] != kUnreached) nearest = std::min(nearest, octile({x, z}, goal));
            }
          }
          EXPECT_EQ(octile(end, goal), nearest) << name;
        }
        // Pulled tight, the straight legs cost what the best walk to the end costs.
        EXPECT_EQ(waypoint_cost(start, result.cells), dist[end.z * 48 + end.x]) << name;
        Cell from = start;
        for (const Cell c : result.cells) {
          if (octile(from, c) > 14) {
            ++pulled;
            EXPECT_TRUE(line_clear(world, spec, from, c, pass_through)) << name;
          }
          from = c;
        }
      }
    }
  }
  EXPECT_GT(reached, 60) << unreached;
  EXPECT_GT(unreached, 5);
  EXPECT_GT(pulled, 50);
}

TEST(PathTest, EdgeCases) {
  World world(ascii_map({
      "..........",
      "..........",
      ".#........",
      "#.........",
      "..........",
  }));
  const MoveSpec one = ground(1);
  world.prepare_all(std::vector{one});
  Pathfinder finder(10, 5);
  const auto find = [&](Cell start, Cell goal, std::uint64_t budget = 1000, std::int32_t tolerance = 0) {
    PathQuery query;
    query.spec = one;
    query.start_x = start.x;
    query.start_z = start.z;
    query.goal_x = goal.x;
    query.goal_z = goal.z;
    query.max_expansions = budget;
    query.tolerance = tolerance;
    return finder.find(world, query);
  };
  EXPECT_EQ(find({4, 4}, {4, 4}), (PathResult{{}, true, 0}));
  EXPECT_EQ(find({-1, 2}, {4, 4}), (PathResult{{}, false, 0})) << "a start outside the map";
  EXPECT_EQ(find({5, 3}, {9, 0}, 0), (PathResult{{}, false, 1})) << "no budget";
  EXPECT_EQ(find({5, 0}, {-5, 0}).cells, (std::vector<Cell>{{0, 0}})) << "(-5, 0) searched as (0, 0)";
  EXPECT_EQ(find({2, 0}, {5, 0}).cells, (std::vector<Cell>{{5, 0}})) << "three straight cells pulled to the last";
  EXPECT_EQ(find({2, 0}, {4, 0}).cells, (std::vector<Cell>{{3, 0}, {4, 0}})) << "two cells kept";
  EXPECT_TRUE(find({2, 0}, {5, 4}, 1000, 2).reached);
  // (0,2) to (1,3) is one diagonal between two blocked side cells: never taken.
  const PathResult corner = find({0, 2}, {1, 3});
  EXPECT_TRUE(corner.reached);
  EXPECT_EQ(waypoint_cost({0, 2}, corner.cells), 60u) << "six side steps around (1,2)";
  // A spent budget: the nearest cell so far, and expansions one past the budget.
  const PathResult spent = find({0, 0}, {9, 4}, 5);
  EXPECT_FALSE(spent.reached);
  EXPECT_EQ(spent.expansions, 6u);
  ASSERT_FALSE(spent.cells.empty());
  EXPECT_LT(octile(spent.cells.back(), {9, 4}), octile({0, 0}, {9, 4}));
}

TEST(PathTest, StampsWrapAroundWithoutStaleRecords) {
  World world(ascii_map({"......", ".####.", "......"}));
  const MoveSpec one = ground(1);
  world.prepare_all(std::vector{one});
  PathQuery query;
  query.spec = one;
  query.goal_x = 5;
  query.max_expansions = 100;
  Pathfinder finder(6, 3);
  const PathResult first = finder.find(world, query);  // generation 1 closes cells
  finder.set_generation(0xFFFFFFFF);
  query.start_z = 2;
  query.goal_z = 2;
  const PathResult wrapped = finder.find(world, query);  // generation 1 again after a clearing
  EXPECT_EQ(finder.generation(), 1u);
  Pathfinder fresh(6, 3);
  EXPECT_EQ(wrapped, fresh.find(world, query));
  EXPECT_TRUE(wrapped.reached);
  EXPECT_TRUE(first.reached);
}

TEST(PathTest, PocketsAndOpenGoals) {
  // A pen of 5 x 4 free cells fenced by features inside an open field of the same terrain region.
  const MoveSpec one = ground(1);
  World world(testing::flat_map(20, 20));
  world.prepare_all(std::vector{one});
  const auto fence = [](World& w, std::int32_t x0, std::int32_t z0, std::int32_t x1, std::int32_t z1) {
    for (std::int32_t x = x0; x <= x1; ++x) {
      w.occupy(OccupantKind::Feature, 1, x, z0, 1, 1);
      w.occupy(OccupantKind::Feature, 1, x, z1, 1, 1);
    }
    for (std::int32_t z = z0; z <= z1; ++z) {
      w.occupy(OccupantKind::Feature, 1, x0, z, 1, 1);
      w.occupy(OccupantKind::Feature, 1, x1, z, 1, 1);
    }
  };
  World pen = world;
  fence(pen, 4, 4, 10, 9);
  const auto cells = pocket(pen, one, {7, 6});
  ASSERT_TRUE(cells.has_value());
  EXPECT_EQ(cells->size(), 20u);
  EXPECT_TRUE(std::is_sorted(cells->begin(), cells->end()));
  EXPECT_EQ(cells->front(), (Cell{5, 5}));
  EXPECT_EQ(pocket(pen, one, {15, 15}), std::nullopt);
  // Ring 3 around (7,6) first reaches the open field on row 3; (7,3) is nearest.
  EXPECT_EQ(open_goal(pen, one, {7, 6}), (Cell{7, 3}));
  EXPECT_EQ(open_goal(pen, one, {4, 6}), (Cell{4, 6})) << "an impassable goal stays";
  EXPECT_EQ(open_goal(pen, one, {15, 15}), (Cell{15, 15})) << "an open goal stays";
  // Ties by squared distance go to the least z, then the least x: fence the field's top rows.
  World low = pen;
  for (std::int32_t x = 0; x < 20; ++x) low.occupy(OccupantKind::Feature, 2, x, 3, 1, 1);
  // Ring 3 is all fence now; in ring 4 (7,2), (3,6), (11,6) and (7,10) lie at squared distance
  // 16: (7,2) comes first by z but lies in the 60-cell strip above row 3, itself a pocket; then
  // (3,6) before (11,6) by x.
  EXPECT_EQ(open_goal(low, one, {7, 6}), (Cell{3, 6}));

  // A fenced region of 300 cells is not a pocket: the goal stays.
  World biggest(testing::flat_map(24, 24));
  biggest.prepare_all(std::vector{one});
  fence(biggest, 0, 0, 21, 16);  // 20 x 15 = 300
  EXPECT_EQ(pocket(biggest, one, {5, 5}), std::nullopt);
  EXPECT_EQ(open_goal(biggest, one, {5, 5}), (Cell{5, 5}));
  fence(biggest, 0, 0, 17, 16);  // 16 x 15 = 240 inside
  EXPECT_EQ(pocket(biggest, one, {5, 5})->size(), 240u);
}

TEST(PathTest, StraightBands) {
  World world(ascii_map({
      ".....",
      ".#...",
      ".....",
  }));
  const MoveSpec one = ground(1);
  world.prepare_all(std::vector{one});
  struct Case {
    std::string name;
    Cell a, b;
    bool clear, slides;
  };
  const std::vector<Case> cases = {
      {"one corner blocked", {0, 0}, {1, 1}, false, false},  // (1,1) itself blocked
      {"onto the blocked cell", {0, 2}, {1, 1}, false, false},
      {"diagonal with one corner blocked", {1, 0}, {2, 1}, false, true},
      {"diagonal with the other corner blocked", {0, 1}, {1, 2}, false, true},
      {"open diagonal", {2, 0}, {3, 1}, true, true},
      {"straight line beside the block", {0, 2}, {4, 2}, true, true},
      {"the band of a shallow line touches (1,1)", {0, 0}, {4, 2}, false, false},
      {"a single open cell", {3, 1}, {3, 1}, true, true},
      {"a single blocked cell", {1, 1}, {1, 1}, false, false},
      {"leaving the map", {4, 0}, {5, 0}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_clear(world, one, c.a, c.b, std::nullopt), c.clear) << c.name;
    EXPECT_EQ(line_slides(world, one, c.a, c.b, std::nullopt), c.slides) << c.name;
  }
  // Both corners blocked: neither passes.
  World both(ascii_map({".#.", "#..", "..."}));
  both.prepare_all(std::vector{one});
  EXPECT_FALSE(line_clear(both, one, {0, 0}, {1, 1}, std::nullopt));
  EXPECT_FALSE(line_slides(both, one, {0, 0}, {1, 1}, std::nullopt));
  EXPECT_TRUE(line_slides(both, one, {1, 1}, {2, 2}, std::nullopt));
}

}  // namespace
}  // namespace zarn_sim::path
