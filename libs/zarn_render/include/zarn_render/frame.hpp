// The frame's shared GPU records and layouts: the `Frame` uniform (group 0, binding 0 of every scene
// shader, laid out byte for byte as common.wgsl declares it), the "frame layout" of bind group 0 and
// the "water scene" layout. Records are packed on the CPU; the layouts are made once by the
// renderer's construction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "zarn_render/gpu_vectors.hpp"
#include "zarn_render/handles.hpp"

namespace zarn_render {

// The frame uniform, 848 bytes. Meanings of the fields are those of common.wgsl's `Frame`.
struct Frame {
  Mat4 view_proj{};
  Mat4 shadow_view_proj{};
  Vec4 camera_pos{};
  Vec4 sun_dir{};
  Vec4 sun_color{};
  Vec4 ambient{};
  Vec4 world{};
  Vec4 screen{};
  Vec4 fog{};
  Vec4 billboard_right{};
  Vec4 billboard_up{};
  Vec4 water_color{};
  Vec4 water{};
  Vec4 water_extra{};
  Vec4 shore_water{};
  Vec4 shore_land{};
  Vec4 light_grid_origin{};
  UVec4 light_grid_dims{};
  Vec4 los{};
  Vec4 sky_zenith{};
  Vec4 sky{};
  Vec4 ground_beyond{};
  Vec4 beyond_sea{};
  Vec4 beyond_shore{};
  Mat4 inv_view_proj{};
  Vec4 ao{};
  Vec4 ao_map{};
  Vec4 clouds{};
  Vec4 heat{};
  Vec4 ground_bounce{};
  Vec4 detail{};
  Vec4 daylight{};
  Vec4 night{};
  Vec4 celestial{};
  Vec4 terrain_shadow{};
  Vec4 wind{};
  Vec4 rain{};
  Vec4 shadow_soft{};
  Vec4 rt{};
  Vec4 liquid{};
  std::array<Vec4, 3> world_grade{};
  Vec4 drift{};
};

inline constexpr size_t kFrameBytes = 848;
static_assert(sizeof(Frame) == kFrameBytes);
static_assert(offsetof(Frame, view_proj) == 0);
static_assert(offsetof(Frame, shadow_view_proj) == 64);
static_assert(offsetof(Frame, camera_pos) == 128);
static_assert(offsetof(Frame, sun_dir) == 144);
static_assert(offsetof(Frame, sun_color) == 160);
static_assert(offsetof(Frame, ambient) == 176);
static_assert(offsetof(Frame, world) == 192);
static_assert(offsetof(Frame, screen) == 208);
static_assert(offsetof(Frame, fog) == 224);
static_assert(offsetof(Frame, billboard_right) == 240);
static_assert(offsetof(Frame, billboard_up) == 256);
static_assert(offsetof(Frame, water_color) == 272);
static_assert(offsetof(Frame, water) == 288);
static_assert(offsetof(Frame, water_extra) == 304);
static_assert(offsetof(Frame, shore_water) == 320);
static_assert(offsetof(Frame, shore_land) == 336);
static_assert(offsetof(Frame, light_grid_origin) == 352);
static_assert(offsetof(Frame, light_grid_dims) == 368);
static_assert(offsetof(Frame, los) == 384);
static_assert(offsetof(Frame, sky_zenith) == 400);
static_assert(offsetof(Frame, sky) == 416);
static_assert(offsetof(Frame, ground_beyond) == 432);
static_assert(offsetof(Frame, beyond_sea) == 448);
static_assert(offsetof(Frame, beyond_shore) == 464);
static_assert(offsetof(Frame, inv_view_proj) == 480);
static_assert(offsetof(Frame, ao) == 544);
static_assert(offsetof(Frame, ao_map) == 560);
static_assert(offsetof(Frame, clouds) == 576);
static_assert(offsetof(Frame, heat) == 592);
static_assert(offsetof(Frame, ground_bounce) == 608);
static_assert(offsetof(Frame, detail) == 624);
static_assert(offsetof(Frame, daylight) == 640);
static_assert(offsetof(Frame, night) == 656);
static_assert(offsetof(Frame, celestial) == 672);
static_assert(offsetof(Frame, terrain_shadow) == 688);
static_assert(offsetof(Frame, wind) == 704);
static_assert(offsetof(Frame, rain) == 720);
static_assert(offsetof(Frame, shadow_soft) == 736);
static_assert(offsetof(Frame, rt) == 752);
static_assert(offsetof(Frame, liquid) == 768);
static_assert(offsetof(Frame, world_grade) == 784);
static_assert(offsetof(Frame, drift) == 832);

// Bind group layout entries and layouts, as every module of the renderer declares its groups.
WGPUBindGroupLayoutEntry buffer_entry(uint32_t binding, WGPUShaderStage visibility, WGPUBufferBindingType type);
WGPUBindGroupLayoutEntry texture_entry(uint32_t binding, WGPUShaderStage visibility, WGPUTextureSampleType type,
                                       bool multisampled = false);
WGPUBindGroupLayoutEntry sampler_entry(uint32_t binding, WGPUShaderStage visibility, WGPUSamplerBindingType type);
gpu::BindGroupLayout make_layout(const gpu::Device& device, std::string_view label,
                                 const std::vector<WGPUBindGroupLayoutEntry>& entries);

// The uniform's bytes as the GPU reads them (one queue write of 848 bytes).
std::array<std::byte, kFrameBytes> frame_bytes(const Frame& frame);

// The "frame layout": bindings 0 to 9, and 10 to 12 with ray tracing.
inline constexpr size_t kFrameLayoutEntries = 10;
inline constexpr size_t kFrameLayoutEntriesTraced = 13;
std::vector<WGPUBindGroupLayoutEntry> frame_layout_entries(bool ray_tracing);
gpu::BindGroupLayout make_frame_layout(const gpu::Device& device, bool ray_tracing);

// The "water scene" layout: the scene depth (multisampled when `samples` is above 1) and two float
// textures, all read by fragments.
std::vector<WGPUBindGroupLayoutEntry> water_scene_layout_entries(uint32_t samples);
gpu::BindGroupLayout make_water_scene_layout(const gpu::Device& device, uint32_t samples);

}  // namespace zarn_render
