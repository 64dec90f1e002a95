// The sky pass, the extended ground and cloud shadows on the software adapter: building the skirt
// mesh at the farthest reach round a 1024 x 1024-cell map (its vertex and triangle counts as
// counters) with and without the upload; the sky pass alone at 1280x720 with clouds, stars and the
// moon in view; and one 512 x 512 cloud shadow map (uniform write and pass).
#include <benchmark/benchmark.h>

#include "zarn_render/clouds.hpp"
#include "zarn_render/sky_pass.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/sky_fixture.hpp"

namespace {

using namespace zarn_render;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;

void BM_SkirtMeshNewReach1e6Map1024(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  const float side = 1024.0F * 16.0F;
  uint32_t vertices = 0;
  uint32_t triangles = 0;
  for (auto _ : state) {
    const sky::SkirtMesh mesh = sky::SkirtMesh::create(gpu, side, side, sky::kMaxSkirtReach);
    vertices = mesh.vertex_count();
    triangles = mesh.index_count() / 3;
    benchmark::DoNotOptimize(mesh.vertices().get());
  }
  state.counters["vertices"] = vertices;
  state.counters["triangles"] = triangles;
}
BENCHMARK(BM_SkirtMeshNewReach1e6Map1024)->Unit(benchmark::kMillisecond);

// The CPU half of the same: the rings and their stitching, without the upload.
void BM_SkirtGeometryReach1e6Map1024(benchmark::State& state) {
  const float side = 1024.0F * 16.0F;
  for (auto _ : state) {
    const sky::SkirtGeometry geometry = sky::skirt_geometry(side, side, sky::kMaxSkirtReach);
    benchmark::DoNotOptimize(geometry.indices.data());
  }
}
BENCHMARK(BM_SkirtGeometryReach1e6Map1024)->Unit(benchmark::kMillisecond);

void BM_SkyPass1280x720CloudsAndStars(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  auto scene = testing::SkyScene::make(gpu, WGPUTextureFormat_RGBA16Float);
  if (!scene) {
    state.SkipWithError(scene.error().c_str());
    return;
  }
  const camera::Camera camera = testing::horizon_camera(kWidth, kHeight, {8192.0F, 0.0F, 8192.0F}, -0.2F, 0.9F, 3000.0F);
  Frame frame = testing::sky_frame(camera);
  frame.fog = {0.05F, 0.06F, 0.1F, 0.00004F};
  frame.sky_zenith = {0.01F, 0.015F, 0.04F, 0.6F};
  frame.sun_dir = {0.1F, 0.45F, -0.89F, 0.24F};
  frame.sun_color = {0.62F, 0.72F, 1.0F, 0.0F};
  frame.sky = {0.03F, 30.0F, camera.far_plane(), 1.0F};
  frame.night = {0.05F, 0.05F, 0.08F, 0.8F};
  frame.world = {40.0F, 0.0F, 16384.0F, 16384.0F};
  scene->set_frame(frame);
  const testing::Target colour = testing::make_target(gpu, kWidth, kHeight, WGPUTextureFormat_RGBA16Float);
  const util::Target depth(gpu.device(), "depth", kWidth, kHeight, sky::kSceneDepthFormat, 1,
                           WGPUTextureUsage_RenderAttachment);
  const auto draw = [&] {
    const auto encoder = testing::make_encoder(gpu, "sky");
    scene->encode(encoder, colour.view, depth.view(), {});
    testing::submit(gpu, encoder);
    testing::wait_idle(gpu);
  };
  // The software driver compiles the fragment stage at its first draw.
  draw();
  for (auto _ : state) draw();
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SkyPass1280x720CloudsAndStars)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CloudShadows512(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  clouds::CloudShadows shadows = clouds::CloudShadows::create(gpu);
  clouds::CloudShadowInputs inputs{.light_dir = {0.3F, 0.8F, -0.2F},
                                   .focus = {4000.0F, 4000.0F},
                                   .drift_speed = 30.0F,
                                   .time = 10.0F,
                                   .cover = 0.6F,
                                   .field_offset = {0.0F, 0.0F}};
  const auto draw = [&] {
    inputs.time += 0.016F;
    shadows.prepare(gpu.queue(), inputs);
    const auto encoder = testing::make_encoder(gpu, "cloud shadows");
    shadows.draw(encoder);
    testing::submit(gpu, encoder);
    testing::wait_idle(gpu);
  };
  draw();
  for (auto _ : state) draw();
  state.counters["maps_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CloudShadows512)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
