// The tick's adjacency refresh when every building changed at once (as on the first tick of a
// battle that starts with a base): a square block of n x n two-by-two buildings packed edge to edge
// on a 64 x 64 map, each giving metal-make and build-metal bonuses and making metal, so that every
// building takes from up to four neighbours. Sizes: 10 x 10, 20 x 20 and 30 x 30 buildings
// (100, 400 and 900). Neighbours come from the occupancy and yard marks of the cells around each
// footprint.
#include <benchmark/benchmark.h>

#include <memory>

#include "zarn_base/log.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/recording_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Sim;

// The recording fakes, with the real neighbour search and bonuses.
class AdjacencySeam : public zarn_sim::testing::RecordingSeam {
 public:
  std::vector<std::uint32_t> touching(const Sim& sim, const zarn_sim::unit::Footprint& footprint,
                                      std::optional<std::uint32_t> leave_out) override {
    return Seam::touching(sim, footprint, leave_out);
  }
  std::optional<zarn_sim::unit::Adjacency> adjacency_taken(const Sim& sim, const zarn_sim::defs::UnitType& type,
                                                           const zarn_sim::unit::Unit* unit, std::uint8_t owner,
                                                           const zarn_sim::unit::Footprint& footprint,
                                                           std::optional<std::uint32_t> slot) override {
    return Seam::adjacency_taken(sim, type, unit, owner, footprint, slot);
  }
};

void BM_AdjacencyRefresh(benchmark::State& state) {
  zarn_base::log::set_level(spdlog::level::err);
  const auto side = static_cast<std::int32_t>(state.range(0));
  zarn_sim::testing::UnitData data;
  data.unit("unitname=pad; footprintx=2; footprintz=2; extractsmetal=0.001; builder=1; workertime=10;"
            " [adjacency]{[a]{affects=metalmake; add=0.1;}[b]{affects=buildmetal; add=-0.05;}}");
  Sim sim = zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(64, 64), 1);
  sim.seam = std::make_shared<AdjacencySeam>();
  for (std::int32_t z = 0; z < side; ++z) {
    for (std::int32_t x = 0; x < side; ++x) {
      FxVec3 at{Fx::from_int(64 + 32 * x), Fx(), Fx::from_int(64 + 32 * z)};  // corner (2 + 2x, 2 + 2z)
      sim.spawn_unit_inner(0, 0, at, 0, true, 0);
    }
  }
  for (auto _ : state) {
    for (auto& unit : sim.slots.units) {
      if (unit) unit->recorded_footprint.reset();
    }
    sim.refresh_adjacency();
    benchmark::DoNotOptimize(sim.slots.units.back()->adjacency);
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}

BENCHMARK(BM_AdjacencyRefresh)->Arg(10)->Arg(20)->Arg(30)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
