// Movement preparation and path search costs. Preparing the movement rules of every unit type is
// part of every battle start (512 x 512 cells is a large classic map; a mod's unit list gives about
// 20 distinct rules); one path search of 20,000 expansions is the most the way planner grants a
// single search in a tick.
#include <benchmark/benchmark.h>

#include <vector>

#include "zarn_sim/path.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/world.hpp"

namespace {

using zarn_sim::world::kAnyDepth;
using zarn_sim::world::MoveSpec;
using zarn_sim::world::World;

std::vector<MoveSpec> twenty_specs() {
  std::vector<MoveSpec> specs;
  for (std::uint32_t f = 1; f <= 5; ++f) {
    specs.push_back({f, f, 20, 5, -kAnyDepth, false});                                             // tanks
    specs.push_back({f, f + 1, 30, 10, -kAnyDepth, false});                                        // walkers
    specs.push_back({f + 1, f + 1, 16, kAnyDepth, -kAnyDepth, true});                              // hovercraft
    specs.push_back({f + 1, f + 2, 255, kAnyDepth, 1 + static_cast<std::int32_t>(f) * 3, false});  // ships
  }
  return specs;
}

void BM_WorldPrepareAll(benchmark::State& state) {
  const auto map = zarn_sim::testing::terrain_map(512, 512, 1);
  const World unprepared(map);
  const auto specs = twenty_specs();
  for (auto _ : state) {
    state.PauseTiming();
    World world = unprepared;
    state.ResumeTiming();
    world.prepare_all(specs);
    benchmark::DoNotOptimize(world.components_of(specs.back()));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * specs.size()));
  state.counters["cells"] = 512.0 * 512.0;
}
BENCHMARK(BM_WorldPrepareAll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PathSearchOf20000Expansions(benchmark::State& state) {
  // Open ground with the goal walled in: the search spends its whole budget, which is the worst
  // case the planner pays for.
  auto map = zarn_sim::testing::flat_map(512, 512);
  map.marks.assign(map.heights.size(), 0);
  for (std::uint32_t i = 300; i <= 320; ++i) {
    for (const std::uint32_t edge : {300u, 320u}) {
      map.marks[edge * 512 + i] = 1;
      map.marks[i * 512 + edge] = 1;
    }
  }
  World world(map);
  const MoveSpec tank{2, 2, 20, 5, -kAnyDepth, false};
  world.prepare_all(std::vector{tank});
  zarn_sim::path::Pathfinder finder(512, 512);
  zarn_sim::path::PathQuery query;
  query.spec = tank;
  query.start_x = 40;
  query.start_z = 60;
  query.goal_x = 310;
  query.goal_z = 310;
  query.max_expansions = 19'999;
  std::uint64_t expansions = 0;
  for (auto _ : state) {
    const auto result = finder.find(world, query);
    expansions += result.expansions;
    benchmark::DoNotOptimize(result.cells.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(expansions));
  state.counters["expansions"] = static_cast<double>(expansions) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PathSearchOf20000Expansions)->Unit(benchmark::kMillisecond);

}  // namespace
