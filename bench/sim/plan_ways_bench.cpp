// Way planning of one tick: 500 and 5,000 ground units on a 512 x 512 terrain ordered to one goal
// and to many scattered goals, planned from empty caches, plain and on the pool. Counters per
// plan: flow fields built, A* searches, routes found and search expansions.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;

constexpr std::uint32_t kMapCells = 512;

FxVec3 cell_point(std::uint64_t x, std::uint64_t z) {
  return {Fx::from_int(static_cast<std::int64_t>(16 * x + 8)), Fx(), Fx::from_int(static_cast<std::int64_t>(16 * z + 8))};
}

std::uint64_t mix(std::uint64_t value) {
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

void BM_PlanWays(benchmark::State& state) {
  const auto units = static_cast<std::size_t>(state.range(0));
  const bool many_goals = state.range(1) != 0;
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=100; maxslope=40;");
  zarn_sim::sim::Sim sim =
      zarn_sim::testing::small_battle(data, zarn_sim::testing::terrain_map(kMapCells, kMapCells, 7), 1);
  sim.parallel = state.range(2) != 0;
  std::vector<zarn_sim::sim::WayRequest> requests;
  for (std::size_t i = 0; i < units; ++i) {
    // Units in the west half, goals in the east.
    const FxVec3 at = cell_point(mix(i) % (kMapCells / 2), mix(i + units) % kMapCells);
    const auto& unit = zarn_sim::testing::place_unit(sim, 0, 0, at);
    const FxVec3 goal = many_goals ? cell_point(kMapCells / 2 + mix(3 * i + 1) % (kMapCells / 2), mix(3 * i + 2) % kMapCells)
                                   : cell_point(450, 256);
    requests.push_back({unit.id(), {1, 1}, at, goal, sim.move_specs[0], false});
  }
  zarn_sim::sim::WayStats total;
  std::uint64_t expansions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sim.frame += 1;
    sim.path_budget = zarn_sim::sim::kPathBudget;
    sim.flow_cache = {};
    sim.path_cache = {};
    sim.open_goals = {};
    sim.nearest_cells = {};
    sim.failed_routes = {};
    sim.flow_demand.clear();
    sim.way_stats = {};
    sim.way_requests = requests;
    state.ResumeTiming();
    sim.plan_ways();
    state.PauseTiming();
    total.flows_built += sim.way_stats.flows_built;
    total.searches += sim.way_stats.searches;
    total.routes_found += sim.way_stats.routes_found;
    expansions += zarn_sim::sim::kPathBudget - sim.path_budget;
    state.ResumeTiming();
  }
  const auto per_plan = [&](std::uint64_t value) {
    return benchmark::Counter(static_cast<double>(value) / static_cast<double>(state.iterations()));
  };
  state.counters["fields"] = per_plan(total.flows_built);
  state.counters["searches"] = per_plan(total.searches);
  state.counters["routes"] = per_plan(total.routes_found);
  state.counters["expansions"] = per_plan(expansions);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * units));
}
BENCHMARK(BM_PlanWays)
    ->ArgsProduct({{500, 5000}, {0, 1}, {0, 1}})
    ->ArgNames({"units", "many_goals", "pooled"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
