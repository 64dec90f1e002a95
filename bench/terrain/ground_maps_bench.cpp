// The ground maps: the baked sky visibility of a 1024 x 1024 map, footprints of 5,000 polygons, the
// detail texture's layers and its whole build on the software device, a full relief-shadow fill of a
// 1024 x 1024 cell map (2048 x 2048 texels), and contact occlusion's prepare and draw of 2,000
// occluders.
#include <benchmark/benchmark.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "zarn_render/occlusion_gpu.hpp"
#include "zarn_render/terrain_detail_gpu.hpp"
#include "zarn_render/terrain_shadow_gpu.hpp"
#include "zarn_render/testing/heightmap.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

using namespace zarn_render;

float hills(uint32_t x, uint32_t z, uint32_t side) {
  const float u = float(x) / float(side) * 40.0F;
  const float v = float(z) / float(side) * 40.0F;
  return 70.0F + 40.0F * std::sin(u) * std::cos(v * 0.7F) + 25.0F * std::sin(u * 0.3F + v * 0.5F);
}

void BM_TerrainVisibility(benchmark::State& state) {
  constexpr uint32_t kSide = 1024;
  std::vector<uint8_t> heights(kSide * kSide);
  for (uint32_t z = 0; z < kSide; ++z) {
    for (uint32_t x = 0; x < kSide; ++x) heights[z * kSide + x] = static_cast<uint8_t>(hills(x, z, kSide));
  }
  for (auto _ : state) benchmark::DoNotOptimize(occlusion::terrain_visibility(kSide, kSide, heights).data());
  state.counters["vertices"] = double(kSide) * kSide;
}
BENCHMARK(BM_TerrainVisibility)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,250 models of four quads each: walls and a roof over a footprint.
void BM_FootprintOf(benchmark::State& state) {
  std::vector<std::vector<occlusion::Point>> polygons;
  for (int i = 0; i < 5000; ++i) {
    const float a = float(i) * 0.37F;
    const float r = 4.0F + float(i % 17);
    const float y = float(i % 5) * 3.0F;
    polygons.push_back({{r * std::cos(a), y, r * std::sin(a)},
                        {r * std::cos(a + 0.4F), y, r * std::sin(a + 0.4F)},
                        {r * std::cos(a + 0.4F), y + 6, r * std::sin(a + 0.4F)},
                        {r * std::cos(a), y + 6, r * std::sin(a)}});
  }
  for (auto _ : state) benchmark::DoNotOptimize(occlusion::Footprint::of(polygons, {}).mask.data());
  state.counters["polygons"] = double(polygons.size());
}
BENCHMARK(BM_FootprintOf)->Unit(benchmark::kMillisecond);

// The ten layers and their faded mip chains from the built-in pictures, on the CPU.
void BM_DetailLayers(benchmark::State& state) {
  const auto pictures = terrain_detail::builtin_pictures();
  for (auto _ : state) {
    for (uint32_t m = 0; m < terrain_detail::kMaterials; ++m) {
      benchmark::DoNotOptimize(terrain_detail::layer_levels(terrain_detail::detail_layer(m, pictures[m])).data());
    }
  }
  state.counters["layers"] = terrain_detail::kMaterials;
}
BENCHMARK(BM_DetailLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole detail texture: layers built and uploaded, bind group made, the card waited for.
void BM_DetailTextureBuild(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  for (auto _ : state) {
    terrain_detail::TerrainDetail detail(gpu.device(), gpu.queue());
    testing::wait_idle(gpu);
    benchmark::DoNotOptimize(detail.bind_group().get());
  }
}
BENCHMARK(BM_DetailTextureBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A full fill of the ground map of a 1024 x 1024 cell map: 2048 x 2048 texels of 8 units.
void BM_GroundMapFill(benchmark::State& state) {
  constexpr uint32_t kSide = 1024;
  const gpu::Gpu& gpu = testing::headless_gpu();
  std::vector<float> heights;
  for (uint32_t z = 0; z < kSide; ++z) {
    for (uint32_t x = 0; x < kSide; ++x) heights.push_back(hills(x, z, kSide));
  }
  const auto heightmap = testing::make_heightmap(gpu, kSide, kSide, heights);
  terrain_shadow::TerrainShadow shadow(gpu.device());
  shadow.set_map(gpu.device(), heightmap.texture.view(), kSide, kSide, 135.0F);
  for (auto _ : state) {
    const auto encoder = testing::make_encoder(gpu, "ground map");
    shadow.update(gpu.queue(), encoder, {0.9F, 0.3F, 0.2F}, true);
    testing::submit(gpu, encoder);
    testing::wait_idle(gpu);
    // Forget the light so the next round fills everything again.
    shadow.set_sea_near(gpu.device(), gpu.queue(), 1, 1, std::vector<uint8_t>{0});
  }
  state.counters["texels"] = double(shadow.plan().map().size[0]) * shadow.plan().map().size[1];
}
BENCHMARK(BM_GroundMapFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 2,000 occluders (masked footprints and rounded boxes) prepared and drawn into the 1024 x 1024 map.
void BM_OcclusionPrepareAndDraw(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  occlusion::OcclusionMap map(gpu.device());
  std::vector<std::vector<occlusion::Point>> box = {
      {{-6, 0, -4}, {6, 0, -4}, {6, 0, 4}, {-6, 0, 4}}, {{-6, 8, -4}, {6, 8, -4}, {6, 8, 4}, {-6, 8, 4}}};
  const std::vector<occlusion::Footprint> footprints(4, occlusion::Footprint::of(box, {}));
  map.upload_masks(gpu.queue(), footprints);
  std::vector<occlusion::Occluder> all;
  for (int i = 0; i < 2000; ++i) {
    const glm::mat4 at = glm::rotate(
        glm::translate(glm::mat4(1.0F), glm::vec3(float(i % 50) * 40.0F + 20.0F, 0, float(i / 50) * 50.0F + 20.0F)),
        float(i) * 0.3F, glm::vec3(0, 1, 0));
    const occlusion::MaskSlot slot = i % 2 == 0 ? map.slots()[std::size_t(i % 4)] : occlusion::MaskSlot{};
    if (auto o = footprints[0].occluder(at, nullptr, slot, 0.8F)) all.push_back(*o);
  }
  for (auto _ : state) {
    auto list = all;
    map.prepare(gpu.device(), gpu.queue(), {0.0F, 0.0F, 2048.0F}, list);
    const auto encoder = testing::make_encoder(gpu, "contact occlusion");
    map.draw(encoder);
    testing::submit(gpu, encoder);
    testing::wait_idle(gpu);
  }
  state.counters["occluders"] = double(all.size());
}
BENCHMARK(BM_OcclusionPrepareAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
