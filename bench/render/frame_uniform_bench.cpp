// The frame uniform and the mirror's filter chain: filling and writing the uniform per frame, with and
// without the reflection copy (a 1280x720 perspective camera over a loaded map with water), and the
// filter chain over a Half target of 1280x720 (640x360: six levels, five passes) on the software adapter.
#include <benchmark/benchmark.h>

#include "zarn_render/frame.hpp"
#include "zarn_render/frame_groups.hpp"
#include "zarn_render/target.hpp"
#include "zarn_render/frame_uniform.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/reflection.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

using namespace zarn_render;

gpu::Buffer uniform_buffer(const gpu::Device& device) {
  WGPUBufferDescriptor descriptor{};
  descriptor.size = kFrameBytes;
  descriptor.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
  return gpu::Buffer::adopt(wgpuDeviceCreateBuffer(device.get(), &descriptor));
}

// Args: 1 with the mirror pass's copy.
void BM_WriteFrameUniform(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  const gpu::Buffer uniform = uniform_buffer(gpu.device());
  const gpu::Buffer reflection = uniform_buffer(gpu.device());
  camera::Camera cam = camera::Camera::first({1280, 720});
  cam.target = {1024, 0, 1024};
  Lighting lighting;
  lighting.sky = true;
  lighting.hour = 17.5F;
  lighting.overcast = 0.3F;
  frame::FrameScene scene;
  scene.map_loaded = true;
  scene.sea_level = 20;
  scene.map_size = {2048, 2048};
  scene.water_surface = frame::WaterSurfaceInputs{{0.1F, 0.2F, 0.3F}, 0.7F};
  const frame::PassSwitches passes{.mirror = state.range(0) != 0};
  float time = 0;
  for (auto _ : state) {
    cam.yaw += 0.001F;
    const auto lit = frame::begin_frame_lighting(lighting, cam, scene.sky_ground, scene.world_sky);
    benchmark::DoNotOptimize(frame::write_frame_uniform(gpu.queue(), uniform, reflection, cam, lit, {}, {}, scene,
                                                        passes, time += 0.016F));
  }
  testing::wait_idle(gpu);
}
BENCHMARK(BM_WriteFrameUniform)->ArgName("mirror")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ReflectionFilter(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  const auto layout = make_frame_layout(gpu.device(), false);
  auto reflections = reflection::Reflections::create(gpu.device(), layout, false);
  const auto size = reflection::target_size(zarn_config::Reflections::Half, 1280, 720);
  reflections.prepare(gpu.device(), size->x, size->y);
  // A frame group over small placeholder resources: the filter reads only the uniform.
  std::vector<util::Target> textures;
  textures.reserve(8);
  const auto view = [&](WGPUTextureFormat format) {
    textures.emplace_back(gpu.device(), "bench", 1, 1, format, 1, WGPUTextureUsage_TextureBinding);
    return textures.back().view();
  };
  const auto buffer = [&](WGPUBufferUsage usage, uint64_t bytes) {
    WGPUBufferDescriptor descriptor{};
    descriptor.size = bytes;
    descriptor.usage = usage | WGPUBufferUsage_CopyDst;
    return gpu::Buffer::adopt(wgpuDeviceCreateBuffer(gpu.device().get(), &descriptor));
  };
  const auto sampler = [&](bool comparison) {
    WGPUSamplerDescriptor descriptor{};
    descriptor.addressModeU = descriptor.addressModeV = descriptor.addressModeW = WGPUAddressMode_ClampToEdge;
    descriptor.magFilter = descriptor.minFilter = WGPUFilterMode_Linear;
    descriptor.mipmapFilter = WGPUMipmapFilterMode_Nearest;
    descriptor.lodMaxClamp = 32.0F;
    descriptor.compare = comparison ? WGPUCompareFunction_LessEqual : WGPUCompareFunction_Undefined;
    descriptor.maxAnisotropy = 1;
    return gpu::Sampler::adopt(wgpuDeviceCreateSampler(gpu.device().get(), &descriptor));
  };
  const frame::FrameGroupResources resources{
      buffer(WGPUBufferUsage_Uniform, kFrameBytes), view(WGPUTextureFormat_Depth32Float), sampler(true),
      buffer(WGPUBufferUsage_Storage, 32),          buffer(WGPUBufferUsage_Storage, 16),   view(WGPUTextureFormat_RGBA8Unorm),
      sampler(false),                               view(WGPUTextureFormat_RGBA8Unorm),    view(WGPUTextureFormat_RGBA8Unorm),
      view(WGPUTextureFormat_RGBA8Unorm),           std::nullopt};
  const gpu::BindGroup group = frame::frame_group(gpu.device(), "frame", layout, resources);
  for (auto _ : state) {
    const auto encoder = testing::make_encoder(gpu, "reflection filter");
    reflections.filter(encoder, group);
    testing::submit(gpu, encoder);
    testing::wait_idle(gpu);
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReflectionFilter)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
