// Starting a battle and running its unit scripts. Building a battle happens while the players wait
// on the loading screen (a 256 x 256 map with a feature on every eighth cell and 200 unit types);
// spawning is what factories, waves and cheats do (1,000 units with a "Create" script); the script
// phase runs every tick over every unit (1,500 and 6,000 units whose scripts wake every tick), in a
// plain loop and on the data-parallel pool.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "zarn_base/log.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/cob_assembler.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Sim;

constexpr std::uint32_t kMapCells = 256;

zarn_data::feature::FeatureDef feature(std::string name, bool blocking, double metal) {
  zarn_data::feature::FeatureDef def;
  def.name = std::move(name);
  def.blocking = blocking;
  def.metal = metal;
  def.category = metal > 0 ? "metal" : "";
  return def;
}

void BM_SimCreate(benchmark::State& state) {
  zarn_base::log::set_level(spdlog::level::err);
  zarn_sim::testing::UnitData data = zarn_sim::testing::synthetic_unit_data(200);
  data.feature(feature("tree", false, 0)).feature(feature("rock", true, 0)).feature(feature("patch", false, 20));
  auto types = std::make_shared<const zarn_sim::defs::UnitTypes>(data.compile());
  auto game = std::make_shared<const zarn_data::GameData>(data.data());
  auto map = zarn_sim::testing::terrain_map(kMapCells, kMapCells, 3);
  map.feature_names = {"tree", "rock", "patch"};
  for (std::size_t i = 0; i < map.features.size(); ++i) {
    if (i % 8 == 0 && map.features[i] >= map.feature_names.size()) map.features[i] = static_cast<std::uint16_t>(i / 8 % 3);
  }
  zarn_data::map::MapInfo info;
  info.schemas.resize(1);
  info.schemas[0].surface_metal = 2;
  info.max_wind_speed = 2000;
  const std::vector<zarn_sim::unit::PlayerSetup> players(4);
  for (auto _ : state) {
    Sim sim = Sim::create(types, game, map, info, 0, players, 1);
    benchmark::DoNotOptimize(sim.features.data());
  }
  state.counters["cells"] = static_cast<double>(kMapCells) * kMapCells;
}
BENCHMARK(BM_SimCreate)->Unit(benchmark::kMillisecond)->UseRealTime();

// Tanks with a busy script that wakes every tick.
zarn_sim::testing::UnitData scripted_tanks() {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=100;");
  data.file("scripts/tank.cob", zarn_sim::testing::busy_script().bytes());
  return data;
}

FxVec3 spot(std::size_t i) {
  return {Fx::from_int(8 + static_cast<std::int64_t>(i % 250) * 16), Fx(),
          Fx::from_int(8 + static_cast<std::int64_t>(i / 250) * 16)};
}

void BM_SpawnUnits(benchmark::State& state) {
  zarn_base::log::set_level(spdlog::level::err);
  const auto units = static_cast<std::size_t>(state.range(0));
  const Sim empty = zarn_sim::testing::small_battle(scripted_tanks(), zarn_sim::testing::flat_map(kMapCells, kMapCells), 2);
  for (auto _ : state) {
    state.PauseTiming();
    Sim sim = empty.clone();
    state.ResumeTiming();
    for (std::size_t i = 0; i < units; ++i) {
      FxVec3 at = spot(i);
      benchmark::DoNotOptimize(sim.spawn_unit_inner(0, static_cast<std::uint8_t>(i % 2), at, 0, true, 0));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SpawnUnits)->Arg(1000)->ArgNames({"units"})->Unit(benchmark::kMillisecond);

void BM_RunScripts(benchmark::State& state) {
  zarn_base::log::set_level(spdlog::level::err);
  const auto units = static_cast<std::size_t>(state.range(0));
  Sim sim = zarn_sim::testing::small_battle(scripted_tanks(), zarn_sim::testing::flat_map(kMapCells, kMapCells), 2);
  for (std::size_t i = 0; i < units; ++i) {
    FxVec3 at = spot(i);
    sim.spawn_unit_inner(0, static_cast<std::uint8_t>(i % 2), at, 0, true, 0);
  }
  sim.parallel = state.range(1) != 0;
  for (auto _ : state) {
    ++sim.frame;
    sim.run_scripts();
    state.PauseTiming();
    sim.events.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RunScripts)
    ->ArgsProduct({{1500, 6000}, {0, 1}})
    ->ArgNames({"units", "pooled"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
