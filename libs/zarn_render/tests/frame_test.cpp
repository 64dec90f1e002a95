// The frame's shared records and layouts: the Frame uniform and the point-light record read back
// field by field through WGSL, the frame and water scene layouts, and render targets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zarn_render/frame.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/lights.hpp"
#include "zarn_render/target.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render {
namespace {

using testing::headless_gpu;

struct FrameField {
  std::string_view wgsl;
  size_t offset;
  int vectors;  // 16-byte rows: 4 for a matrix, 3 for the grade
};

// Every field of the uniform by its WGSL name, with the offset of the C++ field of the same name.
const FrameField kFrameFields[] = {
    {"view_proj", offsetof(Frame, view_proj), 4},
    {"shadow_view_proj", offsetof(Frame, shadow_view_proj), 4},
    {"camera_pos", offsetof(Frame, camera_pos), 1},
    {"sun_dir", offsetof(Frame, sun_dir), 1},
    {"sun_color", offsetof(Frame, sun_color), 1},
    {"ambient", offsetof(Frame, ambient), 1},
    {"world", offsetof(Frame, world), 1},
    {"screen", offsetof(Frame, screen), 1},
    {"fog", offsetof(Frame, fog), 1},
    {"billboard_right", offsetof(Frame, billboard_right), 1},
    {"billboard_up", offsetof(Frame, billboard_up), 1},
    {"water_color", offsetof(Frame, water_color), 1},
    {"water", offsetof(Frame, water), 1},
    {"water_extra", offsetof(Frame, water_extra), 1},
    {"shore_water", offsetof(Frame, shore_water), 1},
    {"shore_land", offsetof(Frame, shore_land), 1},
    {"light_grid_origin", offsetof(Frame, light_grid_origin), 1},
    {"light_grid_dims", offsetof(Frame, light_grid_dims), 1},
    {"los", offsetof(Frame, los), 1},
    {"sky_zenith", offsetof(Frame, sky_zenith), 1},
    {"sky", offsetof(Frame, sky), 1},
    {"ground_beyond", offsetof(Frame, ground_beyond), 1},
    {"beyond_sea", offsetof(Frame, beyond_sea), 1},
    {"beyond_shore", offsetof(Frame, beyond_shore), 1},
    {"inv_view_proj", offsetof(Frame, inv_view_proj), 4},
    {"ao", offsetof(Frame, ao), 1},
    {"ao_map", offsetof(Frame, ao_map), 1},
    {"clouds", offsetof(Frame, clouds), 1},
    {"heat", offsetof(Frame, heat), 1},
    {"ground_bounce", offsetof(Frame, ground_bounce), 1},
    {"detail", offsetof(Frame, detail), 1},
    {"daylight", offsetof(Frame, daylight), 1},
    {"night", offsetof(Frame, night), 1},
    {"celestial", offsetof(Frame, celestial), 1},
    {"terrain_shadow", offsetof(Frame, terrain_shadow), 1},
    {"wind", offsetof(Frame, wind), 1},
    {"rain", offsetof(Frame, rain), 1},
    {"shadow_soft", offsetof(Frame, shadow_soft), 1},
    {"rt", offsetof(Frame, rt), 1},
    {"liquid", offsetof(Frame, liquid), 1},
    {"world_grade", offsetof(Frame, world_grade), 3},
    {"drift", offsetof(Frame, drift), 1},
};

// Each float of the uniform gets its own value; the light grid's counts are whole numbers.
TEST(FrameUniform, EveryFieldReadsBackThroughWgsl) {
  testing::FrameInputs inputs;
  std::array<float, kFrameBytes / 4> floats{};
  for (size_t i = 0; i < floats.size(); ++i) {
    floats[i] = static_cast<float>(i) + 0.25F;
  }
  std::memcpy(static_cast<void*>(&inputs.frame), floats.data(), kFrameBytes);
  inputs.frame.light_grid_dims = {7, 9, 250, 3};

  std::string cases = "fn case_value(index: u32) -> vec4<f32> {\n  switch index {\n";
  std::vector<size_t> row_offsets;
  for (const FrameField& field : kFrameFields) {
    for (int row = 0; row < field.vectors; ++row) {
      std::string read = "frame." + std::string(field.wgsl);
      if (field.vectors > 1) read += "[" + std::to_string(row) + "]";
      if (field.wgsl == "light_grid_dims") read = "vec4<f32>(" + read + ")";
      cases += "    case " + std::to_string(row_offsets.size()) + "u: { return " + read + "; }\n";
      row_offsets.push_back(field.offset + static_cast<size_t>(row) * 16);
    }
  }
  cases += "    default: { return vec4<f32>(-1.0); }\n  }\n}\n";
  ASSERT_EQ(row_offsets.size() * 16, kFrameBytes);

  const auto values = testing::evaluate_cases(headless_gpu(), inputs, cases, static_cast<uint32_t>(row_offsets.size()));
  ASSERT_TRUE(values) << values.error();
  const auto bytes = frame_bytes(inputs.frame);
  for (size_t row = 0; row < row_offsets.size(); ++row) {
    const size_t offset = row_offsets[row];
    for (size_t lane = 0; lane < 4; ++lane) {
      float expected = 0;
      if (offset == offsetof(Frame, light_grid_dims)) {
        expected = static_cast<float>(inputs.frame.light_grid_dims[lane]);
      } else {
        std::memcpy(&expected, bytes.data() + offset + lane * 4, 4);
      }
      EXPECT_EQ((*values)[row][lane], expected) << "row " << row << " (byte " << offset << ") lane " << lane;
    }
  }
}

TEST(FrameUniform, PointLightsAndGridReadBackThroughWgsl) {
  testing::FrameInputs inputs;
  inputs.point_lights = {{{1, 2, 3, 4}, {5, 6, 7, 8}}, {{10, 20, 30, -40}, {0.5F, 0.25F, 0, 1.0F / 1600}}};
  inputs.light_grid = {0x00020002U, 5, 1, 0};
  const auto values = testing::evaluate_cases(headless_gpu(), inputs, R"(
fn case_value(index: u32) -> vec4<f32> {
  switch index {
    case 0u: { return point_lights[1].pos_radius; }
    case 1u: { return point_lights[1].color; }
    default: { return vec4<f32>(f32(light_grid[0] >> 16u), f32(light_grid[1]), f32(light_grid[2]), 0.0); }
  }
}
)",
                                              3);
  ASSERT_TRUE(values) << values.error();
  EXPECT_EQ((*values)[0], (testing::Rgba{10, 20, 30, -40}));
  EXPECT_EQ((*values)[1], (testing::Rgba{0.5F, 0.25F, 0, 1.0F / 1600}));
  EXPECT_EQ((*values)[2], (testing::Rgba{2, 5, 1, 0}));
}

TEST(FrameLayout, EntriesFollowTheBindingTable) {
  constexpr WGPUShaderStage kBoth = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment;
  constexpr WGPUShaderStage kFragment = WGPUShaderStage_Fragment;
  enum Kind { Uniform, Storage, Depth, Float, Unfilterable, Comparison, Filtering };
  struct Expected {
    WGPUShaderStage visibility;
    Kind kind;
  };
  const Expected table[] = {{kBoth, Uniform},     {kFragment, Depth},    {kFragment, Comparison},
                            {kBoth, Storage},     {kBoth, Storage},      {kBoth, Float},
                            {kBoth, Filtering},   {kBoth, Float},        {kBoth, Float},
                            {kBoth, Float},       {kFragment, Unfilterable}, {kFragment, Unfilterable},
                            {kFragment, Depth}};
  for (const bool ray_tracing : {false, true}) {
    const auto entries = frame_layout_entries(ray_tracing);
    ASSERT_EQ(entries.size(), ray_tracing ? kFrameLayoutEntriesTraced : kFrameLayoutEntries);
    for (size_t i = 0; i < entries.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "binding " << i);
      const WGPUBindGroupLayoutEntry& entry = entries[i];
      EXPECT_EQ(entry.binding, i);
      EXPECT_EQ(entry.visibility, table[i].visibility);
      EXPECT_EQ(entry.bindingArraySize, 0U);
      EXPECT_EQ(entry.buffer.hasDynamicOffset, 0U);
      EXPECT_EQ(entry.buffer.minBindingSize, 0U);
      EXPECT_EQ(entry.texture.multisampled, 0U);
      const Kind kind = table[i].kind;
      EXPECT_EQ(entry.buffer.type, kind == Uniform   ? WGPUBufferBindingType_Uniform
                                   : kind == Storage ? WGPUBufferBindingType_ReadOnlyStorage
                                                     : WGPUBufferBindingType_BindingNotUsed);
      EXPECT_EQ(entry.sampler.type, kind == Comparison  ? WGPUSamplerBindingType_Comparison
                                    : kind == Filtering ? WGPUSamplerBindingType_Filtering
                                                        : WGPUSamplerBindingType_BindingNotUsed);
      EXPECT_EQ(entry.texture.sampleType, kind == Depth          ? WGPUTextureSampleType_Depth
                                          : kind == Float        ? WGPUTextureSampleType_Float
                                          : kind == Unfilterable ? WGPUTextureSampleType_UnfilterableFloat
                                                                 : WGPUTextureSampleType_BindingNotUsed);
      const bool texture = kind == Depth || kind == Float || kind == Unfilterable;
      EXPECT_EQ(entry.texture.viewDimension,
                texture ? WGPUTextureViewDimension_2D : WGPUTextureViewDimension_Undefined);
    }
  }
}

TEST(FrameLayout, WaterSceneDepthIsMultisampledAboveOneSample) {
  for (const uint32_t samples : {1U, 2U, 4U, 8U}) {
    const auto entries = water_scene_layout_entries(samples);
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].texture.sampleType, WGPUTextureSampleType_Depth);
    EXPECT_EQ(entries[0].texture.multisampled, samples > 1 ? 1U : 0U) << samples;
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].binding, i);
      EXPECT_EQ(entries[i].visibility, WGPUShaderStage_Fragment);
      if (i > 0) {
        EXPECT_EQ(entries[i].texture.sampleType, WGPUTextureSampleType_Float);
      }
    }
  }
}

// The layouts are made without a validation error on the device (their use by pipelines is checked
// by the probe modules of the assembly tests).
TEST(FrameLayout, LayoutsAreAcceptedByTheDevice) {
  const gpu::Gpu& gpu = headless_gpu();
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  const auto plain = make_frame_layout(gpu.device(), false);
  const auto traced = make_frame_layout(gpu.device(), true);
  const auto water_single = make_water_scene_layout(gpu.device(), 1);
  const auto water_multi = make_water_scene_layout(gpu.device(), 4);
  const auto error = gpu::pop_error_scope(gpu.instance(), gpu.device());
  EXPECT_FALSE(error) << error->description;
  EXPECT_TRUE(plain && traced && water_single && water_multi);
}

TEST(RenderTarget, ZeroSidesGiveOnePixelAndTheValuesAreKept) {
  const gpu::Gpu& gpu = headless_gpu();
  struct Case {
    uint32_t width, height, samples;
    WGPUTextureFormat format;
    WGPUTextureUsage usage;
    uint32_t made_width, made_height;
  };
  const Case cases[] = {
      {0, 0, 1, WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst, 1, 1},
      {0, 7, 1, WGPUTextureFormat_Depth32Float, WGPUTextureUsage_RenderAttachment, 1, 7},
      {64, 48, 4, WGPUTextureFormat_RGBA16Float, WGPUTextureUsage_RenderAttachment, 64, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
    const util::Target target(gpu.device(), "test", c.width, c.height, c.format, c.samples, c.usage);
    const auto error = gpu::pop_error_scope(gpu.instance(), gpu.device());
    ASSERT_FALSE(error) << error->description;
    EXPECT_EQ(target.width(), c.made_width);
    EXPECT_EQ(target.height(), c.made_height);
    EXPECT_EQ(wgpuTextureGetWidth(target.texture().get()), c.made_width);
    EXPECT_EQ(wgpuTextureGetHeight(target.texture().get()), c.made_height);
    EXPECT_EQ(wgpuTextureGetFormat(target.texture().get()), c.format);
    EXPECT_EQ(target.sample_count(), c.samples);
    EXPECT_EQ(target.format(), c.format);
    EXPECT_EQ(target.usage(), c.usage);
    EXPECT_EQ(target.depth_or_array_layers(), 1U);
    EXPECT_EQ(target.mip_level_count(), 1U);
    EXPECT_EQ(target.dimension(), WGPUTextureDimension_2D);
    EXPECT_TRUE(target.view());
  }
}

}  // namespace
}  // namespace zarn_render
