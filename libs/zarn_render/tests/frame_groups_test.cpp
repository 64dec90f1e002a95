// The frame bind groups: what each shared group binds, and the groups made on the device.
#include <gtest/gtest.h>

#include "zarn_render/frame.hpp"
#include "zarn_render/frame_groups.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/target.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::frame {
namespace {

using testing::headless_gpu;

struct Fixture {
  std::vector<util::Target> textures;
  FrameGroupSources sources;
};

gpu::Buffer buffer(const gpu::Device& device, WGPUBufferUsage usage, uint64_t size) {
  WGPUBufferDescriptor descriptor{};
  descriptor.size = size;
  descriptor.usage = usage | WGPUBufferUsage_CopyDst;
  return gpu::Buffer::adopt(wgpuDeviceCreateBuffer(device.get(), &descriptor));
}

gpu::Sampler sampler(const gpu::Device& device, bool comparison) {
  WGPUSamplerDescriptor descriptor{};
  descriptor.addressModeU = descriptor.addressModeV = descriptor.addressModeW = WGPUAddressMode_ClampToEdge;
  descriptor.magFilter = descriptor.minFilter = WGPUFilterMode_Linear;
  descriptor.mipmapFilter = WGPUMipmapFilterMode_Nearest;
  descriptor.lodMaxClamp = 32.0F;
  descriptor.compare = comparison ? WGPUCompareFunction_LessEqual : WGPUCompareFunction_Undefined;
  descriptor.maxAnisotropy = 1;
  return gpu::Sampler::adopt(wgpuDeviceCreateSampler(device.get(), &descriptor));
}

// Distinct small resources for every binding.
Fixture make_fixture(const gpu::Device& device, bool traced) {
  Fixture f;
  f.textures.reserve(16);
  const auto view = [&](std::string_view label, WGPUTextureFormat format) {
    f.textures.emplace_back(device, label, 1, 1, format, 1, WGPUTextureUsage_TextureBinding);
    return f.textures.back().view();
  };
  FrameGroupSources& s = f.sources;
  s.uniform = buffer(device, WGPUBufferUsage_Uniform, kFrameBytes);
  s.reflection_uniform = buffer(device, WGPUBufferUsage_Uniform, kFrameBytes);
  s.shadow_map = view("shadow map", WGPUTextureFormat_Depth32Float);
  s.shadow_dummy = view("shadow dummy", WGPUTextureFormat_Depth32Float);
  s.shadow_compare = sampler(device, true);
  s.point_lights = buffer(device, WGPUBufferUsage_Storage, 32);
  s.light_grid = buffer(device, WGPUBufferUsage_Storage, 16);
  s.fog_of_war = view("fog of war", WGPUTextureFormat_RGBA8Unorm);
  s.linear = sampler(device, false);
  s.occlusion_map = view("occlusion", WGPUTextureFormat_RGBA8Unorm);
  s.cloud_map = view("clouds", WGPUTextureFormat_RGBA8Unorm);
  s.ground_map = view("ground dummy", WGPUTextureFormat_RGBA8Unorm);
  if (traced) {
    s.traced = TracedViews{view("rt result", WGPUTextureFormat_RGBA32Float),
                           view("rt reflections", WGPUTextureFormat_RGBA32Float),
                           view("feature shadow map", WGPUTextureFormat_Depth32Float)};
  }
  return f;
}

TEST(FrameGroups, EachSharedGroupBindsItsUniformAndShadowMaps) {
  const Fixture f = make_fixture(headless_gpu().device(), true);
  const FrameGroupSources& s = f.sources;
  const auto frame = frame_group_entries(frame_group_resources(s));
  const auto shadow = frame_group_entries(shadow_pass_group_resources(s));
  const auto mirror = frame_group_entries(reflection_group_resources(s));
  for (const auto* entries : {&frame, &shadow, &mirror}) {
    ASSERT_EQ(entries->size(), kFrameLayoutEntriesTraced);
    for (size_t i = 0; i < entries->size(); ++i) EXPECT_EQ((*entries)[i].binding, i);
  }
  EXPECT_EQ(frame[0].buffer, s.uniform.get());
  EXPECT_EQ(shadow[0].buffer, s.uniform.get());
  EXPECT_EQ(mirror[0].buffer, s.reflection_uniform.get());
  EXPECT_EQ(frame[1].textureView, s.shadow_map.get());
  EXPECT_EQ(mirror[1].textureView, s.shadow_map.get());
  EXPECT_EQ(frame[12].textureView, s.traced->feature_shadow.get());
  EXPECT_EQ(mirror[12].textureView, s.traced->feature_shadow.get());
  // The shadow pass renders into both maps: it binds neither.
  for (const auto& entry : shadow) {
    EXPECT_NE(entry.textureView, s.shadow_map.get()) << entry.binding;
    EXPECT_NE(entry.textureView, s.traced->feature_shadow.get()) << entry.binding;
  }
  EXPECT_EQ(shadow[1].textureView, s.shadow_dummy.get());
  EXPECT_EQ(shadow[12].textureView, s.shadow_dummy.get());
  // The rest is shared, in binding order.
  EXPECT_EQ(frame[3].buffer, s.point_lights.get());
  EXPECT_EQ(frame[4].buffer, s.light_grid.get());
  EXPECT_EQ(frame[9].textureView, s.ground_map.get());
  EXPECT_EQ(frame[10].textureView, s.traced->result.get());
  EXPECT_EQ(frame[11].textureView, s.traced->reflections.get());
}

TEST(FrameGroups, RebuildMakesValidGroupsAndReplacesTheHeldOnes) {
  const gpu::Gpu& gpu = headless_gpu();
  for (const bool traced : {false, true}) {
    SCOPED_TRACE(traced ? "ray tracing" : "plain");
    const Fixture f = make_fixture(gpu.device(), traced);
    const auto layout = make_frame_layout(gpu.device(), traced);
    EXPECT_EQ(frame_group_entries(frame_group_resources(f.sources)).size(),
              traced ? kFrameLayoutEntriesTraced : kFrameLayoutEntries);
    FrameGroups held;
    wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
    rebuild_frame_groups(gpu.device(), layout, f.sources, held);
    const FrameGroups first = held;
    rebuild_frame_groups(gpu.device(), layout, f.sources, held);
    const auto error = gpu::pop_error_scope(gpu.instance(), gpu.device());
    ASSERT_FALSE(error) << error->description;
    EXPECT_TRUE(held.frame && held.shadow_pass && held.reflection);
    EXPECT_FALSE(held.frame == first.frame);
  }
}

}  // namespace
}  // namespace zarn_render::frame
