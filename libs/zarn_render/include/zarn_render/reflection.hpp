// Planar reflections: the target the mirror pass draws the world above the water into, and the
// filter chain that halves it level by level into its mip chain (an area average) while building the
// reach (how far beyond the water surface the mirrored world lies, each level keeping the nearest of
// the texels below it). The sizes and the per-frame decision are pure functions; the GPU objects are
// made and used on the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "zarn_config/graphics.hpp"
#include "zarn_render/camera.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/target.hpp"

namespace zarn_render::terrain {
class TerrainGpu;
}

namespace zarn_render::reflection {

// The reach where nothing was mirrored (world units), as the water shader reads it.
inline constexpr float MIRROR_REACH = 400.0F;
// How deep below the sea level the mirrored slab reaches.
inline constexpr float kMirrorSlabDepth = 260.0F;

// The sizes of a target made for W x H.
struct TargetSizes {
  uint32_t width = 1;
  uint32_t height = 1;
  // Colour levels: 1 + clamp(floor(log2(max(min(W, H), 1))) - 2, 0, 5).
  uint32_t colour_levels = 1;
  uint32_t reach_width = 1;
  uint32_t reach_height = 1;
  uint32_t reach_levels = 1;
  // One filter pass per colour level from 1.
  uint32_t filter_passes = 0;
};
TargetSizes target_sizes(uint32_t width, uint32_t height);

// The target's size for the post-processing size: Half rounds up, Full keeps it; none when Off.
std::optional<glm::uvec2> target_size(zarn_config::Reflections setting, uint32_t width, uint32_t height);

// What the frame's decision looks at.
struct MirrorInputs {
  zarn_config::Reflections setting = zarn_config::Reflections::Off;
  // The post-processing size.
  uint32_t width = 0;
  uint32_t height = 0;
  // The lighting's water switch, the map's water surface and the liquid in force (0 water .. 3 none).
  bool water_shown = true;
  bool water_surface = false;
  uint8_t liquid = 0;
  bool terrain_loaded = false;
  float sea_level = 0;
  // Water chunks in view after this frame's culling.
  uint32_t water_chunks_in_view = 0;
  // The view's ground bounds and the map's extent in world units (height cells x 16).
  camera::GroundRect view_bounds;
  glm::vec2 map_size{0.0F};
  // The sky and the ground beyond the map are drawn, the extended ground's mesh exists, and some of
  // the map lies below sea level.
  bool sky = false;
  bool extended_ground = false;
  bool below_sea = false;
};

struct MirrorDecision {
  bool run = false;
  // The target's wanted size (none when the setting is Off: the target is dropped).
  std::optional<glm::uvec2> size;
  // When the pass runs: the ground of the mirrored slab from 2 sea - 260 to the sea, to cull with.
  camera::GroundRect mirror_bounds;
};
MirrorDecision decide_mirror(const camera::Camera& camera, const MirrorInputs& inputs);

// One level of the filter chain (colour level k >= 1).
struct FilterPass {
  gpu::BindGroup group;
  // Colour level k alone, and reach level k - 1 alone.
  gpu::TextureView colour;
  gpu::TextureView reach;
};

struct ReflectionTarget {
  TargetSizes sizes;
  gpu::Texture colour;
  gpu::Texture reach;
  util::Target depth;
  // Colour level 0 alone (the mirror pass's colour attachment).
  gpu::TextureView level0;
  std::vector<FilterPass> passes;
  // The water pass's "reflection" group: all colour levels, all reach levels, the sampler.
  gpu::BindGroup group;
  uint32_t width() const { return sizes.width; }
  uint32_t height() const { return sizes.height; }
};

class Reflections {
 public:
  // The layouts, the sampler, the filter module, both pipelines and the placeholder group; no target.
  static Reflections create(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout, bool ray_traced);
  // The layout of the water pass's "reflection" group (group 2 of the water pipelines).
  static gpu::BindGroupLayout water_layout(const gpu::Device& device);

  // Makes the target when there is none or its size differs from W x H.
  void prepare(const gpu::Device& device, uint32_t width, uint32_t height);
  // Drops the target.
  void drop() { target_.reset(); }
  // Encodes the filter passes; nothing without a target. `frame_group` is the scene camera's "frame".
  void filter(const gpu::CommandEncoder& encoder, const gpu::BindGroup& frame_group) const;

  // The water pass's group 2: the target's group when the mirror pass ran and a target exists, else
  // the placeholder.
  const gpu::BindGroup& water_group(bool mirror_ran) const;

  const std::optional<ReflectionTarget>& target() const { return target_; }
  const gpu::BindGroupLayout& layout() const { return layout_; }
  const gpu::RenderPipeline& first_pipeline() const { return first_pipeline_; }
  const gpu::RenderPipeline& down_pipeline() const { return down_pipeline_; }

 private:
  std::optional<ReflectionTarget> target_;
  gpu::BindGroupLayout layout_;
  gpu::Sampler sampler_;
  gpu::BindGroupLayout first_layout_;
  gpu::BindGroupLayout down_layout_;
  gpu::RenderPipeline first_pipeline_;
  gpu::RenderPipeline down_pipeline_;
  gpu::Texture placeholder_colour_;
  gpu::Texture placeholder_reach_;
  gpu::BindGroup placeholder_;
};

// The frame's step: the decision, then the target dropped (Off) or prepared (when the pass runs); when
// it runs and a terrain is given, the terrain culls its chunks for the mirror camera with the mirrored
// slab's rectangle first.
// The same over any reflections and terrain that have these calls (the renderer's parts).
template <typename Mirror, typename Ground>
MirrorDecision prepare_reflections_of(Mirror& reflections, const gpu::Device& device, const gpu::Queue& queue,
                                      const camera::Camera& camera, const MirrorInputs& inputs, Ground* terrain) {
  const MirrorDecision decision = decide_mirror(camera, inputs);
  if (!decision.size) {
    reflections.drop();
  } else if (decision.run) {
    if (terrain != nullptr) {
      const camera::GroundRect& r = decision.mirror_bounds;
      terrain->cull_reflection(queue, r.min_x, r.min_z, r.max_x, r.max_z);
    }
    reflections.prepare(device, decision.size->x, decision.size->y);
  }
  return decision;
}
MirrorDecision prepare_reflections(Reflections& reflections, const gpu::Device& device, const camera::Camera& camera,
                                   const MirrorInputs& inputs);
MirrorDecision prepare_reflections(Reflections& reflections, const gpu::Device& device, const gpu::Queue& queue,
                                   const camera::Camera& camera, const MirrorInputs& inputs,
                                   terrain::TerrainGpu* terrain);

// The filter module's pure functions (after common.wgsl): `reflection_footprint`, `reflection_weight`
// and `reflection_reach_of_depth`.
std::string_view filter_functions_wgsl();

}  // namespace zarn_render::reflection
