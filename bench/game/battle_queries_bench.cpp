// The battle controller's per-frame and per-order queries: the fight list over 5,000 firing units
// spread over a 4,096-unit square (a spectator sees them all), and the extractor-site search at
// radius 1,200 on a 256 x 256-cell map with ore on about one cell in twenty.
#include <benchmark/benchmark.h>

#include <random>

#include "zarn_game/game.hpp"
#include "zarn_game/testing/tiny_battle.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace {

using zarn_sim::fixed::Fx;

constexpr int kFiringUnits = 5000;
constexpr std::uint32_t kMapCells = 256;

void BM_FightsOf5000FiringUnits(benchmark::State& state) {
  auto battle = zarn_solvane::testing::tiny_battle(2, std::nullopt);
  auto& game = battle.game;
  std::mt19937 random(91);
  std::uniform_int_distribution<std::int64_t> place(0, 4095);
  for (int i = 0; i < kFiringUnits; ++i) {
    const zarn_sim::fixed::FxVec3 at{Fx::from_int(place(random)), Fx::from_int(40), Fx::from_int(place(random))};
    const auto owner = static_cast<std::uint8_t>(i % 2);
    auto& unit = zarn_sim::testing::place_unit(game.sim, zarn_solvane::testing::kTank, owner, at);
    unit.weapons[0].target = zarn_sim::unit::Target::Ground{at};
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(game.fights());
  }
  state.SetItemsProcessed(state.iterations() * kFiringUnits);
}
BENCHMARK(BM_FightsOf5000FiringUnits)->Unit(benchmark::kMicrosecond);

void BM_ExtractorSitesRadius1200(benchmark::State& state) {
  auto battle = zarn_solvane::testing::tiny_battle(2, 0, kMapCells);
  auto& world = battle.game.sim.world;
  world.ore.assign(std::size_t{kMapCells} * kMapCells, 0);
  std::mt19937 random(91);
  for (auto& cell : world.ore) {
    if (random() % 20 == 0) cell = 1 + random() % 200;
  }
  const float centre = kMapCells * 16 / 2.0F;
  std::size_t found = 0;
  for (auto _ : state) {
    const auto sites = battle.game.extractor_sites(zarn_solvane::testing::kExtractor, 40, centre, centre, 1200.0F);
    found = sites.size();
    benchmark::DoNotOptimize(sites.data());
  }
  state.counters["sites"] = static_cast<double>(found);
}
BENCHMARK(BM_ExtractorSitesRadius1200)->Unit(benchmark::kMillisecond);

}  // namespace
