// The kit parts of one piece on synthetic pieces of stated sizes: a 2,048-face deck (the largest
// piece that still gets the twin and room searches) under a 2,048-face deck of another piece, and
// a vehicle hull with two 8 x 2 sides that take wheels and tracks and a deck that takes a plate.
#include <benchmark/benchmark.h>

#include <vector>

#include "zarn_render/model/kit/build.hpp"
#include "zarn_render/testing/kit_fixtures.hpp"

namespace {

using namespace zarn_render::model;

// 32 x 64 squares of side 3 (2,048 faces, 8,192 vertices), with 2,048 neighbours 0.3 above them.
void BM_KitBuildDeck(benchmark::State& state) {
  const std::vector<kit::KitFace> faces = zarn_render::testing::kit_deck(32, 64, 3, 0, kit::kRolePlate);
  const std::vector<kit::Neighbour> neighbours =
      zarn_render::testing::kit_neighbours(zarn_render::testing::kit_deck(32, 64, 3, 0.3f, kit::kRolePlate), 1);
  std::uint32_t plates = 0;
  for (auto _ : state) {
    kit::Allowance allowance;
    const kit::Kit built = kit::build(faces, {neighbours, 0, {0, 0, 0}}, allowance);
    plates = built.plates;
    benchmark::DoNotOptimize(built.vertices.data());
  }
  state.counters["faces"] = static_cast<double>(faces.size());
  state.counters["plates"] = plates;
}
BENCHMARK(BM_KitBuildDeck)->Unit(benchmark::kMillisecond);

// Two 8 x 2 sides (5 wheels each with their track) and a 3 x 8 deck.
void BM_KitBuildVehicle(benchmark::State& state) {
  const std::vector<kit::KitFace> faces = zarn_render::testing::kit_vehicle();
  std::size_t vertices = 0;
  for (auto _ : state) {
    kit::Allowance allowance;
    const kit::Kit built = kit::build(faces, {}, allowance);
    vertices = built.vertices.size();
    benchmark::DoNotOptimize(built.vertices.data());
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_KitBuildVehicle)->Unit(benchmark::kMicrosecond);

}  // namespace
