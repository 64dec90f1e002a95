// A vision rebuild of a large battle: 1,000 units of eight players spread over a 512 x 512 map of
// hills and lakes (256 x 256 vision cells), each with sight 400 and every fourth with radar 1,200,
// rebuilt with sight blocked by the terrain (true sight) and as plain discs. The tick rebuilds
// vision every sixth frame, so a rebuild must stay well inside a few frames' budget.
#include <benchmark/benchmark.h>

#include <memory>

#include "zarn_base/log.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;

zarn_sim::sim::Sim vision_battle(std::size_t units) {
  zarn_base::log::set_level(spdlog::level::err);  // the test types have no models
  zarn_sim::testing::UnitData data;
  data.unit("unitname=scout; canmove=1; maxvelocity=2; maxdamage=50;");
  data.unit("unitname=radar; canmove=1; maxvelocity=2; maxdamage=50;");
  zarn_sim::sim::Sim sim =
      zarn_sim::testing::small_battle(data, zarn_sim::testing::terrain_map(512, 512, 7), 8);
  auto types = std::make_shared<zarn_sim::defs::UnitTypes>(*sim.unit_types);
  types->types[0].sight_range = Fx::from_int(400);
  types->types[1].sight_range = Fx::from_int(400);
  types->types[1].radar_range = Fx::from_int(1200);
  sim.unit_types = types;
  sim.frame = 1;
  for (std::size_t i = 0; i < units; ++i) {
    // A scattered but fixed spread over the map's 8,192 world units.
    const std::int64_t x = static_cast<std::int64_t>((i * 7919) % 8192);
    const std::int64_t z = static_cast<std::int64_t>((i * 104729 + 977) % 8192);
    const Fx ground = sim.world.height_at(Fx::from_int(x), Fx::from_int(z));
    zarn_sim::testing::place_unit(sim, i % 4 == 0 ? 1 : 0, static_cast<std::uint8_t>(i % 8),
                                  {Fx::from_int(x), ground, Fx::from_int(z)});
  }
  return sim;
}

void BM_VisionRebuild(benchmark::State& state) {
  zarn_sim::sim::Sim sim = vision_battle(static_cast<std::size_t>(state.range(0)));
  sim.set_true_sight(state.range(1) != 0);
  sim.rebuild_vision();  // the shapes' caches fill once per radius
  for (auto _ : state) {
    sim.rebuild_vision();
    benchmark::DoNotOptimize(sim.vision.team_grids.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  zarn_base::log::set_level(spdlog::level::info);
}
BENCHMARK(BM_VisionRebuild)->ArgNames({"units", "true_sight"})->Args({1000, 1})->Args({1000, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
