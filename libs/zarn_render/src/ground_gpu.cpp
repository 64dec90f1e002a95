#include "ground_gpu.hpp"

#include "zarn_render/layer.hpp"

namespace zarn_render::ground_gpu {

gpu::ShaderModule make_module(const gpu::Device& device, std::string_view label, std::string_view wgsl) {
  WGPUShaderSourceWGSL source{};
  source.chain.sType = WGPUSType_ShaderSourceWGSL;
  source.code = gpu::view_of(wgsl);
  WGPUShaderModuleDescriptor descriptor{};
  descriptor.nextInChain = &source.chain;
  descriptor.label = gpu::view_of(label);
  return gpu::ShaderModule::adopt(wgpuDeviceCreateShaderModule(device.get(), &descriptor));
}

gpu::Buffer make_buffer(const gpu::Device& device, std::string_view label, uint64_t size, WGPUBufferUsage usage) {
  WGPUBufferDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.usage = usage;
  descriptor.size = size;
  return gpu::Buffer::adopt(wgpuDeviceCreateBuffer(device.get(), &descriptor));
}

gpu::BindGroupLayout make_layout(const gpu::Device& device, std::string_view label,
                                 std::span<const WGPUBindGroupLayoutEntry> entries) {
  WGPUBindGroupLayoutDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.entryCount = entries.size();
  descriptor.entries = entries.data();
  return gpu::BindGroupLayout::adopt(wgpuDeviceCreateBindGroupLayout(device.get(), &descriptor));
}

gpu::PipelineLayout make_pipeline_layout(const gpu::Device& device, std::string_view label,
                                         const gpu::BindGroupLayout& layout) {
  const WGPUBindGroupLayout raw = layout.get();
  WGPUPipelineLayoutDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.bindGroupLayoutCount = 1;
  descriptor.bindGroupLayouts = &raw;
  return gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(device.get(), &descriptor));
}

gpu::BindGroup make_group(const gpu::Device& device, std::string_view label, const gpu::BindGroupLayout& layout,
                          std::span<const WGPUBindGroupEntry> entries) {
  WGPUBindGroupDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.layout = layout.get();
  descriptor.entryCount = entries.size();
  descriptor.entries = entries.data();
  return gpu::BindGroup::adopt(wgpuDeviceCreateBindGroup(device.get(), &descriptor));
}

gpu::Sampler make_sampler(const gpu::Device& device, std::string_view label, WGPUAddressMode address,
                          WGPUMipmapFilterMode mip_filter, uint16_t anisotropy, WGPUCompareFunction compare) {
  constexpr float kLodClamp = 32.0F;
  WGPUSamplerDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.addressModeU = address;
  descriptor.addressModeV = address;
  descriptor.addressModeW = WGPUAddressMode_ClampToEdge;
  descriptor.magFilter = WGPUFilterMode_Linear;
  descriptor.minFilter = WGPUFilterMode_Linear;
  descriptor.mipmapFilter = mip_filter;
  descriptor.lodMinClamp = 0.0F;
  descriptor.lodMaxClamp = kLodClamp;
  descriptor.maxAnisotropy = anisotropy;
  descriptor.compare = compare;
  return gpu::Sampler::adopt(wgpuDeviceCreateSampler(device.get(), &descriptor));
}

WGPUBindGroupLayoutEntry uniform_entry(uint32_t binding, WGPUShaderStage visibility) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = visibility;
  entry.buffer.type = WGPUBufferBindingType_Uniform;
  return entry;
}

WGPUBindGroupLayoutEntry texture_entry(uint32_t binding, WGPUShaderStage visibility,
                                       WGPUTextureViewDimension dimension) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = visibility;
  entry.texture.sampleType = WGPUTextureSampleType_Float;
  entry.texture.viewDimension = dimension;
  return entry;
}

WGPUBindGroupLayoutEntry sampler_entry(uint32_t binding, WGPUShaderStage visibility) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = visibility;
  entry.sampler.type = WGPUSamplerBindingType_Filtering;
  return entry;
}

void write_texture(const gpu::Queue& queue, const gpu::Texture& texture, uint32_t level, uint32_t layer,
                   uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t bytes_per_row,
                   std::span<const uint8_t> bytes) {
  if (width == 0 || height == 0) return;
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = texture.get();
  destination.mipLevel = level;
  destination.origin = {x, y, layer};
  destination.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferLayout layout{};
  layout.bytesPerRow = bytes_per_row;
  layout.rowsPerImage = height;
  const WGPUExtent3D extent{width, height, 1};
  wgpuQueueWriteTexture(queue.get(), &destination, bytes.data(), bytes.size(), &layout, &extent);
}

}  // namespace zarn_render::ground_gpu
