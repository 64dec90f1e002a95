// The terrain's culling and drawing on a generated 1024 x 1024-cell map (32 x 32 chunks): the
// chunk cull of a frame (CPU), and whole 1280 x 720 frames of the ground on the software device
// under the classic and a perspective camera (plain light), and under the perspective camera with
// the full shading (the finish, the engine's own style, sky light, rain's wet ground and the wind),
// with the chunks drawn as a counter.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "zarn_render/target.hpp"
#include "zarn_render/terrain_pipeline.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/sky_fixture.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"
#include "zarn_render/testing/terrain_scene.hpp"

namespace {

using namespace zarn_render;

constexpr uint32_t kSide = 1024;
constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr float kMapUnits = kSide * 16.0F;

camera::Camera view_of(bool perspective) {
  const glm::vec3 target{kMapUnits / 2, 60.0F, kMapUnits / 2};
  if (perspective) return testing::horizon_camera(kWidth, kHeight, target, 0.6F, 0.9F, 2500.0F);
  return testing::classic_camera(kWidth, kHeight, target, 1.0F);
}

void BM_TerrainCull(benchmark::State& state) {
  const auto view = view_of(state.range(0) != 0);
  const auto rect = view.scene_bounds(false, std::nullopt, 255.0F, 50.0F);
  size_t chunks = 0;
  for (auto _ : state) {
    const auto list = terrain::cull_chunks(kSide / 32, kSide / 32, rect.min_x, rect.min_z, rect.max_x, rect.max_z);
    chunks = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["chunks"] = double(chunks);
  state.SetLabel(state.range(0) != 0 ? "perspective" : "classic");
}
BENCHMARK(BM_TerrainCull)->Arg(0)->Arg(1);

void BM_TerrainFrame(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  static const auto fixture = testing::hilly(kSide);
  auto scene = testing::TerrainScene::make(gpu, fixture);
  if (!scene) std::abort();
  const auto view = view_of(state.range(0) != 0);
  Frame frame = testing::terrain_frame(view, state.range(0) == 2 ? 8000.0F : 0.0F);
  if (state.range(0) == 2) {
    (void)(*scene)->detail().set_world(gpu.queue(), "Green Planet", {1.0F, 1.0F, 1.0F}, 0.1F);
    frame.world = {2.0F, 50.0F, kMapUnits, kMapUnits};
    frame.sun_dir = {0.55F, 0.62F, 0.56F, 1.6F};
    frame.ambient = {0.25F, 0.28F, 0.34F, 0.0F};
    frame.sky_zenith = {0.35F, 0.5F, 0.75F, 1.0F};
    frame.detail = {1.0F, 0.0F, 0.0F, 0.0F};
    frame.ao = {0.6F, 0.0F, 0.0F, 1.0F};
    frame.water = {0.0F, 0.0F, 0.0F, 1.0F};
    frame.water_extra = {1.0F, 0.0F, 0.0F, 0.0F};
    frame.rain = {0.3F, 0.3F, 1.0F, 0.0F};
    frame.wind = {0.6F, 0.2F, 0.0F, 0.0F};
  }
  (*scene)->set_frame(frame);
  const auto rect = view.scene_bounds(false, std::nullopt, 255.0F, 50.0F);
  const auto colour = testing::make_target(gpu, kWidth, kHeight, WGPUTextureFormat_RGBA32Float);
  const util::Target depth(gpu.device(), "depth", kWidth, kHeight, WGPUTextureFormat_Depth32Float, 1,
                           WGPUTextureUsage_RenderAttachment);
  for (auto _ : state) {
    const auto encoder = testing::make_encoder(gpu, "terrain frame");
    (*scene)->encode(encoder, colour.view, depth.view(), rect);
    testing::submit(gpu, encoder);
    testing::wait_idle(gpu);
  }
  state.counters["chunks"] = double((*scene)->terrain().scene_count());
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(state.range(0) == 2 ? "perspective, full shading" : state.range(0) != 0 ? "perspective" : "classic");
}
BENCHMARK(BM_TerrainFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
