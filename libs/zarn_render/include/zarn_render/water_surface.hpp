// The sea-level plane: which chunks of the map have ground below the sea (`wet_chunks`), the
// `WaterSurface` that culls and draws their instances and gives the water body's colour and opacity
// cap, the `WaterPipeline` with its four pipelines ("water", "water beyond the map", "lava heat",
// "lava heat beyond the map"), and the `WaterScene` (the copy of the opaque scene and the wake map the
// water shader reads, group 3). The choices are pure functions; the GPU objects live on the thread
// that owns the renderer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zarn_formats/image.hpp"
#include "zarn_formats/tnt.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/lighting.hpp"
#include "zarn_render/target.hpp"
#include "zarn_render/terrain.hpp"
#include "zarn_render/terrain_pipeline.hpp"
#include "zarn_render/water.hpp"

namespace zarn_render::terrain {
class TerrainGpu;
}

namespace zarn_render::water {

// Cells a water chunk spans on each side, and its world size.
inline constexpr uint32_t kChunkCells = 32;
inline constexpr float kChunkUnits = 512.0F;

struct ChunkGrid {
  uint32_t columns = 0;
  uint32_t rows = 0;
  friend bool operator==(const ChunkGrid&, const ChunkGrid&) = default;
};

// ceil(W / 32) x ceil(H / 32) for a W x H vertex grid.
ChunkGrid chunk_grid(uint32_t width, uint32_t height);

// The wet flags (row-major, one byte a chunk) of `field`'s vertex grid: a chunk is wet when any of
// its 33 x 33 vertices (clamped to the grid) lies strictly below the sea level. None when no chunk is
// wet, the sea level is not above 0 or the grid is empty.
std::optional<std::vector<uint8_t>> wet_chunks(const terrain::HeightField& field);

// The wet chunks inside the view rectangle, rows widened by one on each side, row by row.
std::vector<terrain::ChunkIndex> visible_wet_chunks(std::span<const uint8_t> wet, ChunkGrid grid, float x0, float z0,
                                                    float x1, float z1);

// The fluid in force: the settings' choice (0..3), else the painted sea's, else water.
Fluid fluid_in_force(const std::optional<PaintedSea>& painted, const WaterSettings& settings);

// How bright and saturated a painted sea is, 0..1.
float vividness(const PaintedSea& painted);

// The linear colour of the water body.
Linear body_color(const std::optional<PaintedSea>& painted, const WaterSettings& settings);
// The cap on the water body's opacity.
float opacity(const std::optional<PaintedSea>& painted, const WaterSettings& settings);

// `text` with "texture_depth_multisampled_2d" made single-sampled when `samples` is below 2.
std::string scene_source(std::string text, uint32_t samples);

// The source of module "water" (far_land false) or "water beyond the map" (true), before the
// sample count is applied.
std::string water_module_source(bool far_land, bool ray_traced);

// The size of the wake map for a W x H scene: half, rounded up.
std::array<uint32_t, 2> wake_map_size(uint32_t width, uint32_t height);

class WaterPipeline;

class WaterSurface {
 public:
  // None when no chunk is wet. Measures the painted sea and logs the water's line.
  static std::optional<WaterSurface> create(const gpu::Device& device, const terrain::TerrainGpu& terrain,
                                            const zarn_formats::tnt::TntMap& map,
                                            const zarn_formats::image::Palette& palette);

  // Writes the visible wet chunks' instances.
  void cull(const gpu::Queue& queue, float x0, float z0, float x1, float z1);
  // Draws the visible instances with `pipeline` (groups 0, 2 and 3 are the caller's).
  void draw_with(const gpu::RenderPass& pass, const gpu::RenderPipeline& pipeline,
                 const terrain::TerrainGpu& terrain) const;

  Linear body_color(const WaterSettings& settings) const { return water::body_color(painted_, settings); }
  float opacity(const WaterSettings& settings) const { return water::opacity(painted_, settings); }

  const std::vector<uint8_t>& wet() const { return wet_; }
  const std::optional<PaintedSea>& painted() const { return painted_; }
  ChunkGrid grid() const { return grid_; }
  float sea_level() const { return sea_level_; }
  uint32_t visible_count() const { return visible_; }

 private:
  std::vector<uint8_t> wet_;
  std::optional<PaintedSea> painted_;
  gpu::Buffer instances_;
  ChunkGrid grid_;
  float sea_level_ = 0;
  uint32_t visible_ = 0;
};

class WaterPipeline {
 public:
  // Both modules and the four pipelines, for the scene's colour format and sample count. Refusals
  // go to the GPU layer's error handling and leave invalid pipelines.
  static WaterPipeline create(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout,
                              const gpu::BindGroupLayout& terrain_layout,
                              const gpu::BindGroupLayout& reflection_layout,
                              const gpu::BindGroupLayout& scene_layout, WGPUTextureFormat colour_format,
                              uint32_t scene_samples);

  // "water", "water beyond the map", "lava heat", "lava heat beyond the map".
  const std::array<gpu::RenderPipeline, 4>& pipelines() const { return pipelines_; }

 private:
  std::array<gpu::RenderPipeline, 4> pipelines_;
};

class WaterScene {
 public:
  explicit WaterScene(gpu::BindGroupLayout layout) : layout_(std::move(layout)) {}

  // Makes the targets and the bind group for this frame's scene unless they were made for the same
  // size and the same depth view.
  void prepare(const gpu::Device& device, const gpu::TextureView& scene_depth, uint32_t width, uint32_t height);

  bool prepared() const { return bool(group_); }
  const util::Target& scene() const { return scene_; }
  const util::Target& wake_map() const { return wake_map_; }
  const gpu::BindGroup& group() const { return group_; }

 private:
  gpu::BindGroupLayout layout_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  util::Target scene_;
  util::Target wake_map_;
  gpu::BindGroup group_;
  gpu::TextureView depth_;
};

}  // namespace zarn_render::water
