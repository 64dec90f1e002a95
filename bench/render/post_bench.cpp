// Post-processing on the software adapter at 1280x720: a whole run of the chain (bloom and the
// composite, with and without a lens depth of field) at 1 and 4 samples over a scene already in
// "hdr"; resizing the targets between 1280x720 and 1920x1080; and the CPU side of a run (packing the
// post, bloom and dof uniforms).
#include <benchmark/benchmark.h>

#include "zarn_render/post.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

using namespace zarn_render;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;

post::PostFrame frame_720p() {
  post::PostFrame frame;
  frame.picture_width = kWidth;
  frame.picture_height = kHeight;
  frame.time = 3.0F;
  frame.haze = 1.0F;
  frame.perspective = true;
  frame.near_or_offset = 1.0F;
  frame.far_or_scale = 5000.0F;
  return frame;
}

// Args: samples, depth of field (0/1).
void BM_PostRun1280x720(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  post::Post chain =
      post::Post::create(gpu, WGPUTextureFormat_RGBA8Unorm, kWidth, kHeight, static_cast<uint32_t>(state.range(0)));
  if (state.range(1) != 0) {
    chain.look().mode = post::kDofLens;
    chain.look().blur = 0.01F;
    chain.look().focus = 300.0F;
    chain.look().band = 0.1F;
  }
  const testing::Target output = testing::make_target(gpu, kWidth, kHeight, WGPUTextureFormat_RGBA8Unorm);
  const post::PostFrame frame = frame_720p();
  const auto draw = [&] {
    const auto encoder = testing::make_encoder(gpu, "post");
    chain.run(encoder, output.view, frame);
    testing::submit(gpu, encoder);
    testing::wait_idle(gpu);
  };
  // The software driver compiles each fragment stage at its first draw.
  draw();
  for (auto _ : state) {
    draw();
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PostRun1280x720)
    ->ArgNames({"samples", "dof"})
    ->ArgsProduct({{1, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PostResize720pTo1080p(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  post::Post chain = post::Post::create(gpu, WGPUTextureFormat_RGBA8Unorm, kWidth, kHeight, 4);
  bool large = false;
  for (auto _ : state) {
    large = !large;
    chain.resize(large ? 1920 : kWidth, large ? 1080 : kHeight);
    testing::wait_idle(gpu);
  }
}
BENCHMARK(BM_PostResize720pTo1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PostPackUniforms(benchmark::State& state) {
  post::PostLook look;
  look.mode = post::kDofLens;
  look.blur = 0.01F;
  look.special = post::kPhotoOrdinary;
  const post::PostFrame frame = frame_720p();
  for (auto _ : state) {
    benchmark::DoNotOptimize(post::pack_post_params(look, frame, 0.25F, kWidth, kHeight));
    benchmark::DoNotOptimize(post::pack_bloom_params(kWidth, kHeight, look.threshold));
    benchmark::DoNotOptimize(post::pack_dof_uniform(look, frame, kHeight));
  }
}
BENCHMARK(BM_PostPackUniforms);

}  // namespace
