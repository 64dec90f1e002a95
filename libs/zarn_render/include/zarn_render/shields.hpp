// Shields: glassy domes or ellipsoids in their owner's colour, with ripples where they are hit and a
// flash as they collapse and come back; drawn first in the translucent sequence of the scene. The
// thread that owns the renderer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zarn_render/gpu_vectors.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/instance_buffer.hpp"

namespace zarn_render::shields {

struct ShieldInstance {
  // xyz the middle; w the radius across.
  Vec4 centre{};
  // x the height (the vertical radius); y flash 0..1; z the hit points' share; w 1 for a personal
  // shield's thin shell.
  Vec4 shape{};
  // rgb linear colour; a opacity.
  Vec4 color{};
  // The latest four hits: xyz the direction from the middle; w seconds since the hit (below 0: none).
  std::array<Vec4, 4> hits{};
};
static_assert(sizeof(ShieldInstance) == 112);
static_assert(offsetof(ShieldInstance, hits) == 48);

inline constexpr uint64_t kShieldFirstRoom = 16;
inline constexpr uint32_t kShieldVertices = 32 * 16 * 6;

class ShieldRenderer : public effects::InstancedRenderer {
 public:
  ShieldRenderer(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout, WGPUTextureFormat format,
                 uint32_t samples);

  void prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const ShieldInstance> shields);
  void draw(const gpu::RenderPass& pass) const;
};

}  // namespace zarn_render::shields
