// One tick of a battle: the step's own phases (commands, orders and combat passes, formation pace,
// ground movement, scripts and crowding) with the recording stand-ins behind the seam, records
// off. Battles of 1,000 and 10,000 moving units on a 256 x 256 map, plain and on the pool; and
// applying an order command for 1,000 units.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/recording_seam.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;

zarn_sim::sim::Sim moving_battle(std::size_t units, std::vector<zarn_sim::unit::UnitId>& ids) {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=100;");
  zarn_sim::sim::Sim sim = zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(256, 256), 2);
  auto seam = std::make_shared<zarn_sim::testing::RecordingSeam>();
  seam->record = false;
  sim.seam = seam;
  for (std::size_t i = 0; i < units; ++i) {
    const FxVec3 at{Fx::from_int(8 + static_cast<std::int64_t>(i % 250) * 16), Fx(),
                    Fx::from_int(8 + static_cast<std::int64_t>(i / 250) * 16)};
    auto& unit = zarn_sim::testing::place_unit(sim, 0, 0, at);
    unit.route.destination = FxVec3{Fx::from_int(2000), Fx(), Fx::from_int(2000)};
    ids.push_back(unit.id());
  }
  return sim;
}

void BM_SimStep(benchmark::State& state) {
  std::vector<zarn_sim::unit::UnitId> ids;
  zarn_sim::sim::Sim sim = moving_battle(static_cast<std::size_t>(state.range(0)), ids);
  sim.parallel = state.range(1) != 0;
  for (auto _ : state) sim.step({});
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SimStep)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"units", "pooled"})
    ->Unit(benchmark::kMillisecond);

void BM_ApplyOrder(benchmark::State& state) {
  std::vector<zarn_sim::unit::UnitId> ids;
  zarn_sim::sim::Sim sim = moving_battle(1000, ids);
  const zarn_sim::sim::Command command =
      zarn_sim::sim::Command::Order{0, ids, zarn_sim::unit::Order::Move{FxVec3{Fx::from_int(100), Fx(), Fx()}}, false};
  for (auto _ : state) sim.apply(command);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_ApplyOrder)->Unit(benchmark::kMicrosecond);

}  // namespace
