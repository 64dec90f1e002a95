// The AI's cost per planning round: one acting turn of a computer player in a battle of 500 and
// 2,000 units, half its own, with an ally's resource and attack requests to answer; at tick 0,
// where every periodic step runs, and at a turn of minute 5 (tick 9,015) where only the per-turn
// steps run. Repeated, with the median reported.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "crowd.hpp"
#include "zarn_ai/lib.hpp"
#include "zarn_ai/testing/kit.hpp"

namespace {

namespace kind = zarn_ai::testing::kind;

void BM_AiTurn(benchmark::State& state) {
  const auto units = static_cast<std::int64_t>(state.range(0));
  // Half the units are player 0's, the rest its ally's and its enemy's by turns.
  zarn_sim::sim::Sim sim = zarn_ai::bench::crowded_battle(
      units, [](std::int64_t i) { return static_cast<std::uint8_t>(i % 2 == 0 ? 0 : 2 - (i / 2) % 2); });
  sim.frame = static_cast<std::uint64_t>(state.range(1));
  zarn_ai::testing::add_unit(sim, kind::kCommander, 0, 300, 300);
  auto& ours = sim.players[0].economy;
  ours.metal = ours.metal_storage = ours.energy = ours.energy_storage = zarn_sim::fixed::Fx::from_int(20000);
  auto& theirs = sim.players[1].economy;
  theirs.metal = theirs.energy = zarn_sim::fixed::Fx();
  for (std::uint64_t t = 0; t < 8; ++t) {
    zarn_ai::testing::add_signal(sim, static_cast<zarn_sim::signal::SignalKind>(1 + t % 5), 1, 200, 200, t);
  }
  const zarn_ai::SkirmishAi fresh =
      zarn_ai::SkirmishAi::with_persona(0, sim, zarn_ai::Difficulty::Hard, zarn_ai::Persona::Balanced);
  std::size_t commands = 0;
  for (auto _ : state) {
    zarn_ai::SkirmishAi ai = fresh;
    const auto answer = ai.think(sim);
    commands += answer.size();
    benchmark::DoNotOptimize(answer.data());
  }
  state.counters["commands"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AiTurn)
    ->ArgNames({"units", "tick"})
    ->ArgsProduct({{500, 2000}, {0, 9015}})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
