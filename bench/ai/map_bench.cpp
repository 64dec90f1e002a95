// The census of a turn over 5,000 unit slots, and a reach map of a 1024 x 1024 square world.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "crowd.hpp"
#include "zarn_ai/lib.hpp"
#include "zarn_ai/map.hpp"
#include "zarn_ai/testing/kit.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace {

namespace kind = zarn_ai::testing::kind;

void BM_Survey(benchmark::State& state) {
  const auto units = static_cast<std::int64_t>(state.range(0));
  zarn_sim::sim::Sim sim =
      zarn_ai::bench::crowded_battle(units, [](std::int64_t i) { return static_cast<std::uint8_t>(i % 3); });
  sim.fog = false;
  const auto ai = zarn_ai::SkirmishAi::with_persona(0, sim, zarn_ai::Difficulty::Hard, zarn_ai::Persona::Balanced);
  for (auto _ : state) {
    const zarn_ai::Survey survey = ai.survey(sim);
    benchmark::DoNotOptimize(survey.own.data());
  }
}
BENCHMARK(BM_Survey)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_ReachMap(benchmark::State& state) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  auto map = zarn_sim::testing::flat_map(side, side);
  // Land in the west half, sea in the east: the flood runs from half the squares.
  for (std::size_t i = 0; i < map.heights.size(); ++i) {
    map.heights[i] = i % side < side / 2 ? zarn_sim::testing::kAsciiGround : zarn_sim::testing::kAsciiDeep;
  }
  const auto sim = zarn_sim::testing::small_battle(zarn_ai::testing::ai_unit_data(), map, 1);
  const auto spec = sim.move_specs[kind::kTank];
  const std::uint32_t region = sim.world.component(spec, {4, 4});
  for (auto _ : state) {
    const auto reach = zarn_ai::map::Reach::of(sim, spec, region);
    benchmark::DoNotOptimize(reach.dist.data());
  }
}
BENCHMARK(BM_ReachMap)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
