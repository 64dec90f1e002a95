#include "zarn_sim/flow_field.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <queue>
#include <string>
#include <vector>

#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/movers.hpp"

namespace zarn_sim::path {
namespace {

using testing::ascii_map;
using world::OccupantKind;

MoveSpec ground(std::uint32_t f) { return testing::ground_mover(f); }

std::uint64_t draw(std::uint64_t& state, std::uint64_t below) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return (state >> 33) % below;
}

// Plain Dijkstra with a priority queue over the window's anchor cells (`World::passable`, no
// pass-through; a diagonal step needs both side cells passable): the distance of every window
// cell, row-major.
std::vector<std::uint32_t> oracle(const World& world, const MoveSpec& spec, Cell goal, const FlowField& field) {
  const std::int32_t x0 = field.origin.x;
  const std::int32_t z0 = field.origin.z;
  const auto w = static_cast<std::int32_t>(field.size_x);
  const auto h = static_cast<std::int32_t>(field.size_z);
  std::vector<std::uint32_t> dist(static_cast<std::size_t>(w) * h, kUnreachable);
  const auto ok = [&](std::int32_t x, std::int32_t z) {
    return x >= x0 && z >= z0 && x < x0 + w && z < z0 + h && world.passable(spec, {x, z});
  };
  if (!ok(goal.x, goal.z)) return dist;
  using Item = std::pair<std::uint32_t, Cell>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  const auto at = [&](Cell c) -> std::uint32_t& { return dist[(c.z - z0) * w + (c.x - x0)]; };
  at(goal) = 0;
  queue.emplace(0, goal);
  while (!queue.empty()) {
    const auto [d, c] = queue.top();
    queue.pop();
    if (d != at(c)) continue;
    for (std::int32_t dz = -1; dz <= 1; ++dz) {
      for (std::int32_t dx = -1; dx <= 1; ++dx) {
        if ((dx == 0 && dz == 0) || !ok(c.x + dx, c.z + dz)) continue;
        if (dx != 0 && dz != 0 && !(ok(c.x + dx, c.z) && ok(c.x, c.z + dz))) continue;
        const std::uint32_t next = d + (dx != 0 && dz != 0 ? 14 : 10);
        const Cell n{c.x + dx, c.z + dz};
        if (next < at(n)) {
          at(n) = next;
          queue.emplace(next, n);
        }
      }
    }
  }
  return dist;
}

// The field's distances of the window cells, row-major.
std::vector<std::uint32_t> window_dist(const FlowField& field) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t z = 0; z < field.size_z; ++z) {
    for (std::uint32_t x = 0; x < field.size_x; ++x) {
      out.push_back(field.distance(
          {field.origin.x + static_cast<std::int32_t>(x), field.origin.z + static_cast<std::int32_t>(z)}));
    }
  }
  return out;
}

TEST(FlowWindowTest, WindowsAroundTheGoalAndTheBox) {
  struct Case {
    const char* name;
    std::uint32_t width, height;
    Cell goal;
    CellBox box;
    std::optional<Window> former;
    bool detour;
    Window expected;
  };
  const Case cases[] = {
      // m = max(20, 10) / 4 = 5; the negative ends clamp to 0.
      {"quarter margin", 100, 100, {10, 10}, {{0, 0}, {20, 4}}, {}, false, {0, 0, 58, 48}},
      {"clipped to the map", 40, 30, {10, 10}, {{0, 0}, {20, 4}}, {}, false, {0, 0, 40, 30}},
      {"right of the map", 40, 30, {200, 10}, {{190, 5}, {210, 8}}, {}, false, {40, 0, 40, 30}},
      // m = 0: (68, 68, 133, 133) merged with the former window.
      {"former window kept",
       200,
       200,
       {100, 100},
       {{100, 100}, {100, 100}},
       Window{50, 60, 70, 80},
       false,
       {50, 60, 133, 133}},
      // m = max(20, 30) / 2 = 15: (90 - 79, 90 - 79, 110 + 80, 120 + 80).
      {"detour", 300, 300, {100, 100}, {{90, 90}, {110, 120}}, {}, true, {11, 11, 190, 200}},
      {"goal outside the box", 300, 300, {0, 250}, {{100, 100}, {100, 100}}, {}, false, {0, 31, 170, 300}},
  };
  for (const Case& c : cases) {
    const Window got = c.detour ? sim::detour_window(c.width, c.height, c.goal, c.box)
                                : sim::flow_window(c.width, c.height, c.goal, c.box, c.former);
    EXPECT_EQ(got, c.expected) << c.name << ": got (" << got.x0 << ", " << got.z0 << ", " << got.x1 << ", " << got.z1
                               << ")";
  }
}

TEST(DistanceQueueTest, SeedsAndBucketsPopInDistanceOrder) {
  // Seeds are sorted and deduplicated; (10, 9) before (30, 7).
  DistanceQueue seeds_only({{30, 7}, {10, 9}, {30, 7}});
  EXPECT_EQ(seeds_only.current(), 10u);
  EXPECT_EQ(seeds_only.pop(), (std::pair<std::uint32_t, std::uint32_t>{10, 9}));
  EXPECT_EQ(seeds_only.pop(), (std::pair<std::uint32_t, std::uint32_t>{30, 7}));
  EXPECT_EQ(seeds_only.pop(), std::nullopt);

  // A seed and a bucket cell at the same distance: the seed first; within a bucket last in, first
  // out; a later seed waits for the nearer bucket cells.
  DistanceQueue queue({{20, 1}, {24, 2}});
  ASSERT_EQ(queue.pop(), (std::pair<std::uint32_t, std::uint32_t>{20, 1}));
  queue.push(24, 50);
  queue.push(30, 60);
  queue.push(30, 61);
  queue.push(22, 70);
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
      {22, 70}, {24, 2}, {24, 50}, {30, 61}, {30, 60}};
  for (const auto& e : expected) EXPECT_EQ(queue.pop(), e);
  EXPECT_EQ(queue.pop(), std::nullopt);
  EXPECT_EQ(DistanceQueue({}).pop(), std::nullopt);
}

TEST(FlowFieldTest, OpenGroundHoldsTheOctileDistance) {
  World world = testing::ground_world(testing::flat_map(30, 20));
  const FlowField field = FlowField::build_within(world, ground(1), {12, 7}, 5, {-4, 2, 25, 40});
  EXPECT_EQ(field.origin, (Cell{0, 2}));
  EXPECT_EQ(field.size_x, 25u);
  EXPECT_EQ(field.size_z, 18u);
  EXPECT_EQ(field.built_at, 5u);
  EXPECT_EQ(field.used_at, 5u);
  for (std::int32_t z = -1; z <= 20; ++z) {
    for (std::int32_t x = -1; x <= 26; ++x) {
      const bool inside = x >= 0 && x < 25 && z >= 2 && z < 20;
      const std::uint32_t dx = std::abs(x - 12);
      const std::uint32_t dz = std::abs(z - 7);
      const std::uint32_t expected = inside ? 10 * std::max(dx, dz) + 4 * std::min(dx, dz) : kUnreachable;
      EXPECT_EQ(field.distance({x, z}), expected) << x << ", " << z;
      EXPECT_EQ(field.reaches({x, z}), inside);
    }
  }
  // The padded border is never open.
  for (std::size_t i = 0; i < field.padded_width(); ++i) EXPECT_EQ(field.open[i], 0);
}

TEST(FlowFieldTest, NothingReachesAGoalOutsideTheWindowOrClosed) {
  World world = testing::ground_world(ascii_map({"....", ".#..", "...."}));
  const struct {
    const char* name;
    Cell goal;
    Window window;
  } cases[] = {
      {"goal outside the window", {3, 2}, {0, 0, 3, 3}},
      {"goal on a closed cell", {1, 1}, {0, 0, 4, 3}},
      {"empty window", {1, 1}, {2, 2, 2, 2}},
  };
  for (const auto& c : cases) {
    const FlowField field = FlowField::build_within(world, ground(1), c.goal, 0, c.window);
    EXPECT_EQ(field.goal, c.goal) << c.name;
    for (const std::uint32_t d : field.dist) EXPECT_EQ(d, kUnreachable) << c.name;
  }
}

TEST(FlowFieldTest, DistancesEqualAShortestPathOracle) {
  std::uint64_t state = 7;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    World world = testing::ground_world(testing::terrain_map(48, 40, seed));
    for (std::uint32_t i = 0; i < 25; ++i) {
      world.occupy(OccupantKind::Feature, i, static_cast<std::int32_t>(draw(state, 48)),
                   static_cast<std::int32_t>(draw(state, 40)), 1 + static_cast<std::int32_t>(draw(state, 3)),
                   1 + static_cast<std::int32_t>(draw(state, 3)));
    }
    const MoveSpec spec = ground(1 + static_cast<std::uint32_t>(seed % 3));
    Cell goal{static_cast<std::int32_t>(draw(state, 48)), static_cast<std::int32_t>(draw(state, 40))};
    for (int tries = 0; tries < 200 && !world.passable(spec, goal); ++tries) {
      goal = {static_cast<std::int32_t>(draw(state, 48)), static_cast<std::int32_t>(draw(state, 40))};
    }
    ASSERT_TRUE(world.passable(spec, goal)) << "seed " << seed;
    const Window window{goal.x - 20, goal.z - 15, goal.x + 17, goal.z + 30};
    const FlowField field = FlowField::build_within(world, spec, goal, 0, window);
    EXPECT_EQ(window_dist(field), oracle(world, spec, goal, field)) << "seed " << seed;
  }
}

// A field whose changes are repaired equals a field rebuilt over the same window, after any
// sequence of cells taken and freed by features, units and yards, for footprints of 1 to 3.
TEST(FlowFieldTest, RepairEqualsARebuild) {
  struct Placed {
    OccupantKind kind;
    std::uint32_t id;
    std::int32_t x, z, w, h;
  };
  std::uint64_t state = 11;
  std::uint64_t repairs = 0;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    World world = testing::ground_world(seed % 2 == 0 ? testing::terrain_map(40, 36, seed) : testing::flat_map(40, 36));
    const MoveSpec spec = ground(1 + static_cast<std::uint32_t>(seed % 3));
    const Cell goal{20, 18};
    const Window window{4, 2, 36, 33};
    FlowField field = FlowField::build_within(world, spec, goal, 0, window);
    std::vector<Placed> placed;
    for (std::uint64_t tick = 1; tick <= 120; ++tick) {
      const std::uint64_t changes = 1 + draw(state, 4);
      for (std::uint64_t c = 0; c < changes; ++c) {
        if (!placed.empty() && draw(state, 3) == 0) {
          const std::size_t k = draw(state, placed.size());
          const Placed p = placed[k];
          placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(k));
          world.release(p.kind, p.id, p.x, p.z, p.w, p.h);
          continue;
        }
        const Placed p{draw(state, 4) == 0 ? OccupantKind::Unit : OccupantKind::Feature,
                       static_cast<std::uint32_t>(tick * 8 + c),
                       static_cast<std::int32_t>(draw(state, 44)) - 2,
                       static_cast<std::int32_t>(draw(state, 40)) - 2,
                       1 + static_cast<std::int32_t>(draw(state, 4)),
                       1 + static_cast<std::int32_t>(draw(state, 4))};
        if (p.x <= goal.x + 3 && p.x + p.w >= goal.x - 3 && p.z <= goal.z + 3 && p.z + p.h >= goal.z - 3) continue;
        world.occupy(p.kind, p.id, p.x, p.z, p.w, p.h);
        placed.push_back(p);
      }
      ASSERT_TRUE(field.repair(world, tick)) << "seed " << seed << " tick " << tick;
      ++repairs;
      const FlowField rebuilt = FlowField::build_within(world, spec, goal, tick, window);
      ASSERT_EQ(field.open, rebuilt.open) << "seed " << seed << " tick " << tick;
      ASSERT_EQ(field.dist, rebuilt.dist) << "seed " << seed << " tick " << tick;
      EXPECT_EQ(field.seen_blocks, world.block_serial());
      EXPECT_EQ(field.seen_serial, world.change_serial());
      EXPECT_EQ(field.used_at, tick);
      EXPECT_EQ(field.built_at, 0u);
    }
  }
  EXPECT_EQ(repairs, 720u);
}

TEST(FlowFieldTest, BlockingTheOnlyCorridorAndOpeningItAgain) {
  World world = testing::ground_world(ascii_map({
      "##########",
      "#........#",
      "#####.####",
      "#........#",
      "##########",
  }));
  const FlowField built = FlowField::build_within(world, ground(1), {1, 1}, 0, {0, 0, 10, 5});
  FlowField field = built;
  ASSERT_TRUE(field.reaches({8, 3}));
  world.occupy(OccupantKind::Feature, 1, 5, 2, 1, 1);
  ASSERT_TRUE(field.repair(world, 9));
  for (std::int32_t x = 1; x <= 8; ++x) {
    EXPECT_FALSE(field.reaches({x, 3})) << x;
    EXPECT_TRUE(field.reaches({x, 1})) << x;
  }
  world.release(OccupantKind::Feature, 1, 5, 2, 1, 1);
  ASSERT_TRUE(field.repair(world, 17));
  EXPECT_EQ(field.dist, built.dist);
  EXPECT_EQ(field.open, built.open);
}

TEST(FlowFieldTest, RepairFailsWhenTheLogDroppedChangesOrTheGoalChanged) {
  const auto changes = [](World& world, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) world.release(OccupantKind::Feature, 1, 30, 30, 1, 1);
  };
  // Built after 100 changes; the log keeps the last 4096.
  const struct {
    const char* name;
    std::uint64_t more;
    bool repairs;
  } cases[] = {
      {"oldest entry 101", 4096, true},
      {"oldest entry 102", 4097, false},
      {"nothing new", 0, true},
  };
  for (const auto& c : cases) {
    World world = testing::ground_world(testing::flat_map(40, 40));
    changes(world, 100);
    FlowField field = FlowField::build_within(world, ground(1), {5, 5}, 0, {0, 0, 20, 20});
    ASSERT_EQ(field.seen_serial, 100u);
    changes(world, c.more);
    EXPECT_EQ(field.repair(world, 8), c.repairs) << c.name;
  }

  // The goal cell taken, or a field built on a closed goal that opens.
  World world = testing::ground_world(testing::flat_map(20, 20));
  FlowField field = FlowField::build_within(world, ground(2), {5, 5}, 0, {0, 0, 20, 20});
  world.occupy(OccupantKind::Feature, 1, 5, 5, 1, 1);  // under the 2 x 2 footprint of anchor (5, 5)
  FlowField closed_goal = FlowField::build_within(world, ground(2), {5, 5}, 0, {0, 0, 20, 20});
  EXPECT_FALSE(field.repair(world, 8));
  world.release(OccupantKind::Feature, 1, 5, 5, 1, 1);
  EXPECT_FALSE(closed_goal.repair(world, 8));

  // Changes outside the window leave the distances and only bring the serials up to date.
  World far = testing::ground_world(testing::flat_map(60, 20));
  FlowField untouched = FlowField::build_within(far, ground(1), {5, 5}, 0, {0, 0, 20, 20});
  const FlowField before = untouched;
  far.occupy(OccupantKind::Feature, 2, 40, 5, 3, 3);
  ASSERT_TRUE(untouched.repair(far, 30));
  EXPECT_EQ(untouched.dist, before.dist);
  EXPECT_EQ(untouched.seen_blocks, far.block_serial());
  EXPECT_EQ(untouched.used_at, 30u);
}

}  // namespace
}  // namespace zarn_sim::path
