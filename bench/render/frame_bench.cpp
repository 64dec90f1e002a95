// The renderer's frames on the software adapter through its own sub-renderers: a 128 x 128-cell
// map of hills and a sea with 100 point lights, perspective camera, sky and mirror on. Measured: one
// battle frame into a 1280 x 720 off-screen window with 1 and 4 samples (preparation, encoding,
// submission and the wait for the card; frames/s as a counter), the CPU side of a frame alone
// (preparation and encoding, the card's work not awaited), and an off-screen picture of 1920 x 1080.
#include <benchmark/benchmark.h>

#include <memory>

#include "zarn_render/renderer.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"

namespace {

using namespace zarn_render;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr uint32_t kCells = 128;
constexpr uint32_t kLights = 100;
constexpr float kMapUnits = kCells * 16.0F;

std::unique_ptr<Renderer> make_renderer(uint32_t samples) {
  gpu::Gpu gpu = testing::headless_gpu();
  gpu.use_offscreen_surface(kWidth, kHeight);
  auto r = std::make_unique<Renderer>(Renderer::with_gpu(std::move(gpu), kWidth, kHeight, samples));
  const testing::TerrainFixture fixture = testing::hilly(kCells);
  (void)r->load_map(fixture.map, fixture.palette);
  r->lighting.sky = true;
  r->lighting.sun_dir = glm::normalize(glm::vec3(0.4F, 0.8F, 0.3F));
  r->lighting.ambient = glm::vec3(0.35F);
  r->lighting.shadow_strength = 0.6F;
  r->lighting.reflections = zarn_config::Reflections::Full;
  for (uint32_t i = 0; i < kLights; ++i) {
    const float x = kMapUnits * (0.2F + 0.6F * float(i % 10) / 9.0F);
    const float z = kMapUnits * (0.2F + 0.6F * float(i / 10) / 9.0F);
    r->frame_lights.push_back({.position = {x, 140.0F, z}, .colour = glm::vec3(2.0F), .radius = 220.0F});
  }
  return r;
}

camera::Camera view() {
  camera::Camera c = camera::Camera::first({float(kWidth), float(kHeight)});
  c.target = {kMapUnits * 0.5F, 60.0F, kMapUnits * 0.55F};
  c.zoom = float(kHeight) / (kMapUnits * 0.6F);
  c.pitch = 0.6F;
  return c;
}

void BM_BattleFrame1280x720(benchmark::State& state) {
  const auto samples = static_cast<uint32_t>(state.range(0));
  std::unique_ptr<Renderer> r = make_renderer(samples);
  const camera::Camera camera = view();
  for (auto _ : state) {
    r->render(camera);
    testing::wait_idle(r->gpu);
  }
  state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["samples"] = r->samples;
  state.counters["cells"] = double(kCells) * kCells;
  state.counters["lights"] = kLights;
}
BENCHMARK(BM_BattleFrame1280x720)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BattleFramePrepareAndEncode(benchmark::State& state) {
  std::unique_ptr<Renderer> r = make_renderer(1);
  const camera::Camera camera = view();
  uint32_t frames = 0;
  for (auto _ : state) {
    r->render(camera);
    // Keep the card's queue short without timing the wait.
    if (++frames % 4 == 0) {
      state.PauseTiming();
      testing::wait_idle(r->gpu);
      state.ResumeTiming();
    }
  }
  testing::wait_idle(r->gpu);
  state.counters["cells"] = double(kCells) * kCells;
  state.counters["lights"] = kLights;
}
BENCHMARK(BM_BattleFramePrepareAndEncode)->Unit(benchmark::kMillisecond);

void BM_RenderImage1920x1080(benchmark::State& state) {
  std::unique_ptr<Renderer> r = make_renderer(1);
  const camera::Camera camera = view();
  for (auto _ : state) {
    std::optional<Picture> picture = r->render_image(camera, 1920, 1080);
    benchmark::DoNotOptimize(picture);
  }
  state.counters["pixels"] = 1920.0 * 1080.0;
}
BENCHMARK(BM_RenderImage1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
