#include "zarn_render/gpu_particles/sort.hpp"

#include <cstring>
#include <string>

#include "../ground_gpu.hpp"
#include "zarn_render/frame_groups.hpp"
#include "zarn_render/gpu_particles.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"

namespace zarn_render::gpu_particles {

using frame::buffer_binding;

namespace {

WGPUBindGroupLayoutEntry storage_entry(uint32_t binding, bool read_only) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = WGPUShaderStage_Compute;
  entry.buffer.type = read_only ? WGPUBufferBindingType_ReadOnlyStorage : WGPUBufferBindingType_Storage;
  return entry;
}

}  // namespace

std::vector<uint8_t> sort_records(uint32_t capacity, uint32_t list, const std::array<float, 4>& plane,
                                  const std::optional<std::array<float, 4>>& mirrored) {
  std::vector<uint8_t> bytes(mirrored ? 2 * kSortViewBytes : kSortViewBytes);
  for (uint32_t view = 0; view < (mirrored ? 2U : 1U); ++view) {
    const std::array<float, 4>& depth = view == 0 ? plane : *mirrored;
    for (uint32_t k = 0; k < kSortPasses; ++k) {
      const SortParams record{{depth[0], depth[1], depth[2], depth[3]}, {capacity, list, 32U << k, 0}};
      std::memcpy(bytes.data() + view * kSortViewBytes + k * kSortRecordStride, &record, sizeof(record));
    }
  }
  return bytes;
}

std::string sort_module_source() {
  return shaders::assemble({.pieces = {shaders::builtin("particle_common.wgsl").value_or(""),
                                       shaders::builtin("particle_sort.wgsl").value_or("")}});
}

Sorter::Sorter(const gpu::Device& device, const Pool& pool) {
  WGPUBindGroupLayoutEntry params{};
  params.binding = 0;
  params.visibility = WGPUShaderStage_Compute;
  params.buffer.type = WGPUBufferBindingType_Uniform;
  params.buffer.hasDynamicOffset = 1U;
  params.buffer.minBindingSize = sizeof(SortParams);
  const std::array<WGPUBindGroupLayoutEntry, 6> entries = {params,
                                                           storage_entry(1, true),
                                                           storage_entry(2, true),
                                                           storage_entry(3, true),
                                                           storage_entry(4, false),
                                                           storage_entry(5, false)};
  layout_ = ground_gpu::make_layout(device, "particle sorting", entries);
  const auto pipeline_layout = ground_gpu::make_pipeline_layout(device, "particle sorting", layout_);
  const auto module = ground_gpu::make_module(device, "particle sorting", sort_module_source());
  const std::array<std::string_view, 2> entry_points = {"cs_sort_blocks", "cs_merge"};
  for (size_t i = 0; i < entry_points.size(); ++i) {
    WGPUComputePipelineDescriptor descriptor{};
    descriptor.label = gpu::view_of(entry_points[i]);
    descriptor.layout = pipeline_layout.get();
    descriptor.compute.module = module.get();
    descriptor.compute.entryPoint = gpu::view_of(entry_points[i]);
    pipelines_[i] = gpu::ComputePipeline::adopt(wgpuDeviceCreateComputePipeline(device.get(), &descriptor));
  }
  params_ = ground_gpu::make_buffer(device, "particle sort parameters", 2 * kSortViewBytes,
                                    WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst);
  const uint64_t n = pool.capacity;
  for (auto& keys : keys_) {
    keys = ground_gpu::make_buffer(device, "particle sort keys", n * sizeof(Key),
                                   WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc);
  }
  for (auto& order : draw_orders_) {
    order = ground_gpu::make_buffer(device, "particle draw order", n * sizeof(uint32_t),
                                    WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc);
  }
  for (uint32_t list = 0; list < 2; ++list) {
    for (uint32_t view = 0; view < 2; ++view) {
      for (uint32_t direction = 0; direction < 2; ++direction) {
        // Direction 0 reads keys B and writes keys A; direction 1 the other way.
        const std::array<WGPUBindGroupEntry, 6> group = {
            buffer_binding(0, params_, sizeof(SortParams)),
            buffer_binding(1, pool.lists[1 - list]),
            buffer_binding(2, pool.counters, sizeof(GpuCounters)),
            buffer_binding(3, keys_[direction == 0 ? 1 : 0]),
            buffer_binding(4, keys_[direction == 0 ? 0 : 1]),
            buffer_binding(5, draw_orders_[view])};
        groups_[list * 4 + view * 2 + direction] =
            ground_gpu::make_group(device, "particle sorting", layout_, group);
      }
    }
  }
}

void Sorter::prepare(const gpu::Queue& queue, uint32_t capacity, uint32_t list, const std::array<float, 4>& plane,
                     const std::optional<std::array<float, 4>>& mirrored) {
  reflection_ = mirrored.has_value();
  const auto bytes = sort_records(capacity, list, plane, mirrored);
  wgpuQueueWriteBuffer(queue.get(), params_.get(), 0, bytes.data(), bytes.size());
}

void Sorter::encode(const gpu::ComputePass& pass, const Pool& pool, uint32_t list) const {
  for (uint32_t view = 0; view < (reflection_ ? 2U : 1U); ++view) {
    const uint32_t group = (list & 1U) * 4 + view * 2;
    const uint32_t base = view * static_cast<uint32_t>(kSortViewBytes);
    wgpuComputePassEncoderSetPipeline(pass.get(), pipelines_[0].get());
    wgpuComputePassEncoderSetBindGroup(pass.get(), 0, groups_[group].get(), 1, &base);
    wgpuComputePassEncoderDispatchWorkgroupsIndirect(pass.get(), pool.indirect.get(), kSortingOffset);
    wgpuComputePassEncoderSetPipeline(pass.get(), pipelines_[1].get());
    for (uint32_t k = 1; k < kSortPasses; ++k) {
      const uint32_t offset = base + k * static_cast<uint32_t>(kSortRecordStride);
      wgpuComputePassEncoderSetBindGroup(pass.get(), 0, groups_[group + (k % 2)].get(), 1, &offset);
      wgpuComputePassEncoderDispatchWorkgroupsIndirect(pass.get(), pool.indirect.get(), kSortingOffset + 16 * k);
    }
  }
}

}  // namespace zarn_render::gpu_particles
