#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <functional>
#include <memory>
#include <vector>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/recording_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Aim;
using zarn_sim::sim::Sim;
using zarn_sim::sim::WayRequest;
using zarn_sim::sim::WayStats;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;
using zarn_sim::world::Cell;
using zarn_sim::world::OccupantKind;

constexpr std::uint64_t kTank = 0;

FxVec3 cell_point(std::int64_t x, std::int64_t z) {
  return {Fx::from_int(16 * x + 8), Fx::from_int(zarn_sim::testing::kAsciiGround), Fx::from_int(16 * z + 8)};
}

// The planner's counts without its timings.
std::vector<std::uint64_t> counts(const WayStats& stats) {
  return {stats.searches, stats.flows_built, stats.routes_found};
}

struct Battle {
  Sim sim;
  Unit& put(Cell at) { return zarn_sim::testing::place_unit(sim, kTank, 0, cell_point(at.x, at.z)); }
  const zarn_sim::world::MoveSpec& spec() const { return sim.move_specs[kTank]; }
  const zarn_sim::defs::UnitType& type() const { return sim.unit_types->types[kTank]; }
  // The unit's move towards the centre of `goal`, aimed the way `move_to` aims it.
  Aim aim(const Unit& unit, Cell goal, std::int32_t near = 0) {
    return sim.aim({1, 1}, spec(), unit.position.x, unit.position.z, std::nullopt, cell_point(goal.x, goal.z), near);
  }
  void plan(const Unit& unit, const Aim& aim, std::int32_t near = 0, bool use_flow = false,
            std::optional<std::uint32_t> pass_through = std::nullopt) {
    const FxVec3 target = cell_point(aim.goal.x, aim.goal.z);
    sim.plan_way(unit.slot, unit.generation, type(), spec(), target, near, pass_through, aim, use_flow);
  }
  // Queues a move of `unit` the way the orders pass does.
  void queue(const Unit& unit, Cell goal, bool in_formation = false) {
    sim.way_requests.push_back(
        WayRequest{unit.id(), {1, 1}, unit.position, cell_point(goal.x, goal.z), spec(), in_formation});
  }
};

Battle battle(const zarn_formats::tnt::TntMap& map) {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50;");
  Battle b{zarn_sim::testing::small_battle(data, map, 1)};
  b.sim.frame = 1000;
  b.sim.slots.units.reserve(1024);  // units stay where the tests hold them
  return b;
}

// A wall of features down column `x` with an optional gap at row `gap`.
void wall(Sim& sim, std::int32_t x, std::optional<std::int32_t> gap = std::nullopt) {
  for (std::int32_t z = 0; z < static_cast<std::int32_t>(sim.world.height()); ++z) {
    if (z != gap) sim.world.occupy(OccupantKind::Feature, 0, x, z, 1, 1);
  }
}

TEST(PlanWayTest, SearchesStoreAndCacheTheirWays) {
  Battle b = battle(zarn_sim::testing::flat_map(40, 40));
  Sim& sim = b.sim;
  Unit& tank = b.put({2, 2});

  // Standing on the goal: an empty way to the goal point, served from the cache next time.
  b.plan(tank, b.aim(tank, {2, 2}));
  EXPECT_TRUE(tank.route.waypoints.empty());
  EXPECT_EQ(tank.route.end, cell_point(2, 2));
  EXPECT_EQ(tank.route.state, 0);
  b.plan(tank, b.aim(tank, {2, 2}));
  EXPECT_EQ(sim.way_stats.searches, 1u);

  // With a tolerance the way ends on the centre of its last cell.
  b.plan(tank, b.aim(tank, {30, 20}, 2), 2);
  ASSERT_FALSE(tank.route.waypoints.empty());
  EXPECT_NE(tank.route.waypoints.back(), (Cell{30, 20}));
  EXPECT_EQ(tank.route.end, sim.world.anchor_to_pos(tank.route.waypoints.back(), 1, 1));
  EXPECT_EQ(tank.route.destination, cell_point(30, 20));

  // Too little budget left: nothing changes on the unit.
  const auto before = tank.route;
  sim.path_budget = 1999;
  b.plan(tank, b.aim(tank, {10, 30}));
  EXPECT_EQ(tank.route, before);
  EXPECT_EQ(sim.path_budget, 1999u);
  EXPECT_EQ(sim.way_stats.searches, 2u);
}

TEST(PlanWayTest, CachedPathsFollowTheOccupancy) {
  Battle b = battle(zarn_sim::testing::flat_map(40, 40));
  Sim& sim = b.sim;
  Unit& tank = b.put({2, 2});
  // A closed box of features around (30, 30): searches for it end short and are partial.
  sim.world.occupy(OccupantKind::Feature, 1, 28, 28, 5, 5, std::vector<std::uint8_t>(25, 1));
  sim.world.occupy(OccupantKind::Feature, 2, 10, 35, 1, 1);
  const Aim whole = b.aim(tank, {30, 2});
  const Aim boxed{{2, 2}, {30, 30}, cell_point(30, 30), 20000, 0};  // no region: no detour
  const auto searches = [&] { return sim.way_stats.searches; };

  b.plan(tank, whole);
  b.plan(tank, boxed);
  ASSERT_EQ(searches(), 2u);
  EXPECT_EQ(tank.route.end, sim.world.anchor_to_pos(tank.route.waypoints.back(), 1, 1)) << "ends where it got";
  EXPECT_EQ(tank.route.state, 0);

  const struct {
    const char* name;
    std::function<void()> change;
    bool whole_searches;
    bool boxed_searches;
  } steps[] = {
      {"nothing changed", [] {}, false, false},
      {"a cell released", [&] { sim.world.release(OccupantKind::Feature, 2, 10, 35, 1, 1); }, false, true},
      {"a cell taken", [&] { sim.world.occupy(OccupantKind::Feature, 2, 10, 36, 1, 1); }, true, true},
      {"300 ticks later", [&] { sim.frame += 300; }, true, true},
  };
  for (const auto& step : steps) {
    step.change();
    const std::uint64_t at = searches();
    b.plan(tank, whole);
    EXPECT_EQ(searches() - at, step.whole_searches ? 1u : 0u) << step.name;
    b.plan(tank, boxed);
    EXPECT_EQ(searches() - at, (step.whole_searches ? 1u : 0u) + (step.boxed_searches ? 1u : 0u)) << step.name;
  }
  // A call with a pass-through searches (and caches) anyway.
  const std::uint64_t at = searches();
  b.plan(tank, whole, 0, false, 9);
  EXPECT_EQ(searches(), at + 1);
  b.plan(tank, whole);
  EXPECT_EQ(searches(), at + 1);
}

TEST(PlanWayTest, SearchesThatRunOut) {
  // A wall of features splits one region: the right side is out of reach, the left holds more
  // cells than the largest search.
  Battle b = battle(zarn_sim::testing::flat_map(200, 200));
  Sim& sim = b.sim;
  wall(sim, 150);
  Unit& tank = b.put({10, 100});
  const Aim full = b.aim(tank, {180, 100});
  ASSERT_EQ(full.limit, 20000u);
  ASSERT_NE(full.component, 0u);
  Aim small = full;
  small.limit = 4000;
  Aim lost = full;
  lost.component = 0;

  const struct {
    const char* name;
    Aim aim;
    std::uint32_t budget;
    std::uint8_t partial;
    std::size_t cached;
    std::uint32_t budget_left;
    std::uint64_t flows;
  } cases[] = {
      {"a small search: partial, not cached", small, 60000, 1, 0, 60000 - 4001, 0},
      {"the budget cuts a full one short", full, 2500, 1, 0, 0, 0},
      {"a full search without a region: cached", lost, 60000, 0, 1, 60000 - 20001, 0},
      // The detour's fields give no route either: the way of the search, the budget spent.
      {"a full search in one region: a detour", full, 60000, 0, 1, 0, 1},
  };
  for (const auto& c : cases) {
    sim.path_cache = {};
    sim.way_stats = {};
    sim.path_budget = c.budget;
    b.plan(tank, c.aim);
    EXPECT_EQ(tank.route.state, c.partial) << c.name;
    EXPECT_FALSE(tank.route.waypoints.empty()) << c.name;
    EXPECT_EQ(sim.path_cache.size(), c.cached) << c.name;
    EXPECT_EQ(sim.path_budget, c.budget_left) << c.name;
    EXPECT_EQ(sim.way_stats.flows_built, c.flows) << c.name;
  }
  EXPECT_TRUE(sim.flow_cache.contains({b.spec(), {180, 100}})) << "the whole-map field is kept";
}

TEST(PlanWayTest, DetourFieldsRouteAroundWalls) {
  // The wall leaves a gap at the far end: the full search runs out, the detour field finds it.
  Battle b = battle(zarn_sim::testing::flat_map(200, 200));
  Sim& sim = b.sim;
  wall(sim, 150, 199);
  Unit& tank = b.put({10, 0});
  b.plan(tank, b.aim(tank, {180, 0}));
  EXPECT_EQ(counts(sim.way_stats), (std::vector<std::uint64_t>{1, 1, 1}));
  EXPECT_EQ(sim.path_budget, 0u);
  ASSERT_FALSE(tank.route.waypoints.empty());
  EXPECT_EQ(tank.route.waypoints.back(), (Cell{180, 0}));
  EXPECT_EQ(tank.route.end, sim.world.anchor_to_pos({180, 0}, 1, 1));
  EXPECT_EQ(tank.route.state, 0);
}

TEST(PlanWayTest, TheTwelfthFlowWillingMoveBuildsAField) {
  Battle b = battle(zarn_sim::testing::flat_map(200, 200));
  Sim& sim = b.sim;
  std::vector<Unit*> tanks;
  for (std::int32_t i = 0; i < 13; ++i) tanks.push_back(&b.put({2 + 4 * (i % 4), 2 + 4 * (i / 4)}));
  for (int i = 0; i < 13; ++i) {
    b.plan(*tanks[i], b.aim(*tanks[i], {50, 50}), 0, true);
    const std::uint64_t expected_flows = i >= 11 ? 1 : 0;
    EXPECT_EQ(sim.way_stats.flows_built, expected_flows) << "call " << i + 1;
  }
  EXPECT_EQ(counts(sim.way_stats), (std::vector<std::uint64_t>{11, 1, 2}));
  EXPECT_EQ(tanks[12]->route.destination, cell_point(50, 50));
  EXPECT_EQ(tanks[12]->route.end, cell_point(50, 50));

  // A later tick: a unit outside that field's window routes through a fresh neighbouring field of
  // a goal within 160 cells that reaches its own.
  sim.frame += 1;
  sim.flow_demand.clear();
  Unit& far = b.put({150, 3});
  ASSERT_FALSE(sim.flow_cache.peek({b.spec(), {50, 50}})->in_window({150, 3})) << "the start lies outside the field";
  auto neighbour = std::make_shared<zarn_sim::path::FlowField>(
      zarn_sim::path::FlowField::build_within(sim.world, b.spec(), {52, 50}, sim.frame, {0, 0, 200, 200}));
  sim.keep_flow({b.spec(), {52, 50}}, neighbour);
  const std::uint64_t searches = sim.way_stats.searches;
  b.plan(far, b.aim(far, {50, 50}), 0, true);
  EXPECT_EQ(sim.way_stats.searches, searches);
  EXPECT_EQ(sim.way_stats.routes_found, 3u);
  EXPECT_EQ(far.route.destination, cell_point(50, 50));
}

TEST(PlanWaysTest, EmptyQueueDoesNothing) {
  Battle b = battle(zarn_sim::testing::flat_map(16, 16));
  b.sim.plan_ways();
  EXPECT_EQ(b.sim.way_stats, WayStats{});
}

TEST(PlanWaysTest, GroupsOfTwelveShareAField) {
  const struct {
    std::int32_t units;
    std::uint64_t flows;
    std::uint64_t routes;
    std::uint64_t searches;
  } cases[] = {{11, 0, 0, 11}, {12, 1, 12, 0}, {13, 1, 13, 0}};
  for (const auto& c : cases) {
    Battle b = battle(zarn_sim::testing::flat_map(64, 64));
    std::vector<Unit*> tanks;
    for (std::int32_t i = 0; i < c.units; ++i) {
      tanks.push_back(&b.put({2 + 4 * (i % 4), 2 + 4 * (i / 4)}));
      b.queue(*tanks.back(), {48 + i % 3, 50});  // nearby goals
    }
    b.sim.plan_ways();
    EXPECT_EQ(counts(b.sim.way_stats), (std::vector<std::uint64_t>{c.searches, c.flows, c.routes})) << c.units;
    for (const Unit* tank : tanks) EXPECT_TRUE(tank->route.destination) << c.units;
    EXPECT_TRUE(b.sim.way_requests.empty());
  }
}

TEST(PlanWaysTest, GoalsWithin160CellsShareAGroup) {
  const struct {
    std::int32_t apart;
    std::uint64_t flows;
  } cases[] = {{160, 1}, {161, 2}};
  for (const auto& c : cases) {
    Battle b = battle(zarn_sim::testing::flat_map(400, 16));
    const Unit& first = b.put({100, 8});
    const Unit& second = b.put({100 + c.apart, 8});
    b.queue(first, {100, 4}, true);  // a member of a formation gets a field of its own
    b.queue(second, {100 + c.apart, 4}, true);
    b.sim.plan_ways();
    EXPECT_EQ(b.sim.way_stats.flows_built, c.flows) << c.apart;
    EXPECT_EQ(b.sim.way_stats.routes_found, 2u) << c.apart;
  }
}

TEST(PlanWaysTest, AtMostTwelveFieldsAndRemovedUnitsAreSkipped) {
  Battle b = battle(zarn_sim::testing::flat_map(720, 720));
  Sim& sim = b.sim;
  std::vector<Unit*> tanks;
  for (std::int32_t g = 0; g < 14; ++g) {
    const Cell goal{10 + 170 * (g % 4), 10 + 170 * (g / 4)};
    tanks.push_back(&b.put({goal.x + 5, goal.z}));
    tanks.back()->route.waypoints = {{1, 1}};
    b.queue(*tanks.back(), goal, true);
  }
  const UnitId removed = tanks[13]->id();
  sim.release_slot(removed.slot);
  sim.plan_ways();
  EXPECT_EQ(counts(sim.way_stats), (std::vector<std::uint64_t>{0, 12, 12}));
  for (std::size_t g = 0; g < 12; ++g) EXPECT_TRUE(tanks[g]->route.destination) << g;
  EXPECT_FALSE(tanks[12]->route.destination) << "the 13th group waits";
  EXPECT_EQ(tanks[12]->route.waypoints, (std::vector<Cell>{{1, 1}}));
  EXPECT_EQ(sim.unit(removed), nullptr);
}

TEST(PlanWaysTest, FailedRoutesAreRemembered) {
  // Twelve tanks head for one goal; the last stands walled in and cannot take the field's route.
  Battle b = battle(zarn_sim::testing::flat_map(64, 64));
  Sim& sim = b.sim;
  sim.world.occupy(OccupantKind::Feature, 1, 19, 19, 13, 13, [] {
    std::vector<std::uint8_t> ring(169, 0);
    for (int i = 0; i < 13; ++i) ring[i] = ring[168 - i] = ring[13 * i] = ring[13 * i + 12] = 1;
    return ring;
  }());
  std::vector<Unit*> tanks;
  for (std::int32_t i = 0; i < 11; ++i) tanks.push_back(&b.put({2 + 4 * (i % 4), 2 + 4 * (i / 4)}));
  tanks.push_back(&b.put({25, 25}));
  const auto queue_all = [&] {
    for (const Unit* tank : tanks) b.queue(*tank, {50, 50});
  };
  queue_all();
  sim.plan_ways();
  const Unit& walled = *tanks.back();
  EXPECT_EQ(sim.way_stats.routes_found, 11u);
  EXPECT_EQ(sim.way_stats.searches, 1u);
  EXPECT_TRUE(sim.failed_routes.failed_recently(walled.id(), cell_point(50, 50), sim.frame + 899));
  EXPECT_FALSE(sim.failed_routes.failed_recently(walled.id(), cell_point(50, 50), sim.frame + 900));
  EXPECT_EQ(walled.route.state, 0);
  EXPECT_TRUE(walled.route.destination);

  // Asking again within 900 ticks keeps it out of the group; from tick + 900 it joins again and
  // its failure is remembered anew.
  const std::uint64_t first = sim.frame;
  for (const std::uint64_t later : {first + 899, first + 900}) {
    sim.frame = later;
    sim.path_budget = zarn_sim::sim::kPathBudget;
    queue_all();
    sim.plan_ways();
  }
  EXPECT_TRUE(sim.failed_routes.failed_recently(walled.id(), cell_point(50, 50), first + 1799));
}

// A busy tick's requests: many units to one goal, to scattered goals, into a lake and a walled
// pocket, some in formation.
std::vector<std::uint64_t> planned_tick(bool parallel, int threads) {
  auto map = zarn_sim::testing::flat_map(256, 256);
  for (std::uint32_t z = 100; z < 140; ++z) {
    for (std::uint32_t x = 100; x < 140; ++x) map.heights[std::size_t{z} * 256 + x] = zarn_sim::testing::kAsciiDeep;
  }
  Battle b = battle(map);
  Sim& sim = b.sim;
  sim.parallel = parallel;
  wall(sim, 200, 10);
  std::vector<Unit*> tanks;
  for (std::int32_t i = 0; i < 600; ++i) {
    Unit& tank = b.put({(i * 37) % 250, (i * 11) % 90});
    Cell goal{230, 230};
    if (i % 3 == 1) goal = {(i * 53) % 256, 150 + (i * 7) % 100};
    if (i % 7 == 2) goal = {120, 120};
    if (i % 11 == 3) goal = {220, 40};
    b.queue(tank, goal, i % 13 == 0);
    tanks.push_back(&tank);
  }
  tbb::task_arena arena(threads);
  arena.execute([&] {
    for (int tick = 0; tick < 3; ++tick) {
      sim.frame += 1;
      sim.path_budget = zarn_sim::sim::kPathBudget;
      sim.flow_demand.clear();
      if (tick > 0) {
        for (std::size_t i = 0; i < tanks.size(); i += 2) b.queue(*tanks[i], {(static_cast<std::int32_t>(i) * 5) % 256, 250});
      }
      sim.plan_ways();
    }
  });
  std::vector<std::uint64_t> words = counts(sim.way_stats);
  words.push_back(sim.path_budget);
  for (const Unit* tank : tanks) {
    for (const Cell c : tank->route.waypoints) {
      words.push_back(static_cast<std::uint32_t>(c.x));
      words.push_back(static_cast<std::uint32_t>(c.z));
    }
    words.push_back(tank->route.end ? static_cast<std::uint64_t>(tank->route.end->x.raw()) : 1);
    words.push_back(tank->route.state);
  }
  return words;
}

TEST(PlanWaysTest, PooledPlanningEqualsPlain) {
  const std::vector<std::uint64_t> plain = planned_tick(false, 1);
  EXPECT_GT(plain[1], 2u) << "fields were built";
  for (const int threads : {1, 3, 8}) EXPECT_EQ(planned_tick(true, threads), plain) << threads;
}

}  // namespace
