// The terrain's GPU data on generated maps: building it at map load (the smoothing and the baking
// phases as its log lines time them, and the process's peak memory), a map editor's one-cell height
// change on a 4096 x 4096 map, and the strand clean-up of 2,048 tiles.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_render/terrain_gpu.hpp"
#include "zarn_render/terrain_pipeline.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"

namespace {

using namespace zarn_render;

using testing::hilly;

double peak_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The milliseconds of the first log line starting with `prefix` ("... in 12.3 ms").
double logged_ms(const zarn_base::testing::LogCapture& log, std::string_view prefix) {
  for (const std::string& text : log.texts("zarn_render::terrain", spdlog::level::info)) {
    if (text.starts_with(prefix)) return std::strtod(text.c_str() + prefix.size(), nullptr);
  }
  return -1.0;
}

terrain::TerrainGpu build(const testing::TerrainFixture& fixture) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  const auto layout = terrain::TerrainPipeline::bind_group_layout(gpu.device());
  auto made = terrain::TerrainGpu::create(gpu.device(), gpu.queue(), layout, fixture.map, fixture.palette);
  if (!made) std::abort();
  testing::wait_idle(gpu);
  return std::move(*made);
}

// TerrainGpu::new on a map of `side` x `side` cells with the card waited for; the counters are the
// two timed phases of its log lines and the process's peak resident memory so far.
void BM_TerrainGpuNew(benchmark::State& state) {
  const auto side = static_cast<uint32_t>(state.range(0));
  const auto fixture = hilly(side);
  double smoothed = 0.0;
  double baked = 0.0;
  for (auto _ : state) {
    const zarn_base::testing::LogCapture log;
    const terrain::TerrainGpu terrain = build(fixture);
    benchmark::DoNotOptimize(terrain.bind_group().get());
    smoothed = logged_ms(log, "terrain surface smoothed in ");
    baked = logged_ms(log, "terrain occlusion and shore distances baked in ");
  }
  state.counters["cells"] = double(side) * side;
  state.counters["smooth_ms"] = smoothed;
  state.counters["bake_ms"] = baked;
  state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_TerrainGpuNew)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The map editor raising and lowering one cell in the middle of a 4096 x 4096 map: the displayed
// heights, mips, sky visibility and shore distances of its neighbourhood redone and uploaded.
void BM_UpdateHeightsOneCell(benchmark::State& state) {
  constexpr uint32_t kSide = 4096;
  const auto fixture = hilly(kSide);
  terrain::TerrainGpu terrain = build(fixture);
  std::vector<uint8_t> heights = fixture.map.heights;
  const std::size_t cell = std::size_t{kSide / 2} * kSide + kSide / 2;
  const gpu::Gpu& gpu = testing::headless_gpu();
  for (auto _ : state) {
    heights[cell] = heights[cell] == 200 ? 100 : 200;
    terrain.update_heights(gpu.queue(), heights, kSide / 2, kSide / 2, kSide / 2 + 1, kSide / 2 + 1);
    testing::wait_idle(gpu);
  }
  state.counters["cells"] = double(kSide) * kSide;
}
BENCHMARK(BM_UpdateHeightsOneCell)->Unit(benchmark::kMillisecond)->UseRealTime();

// The strand clean-up of a sloped 256 x 256-cell map with 2,048 distinct tiles: eight rippled ground
// tiles cover three squares in four, and 2,040 tiles with a dark strand somewhere across the same
// ripples share the rest.
void BM_StrandCleanup(benchmark::State& state) {
  constexpr uint32_t kTiles = 2048;
  constexpr uint32_t kGroundTiles = 8;
  constexpr uint32_t kSide = 256;
  auto fixture = hilly(kSide);
  auto& map = fixture.map;
  const zarn_formats::tnt::Tile source = map.tiles[12];
  map.tiles.assign(kTiles, source);
  for (uint32_t t = kGroundTiles; t < kTiles; ++t) {
    const uint32_t column = t % 29 + 1;
    for (uint32_t y = 0; y < 32; ++y) map.tiles[t][y * 32 + (column + y * (t % 3)) % 32] = uint8_t(16 + t % 5);
  }
  for (std::size_t k = 0; k < map.tile_indices.size(); ++k) {
    map.tile_indices[k] = k % 4 != 0 ? uint16_t(k % kGroundTiles)
                                     : uint16_t(kGroundTiles + (k / 4 * 2654435761U >> 7) % (kTiles - kGroundTiles));
  }
  const terrain_strands::StrandMap strands{map.tiles, &fixture.palette, map.tile_indices, map.heights, kSide, kSide};
  std::size_t cleaned = 0;
  for (auto _ : state) {
    const auto result = terrain_strands::clean_map(strands);
    cleaned = result.tiles.size();
    benchmark::DoNotOptimize(result.tiles.data());
  }
  state.counters["tiles"] = kTiles;
  state.counters["cleaned"] = double(cleaned);
}
BENCHMARK(BM_StrandCleanup)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
