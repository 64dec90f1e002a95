// GPU particles on the software adapter: the CPU plan of a frame's 1,000 bursts; one frame's compute
// passes (emission of nothing new, planning, simulation, compaction and the depth sort) at 262,144
// live particles, half additive with flames (both layers sorted) and half smoke, wall time with the
// wait for the card; the sort alone over a full layer of 2^20 particles; and a whole frame at
// 1280x720 (compute passes and both layers drawn) with 65,536 live particles.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "zarn_render/gpu_particles.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/particle_pass.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

using namespace zarn_render;
namespace gp = gpu_particles;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;

gp::ParticleBurst cloud(gp::ParticleKind kind, uint32_t count) {
  gp::ParticleBurst b;
  b.kind = static_cast<uint32_t>(kind);
  b.count = count;
  b.centre = {640.0F, 100.0F, 360.0F};
  b.radius = 300.0F;
  b.squash = 0.5F;
  b.speed = {5.0F, 30.0F};
  b.life = {1000.0F, 1000.0F};
  b.size = {6.0F, 12.0F};
  b.color = {0.8F, 0.6F, 0.4F, 0.8F};
  b.drag = 0.5F;
  return b;
}

// A classic-style frame one world unit a pixel over the picture.
Frame flat_frame(uint32_t width, uint32_t height) {
  Frame frame{};
  frame.view_proj = {2.0F / width, 0, 0, 0, 0, 2.0F / height, 0, 0, 0, 0, 0, 0, -1.0F, -1.0F, 0.5F, 1.0F};
  frame.camera_pos = {640.0F, 360.0F, 1000.0F, 0.0F};
  frame.screen = {float(width), float(height), 1.0F, 0.0F};
  frame.billboard_right = {1.0F, 0.0F, 0.0F, 0.0F};
  frame.billboard_up = {0.0F, 1.0F, 0.0F, 0.0F};
  frame.ambient = {0.5F, 0.5F, 0.5F, 1.0F};
  frame.sun_dir = {0.0F, 1.0F, 0.0F, 1.0F};
  return frame;
}

struct Stage {
  explicit Stage(uint32_t budget, uint32_t live)
      : gpu(testing::headless_gpu()),
        bindings(gpu, false),
        particles(gpu.instance(), gpu.device(), gpu.queue(), bindings.layout(), WGPUTextureFormat_RGBA16Float, 1) {
    testing::FrameInputs inputs;
    inputs.frame = flat_frame(kWidth, kHeight);
    inputs.ground = testing::Texels8{1, 1, {0, 0, 0, 255}};
    bindings.set_inputs(inputs);
    particles.budget = budget;
    const gp::ParticleBurst bursts[] = {cloud(gp::ParticleKind::Fire, live / 2), cloud(gp::ParticleKind::Smoke, live / 2)};
    particles.bursts(bursts);
    frame(nullptr, nullptr);
  }

  // One frame: the compute passes and, given targets, both layers drawn; waits for the card.
  void frame(const testing::Target* colour, const testing::Target* depth) {
    particles.prepare(gpu.device(), gpu.queue(), {.dt = 1.0F / 60.0F, .liquid = std::nullopt,
                                                  .plane = {0.0F, 0.0F, -1.0F, 0.0F}});
    const auto encoder = testing::make_encoder(gpu, "particles");
    particles.encode(encoder);
    if (colour != nullptr) {
      testing::encode_particle_pass(encoder, colour->view, depth->view, true, bindings.group(), particles);
    }
    testing::submit(gpu, encoder);
    particles.after_submit();
    testing::wait_idle(gpu);
  }

  const gpu::Gpu& gpu;
  testing::FrameBindings bindings;
  gp::GpuParticles particles;
};

void BM_ParticlesPlan1000Bursts(benchmark::State& state) {
  const std::deque<gp::ParticleBurst> full(1000, cloud(gp::ParticleKind::Spark, 100));
  uint32_t rounding = gp::kRoundingSeed;
  for (auto _ : state) {
    state.PauseTiming();
    std::deque<gp::ParticleBurst> queue = full;
    state.ResumeTiming();
    benchmark::DoNotOptimize(gp::plan_emission(queue, 1.0F, 262144, rounding));
  }
}
BENCHMARK(BM_ParticlesPlan1000Bursts)->Unit(benchmark::kMicrosecond);

void BM_ParticlesCompute262144(benchmark::State& state) {
  Stage stage(524288, 262144);
  for (auto _ : state) stage.frame(nullptr, nullptr);
  state.counters["particles"] = 262144;
}
BENCHMARK(BM_ParticlesCompute262144)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParticlesSortLayer2p20(benchmark::State& state) {
  const auto& gpu = testing::headless_gpu();
  constexpr uint32_t kCount = 1U << 20;
  gp::Pool pool(gpu.device(), kCount);
  gp::Sorter sorter(gpu.device(), pool);
  std::vector<gp::GpuParticle> particles(kCount);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> spread(-1000.0F, 1000.0F);
  for (auto& p : particles) {
    p.pos = {spread(random), spread(random), spread(random)};
    p.life = 1.0F;
  }
  wgpuQueueWriteBuffer(gpu.queue().get(), pool.lists[1].get(), 0, particles.data(), particles.size() * 64);
  gp::GpuCounters counters;
  counters.back[1] = kCount;
  wgpuQueueWriteBuffer(gpu.queue().get(), pool.counters.get(), 0, &counters, sizeof(counters));
  gp::Indirect args;
  for (uint32_t k = 0; k < 15; ++k) args.sorting[k] = {kCount / 64, 1, 1, 0};
  wgpuQueueWriteBuffer(gpu.queue().get(), pool.indirect.get(), 0, &args, sizeof(args));
  sorter.prepare(gpu.queue(), kCount, 0, {0.0F, 0.0F, -1.0F, 0.0F}, std::nullopt);
  for (auto _ : state) {
    const auto encoder = testing::make_encoder(gpu, "sort");
    {
      WGPUComputePassDescriptor descriptor{};
      const auto pass = gpu::ComputePass::adopt(wgpuCommandEncoderBeginComputePass(encoder.get(), &descriptor));
      sorter.encode(pass, pool, 0);
      wgpuComputePassEncoderEnd(pass.get());
    }
    testing::submit(gpu, encoder);
    testing::wait_idle(gpu);
  }
  state.counters["particles"] = kCount;
}
BENCHMARK(BM_ParticlesSortLayer2p20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParticlesFrame1280x720(benchmark::State& state) {
  Stage stage(131072, 65536);
  const auto colour = testing::make_target(stage.gpu, kWidth, kHeight, WGPUTextureFormat_RGBA16Float);
  const auto depth = testing::make_target(stage.gpu, kWidth, kHeight, WGPUTextureFormat_Depth32Float);
  for (auto _ : state) stage.frame(&colour, &depth);
  state.counters["particles"] = 65536;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParticlesFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
