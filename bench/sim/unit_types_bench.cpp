// Compiling the unit types of a game of 500 unit definitions (60 shared models, one script per
// unit): part of every load of the game's assets.
#include <benchmark/benchmark.h>

#include "zarn_sim/testing/unit_data.hpp"
#include "zarn_sim/unit_types.hpp"

namespace {

void BM_UnitTypesCompile(benchmark::State& state) {
  const auto units = static_cast<std::size_t>(state.range(0));
  zarn_sim::testing::UnitData data = zarn_sim::testing::synthetic_unit_data(units);
  for (auto _ : state) {
    data.reads.clear();
    auto types = data.compile();
    benchmark::DoNotOptimize(types);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * units));
}
BENCHMARK(BM_UnitTypesCompile)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
