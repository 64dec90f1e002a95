// Copying the state of a battle: the look-ahead of orders copies it while the player waits, so a
// copy of a large battle must stay well inside one tick. Battles of 1,000 and 10,000 units (a few
// orders each, on a 256 x 256 map), copied in a plain loop and on the data-parallel pool.
#include <benchmark/benchmark.h>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace {

using zarn_sim::fixed::Fx;

zarn_sim::sim::Sim big_battle(std::size_t units) {
  zarn_sim::testing::UnitData data;
  data.weapons("[GUN]{range=200;}");
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=100; weapon1=gun;");
  zarn_sim::sim::Sim sim = zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(256, 256), 2);
  for (std::size_t i = 0; i < units; ++i) {
    const zarn_sim::fixed::FxVec3 at{Fx::from_int(static_cast<std::int64_t>(i % 4000)), Fx(),
                                     Fx::from_int(static_cast<std::int64_t>(i / 4000) * 64)};
    auto& unit = zarn_sim::testing::place_unit(sim, 0, static_cast<std::uint8_t>(i % 2), at);
    for (int k = 0; k < 3; ++k) unit.orders.push_back(zarn_sim::unit::Order::Move{at});
  }
  return sim;
}

void BM_SimClone(benchmark::State& state) {
  zarn_sim::sim::Sim sim = big_battle(static_cast<std::size_t>(state.range(0)));
  sim.parallel = state.range(1) != 0;
  for (auto _ : state) {
    auto copy = sim.clone();
    benchmark::DoNotOptimize(copy.slots.units.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SimClone)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"units", "pooled"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
