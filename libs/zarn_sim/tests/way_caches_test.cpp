#include "zarn_sim/way_caches.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <vector>

#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/movers.hpp"

namespace zarn_sim::sim {
namespace {

using fixed::Fx;
using fixed::FxVec3;
using path::FlowField;
using world::OccupantKind;

MoveSpec ground(std::uint32_t f) { return testing::ground_mover(f); }

std::shared_ptr<FlowField> field_at(const World& world, Cell goal, std::uint64_t now) {
  return std::make_shared<FlowField>(FlowField::build_within(world, ground(1), goal, now, {0, 0, 30, 30}));
}

TEST(FlowCacheTest, KeepEvictsTheOldestFieldOfAFullCache) {
  World world = testing::ground_world(testing::flat_map(30, 30));
  FlowCache cache;
  // Built at ticks 40, 39, ..., 9; goals (0..31, 0). Tick 9 is the oldest, at goal x 31 and x 30 (tie).
  for (std::int32_t i = 0; i < 32; ++i) {
    const std::uint64_t built = i == 30 ? 9 : static_cast<std::uint64_t>(40 - i);
    cache.keep({ground(1), {i, 0}}, field_at(world, {i % 30, 0}, built));
  }
  ASSERT_EQ(cache.size(), 32u);
  cache.keep({ground(1), {5, 0}}, field_at(world, {5, 0}, 50));  // a cached key: replaced, nothing evicted
  EXPECT_EQ(cache.size(), 32u);
  EXPECT_EQ(cache.peek({ground(1), {5, 0}})->built_at, 50u);
  cache.keep({ground(1), {0, 7}}, field_at(world, {0, 7}, 50));  // a new key: the least goal x of tick 9 goes
  EXPECT_EQ(cache.size(), 32u);
  EXPECT_FALSE(cache.contains({ground(1), {30, 0}}));
  EXPECT_TRUE(cache.contains({ground(1), {31, 0}}));
  EXPECT_TRUE(cache.contains({ground(1), {0, 7}}));
}

TEST(FlowCacheTest, CurrentHandsOutFreshFieldsAndRepairsThemAtMostEveryEightTicks) {
  World world = testing::ground_world(testing::flat_map(30, 30));
  const FlowKey key{ground(1), {5, 5}};
  FlowCache cache;
  WayStats stats;
  cache.keep(key, field_at(world, {5, 5}, 100));

  // Released cells move only `change_serial`: no repair.
  world.release(OccupantKind::Feature, 3, 10, 10, 2, 2);
  ASSERT_TRUE(cache.current(key, world, 112, stats));
  EXPECT_EQ(stats.flow_repairs, 0u);

  // A cell taken: not repaired before 8 ticks after the field was built.
  world.occupy(OccupantKind::Feature, 4, 10, 10, 1, 1);
  ASSERT_TRUE(cache.current(key, world, 107, stats));
  EXPECT_EQ(stats.flow_repairs, 0u);
  EXPECT_TRUE(cache.peek(key)->reaches({10, 10}));
  const FlowField* before = cache.peek(key);
  ASSERT_TRUE(cache.current(key, world, 108, stats));
  EXPECT_EQ(stats.flow_repairs, 1u);
  EXPECT_EQ(cache.peek(key), before);  // the only holder: repaired in place
  EXPECT_FALSE(cache.peek(key)->reaches({10, 10}));
  EXPECT_EQ(cache.peek(key)->used_at, 108u);

  // 900 ticks after it was built it is no longer handed out, but stays.
  EXPECT_FALSE(cache.current(key, world, 1000, stats));
  EXPECT_TRUE(cache.contains(key));
  EXPECT_FALSE(cache.current({ground(2), {5, 5}}, world, 108, stats));
}

TEST(FlowCacheTest, AFieldSharedWithAnotherHolderIsCopiedBeforeItsRepair) {
  World world = testing::ground_world(testing::flat_map(30, 30));
  const FlowKey key{ground(1), {5, 5}};
  FlowCache cache;
  WayStats stats;
  cache.keep(key, field_at(world, {5, 5}, 0));
  const FlowHandle held = cache.current(key, world, 0, stats);
  FlowCache copy = cache;  // a copied simulation shares the field too
  world.occupy(OccupantKind::Feature, 4, 10, 10, 1, 1);

  const FlowHandle repaired = cache.current(key, world, 8, stats);
  ASSERT_TRUE(repaired);
  EXPECT_NE(repaired.get(), held.get());
  EXPECT_FALSE(repaired->reaches({10, 10}));
  EXPECT_TRUE(held->reaches({10, 10}));
  EXPECT_EQ(copy.peek(key), held.get());

  copy.repair_step(world, 8, stats, false);
  EXPECT_NE(copy.peek(key), held.get());
  EXPECT_FALSE(copy.peek(key)->reaches({10, 10}));
  EXPECT_TRUE(held->reaches({10, 10}));
  EXPECT_EQ(held->seen_blocks, 0u);
}

TEST(FlowCacheTest, TheTicksRepairStepDropsFailedFieldsAndCountsEveryDueOne) {
  World world = testing::ground_world(testing::flat_map(40, 40));
  FlowCache cache;
  // Five fields built at tick 500, one at tick 100 (too old at tick 1010), one at 1005 (too recent).
  for (std::int32_t i = 0; i < 6; ++i) {
    cache.keep({ground(1), {5 * i + 2, 5}}, field_at(world, {5 * i + 2, 5}, i == 5 ? 100 : 500));
  }
  cache.keep({ground(1), {7, 20}}, field_at(world, {7, 20}, 1005));
  // Goal (12, 5) is taken: its repair fails.
  world.occupy(OccupantKind::Feature, 1, 12, 5, 1, 1);
  world.occupy(OccupantKind::Feature, 2, 3, 12, 8, 1);

  FlowCache pooled = cache;
  WayStats stats;
  WayStats pooled_stats;
  {
    tbb::task_arena one_thread(1);
    one_thread.execute([&] { cache.repair_step(world, 1010, stats, false); });
  }
  pooled.repair_step(world, 1010, pooled_stats, true);

  EXPECT_EQ(stats.flow_repairs, 5u);
  EXPECT_EQ(cache.size(), 6u);
  EXPECT_FALSE(cache.contains({ground(1), {12, 5}}));
  EXPECT_EQ(pooled_stats.flow_repairs, stats.flow_repairs);
  EXPECT_EQ(pooled.size(), cache.size());
  for (const FlowKey key : {FlowKey{ground(1), {2, 5}}, FlowKey{ground(1), {7, 5}}, FlowKey{ground(1), {17, 5}},
                            FlowKey{ground(1), {22, 5}}, FlowKey{ground(1), {27, 5}}, FlowKey{ground(1), {7, 20}}}) {
    ASSERT_TRUE(pooled.contains(key));
    EXPECT_EQ(pooled.peek(key)->dist, cache.peek(key)->dist);
    EXPECT_EQ(pooled.peek(key)->used_at, cache.peek(key)->used_at);
  }
  EXPECT_EQ(cache.peek({ground(1), {2, 5}})->used_at, 1010u);
  EXPECT_FALSE(cache.peek({ground(1), {7, 5}})->reaches({7, 12}));
  EXPECT_EQ(cache.peek({ground(1), {7, 20}})->used_at, 1005u);
  EXPECT_EQ(cache.peek({ground(1), {27, 5}})->used_at, 100u);

  // Nothing due: nothing counted.
  cache.repair_step(world, 1011, stats, true);
  EXPECT_EQ(stats.flow_repairs, 5u);
}

TEST(PathCacheTest, EntriesCountWhileTheirStampHoldsAndArePurgedByAge) {
  World world = testing::ground_world(testing::flat_map(20, 20));
  world.occupy(OccupantKind::Feature, 1, 3, 3, 1, 1);
  PathCache cache;
  const PathKey key = PathCache::key(ground(1), {-5, 9}, {12, 3}, 0);
  EXPECT_EQ(key.coarse_start, (Cell{-2, 2}));
  EXPECT_EQ(PathCache::key(ground(1), {-8, 11}, {12, 3}, 0), key);

  const struct {
    const char* name;
    bool partial;
    std::uint64_t stamp;
    std::uint64_t now;
    bool found;
  } cases[] = {
      {"reached, block serial", false, world.block_serial(), 50, true},
      {"reached, other stamp", false, world.block_serial() + 1, 50, false},
      {"partial, change serial", true, world.change_serial(), 50, true},
      {"299 ticks old", false, world.block_serial(), 309, true},
      {"300 ticks old", false, world.block_serial(), 310, false},
  };
  for (const auto& c : cases) {
    cache.store(key, CachedPath{{{1, 1}}, {}, 10, c.stamp, c.partial}, 10);
    EXPECT_EQ(cache.find(key, world, c.now) != nullptr, c.found) << c.name;
  }
  // A release moves only `change_serial`: partial answers lapse, reached ones stay.
  const PathKey reached_key = PathCache::key(ground(1), {0, 0}, {12, 3}, 0);
  cache.store(key, CachedPath{{}, {}, 10, world.change_serial(), true}, 10);
  cache.store(reached_key, CachedPath{{}, {}, 10, world.block_serial(), false}, 10);
  world.release(OccupantKind::Feature, 1, 3, 3, 1, 1);
  EXPECT_EQ(cache.find(key, world, 50), nullptr);
  EXPECT_NE(cache.find(reached_key, world, 50), nullptr);

  // 4097 entries, 1000 of them 300 or more ticks old: purged to 3097, the limit becomes 6194.
  PathCache full;
  for (std::int32_t i = 0; i < 4097; ++i) {
    full.store(PathCache::key(ground(1), {4 * i, 0}, {0, 0}, 0), CachedPath{{}, {}, i < 1000 ? 0u : 500u, 0, false},
               i < 1000 ? 0 : 500);
  }
  ASSERT_EQ(full.size(), 4097u);
  EXPECT_EQ(full.limit(), 4096u);
  full.store(PathCache::key(ground(1), {0, 40}, {0, 0}, 0), CachedPath{}, 500);
  EXPECT_EQ(full.size(), 3098u);
  EXPECT_EQ(full.limit(), 6194u);
}

TEST(GoalCachesTest, OpenGoalsFollowTheChangeSerialAndEmptyWhenFull) {
  World world = testing::ground_world(testing::flat_map(20, 20));
  OpenGoals goals;
  WayStats stats;
  // A cached answer under the current stamp is used as it is...
  goals.insert(ground(1), {4, 4}, {9, 9}, world.change_serial());
  EXPECT_EQ(goals.open_goal(world, ground(1), {4, 4}, stats), (Cell{9, 9}));
  // ...and computed again once the occupancy changed.
  world.release(OccupantKind::Feature, 1, 0, 0, 1, 1);
  EXPECT_EQ(goals.open_goal(world, ground(1), {4, 4}, stats), (Cell{4, 4}));
  EXPECT_EQ(goals.find(ground(1), {4, 4}, world.change_serial()), (Cell{4, 4}));
  EXPECT_EQ(goals.size(), 1u);

  for (auto i = static_cast<std::int32_t>(goals.size()); i < 4096; ++i) goals.insert(ground(1), {i, 100}, {i, 100}, 0);
  ASSERT_EQ(goals.size(), 4096u);
  goals.insert(ground(1), {1, 1}, {1, 1}, 0);
  EXPECT_EQ(goals.size(), 1u);

  NearestCells nearest;
  for (std::uint32_t i = 0; i < 8192; ++i) nearest.insert({ground(1), i, {0, 0}}, std::nullopt);
  ASSERT_NE(nearest.find({ground(1), 5, {0, 0}}), nullptr);
  EXPECT_EQ(*nearest.find({ground(1), 5, {0, 0}}), std::nullopt);
  nearest.insert({ground(1), 9000, {0, 0}}, Cell{3, 4});
  EXPECT_EQ(nearest.size(), 1u);
  EXPECT_EQ(nearest.find({ground(1), 5, {0, 0}}), nullptr);
  EXPECT_EQ(*nearest.find({ground(1), 9000, {0, 0}}), (Cell{3, 4}));
}

TEST(GoalCachesTest, FailedRoutesAndFlowDemand) {
  FailedRoutes failed;
  const unit::UnitId unit{3, 1};
  const FxVec3 goal{Fx::from_int(100), Fx::from_int(5), Fx::from_int(200)};
  failed.record(unit, goal, 1000);
  const struct {
    const char* name;
    unit::UnitId unit;
    FxVec3 goal;
    std::uint64_t now;
    bool counts;
  } cases[] = {
      {"same goal", unit, goal, 1899, true},
      {"900 ticks later", unit, goal, 1900, false},
      {"another generation", {3, 2}, goal, 1000, false},
      {"x differs", unit, {Fx::from_raw(goal.x.raw() + 1), goal.y, goal.z}, 1000, false},
      {"y differs", unit, {goal.x, Fx::from_raw(goal.y.raw() - 1), goal.z}, 1000, false},
      {"z differs", unit, {goal.x, goal.y, Fx::from_raw(goal.z.raw() + 1)}, 1000, false},
  };
  for (const auto& c : cases) EXPECT_EQ(failed.failed_recently(c.unit, c.goal, c.now), c.counts) << c.name;
  for (std::uint32_t slot = 10; failed.size() < 65536; ++slot) failed.record({slot, 0}, goal, 0);
  failed.record({1, 0}, goal, 0);
  EXPECT_EQ(failed.size(), 1u);

  FlowDemand demand;
  demand.add(ground(1), {50, 50}, {10, 20});
  demand.add(ground(1), {50, 50}, {4, 30});
  const Demand& third = demand.add(ground(1), {50, 50}, {7, 25});
  EXPECT_EQ(third, (Demand{3, {4, 20}, {10, 30}}));
  EXPECT_EQ(demand.find(ground(2), {50, 50}), nullptr);
  demand.clear();
  EXPECT_EQ(demand.size(), 0u);
}

TEST(WayStatsTest, MicrosecondsOfASpan) {
  const WayClock::time_point start{std::chrono::nanoseconds(5'000'000'000)};
  EXPECT_EQ(micros_between(start, start + std::chrono::nanoseconds(1'500'000'999)), 1'500'000u);
  EXPECT_EQ(micros_between(start, start - std::chrono::nanoseconds(1)), 0u);
}

}  // namespace
}  // namespace zarn_sim::sim
