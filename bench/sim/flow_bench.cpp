// Keeping a flow field up to date: repairing it from the change log against rebuilding it, after 1
// and after 100 cells were taken, on a 512 x 512 map whose field covers the whole map (the most a
// field can cover). The map's walls have one-cell gaps, so a taken cell can cut off much
// of the field. The planner's cache repairs its fields every 8 ticks at most, so a repair
// usually sees a handful of changes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zarn_sim/flow_field.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/world.hpp"

namespace {

using zarn_sim::path::FlowField;
using zarn_sim::path::Window;
using zarn_sim::world::Cell;
using zarn_sim::world::kAnyDepth;
using zarn_sim::world::MoveSpec;
using zarn_sim::world::OccupantKind;
using zarn_sim::world::World;

constexpr std::uint32_t kSide = 512;
// A one-cell mover: the walls' gaps let it through, so its largest region spans most of the map.
const MoveSpec kWalker{1, 1, 40, 25, -kAnyDepth, false};
const Window kWholeMap{0, 0, kSide, kSide};

struct Scene {
  World world;
  Cell goal;
  FlowField field;  // built before the changes
};

// A rolling terrain, the field built, then `cells` single cells taken by features: the first next
// to the goal (the most distances depend on it), the rest spread over the map.
Scene scene(std::int64_t cells) {
  World world(zarn_sim::testing::terrain_map(kSide, kSide, 3));
  world.prepare_all(std::vector{kWalker});
  // The goal: the cell of the largest region nearest to the map's centre.
  const auto sizes = world.region_sizes(kWalker);
  const auto largest = static_cast<std::uint32_t>(std::max_element(sizes.begin() + 1, sizes.end()) - sizes.begin());
  Cell goal;
  std::int64_t best = -1;
  for (std::int32_t z = 0; z < static_cast<std::int32_t>(kSide); ++z) {
    for (std::int32_t x = 0; x < static_cast<std::int32_t>(kSide); ++x) {
      const std::int64_t dx = x - std::int64_t{kSide / 2};
      const std::int64_t dz = z - std::int64_t{kSide / 2};
      if (world.component(kWalker, {x, z}) != largest || (best >= 0 && dx * dx + dz * dz >= best)) continue;
      best = dx * dx + dz * dz;
      goal = {x, z};
    }
  }
  FlowField field = FlowField::build_within(world, kWalker, goal, 0, kWholeMap);
  std::uint64_t state = 5;
  for (std::int64_t i = 0; i < cells; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const auto x = i == 0 ? goal.x + 3 : static_cast<std::int32_t>((state >> 33) % kSide);
    const auto z = i == 0 ? goal.z : static_cast<std::int32_t>((state >> 13) % kSide);
    world.occupy(OccupantKind::Feature, static_cast<std::uint32_t>(i), x, z, 1, 1);
  }
  return Scene{std::move(world), goal, std::move(field)};
}

void BM_FlowRepair(benchmark::State& state) {
  const Scene s = scene(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    FlowField field = s.field;
    state.ResumeTiming();
    const bool repaired = field.repair(s.world, 1);
    benchmark::DoNotOptimize(repaired);
  }
  std::uint64_t reached = 0;
  for (const std::uint32_t d : s.field.dist) reached += d != zarn_sim::path::kUnreachable ? 1 : 0;
  state.counters["changed_cells"] = static_cast<double>(state.range(0));
  state.counters["reached_cells"] = static_cast<double>(reached);
}
BENCHMARK(BM_FlowRepair)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_FlowRebuild(benchmark::State& state) {
  const Scene s = scene(state.range(0));
  for (auto _ : state) {
    FlowField field = FlowField::build_within(s.world, kWalker, s.goal, 1, kWholeMap);
    benchmark::DoNotOptimize(field.dist.data());
  }
  state.counters["changed_cells"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_FlowRebuild)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
