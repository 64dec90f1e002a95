// The terrain's CPU work on generated maps: displayed heights at load, pads relevelled during a
// battle, shore distances, ground picking and map previews.
#include <benchmark/benchmark.h>

#include <cmath>

#include "zarn_render/map_preview.hpp"
#include "zarn_render/terrain.hpp"
#include "zarn_render/terrain_surface.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"
#include "zarn_render/water.hpp"

namespace {

using namespace zarn_render;

using testing::hilly;

class NoUploads : public terrain::TerrainUploads {
 public:
  void heights(const terrain::HeightField&, terrain::CellRect) override {}
  void shore(terrain::CellRect, std::span<const uint8_t> bytes) override { benchmark::DoNotOptimize(bytes.data()); }
  void chunk_tops(terrain::ChunkRange) override {}
};

void BM_DisplayHeights(benchmark::State& state) {
  const auto side = static_cast<uint32_t>(state.range(0));
  const auto fixture = hilly(side);
  for (auto _ : state) {
    auto shown = terrain_surface::display_heights(side, side, fixture.map.heights, false, 50.0F);
    benchmark::DoNotOptimize(shown.data());
  }
  state.counters["cells"] = double(side) * side;
}
BENCHMARK(BM_DisplayHeights)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// 24 building pads added as one batch on a 1024 x 1024 map: pads accepted, the ground levelled,
// shore bytes and the published heights redone for each area.
void BM_RelevelPads(benchmark::State& state) {
  constexpr uint32_t kSide = 1024;
  const auto fixture = hilly(kSide);
  const std::vector<float> shown = terrain_surface::display_heights(kSide, kSide, fixture.map.heights, false, 50.0F);
  std::vector<terrain_pads::Pad> batch;
  for (int32_t i = 0; i < 24; ++i) {
    const int32_t x = 100 + (i % 6) * 140;
    const int32_t z = 120 + (i / 6) * 200;
    const float level = shown[std::size_t(z) * kSide + x] + 2.0F;
    batch.push_back({x, z, x + 3 + i % 3, z + 3 + i % 2, uint64_t(i), level});
  }
  terrain::DrawnStore store;
  NoUploads uploads;
  for (auto _ : state) {
    state.PauseTiming();
    terrain::TerrainHeights heights(testing::height_field(fixture.map, shown));
    store.set(heights.field());
    state.ResumeTiming();
    auto area = heights.add_pads(uploads, batch, store);
    benchmark::DoNotOptimize(area);
  }
}
BENCHMARK(BM_RelevelPads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShoreDistances(benchmark::State& state) {
  constexpr uint32_t kSide = 1024;
  const auto fixture = hilly(kSide);
  const std::vector<float> shown = terrain_surface::display_heights(kSide, kSide, fixture.map.heights, false, 50.0F);
  for (auto _ : state) {
    auto bytes = water::shore_distances(shown, kSide, kSide, {0, 0, int32_t(kSide), int32_t(kSide)}, 50.0F);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_ShoreDistances)->Unit(benchmark::kMillisecond);

// 10,000 picking rays from a camera above a 1024 x 1024 map, fanned over its middle.
void BM_Raycasts(benchmark::State& state) {
  constexpr uint32_t kSide = 1024;
  const auto fixture = hilly(kSide);
  const terrain::HeightField field = testing::height_field(
      fixture.map, terrain_surface::display_heights(kSide, kSide, fixture.map.heights, false, 50.0F));
  for (auto _ : state) {
    int hits = 0;
    for (int i = 0; i < 10000; ++i) {
      const float across = float(i % 100) / 100.0F - 0.5F;
      const float down = float(i / 100) / 100.0F - 0.5F;
      hits += field.raycast({8192.0F, 1500.0F, 6000.0F}, {across, -0.8F, 0.6F + down}).has_value() ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["rays"] = 10000;
}
BENCHMARK(BM_Raycasts)->Unit(benchmark::kMillisecond);

void BM_RenderCells(benchmark::State& state) {
  const auto fixture = hilly(256);
  for (auto _ : state) {
    auto picture = map_preview::render_cells(fixture.map, fixture.palette, 256, 0, 0, 256, 256);
    benchmark::DoNotOptimize(picture.rgba.data());
  }
}
BENCHMARK(BM_RenderCells)->Unit(benchmark::kMillisecond);

}  // namespace
