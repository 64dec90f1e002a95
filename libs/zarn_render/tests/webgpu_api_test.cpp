// Our declarations of the GPU layer's C API against the running library: if a struct layout or an
// enum value were off, these frames, compute results or messages would come out wrong.
#include <gtest/gtest.h>

#include <cstring>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/memory_guard.hpp"
#include "zarn_render/readback.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render {
namespace {

using testing::headless_gpu;

TEST(WebGpuApi, InstanceCapabilitiesAllowTimedWaits) {
  WGPUInstanceCapabilities capabilities{};
  ASSERT_EQ(wgpuGetInstanceCapabilities(&capabilities), WGPUStatus_Success);
  EXPECT_EQ(capabilities.timedWaitAnyEnable, 1U);
  EXPECT_GE(capabilities.timedWaitAnyMaxCount, 1U);
}

TEST(WebGpuApi, AdapterAndDeviceAreWhatWeAskedFor) {
  const gpu::Gpu& gpu = headless_gpu();
  const gpu::AdapterFacts& facts = gpu.adapter_facts();
  EXPECT_FALSE(facts.name.empty());
  EXPECT_EQ(facts.backend, WGPUBackendType_Vulkan) << "the software Vulkan adapter is the default";
  EXPECT_EQ(facts.level, WGPUFeatureLevel_Core);
  WGPULimits limits{};
  ASSERT_EQ(wgpuDeviceGetLimits(gpu.device().get(), &limits), WGPUStatus_Success);
  // Raised to the adapter's (capped) values; the rest stay the defaults.
  EXPECT_EQ(limits.maxTextureDimension2D, 16384U);
  EXPECT_EQ(limits.maxTextureArrayLayers, 2048U);
  EXPECT_EQ(limits.maxBindGroups, 4U);
  EXPECT_EQ(limits.maxSampledTexturesPerShaderStage, 16U);
  EXPECT_EQ(limits.maxUniformBufferBindingSize, 65536U);
  EXPECT_EQ(limits.maxComputeWorkgroupSizeX, 256U);
  EXPECT_NE(wgpuDeviceHasFeature(gpu.device().get(), WGPUFeatureName_TimestampQuery), 0U);
}

TEST(WebGpuApi, OffscreenFrameReadsBackPixelExact) {
  const gpu::Gpu& gpu = headless_gpu();
  constexpr uint32_t kWidth = 300;
  constexpr uint32_t kHeight = 260;
  const testing::PatternScene scene(gpu, WGPUTextureFormat_RGBA8Unorm);
  const testing::Target target = testing::make_target(gpu, kWidth, kHeight, WGPUTextureFormat_RGBA8Unorm);
  const auto encoder = testing::make_encoder(gpu, "frame");
  scene.encode(encoder, target.view);
  PendingReadback pending = encode_readback(gpu.device(), encoder, target.texture);
  testing::submit(gpu, encoder);
  const auto picture = finish_readback(gpu, std::move(pending));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, kWidth);
  EXPECT_EQ(picture->height, kHeight);
  const std::vector<uint8_t> expected = testing::PatternScene::expected(kWidth, kHeight);
  ASSERT_EQ(picture->rgba.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(picture->rgba[i], expected[i]) << "byte " << i << " (pixel " << i / 4 % kWidth << ", " << i / 4 / kWidth
                                             << ")";
  }
}

// A compute shader through an explicit bind group layout and pipeline layout (their entries carry the
// fields of this revision: the binding array size and the immediate-data size).
TEST(WebGpuApi, ComputeShaderResult) {
  const gpu::Gpu& gpu = headless_gpu();
  constexpr uint32_t kCount = 1000;
  const auto module = testing::compile_wgsl(gpu, "squares", R"(
@group(0) @binding(0) var<storage, read_write> values: array<u32>;
@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) id: vec3u) {
  if (id.x < arrayLength(&values)) {
    values[id.x] = values[id.x] * values[id.x] + 7u;
  }
}
)");
  ASSERT_TRUE(module) << module.error();

  WGPUBindGroupLayoutEntry entry{};
  entry.binding = 0;
  entry.visibility = WGPUShaderStage_Compute;
  entry.bindingArraySize = 0;
  entry.buffer.type = WGPUBufferBindingType_Storage;
  WGPUBindGroupLayoutDescriptor layout_descriptor{};
  layout_descriptor.entryCount = 1;
  layout_descriptor.entries = &entry;
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  const auto group_layout =
      gpu::BindGroupLayout::adopt(wgpuDeviceCreateBindGroupLayout(gpu.device().get(), &layout_descriptor));
  const WGPUBindGroupLayout raw_layout = group_layout.get();
  WGPUPipelineLayoutDescriptor pipeline_layout_descriptor{};
  pipeline_layout_descriptor.bindGroupLayoutCount = 1;
  pipeline_layout_descriptor.bindGroupLayouts = &raw_layout;
  pipeline_layout_descriptor.immediateSize = 0;
  const auto pipeline_layout =
      gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(gpu.device().get(), &pipeline_layout_descriptor));
  WGPUComputePipelineDescriptor pipeline_descriptor{};
  pipeline_descriptor.layout = pipeline_layout.get();
  pipeline_descriptor.compute.module = module->get();
  pipeline_descriptor.compute.entryPoint = gpu::view_of("main");
  const auto pipeline =
      gpu::ComputePipeline::adopt(wgpuDeviceCreateComputePipeline(gpu.device().get(), &pipeline_descriptor));

  std::vector<uint32_t> input(kCount);
  for (uint32_t i = 0; i < kCount; ++i) {
    input[i] = i;
  }
  const uint64_t bytes = kCount * sizeof(uint32_t);
  WGPUBufferDescriptor storage_descriptor{};
  storage_descriptor.usage = WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst;
  storage_descriptor.size = bytes;
  const auto storage = gpu::Buffer::adopt(wgpuDeviceCreateBuffer(gpu.device().get(), &storage_descriptor));
  wgpuQueueWriteBuffer(gpu.queue().get(), storage.get(), 0, input.data(), bytes);
  WGPUBufferDescriptor read_descriptor{};
  read_descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
  read_descriptor.size = bytes;
  const auto readable = gpu::Buffer::adopt(wgpuDeviceCreateBuffer(gpu.device().get(), &read_descriptor));

  WGPUBindGroupEntry binding{};
  binding.binding = 0;
  binding.buffer = storage.get();
  binding.size = bytes;
  WGPUBindGroupDescriptor group_descriptor{};
  group_descriptor.layout = group_layout.get();
  group_descriptor.entryCount = 1;
  group_descriptor.entries = &binding;
  const auto group = gpu::BindGroup::adopt(wgpuDeviceCreateBindGroup(gpu.device().get(), &group_descriptor));
  const auto problem = gpu::pop_error_scope(gpu.instance(), gpu.device());
  ASSERT_FALSE(problem) << problem->description;

  const auto encoder = testing::make_encoder(gpu, "compute");
  const auto pass = gpu::ComputePass::adopt(wgpuCommandEncoderBeginComputePass(encoder.get(), nullptr));
  wgpuComputePassEncoderSetPipeline(pass.get(), pipeline.get());
  wgpuComputePassEncoderSetBindGroup(pass.get(), 0, group.get(), 0, nullptr);
  wgpuComputePassEncoderDispatchWorkgroups(pass.get(), (kCount + 63) / 64, 1, 1);
  wgpuComputePassEncoderEnd(pass.get());
  wgpuCommandEncoderCopyBufferToBuffer(encoder.get(), storage.get(), 0, readable.get(), 0, bytes);
  testing::submit(gpu, encoder);

  WGPUMapAsyncStatus mapped = WGPUMapAsyncStatus_Error;
  WGPUBufferMapCallbackInfo info{};
  info.mode = WGPUCallbackMode_WaitAnyOnly;
  info.callback = [](WGPUMapAsyncStatus status, WGPUStringView, void* userdata, void*) {
    *static_cast<WGPUMapAsyncStatus*>(userdata) = status;
  };
  info.userdata1 = &mapped;
  ASSERT_EQ(gpu::wait_for(gpu.instance(), wgpuBufferMapAsync(readable.get(), WGPUMapMode_Read, 0, bytes, info)),
            WGPUWaitStatus_Success);
  ASSERT_EQ(mapped, WGPUMapAsyncStatus_Success);
  std::vector<uint32_t> output(kCount);
  std::memcpy(output.data(), wgpuBufferGetConstMappedRange(readable.get(), 0, bytes), bytes);
  wgpuBufferUnmap(readable.get());
  for (uint32_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(output[i], i * i + 7U) << "element " << i;
  }
}

TEST(WebGpuApi, BrokenShaderGivesItsMessage) {
  const auto module = testing::compile_wgsl(headless_gpu(), "broken", R"(
@fragment
fn main() -> @location(0) vec4f {
  return vec4f(undeclared_name, 0.0, 0.0, 1.0);
}
)");
  ASSERT_FALSE(module);
  EXPECT_NE(module.error().find("undeclared_name"), std::string::npos) << module.error();
}

// Errors outside any scope go to the handler installed with the device, and on to the log.
TEST(WebGpuApi, UncapturedErrorsReachTheLog) {
  const gpu::Gpu& gpu = headless_gpu();
  gpu::reset_uncaptured_for_tests();
  zarn_base::testing::LogCapture log;
  WGPUBufferDescriptor descriptor{};
  descriptor.label = gpu::view_of("unusable");
  descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_Storage;  // not allowed together
  descriptor.size = 16;
  const auto buffer = gpu::Buffer::adopt(wgpuDeviceCreateBuffer(gpu.device().get(), &descriptor));
  wgpuInstanceProcessEvents(gpu.instance().get());
  const auto errors = log.texts("zarn_render", spdlog::level::err);
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_EQ(errors[0].rfind("webgpu: ", 0), 0U) << errors[0];
  EXPECT_NE(errors[0].find("unusable"), std::string::npos) << errors[0];
}

// A device lost by accident raises DEVICE_LOST and says so; one the program released does not.
TEST(WebGpuApi, DeviceLossIsSignalled) {
  testing::keep_graphics_drivers_loaded();
  {
    auto released = gpu::Gpu::create_headless(false);
    ASSERT_TRUE(released) << released.error();
  }
  EXPECT_FALSE(gpu::DEVICE_LOST.load()) << "releasing a device is not losing it";
  zarn_base::testing::LogCapture log;
  auto lost = gpu::Gpu::create_headless(false);
  ASSERT_TRUE(lost) << lost.error();
  wgpuDeviceForceLoss(lost->device().get(), WGPUDeviceLostReason_Unknown, gpu::view_of("the card fell off"));
  wgpuInstanceProcessEvents(lost->instance().get());
  EXPECT_TRUE(gpu::DEVICE_LOST.load());
  EXPECT_TRUE(log.contains("zarn_render", spdlog::level::err,
                           "webgpu: the graphics device was lost (unknown): the card fell off"));
}

}  // namespace
}  // namespace zarn_render
