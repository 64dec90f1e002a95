// Build-site searches on an open 256 x 256 square map: one search of 64 rings (16,641 footprint
// positions) whose acceptance test refuses every candidate, and `place` with all three of its
// searches (20, 20 and 64 rings) failing on ground threat.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "zarn_ai/lib.hpp"
#include "zarn_ai/testing/kit.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace {

namespace kind = zarn_ai::testing::kind;
using zarn_sim::fixed::Fx;

constexpr std::uint32_t kSide = 256;

zarn_sim::sim::Sim open_battle() {
  auto map = zarn_sim::testing::flat_map(kSide, kSide);
  for (auto& h : map.heights) h = zarn_sim::testing::kAsciiGround;
  auto sim = zarn_sim::testing::small_battle(zarn_ai::testing::ai_unit_data(), map, 2);
  zarn_ai::testing::add_unit(sim, kind::kCommander, 0, 2048, 2048);
  zarn_ai::testing::add_unit(sim, kind::kCommander, 1, 3800, 3800);
  return sim;
}

void BM_FindSiteAllRefused(benchmark::State& state) {
  const auto sim = open_battle();
  const auto ai = zarn_ai::SkirmishAi::with_persona(0, sim, zarn_ai::Difficulty::Hard, zarn_ai::Persona::Balanced);
  const auto rings = static_cast<std::uint32_t>(state.range(0));
  std::uint64_t tried = 0;
  for (auto _ : state) {
    const auto site = ai.find_site(sim, kind::kSolar, Fx::from_int(2048), Fx::from_int(2048), rings,
                                   [&](const zarn_sim::fixed::FxVec3&) {
                                     ++tried;
                                     return false;
                                   });
    benchmark::DoNotOptimize(site);
  }
  state.counters["candidates"] = benchmark::Counter(static_cast<double>(tried) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FindSiteAllRefused)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_PlaceThreeFailingSearches(benchmark::State& state) {
  const auto sim = open_battle();
  auto ai = zarn_ai::SkirmishAi::with_persona(0, sim, zarn_ai::Difficulty::Hard, zarn_ai::Persona::Balanced);
  ai.ground_threat.cells.assign(ai.ground_threat.cells.size(), 1);
  const auto& builder = *sim.slots.units[0];
  const zarn_ai::Plan plan;
  for (auto _ : state) {
    ai.site_cooldowns.clear();
    const auto site = ai.place(sim, builder, kind::kSolar, 0, 300, plan);
    benchmark::DoNotOptimize(site);
  }
}
BENCHMARK(BM_PlaceThreeFailingSearches)->Unit(benchmark::kMillisecond);

}  // namespace
