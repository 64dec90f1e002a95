#include "zarn_render/frame_groups.hpp"

#include <utility>

#include "zarn_render/layer.hpp"

namespace zarn_render::frame {

WGPUBindGroupEntry buffer_binding(uint32_t binding, const gpu::Buffer& buffer, uint64_t size) {
  WGPUBindGroupEntry entry{};
  entry.binding = binding;
  entry.buffer = buffer.get();
  entry.size = size;
  return entry;
}

WGPUBindGroupEntry view_binding(uint32_t binding, const gpu::TextureView& view) {
  WGPUBindGroupEntry entry{};
  entry.binding = binding;
  entry.textureView = view.get();
  return entry;
}

WGPUBindGroupEntry sampler_binding(uint32_t binding, const gpu::Sampler& sampler) {
  WGPUBindGroupEntry entry{};
  entry.binding = binding;
  entry.sampler = sampler.get();
  return entry;
}

namespace {

FrameGroupResources shared(const FrameGroupSources& s, const gpu::Buffer& uniform, const gpu::TextureView& shadow_map) {
  return {uniform,     shadow_map, s.shadow_compare, s.point_lights, s.light_grid, s.fog_of_war,
          s.linear,    s.occlusion_map, s.cloud_map, s.ground_map, s.traced};
}

}  // namespace

std::vector<WGPUBindGroupEntry> frame_group_entries(const FrameGroupResources& r) {
  std::vector<WGPUBindGroupEntry> entries = {
      buffer_binding(0, r.uniform),       view_binding(1, r.shadow_map),    sampler_binding(2, r.shadow_compare),
      buffer_binding(3, r.point_lights),  buffer_binding(4, r.light_grid),  view_binding(5, r.fog_of_war),
      sampler_binding(6, r.linear),       view_binding(7, r.occlusion_map), view_binding(8, r.cloud_map),
      view_binding(9, r.ground_map),
  };
  if (r.traced) {
    entries.push_back(view_binding(10, r.traced->result));
    entries.push_back(view_binding(11, r.traced->reflections));
    entries.push_back(view_binding(12, r.traced->feature_shadow));
  }
  return entries;
}

gpu::BindGroup frame_group(const gpu::Device& device, std::string_view label, const gpu::BindGroupLayout& layout,
                           const FrameGroupResources& resources) {
  return make_bind_group(device, label, layout, frame_group_entries(resources));
}

gpu::BindGroup make_bind_group(const gpu::Device& device, std::string_view label, const gpu::BindGroupLayout& layout,
                               const std::vector<WGPUBindGroupEntry>& entries) {
  WGPUBindGroupDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.layout = layout.get();
  descriptor.entryCount = entries.size();
  descriptor.entries = entries.data();
  return gpu::BindGroup::adopt(wgpuDeviceCreateBindGroup(device.get(), &descriptor));
}

FrameGroupResources frame_group_resources(const FrameGroupSources& sources) {
  return shared(sources, sources.uniform, sources.shadow_map);
}

FrameGroupResources shadow_pass_group_resources(const FrameGroupSources& sources) {
  FrameGroupResources resources = shared(sources, sources.uniform, sources.shadow_dummy);
  // The shadow pass renders into both shadow maps: neither may be bound.
  if (resources.traced) resources.traced->feature_shadow = sources.shadow_dummy;
  return resources;
}

FrameGroupResources reflection_group_resources(const FrameGroupSources& sources) {
  return shared(sources, sources.reflection_uniform, sources.shadow_map);
}

void rebuild_frame_groups(const gpu::Device& device, const gpu::BindGroupLayout& layout,
                          const FrameGroupSources& sources, FrameGroups& held) {
  FrameGroups made{
      frame_group(device, "frame", layout, frame_group_resources(sources)),
      frame_group(device, "frame (shadow pass)", layout, shadow_pass_group_resources(sources)),
      frame_group(device, "frame (reflection)", layout, reflection_group_resources(sources)),
  };
  // Swap first: the old groups are released when `made` goes out of scope.
  std::swap(held, made);
}

}  // namespace zarn_render::frame
