// A full movement tick of a battle: the unit index refilled, local avoidance, the ground moves with
// their re-plans, and the crowd pass, with the real movement behind the seam and records off.
// 2,000 and 5,000 units of two players driving through each other on a 128 x 128 map, on one, two
// and three threads of the pool and on the calling thread alone. Before timing, 40 ticks from the
// same start are run in each mode; their state folds must equal the calling thread's, and the fold
// is reported as the "checksum" counter (its low 32 bits).
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/movement_seam.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;

constexpr std::uint32_t kMapCells = 128;

zarn_sim::sim::Sim moving_battle(std::size_t units, bool parallel) {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; acceleration=0.2; brakerate=0.4; turnrate=600; "
            "maxdamage=100; footprintx=1; footprintz=1;");
  zarn_sim::sim::Sim sim =
      zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(kMapCells, kMapCells), 2);
  auto seam = std::make_shared<zarn_sim::testing::MovingSeam>();
  seam->record = false;
  sim.seam = seam;
  sim.avoid_units = true;
  sim.parallel = parallel;
  // Two blocks facing each other across the map, each driving to the other's side.
  const std::size_t per_row = 50;
  for (std::size_t i = 0; i < units; ++i) {
    const bool west = i % 2 == 0;
    const std::size_t k = i / 2;
    const auto column = static_cast<std::int64_t>(k / per_row);
    const auto row = static_cast<std::int64_t>(k % per_row);
    const std::int64_t x = west ? 40 + column * 20 : 2008 - column * 20;
    const std::int64_t z = 24 + row * 40 + (west ? 0 : 20);
    auto& unit = zarn_sim::testing::place_unit(sim, 0, west ? 0 : 1, {Fx::from_int(x), Fx(), Fx::from_int(z)});
    unit.heading = west ? 16384 : -16384;
    unit.route.end = FxVec3{Fx::from_int(2048 - x), Fx(), Fx::from_int(z)};
    unit.route.destination = unit.route.end;
  }
  return sim;
}

void movement_tick(zarn_sim::sim::Sim& sim) {
  sim.frame += 1;
  sim.seam->rebuild_unit_grid(sim);
  sim.move_ground_units();
  sim.crowd_units();
}

std::uint64_t fold(const zarn_sim::sim::Sim& sim) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (const std::uint64_t word : zarn_sim::testing::state_words(sim)) hash = (hash ^ word) * 0x100000001B3ull;
  return hash;
}

// The state fold after 40 ticks: on `threads` threads of the pool, or on the calling thread (0).
std::uint64_t forty_ticks(std::size_t units, int threads) {
  zarn_sim::sim::Sim sim = moving_battle(units, threads > 0);
  tbb::task_arena arena(threads > 0 ? threads : 1);
  arena.execute([&] {
    for (int tick = 0; tick < 40; ++tick) movement_tick(sim);
  });
  return fold(sim);
}

void BM_MovementTick(benchmark::State& state) {
  const auto units = static_cast<std::size_t>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const std::uint64_t checksum = forty_ticks(units, threads);
  if (checksum != forty_ticks(units, 0)) {
    state.SkipWithError("the pooled movement differs from the calling thread's");
    return;
  }
  zarn_sim::sim::Sim sim = moving_battle(units, threads > 0);
  tbb::task_arena arena(threads > 0 ? threads : 1);
  for (auto _ : state) arena.execute([&] { movement_tick(sim); });
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.counters["checksum"] = static_cast<double>(checksum & 0xFFFFFFFFu);
}
BENCHMARK(BM_MovementTick)
    ->ArgsProduct({{2000, 5000}, {0, 1, 2, 3}})
    ->ArgNames({"units", "threads"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
