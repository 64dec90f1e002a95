// Beams: laser beams and tracer lines drawn as camera-facing ribbons with a hot core, in the
// translucent sequence of the scene and in the water's reflection pass. The game's frame hands the
// records over fully formed. The thread that owns the renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zarn_render/gpu_vectors.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/instance_buffer.hpp"

namespace zarn_render::beams {

struct BeamInstance {
  // xyz the start (the head); w the width in world units.
  Vec4 a{};
  // xyz the end (the tail); w the core's share of the half-width.
  Vec4 b{};
  // rgb HDR colour; a alpha.
  Vec4 color{};
  // x how far the head rounds off (world units, 0 square); y the share of the length over which the
  // tail narrows and fades; z cover (how much the beam hides what is behind it); w unused.
  Vec4 shape{};
};
static_assert(sizeof(BeamInstance) == 64);
static_assert(offsetof(BeamInstance, shape) == 48);

inline constexpr uint64_t kBeamFirstRoom = 1024;
inline constexpr uint32_t kBeamVertices = 6;

class BeamRenderer : public effects::InstancedRenderer {
 public:
  BeamRenderer(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout, WGPUTextureFormat format,
               uint32_t samples);

  void prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const BeamInstance> beams);
  // The scene's pass ("beams") and the reflection pass ("beams reflection", one sample, mirrored).
  void draw(const gpu::RenderPass& pass) const;
  void draw_reflection(const gpu::RenderPass& pass) const;

 private:
  gpu::RenderPipeline reflection_;
};

}  // namespace zarn_render::beams
