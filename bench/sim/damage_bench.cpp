// Deaths and blasts: `process_deaths` with hundreds of units dying at once, each setting off a
// death explosion over its neighbours, and a chain reaction in which every blast kills the next
// units until the whole field is gone. The units stand 40.0 apart in a square block on a 128 x 128
// map; a death explosion (radius 48.0) reaches the nearest neighbours only. The block is copied
// before each iteration (not timed); the unit grid is rebuilt once per tick as the tick does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "zarn_sim/damage.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::sim::Sim;

Sim field(std::int64_t units) {
  zarn_sim::testing::UnitData data;
  data.weapons("[BOOM]{areaofeffect=96;[DAMAGE]{default=1000;}}");
  data.unit("unitname=mine; canmove=1; maxvelocity=2; maxdamage=100; explodeas=BOOM;");
  Sim sim = zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(128, 128), 2);
  const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(units))));
  for (std::int64_t i = 0; i < units; ++i) {
    const std::int64_t x = 100 + (i % side) * 40;
    const std::int64_t z = 100 + (i / side) * 40;
    zarn_sim::testing::place_unit(sim, 0, static_cast<std::uint8_t>(i % 2), {Fx::from_int(x), Fx::from_int(40), Fx::from_int(z)});
  }
  sim.unit_grid.rebuild(sim.slots.units);
  return sim;
}

void BM_ProcessDeathsAllAtOnce(benchmark::State& state) {
  const Sim prepared = field(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Sim sim = prepared.clone();
    for (auto& unit : sim.slots.units) {
      if (unit) unit->dead = true;
    }
    state.ResumeTiming();
    zarn_sim::combat::process_deaths(sim);
    benchmark::DoNotOptimize(sim.events.size());
  }
  state.counters["units"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ProcessDeathsAllAtOnce)->Arg(300)->Arg(900)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChainReaction(benchmark::State& state) {
  const Sim prepared = field(state.range(0));
  std::int64_t ticks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Sim sim = prepared.clone();
    sim.slots.units.front()->dead = true;
    state.ResumeTiming();
    ticks = 0;
    for (bool dying = true; dying; ++ticks) {
      sim.unit_grid.rebuild(sim.slots.units);
      zarn_sim::combat::process_deaths(sim);
      dying = false;
      for (const auto& unit : sim.slots.units) dying = dying || (unit && unit->dead && !unit->death_handled);
    }
    benchmark::DoNotOptimize(sim.events.size());
  }
  state.counters["units"] = static_cast<double>(state.range(0));
  state.counters["ticks"] = static_cast<double>(ticks);
}
BENCHMARK(BM_ChainReaction)->Arg(300)->Arg(900)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
