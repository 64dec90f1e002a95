// The terrain's pipelines: the "terrain layout" bind group layout (bind group 1 of the terrain, water
// and effect shaders), which the terrain's GPU data builds its bind group against, the two shader
// modules ("terrain" for the map's ground, "terrain skirt" for the ground beyond it) and the five
// render pipelines; and the chunk culling that chooses what the instanced ground draw covers.
// Made once with the renderer's GPU set-up, on the thread that owns the renderer (the pipelines
// themselves compile on scoped worker threads).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zarn_render/handles.hpp"

namespace zarn_render::terrain {

// Vertices of one chunk instance: six a cell, 32 x 32 cells.
inline constexpr uint32_t kChunkVertices = 6 * 32 * 32;
// World units a chunk side spans.
inline constexpr float kChunkUnits = 512.0F;

// A chunk's column and row, as the chunk instance buffer holds it (8 bytes).
using ChunkIndex = std::array<uint32_t, 2>;
static_assert(sizeof(ChunkIndex) == 8);

// The chunks a camera rectangle (world units) covers on a map of across x down chunks, row-major:
// columns floor(x0 / 512) .. ceil(x1 / 512), rows one more on each side (ground rising into view),
// clamped to the map. Empty when either range is.
std::vector<ChunkIndex> cull_chunks(uint32_t across, uint32_t down, float x0, float z0, float x1, float z1);
// The same, keeping only chunks whose top (row-major, across x down bytes) is above the sea.
std::vector<ChunkIndex> cull_reflection_chunks(uint32_t across, uint32_t down, std::span<const uint8_t> tops,
                                               float sea_level, float x0, float z0, float x1, float z1);

// The source of module "terrain" (far_land false) or "terrain skirt" (true).
std::string terrain_module_source(bool far_land, bool ray_traced);

class TerrainPipeline {
 public:
  // The "terrain layout": ten single bindings (0-6, 9, 11, 12), no dynamic offsets. A refusal goes
  // to the GPU layer's error handling and gives an invalid layout.
  static gpu::BindGroupLayout bind_group_layout(const gpu::Device& device);

  // Builds both modules and the pipelines "terrain", "terrain skirt", "terrain reflection", "terrain
  // skirt reflection" (side by side) and, when ray tracing is on, "terrain depth prepass" (first).
  // `detail_layout` and `detail_group` are the ground detail materials' (group 2). Refusals go to
  // the GPU layer's error handling and leave invalid pipelines.
  static TerrainPipeline create(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout,
                                const gpu::BindGroupLayout& terrain_layout, const gpu::BindGroupLayout& detail_layout,
                                const gpu::BindGroup& detail_group, WGPUTextureFormat colour_format,
                                uint32_t scene_samples);

  const gpu::BindGroupLayout& layout() const { return layout_; }
  const gpu::RenderPipeline& terrain() const { return terrain_; }
  const gpu::RenderPipeline& skirt() const { return skirt_; }
  const gpu::RenderPipeline& reflection() const { return reflection_; }
  const gpu::RenderPipeline& skirt_reflection() const { return skirt_reflection_; }
  const gpu::RenderPipeline& prepass() const { return prepass_; }
  bool has_prepass() const { return bool(prepass_); }
  const gpu::BindGroup& detail_group() const { return detail_group_; }

 private:
  gpu::BindGroupLayout layout_;
  gpu::RenderPipeline terrain_;
  gpu::RenderPipeline skirt_;
  gpu::RenderPipeline reflection_;
  gpu::RenderPipeline skirt_reflection_;
  gpu::BindGroup detail_group_;
  gpu::RenderPipeline prepass_;
};

}  // namespace zarn_render::terrain
