// The loaded map's ground on the GPU (`TerrainGpu`): the raw and drawn heights, the height, art,
// occlusion and overlay textures and the uniforms of the "terrain" bind group, the chunk tops used
// for culling, and the CPU copies through which map edits, building pads and the strand clean-up
// change the ground in place. Built once per map; everything runs on the thread that owns the
// renderer, and the drawn heights are published to the game's threads through `DRAWN`.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_formats/image.hpp"
#include "zarn_formats/tnt.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/terrain.hpp"
#include "zarn_render/terrain_mips.hpp"
#include "zarn_render/terrain_strands.hpp"
#include "zarn_render/terrain_tiles.hpp"

namespace zarn_render::terrain {

// Writes one level's rectangle of a two-float texture as half pairs (rounded toward -infinity).
// An empty rectangle writes nothing.
void write_float_region(const gpu::Queue& queue, const gpu::Texture& texture, uint32_t mip_level,
                        const FloatLevel& level, TexelRect rect);

// The CPU copies that edits update: height mips, sky visibility, the map's tiles and palette and the
// tile-average mips.
struct TerrainEdit {
  std::vector<FloatLevel> height_mips;
  std::vector<uint8_t> sky;
  std::vector<zarn_formats::tnt::Tile> tiles;
  zarn_formats::image::Palette palette;
  std::vector<FloatLevel> tile_average_mips;
};

// A texture write the terrain made, as a test records it.
struct TextureWrite {
  std::string_view label;
  uint32_t level = 0;
  TexelRect rect;
  friend bool operator==(const TextureWrite&, const TextureWrite&) = default;
};

class TerrainPipeline;

class TerrainGpu {
 public:
  // None when the map can be drawn on a card of that largest 2D texture side, else the player's text.
  static std::optional<std::string> fits(const zarn_formats::tnt::TntMap& map, uint32_t largest_side);

  // Builds the terrain of `map` with `palette` against the "terrain layout" `layout`. Fails with the
  // text of `fits` (for the device's largest side) before creating anything when the map does not
  // fit. Refused GPU creations go to the GPU layer's error handling.
  static std::expected<TerrainGpu, std::string> create(const gpu::Device& device, const gpu::Queue& queue,
                                                       const gpu::BindGroupLayout& layout,
                                                       const zarn_formats::tnt::TntMap& map,
                                                       const zarn_formats::image::Palette& palette);

  // Derives the drawn heights and all that depends on them again (after a flag changed).
  void redraw(const gpu::Queue& queue);
  // The map editor's heights (the whole grid, at least width x height bytes) changed in the cells
  // [x0, x1) x [y0, y1). Does nothing for an empty rectangle or a short grid.
  void update_heights(const gpu::Queue& queue, std::span<const uint8_t> heights, uint32_t x0, uint32_t y0,
                      uint32_t x1, uint32_t y1);
  // The map editor's tile map (the whole map) changed in the map tiles [x0, x1) x [y0, y1).
  void update_tiles(const gpu::Queue& queue, std::span<const uint16_t> tile_map, uint32_t x0, uint32_t y0,
                    uint32_t x1, uint32_t y1);
  // Uploads a rectangle of `tile_map` (clamped) to "tile map", the tile averages and the surroundings.
  void upload_tiles(const gpu::Queue& queue, std::span<const uint16_t> tile_map, uint32_t x0, uint32_t y0,
                    uint32_t x1, uint32_t y1);
  // Shows the strand-cleaned tiles in the atlas, or the map's own; does nothing without a change.
  void set_strands(const gpu::Queue& queue, bool on);
  // Levels the drawn heights under the pads in `rects` and uploads what changed.
  std::optional<ChangedArea> relevel(const gpu::Queue& queue, std::span<const CellRect> rects, float value);
  // Adds a batch of building pads and relevels their areas.
  std::optional<ChangedArea> add_pads(const gpu::Queue& queue, std::span<const terrain_pads::Pad> batch);

  // The ground world's flags; the caller redraws after changing either.
  void set_metal_walls(bool on) { metal_walls_ = on; }
  void set_space(bool on) { space_ = on; }
  bool metal_walls() const { return metal_walls_; }
  bool space() const { return space_; }
  bool has_sea() const { return has_sea_; }

  const HeightField& field() const { return heights_.field(); }
  const terrain_pads::Pads& pads() const { return heights_.pads(); }
  const TerrainEdit& edit() const { return edit_; }
  const std::vector<uint8_t>& chunk_tops() const { return chunk_tops_; }
  uint32_t chunks_across() const { return chunks_across_; }
  uint32_t chunks_down() const { return chunks_down_; }
  const std::vector<uint8_t>& void_flags() const { return void_flags_; }
  const std::vector<uint16_t>& shown_tiles() const { return shown_; }
  const std::vector<Linear>& tile_averages() const { return averages_; }
  Linear mean_colour() const;
  const LandMeasures& land() const { return land_; }
  const AtlasLayout& atlas() const { return atlas_; }
  const terrain_strands::Strands& strands() const { return strands_; }

  const gpu::BindGroup& bind_group() const { return group_; }
  const gpu::Texture& heightmap() const { return heightmap_; }
  const gpu::TextureView& heightmap_view() const { return heightmap_view_; }
  const gpu::Texture& tile_atlas() const { return atlas_texture_; }
  const gpu::Texture& tile_average_texture() const { return averages_texture_; }
  const gpu::TextureView& tile_averages_view() const { return averages_view_; }
  const gpu::Texture& occlusion() const { return occlusion_; }
  const gpu::Texture& tile_map() const { return tile_map_; }
  const gpu::Texture& map_overlay() const { return overlay_; }
  const gpu::Buffer& chunks() const { return chunks_; }
  const gpu::Buffer& params() const { return params_; }
  const gpu::Buffer& surroundings() const { return surroundings_; }
  const gpu::Buffer& plain_tiles() const { return plain_tiles_; }

  // The visible chunks of the camera's world rectangle, written to "terrain chunks" from offset 0;
  // and of the mirrored camera's rectangle, only chunks above the sea, written after the scene's
  // list. An empty list writes nothing and sets its count to 0.
  void cull(const gpu::Queue& queue, float x0, float z0, float x1, float z1);
  void cull_reflection(const gpu::Queue& queue, float x0, float z0, float x1, float z1);
  uint32_t scene_count() const { return scene_count_; }
  uint32_t reflection_count() const { return reflection_count_; }
  // Record the ground's instanced draws (the caller has bound group 0 and the targets); each does
  // nothing when its count is 0, `draw_prepass` also without the prepass pipeline.
  void draw_prepass(const gpu::RenderPass& pass, const TerrainPipeline& pipeline) const;
  void draw(const gpu::RenderPass& pass, const TerrainPipeline& pipeline) const;
  void draw_reflection(const gpu::RenderPass& pass, const TerrainPipeline& pipeline) const;

  // Tests: record every texture write from now on into `writes` (null stops recording).
  void record_writes(std::vector<TextureWrite>* writes) { recorded_ = writes; }

 private:
  class Uploads;
  TerrainGpu(HeightField field) : heights_(std::move(field)) {}

  void write_height_levels(const gpu::Queue& queue, std::span<const TexelRect> rects);
  void write_occlusion(const gpu::Queue& queue, CellRect cells, std::span<const uint8_t> shore);
  void write_surroundings(const gpu::Queue& queue);
  void write(const gpu::Queue& queue, std::string_view label, const gpu::Texture& texture, uint32_t level,
             TexelRect rect, uint32_t bytes_per_texel, std::span<const uint8_t> bytes);
  terrain_strands::StrandMap strand_map() const;

  TerrainHeights heights_;
  TerrainEdit edit_;
  std::vector<uint8_t> chunk_tops_;
  uint32_t chunks_across_ = 0;
  uint32_t chunks_down_ = 0;
  std::vector<uint8_t> void_flags_;
  std::vector<uint16_t> shown_;
  std::vector<Linear> averages_;
  LandMeasures land_;
  AtlasLayout atlas_;
  terrain_strands::Strands strands_;
  bool metal_walls_ = false;
  bool space_ = false;
  bool has_sea_ = false;

  gpu::Texture heightmap_;
  gpu::TextureView heightmap_view_;
  gpu::Texture occlusion_;
  gpu::Texture atlas_texture_;
  gpu::Texture averages_texture_;
  gpu::TextureView averages_view_;
  gpu::Texture tile_map_;
  gpu::Texture overlay_;
  gpu::Buffer params_;
  gpu::Buffer surroundings_;
  gpu::Buffer plain_tiles_;
  gpu::Buffer chunks_;
  gpu::Sampler sampler_;
  gpu::BindGroup group_;

  std::vector<TextureWrite>* recorded_ = nullptr;
  uint32_t scene_count_ = 0;
  uint32_t reflection_count_ = 0;
};

}  // namespace zarn_render::terrain
