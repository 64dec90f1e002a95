#include "zarn_render/instance_buffer.hpp"

#include <bit>

#include "effects_gpu.hpp"
#include "ground_gpu.hpp"

namespace zarn_render::effects {

uint64_t grown_room(uint64_t room, uint64_t count) { return count <= room ? room : std::bit_ceil(count); }

InstanceBuffer::InstanceBuffer(const gpu::Device& device, std::string_view label, uint64_t record_bytes,
                               uint64_t first_room)
    : label_(label),
      record_bytes_(record_bytes),
      room_(first_room),
      buffer_(ground_gpu::make_buffer(device, label, record_bytes * first_room,
                                      WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst)) {}

void InstanceBuffer::write(const gpu::Device& device, const gpu::Queue& queue, const void* records, uint32_t count) {
  count_ = count;
  if (count == 0) return;
  const uint64_t room = grown_room(room_, count);
  if (room != room_) {
    room_ = room;
    buffer_ = ground_gpu::make_buffer(device, label_, record_bytes_ * room_,
                                      WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst);
  }
  wgpuQueueWriteBuffer(queue.get(), buffer_.get(), 0, records, record_bytes_ * count);
}

void InstanceBuffer::bind(const gpu::RenderPass& pass) const {
  wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, buffer_.get(), 0, record_bytes_ * count_);
}

void InstancedRenderer::draw_instances(const gpu::RenderPass& pass, uint32_t vertices) const {
  effects_gpu::draw_instances(pass, pipeline_, instances_, vertices);
}

}  // namespace zarn_render::effects
