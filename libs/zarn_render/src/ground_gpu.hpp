// Small creation helpers shared by the GPU side of the ground maps (detail materials, relief
// shadow, contact occlusion). A refusal by the GPU layer goes to an open error scope or the
// uncaptured-error handler, which counts refused allocations for the memory guard; the object is
// then invalid and the GPU layer reports it when used. Any thread that uses the device.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "zarn_render/handles.hpp"

namespace zarn_render::ground_gpu {

gpu::ShaderModule make_module(const gpu::Device& device, std::string_view label, std::string_view wgsl);
gpu::Buffer make_buffer(const gpu::Device& device, std::string_view label, uint64_t size, WGPUBufferUsage usage);
gpu::BindGroupLayout make_layout(const gpu::Device& device, std::string_view label,
                                 std::span<const WGPUBindGroupLayoutEntry> entries);
gpu::PipelineLayout make_pipeline_layout(const gpu::Device& device, std::string_view label,
                                         const gpu::BindGroupLayout& layout);
gpu::BindGroup make_group(const gpu::Device& device, std::string_view label, const gpu::BindGroupLayout& layout,
                          std::span<const WGPUBindGroupEntry> entries);

// A filtering sampler: `address` on u and v, clamped on w, linear magnification and minification,
// the given mip filter, level-of-detail clamp 0 to 32, and the given comparison (none by default).
gpu::Sampler make_sampler(const gpu::Device& device, std::string_view label, WGPUAddressMode address,
                          WGPUMipmapFilterMode mip_filter, uint16_t anisotropy,
                          WGPUCompareFunction compare = WGPUCompareFunction_Undefined);

// Layout entries of one binding.
WGPUBindGroupLayoutEntry uniform_entry(uint32_t binding, WGPUShaderStage visibility);
WGPUBindGroupLayoutEntry texture_entry(uint32_t binding, WGPUShaderStage visibility,
                                       WGPUTextureViewDimension dimension = WGPUTextureViewDimension_2D);
WGPUBindGroupLayoutEntry sampler_entry(uint32_t binding, WGPUShaderStage visibility);

// Writes `bytes` to a 2D texture's mip level and layer, rows of `bytes_per_row`.
void write_texture(const gpu::Queue& queue, const gpu::Texture& texture, uint32_t level, uint32_t layer,
                   uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t bytes_per_row,
                   std::span<const uint8_t> bytes);

}  // namespace zarn_render::ground_gpu
