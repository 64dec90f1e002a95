// The orders-ahead preview of a paused battle: copying the simulation with its units and applying
// the waiting commands to the copy, then putting the true simulation back, at 2,000 and 5,000 units.
#include <benchmark/benchmark.h>

#include <random>

#include "zarn_game/game.hpp"
#include "zarn_game/testing/tiny_battle.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace {

using zarn_sim::fixed::Fx;
namespace game = zarn_solvane::game;

void BM_OrdersAheadPreview(benchmark::State& state) {
  auto battle = zarn_solvane::testing::tiny_battle(2, 0, 256);
  auto& g = battle.game;
  std::mt19937 random(93);
  std::uniform_int_distribution<std::int64_t> place(0, 4095);
  const auto units = state.range(0);
  for (std::int64_t i = 0; i < units; ++i) {
    const zarn_sim::fixed::FxVec3 at{Fx::from_int(place(random)), Fx(), Fx::from_int(place(random))};
    zarn_sim::testing::place_unit(g.sim, zarn_solvane::testing::kTank, static_cast<std::uint8_t>(i % 2), at);
  }
  const zarn_sim::fixed::FxVec3 goal{Fx::from_int(2048), Fx(), Fx::from_int(2048)};
  g.pending.push_back(zarn_sim::sim::Command::SetStates{0, {battle.units[zarn_solvane::testing::kTank]}, 0, 0});
  g.pending.push_back(zarn_sim::sim::Command::Order{
      0, {battle.units[zarn_solvane::testing::kTank]}, zarn_sim::unit::Order::Move{goal}, false});
  for (auto _ : state) {
    g.show_orders_ahead();
    benchmark::DoNotOptimize(g.sim.frame);
    g.drop_preview();
  }
  state.SetItemsProcessed(state.iterations() * units);
}
BENCHMARK(BM_OrdersAheadPreview)->Arg(2000)->Arg(5000)->ArgName("units")->Unit(benchmark::kMicrosecond);

}  // namespace
