// GLB model reading: parsing a 50,000-triangle model (250 x 100 quads, 25,351 vertices with
// positions, normals, texture coordinates and colours, 16-bit indices) written by the test writer,
// walking its nodes and reading every accessor, as a model builder does on load.
#include <benchmark/benchmark.h>

#include "zarn_render/glb.hpp"
#include "zarn_render/testing/glb_writer.hpp"

namespace {

constexpr std::uint32_t kColumns = 250;
constexpr std::uint32_t kRows = 100;
constexpr std::int64_t kTriangles = 2 * kColumns * kRows;

void BM_GlbParseAndReadEveryAccessor(benchmark::State& state) {
  using zarn_render::glb::Glb;
  const auto file = zarn_render::testing::triangle_grid_glb(kColumns, kRows);
  for (auto _ : state) {
    const auto glb = Glb::parse(file).value();
    benchmark::DoNotOptimize(glb.walk().value());
    const auto& primitive = glb.json()["meshes"][0]["primitives"][0];
    for (const auto& [name, accessor] : primitive["attributes"].items()) {
      const auto index = accessor.get<std::uint64_t>();
      benchmark::DoNotOptimize(glb.read_vec(index, glb.width(index)).value());
    }
    benchmark::DoNotOptimize(glb.read_indices(primitive["indices"].get<std::uint64_t>()).value());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
  state.SetItemsProcessed(state.iterations() * kTriangles);
  state.counters["triangles"] = static_cast<double>(kTriangles);
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_GlbParseAndReadEveryAccessor)->Unit(benchmark::kMillisecond);

}  // namespace
