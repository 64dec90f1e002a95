// The sprite renderer: draws every sprite of the battle view as instanced quads read from its sprite
// atlas: ground decals, features painted lying on the ground, standing billboards, additive effects
// and smoke, plus the billboards, effects and smoke of the water reflection. It owns the atlas, its
// texture and frame table on the card, the per-frame instance buffers, the eight pipelines of the
// "sprites" module and the back-to-front order of the translucent runs.
//
// Per frame: `prepare` once the sprites are gathered, `sort_transparency` once the camera is known,
// then `draw` per layer at its place in the scene pass and `draw_reflection` in the mirror pass.
// The thread that owns the renderer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "zarn_render/gpu.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/sprite_instances.hpp"
#include "zarn_render/sprites.hpp"

namespace zarn_render::sprites {

// The atlas's starting side.
inline constexpr uint32_t kAtlasStartSide = 4096;
// Starting capacities of the frame table and the two instance buffers.
inline constexpr uint64_t kFrameTableStartBytes = 524288;
inline constexpr uint64_t kInstancesStartBytes = 196608;
inline constexpr uint64_t kReflectionStartBytes = 49152;

// Whether the adapter lets vertex shaders read storage buffers (the compatibility level of the GLES
// fallback does not): without it the sprite pipelines cannot be made.
bool vertex_storage_buffers(const gpu::AdapterFacts& adapter);

// The "sprites" module's source for a ray-tracing choice and sample count.
std::string sprite_module_source(bool ray_traced);

class SpriteRenderer {
 public:
  // Builds the layout, the module and its eight pipelines, the atlas (growing up to the device's
  // largest 2D texture side) and its texture, the buffers, the sampler and the bind group. Without
  // `vertex_storage` no pipeline is made: an error is logged once and nothing is ever drawn.
  SpriteRenderer(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout, WGPUTextureFormat colour_format,
                 uint32_t samples, bool vertex_storage = true);

  // This frame's sprites, in this order: decals, billboards, additive effects, smoke, lying. Uploads
  // the atlas when it changed and the instances.
  void prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const SpriteInstance> decals,
               std::span<const SpriteInstance> billboards, std::span<const SpriteInstance> additive,
               std::span<const SpriteInstance> smoke, std::span<const SpriteInstance> lying);
  // Sorts the additive and smoke runs farthest first along the camera's depth plane and uploads
  // them; with a mirrored plane also makes the reflection's copies.
  void sort_transparency(const gpu::Device& device, const gpu::Queue& queue, const Plane& plane,
                         const std::optional<Plane>& mirrored);
  // Draws a layer (0 decals, 1 lying, 2 billboards, 3 additive, 4 smoke); an empty one draws nothing.
  void draw(const gpu::RenderPass& pass, uint32_t layer) const;
  // The reflection of layers 2, 3 and 4; nothing for the others.
  void draw_reflection(const gpu::RenderPass& pass, uint32_t layer) const;
  // Remakes the bind group over the frame table, the atlas texture and the sampler.
  void make_bind_group(const gpu::Device& device);

  // The owner adds frames here.
  SpriteAtlas& atlas() { return atlas_; }
  const SpriteAtlas& atlas() const { return atlas_; }
  const SpriteRuns& runs() const { return runs_; }
  bool usable() const { return usable_; }
  // What the card holds (for the frame's bookkeeping and tests).
  const gpu::Texture& atlas_texture() const { return atlas_texture_; }
  const gpu::BindGroup& bind_group() const { return group_; }
  uint64_t frame_table_bytes() const { return frame_table_bytes_; }
  uint64_t instance_bytes() const { return instance_bytes_; }
  uint64_t reflection_bytes() const { return reflection_bytes_; }

 private:
  void upload_atlas(const gpu::Device& device, const gpu::Queue& queue);
  void draw_range(const gpu::RenderPass& pass, const gpu::RenderPipeline& pipeline, const gpu::Buffer& buffer,
                  Range range, uint32_t vertices) const;

  SpriteAtlas atlas_;
  SpriteRuns runs_;
  bool usable_ = true;
  gpu::BindGroupLayout layout_;
  gpu::Sampler sampler_;
  gpu::BindGroup group_;
  gpu::Texture atlas_texture_;
  uint32_t texture_width_ = 0;
  uint32_t texture_height_ = 0;
  gpu::Buffer frame_table_;
  uint64_t frame_table_bytes_ = 0;
  // Layer order: decals, lying, billboards, additive, smoke.
  std::array<gpu::RenderPipeline, kLayerCount> pipelines_;
  // Billboards, additive, smoke.
  std::array<gpu::RenderPipeline, 3> reflection_pipelines_;
  gpu::Buffer instances_;
  uint64_t instance_bytes_ = 0;
  gpu::Buffer reflection_instances_;
  uint64_t reflection_bytes_ = 0;
};

}  // namespace zarn_render::sprites
