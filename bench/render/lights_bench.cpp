// The frame's lights: binning 300 and 5000 lights over a 4096 x 4096 unit view into the light grid on
// the CPU, fitting the sun's shadow map to a moving 1280x720 perspective camera, and whole frames of the "point-lights" picture's scene (a ground, six boxes and
// 256 lights, ray-cast per pixel with the shadow map and the point lights) at 1280x720 on the
// software adapter, each frame binning and writing its lights again.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "zarn_render/lights.hpp"
#include "zarn_render/shadow.hpp"
#include "zarn_render/testing/lit_scene.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

using namespace zarn_render;

// Args: lights. Radii 40..400 units, a third of them beyond the view.
void BM_LightGridBuild(benchmark::State& state) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> place(-2000.0F, 6096.0F);
  std::uniform_real_distribution<float> unit(0.0F, 1.0F);
  std::vector<lights::PointLight> list;
  for (int64_t i = 0; i < state.range(0); ++i) {
    list.push_back({{place(random), 20.0F, place(random)},
                    {unit(random), unit(random), unit(random)},
                    40.0F + 360.0F * unit(random),
                    unit(random) < 0.5F});
  }
  const camera::GroundRect view{0, 0, 4096, 4096};
  for (auto _ : state) {
    lights::LightGrid grid = lights::LightGrid::build(list, view);
    benchmark::DoNotOptimize(grid);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LightGridBuild)->ArgName("lights")->Arg(300)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_UpdateShadowMatrix(benchmark::State& state) {
  camera::Camera camera = camera::Camera::first({1280, 720});
  camera.pitch = 0.7F;
  shadow::ShadowState shadow;
  float step = 0;
  for (auto _ : state) {
    step += 1.0F;
    camera.target = {2000.0F + std::fmod(step, 500.0F), 0.0F, 2000.0F};
    shadow::update_shadow_matrix(shadow, camera, {0.4F, 0.7F, 0.3F});
    benchmark::DoNotOptimize(shadow);
  }
}
BENCHMARK(BM_UpdateShadowMatrix)->Unit(benchmark::kMicrosecond);

void BM_PointLightsFrame1280x720(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  auto scene = testing::LitScene::make(gpu, testing::point_lights_scene(1280, 720, 256), WGPUTextureFormat_RGBA8Unorm);
  if (!scene) {
    state.SkipWithError(scene.error().c_str());
    return;
  }
  const testing::Target target = testing::make_target(gpu, 1280, 720, WGPUTextureFormat_RGBA8Unorm);
  for (auto _ : state) {
    scene->upload_lights();
    const auto encoder = testing::make_encoder(gpu, "point lights frame");
    scene->encode(encoder, target.view);
    testing::submit(gpu, encoder);
    testing::wait_idle(gpu);
  }
  state.counters["lights_on_card"] = static_cast<double>(scene->grid().lights.size());
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PointLightsFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
