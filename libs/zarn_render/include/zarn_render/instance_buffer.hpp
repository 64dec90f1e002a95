// The instance buffer of the small world-effect renderers (world text, beams, rings, shields, heat
// haze, strategic icons): one frame's records on the GPU (vertex use and copy destination), replaced
// by a larger one of a power of two records when they do not fit, never shrunk. The thread that owns
// the renderer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "zarn_render/handles.hpp"

namespace zarn_render::effects {

// The room (in records) a buffer of `room` records needs for `count`: unchanged when it fits, else
// the next power of two at or above `count`.
uint64_t grown_room(uint64_t room, uint64_t count);

// One frame's instance records on the GPU (vertex use and copy destination).
class InstanceBuffer {
 public:
  InstanceBuffer(const gpu::Device& device, std::string_view label, uint64_t record_bytes, uint64_t first_room);

  // Remembers the count; with none it stops; else grows the buffer when needed and writes the records
  // at its start. `records` holds count x record size bytes.
  void write(const gpu::Device& device, const gpu::Queue& queue, const void* records, uint32_t count);

  uint32_t count() const { return count_; }
  uint64_t room() const { return room_; }
  const gpu::Buffer& buffer() const { return buffer_; }
  // Binds the buffer as vertex buffer 0 of the pass.
  void bind(const gpu::RenderPass& pass) const;

 private:
  std::string label_;
  uint64_t record_bytes_;
  uint64_t room_;
  gpu::Buffer buffer_;
  uint32_t count_ = 0;
};

// What the small renderers with one pipeline share: the pipeline, the instance buffer and the count
// of the last prepare.
class InstancedRenderer {
 public:
  uint32_t count() const { return instances_.count(); }
  uint64_t room() const { return instances_.room(); }

 protected:
  InstancedRenderer(gpu::RenderPipeline pipeline, InstanceBuffer instances)
      : pipeline_(std::move(pipeline)), instances_(std::move(instances)) {}
  // With instances: sets the pipeline and the instances and draws `vertices` per instance.
  void draw_instances(const gpu::RenderPass& pass, uint32_t vertices) const;

  gpu::RenderPipeline pipeline_;
  InstanceBuffer instances_;
};

}  // namespace zarn_render::effects
