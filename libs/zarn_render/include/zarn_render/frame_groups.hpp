// The bind groups of "frame layout": one group from its resources (`frame_group`) and the three shared
// groups "frame", "frame (shadow pass)" and "frame (reflection)" (`rebuild_frame_groups`), remade only
// when a texture behind them is replaced. Main thread.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "zarn_render/handles.hpp"

namespace zarn_render::frame {

// Bind group entries of one resource each, and a group made from entries (shared by the renderer's
// other groups).
WGPUBindGroupEntry buffer_binding(uint32_t binding, const gpu::Buffer& buffer, uint64_t size = WGPU_WHOLE_SIZE);
WGPUBindGroupEntry view_binding(uint32_t binding, const gpu::TextureView& view);
WGPUBindGroupEntry sampler_binding(uint32_t binding, const gpu::Sampler& sampler);
gpu::BindGroup make_bind_group(const gpu::Device& device, std::string_view label, const gpu::BindGroupLayout& layout,
                               const std::vector<WGPUBindGroupEntry>& entries);

// The views that ray tracing adds as bindings 10 to 12.
struct TracedViews {
  gpu::TextureView result;
  gpu::TextureView reflections;
  // The feature shadow map, or "shadow dummy" where the pass renders into it.
  gpu::TextureView feature_shadow;
};

// The resources of one frame group, in binding order.
struct FrameGroupResources {
  gpu::Buffer uniform;
  gpu::TextureView shadow_map;
  gpu::Sampler shadow_compare;
  gpu::Buffer point_lights;
  gpu::Buffer light_grid;
  gpu::TextureView fog_of_war;
  gpu::Sampler linear;
  gpu::TextureView occlusion_map;
  gpu::TextureView cloud_map;
  gpu::TextureView ground_map;
  std::optional<TracedViews> traced;
};

// The group's entries: 10, or 13 with the traced views.
std::vector<WGPUBindGroupEntry> frame_group_entries(const FrameGroupResources& resources);
gpu::BindGroup frame_group(const gpu::Device& device, std::string_view label, const gpu::BindGroupLayout& layout,
                           const FrameGroupResources& resources);

// What the three shared groups are made from.
struct FrameGroupSources {
  gpu::Buffer uniform;
  gpu::Buffer reflection_uniform;
  gpu::TextureView shadow_map;
  gpu::TextureView shadow_dummy;
  gpu::Sampler shadow_compare;
  gpu::Buffer point_lights;
  gpu::Buffer light_grid;
  gpu::TextureView fog_of_war;
  gpu::Sampler linear;
  gpu::TextureView occlusion_map;
  gpu::TextureView cloud_map;
  // The relief shadow's ground map, or the 1 x 1 black "ground dummy" before a map is loaded.
  gpu::TextureView ground_map;
  // With ray tracing: the traced result and reflections, and the feature shadow map (or "shadow dummy"
  // when it does not exist).
  std::optional<TracedViews> traced;
};

struct FrameGroups {
  gpu::BindGroup frame;
  gpu::BindGroup shadow_pass;
  gpu::BindGroup reflection;
};

// The resources of each shared group.
FrameGroupResources frame_group_resources(const FrameGroupSources& sources);
FrameGroupResources shadow_pass_group_resources(const FrameGroupSources& sources);
FrameGroupResources reflection_group_resources(const FrameGroupSources& sources);

// Makes the three groups and installs them in `held`; the old ones are released afterwards.
void rebuild_frame_groups(const gpu::Device& device, const gpu::BindGroupLayout& layout,
                          const FrameGroupSources& sources, FrameGroups& held);

}  // namespace zarn_render::frame
