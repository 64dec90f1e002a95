// The battle view's CPU work: the camera's per-frame steps and measuring the map's surroundings.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "zarn_render/camera.hpp"
#include "zarn_render/sprites.hpp"
#include "zarn_render/surroundings.hpp"

namespace {

using zarn_render::camera::Camera;
using zarn_render::camera::GroundHeights;

// Rolling hills over a 512 x 512 sample map, sampled bilinearly like the drawn heights.
struct Hills {
  uint32_t width = 512;
  uint32_t depth = 512;
  float floor = 0;
  float sample(float x, float z) const { return 120.0F + 80.0F * std::sin(x * 0.004F) * std::cos(z * 0.003F); }
};

Camera low_camera() {
  Camera camera = Camera::first({1280.0F, 720.0F});
  camera.target = {4096.0F, 100.0F, 4096.0F};
  camera.pitch = 0.15F;
  camera.yaw = 0.7F;
  return camera;
}

void BM_KeepAboveGround(benchmark::State& state) {
  const Hills hills;
  Camera camera = low_camera();
  for (auto _ : state) {
    camera.lift = 0;
    camera.keep_above_ground(GroundHeights::of(hills), 1.0F / 60.0F);
    benchmark::DoNotOptimize(camera.lift);
  }
}
BENCHMARK(BM_KeepAboveGround);

void BM_PreciseSlabBounds(benchmark::State& state) {
  const Camera camera = low_camera();
  for (auto _ : state) benchmark::DoNotOptimize(camera.slab_bounds(0.0F, 255.0F, true));
}
BENCHMARK(BM_PreciseSlabBounds);

// Argument: the map's side in height samples.
void BM_MeasureSurroundings(benchmark::State& state) {
  const auto side = static_cast<uint32_t>(state.range(0));
  std::vector<float> heights(static_cast<size_t>(side) * side);
  for (size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<float>((i * 2654435761U) % 97);
  const uint32_t across = side > 3 ? side / 2 : 1;
  std::vector<glm::vec3> tiles(static_cast<size_t>(across) * across, glm::vec3{0.4F, 0.35F, 0.3F});
  for (auto _ : state) {
    benchmark::DoNotOptimize(zarn_render::surroundings::Surroundings::measure(side, side, heights, tiles, 40.0F));
  }
}
BENCHMARK(BM_MeasureSurroundings)->Arg(16)->Arg(1024)->Unit(benchmark::kMicrosecond);

// Adding 10,000 GAF frames of 24 x 24 (a round blob in each) to a fresh atlas, as a battle's effects load.
void BM_AddGafFrames(benchmark::State& state) {
  zarn_formats::gaf::GafFrame frame;
  frame.image = zarn_formats::image::IndexedImage(24, 24, 0);
  for (uint32_t y = 0; y < 24; ++y) {
    for (uint32_t x = 0; x < 24; ++x) {
      const bool drawn = (x - 12.0) * (x - 12.0) + (y - 12.0) * (y - 12.0) < 90.0;
      frame.image.pixels[y * 24 + x] = static_cast<uint8_t>(x * 7 + y);
      frame.image.opaque[y * 24 + x] = drawn ? 1 : 0;
    }
  }
  zarn_formats::image::Palette palette;
  for (auto _ : state) {
    zarn_render::sprites::SpriteAtlas atlas(4096, 16384);
    for (int i = 0; i < 10'000; ++i) benchmark::DoNotOptimize(atlas.add_gaf(frame, palette, false));
  }
}
BENCHMARK(BM_AddGafFrames)->Unit(benchmark::kMillisecond);

}  // namespace
