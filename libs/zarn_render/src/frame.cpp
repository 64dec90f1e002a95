#include "zarn_render/frame.hpp"

#include <cstring>
#include <type_traits>

#include "zarn_render/layer.hpp"

namespace zarn_render {

constexpr WGPUShaderStage kVertexAndFragment = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment;

WGPUBindGroupLayoutEntry buffer_entry(uint32_t binding, WGPUShaderStage visibility, WGPUBufferBindingType type) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = visibility;
  entry.buffer.type = type;
  return entry;
}

WGPUBindGroupLayoutEntry texture_entry(uint32_t binding, WGPUShaderStage visibility, WGPUTextureSampleType type,
                                       bool multisampled) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = visibility;
  entry.texture.sampleType = type;
  entry.texture.viewDimension = WGPUTextureViewDimension_2D;
  entry.texture.multisampled = multisampled ? 1U : 0U;
  return entry;
}

WGPUBindGroupLayoutEntry sampler_entry(uint32_t binding, WGPUShaderStage visibility, WGPUSamplerBindingType type) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = visibility;
  entry.sampler.type = type;
  return entry;
}

gpu::BindGroupLayout make_layout(const gpu::Device& device, std::string_view label,
                                 const std::vector<WGPUBindGroupLayoutEntry>& entries) {
  WGPUBindGroupLayoutDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.entryCount = entries.size();
  descriptor.entries = entries.data();
  return gpu::BindGroupLayout::adopt(wgpuDeviceCreateBindGroupLayout(device.get(), &descriptor));
}

std::array<std::byte, kFrameBytes> frame_bytes(const Frame& frame) {
  static_assert(std::is_trivially_copyable_v<Frame>);
  std::array<std::byte, kFrameBytes> bytes{};
  std::memcpy(bytes.data(), &frame, kFrameBytes);
  return bytes;
}

std::vector<WGPUBindGroupLayoutEntry> frame_layout_entries(bool ray_tracing) {
  std::vector<WGPUBindGroupLayoutEntry> entries = {
      buffer_entry(0, kVertexAndFragment, WGPUBufferBindingType_Uniform),
      texture_entry(1, WGPUShaderStage_Fragment, WGPUTextureSampleType_Depth),
      sampler_entry(2, WGPUShaderStage_Fragment, WGPUSamplerBindingType_Comparison),
      buffer_entry(3, kVertexAndFragment, WGPUBufferBindingType_ReadOnlyStorage),
      buffer_entry(4, kVertexAndFragment, WGPUBufferBindingType_ReadOnlyStorage),
      texture_entry(5, kVertexAndFragment, WGPUTextureSampleType_Float),
      sampler_entry(6, kVertexAndFragment, WGPUSamplerBindingType_Filtering),
      texture_entry(7, kVertexAndFragment, WGPUTextureSampleType_Float),
      texture_entry(8, kVertexAndFragment, WGPUTextureSampleType_Float),
      texture_entry(9, kVertexAndFragment, WGPUTextureSampleType_Float),
  };
  if (ray_tracing) {
    entries.push_back(texture_entry(10, WGPUShaderStage_Fragment, WGPUTextureSampleType_UnfilterableFloat));
    entries.push_back(texture_entry(11, WGPUShaderStage_Fragment, WGPUTextureSampleType_UnfilterableFloat));
    entries.push_back(texture_entry(12, WGPUShaderStage_Fragment, WGPUTextureSampleType_Depth));
  }
  return entries;
}

gpu::BindGroupLayout make_frame_layout(const gpu::Device& device, bool ray_tracing) {
  return make_layout(device, "frame layout", frame_layout_entries(ray_tracing));
}

std::vector<WGPUBindGroupLayoutEntry> water_scene_layout_entries(uint32_t samples) {
  return {
      texture_entry(0, WGPUShaderStage_Fragment, WGPUTextureSampleType_Depth, samples > 1),
      texture_entry(1, WGPUShaderStage_Fragment, WGPUTextureSampleType_Float),
      texture_entry(2, WGPUShaderStage_Fragment, WGPUTextureSampleType_Float),
  };
}

gpu::BindGroupLayout make_water_scene_layout(const gpu::Device& device, uint32_t samples) {
  return make_layout(device, "water scene", water_scene_layout_entries(samples));
}

}  // namespace zarn_render
