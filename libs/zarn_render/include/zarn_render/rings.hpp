// Rings lying on the ground round units (a selected unit's ring), a constant number of pixels wide
// whatever the zoom, drawn in the scene pass after the world text and the sprites; they write depth,
// so what stands in front of them hides them. The thread that owns the renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zarn_render/gpu_vectors.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/instance_buffer.hpp"

namespace zarn_render::rings {

struct RingInstance {
  // x, z the middle; w the radius (world units); y unused.
  Vec4 centre{};
  // rgb linear colour; a opacity.
  Vec4 color{};
  // x the lowest the ring may lie (world y: a water surface, a deck); y the coloured line's width and
  // z the dark edge's width (pixels); w unused.
  Vec4 shape{};
};
static_assert(sizeof(RingInstance) == 48);
static_assert(offsetof(RingInstance, shape) == 32);

inline constexpr uint64_t kRingFirstRoom = 64;
inline constexpr uint32_t kRingVertices = 96 * 6;

class RingRenderer : public effects::InstancedRenderer {
 public:
  RingRenderer(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout, WGPUTextureFormat format,
               uint32_t samples);

  void prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const RingInstance> rings);
  void draw(const gpu::RenderPass& pass) const;
};

}  // namespace zarn_render::rings
