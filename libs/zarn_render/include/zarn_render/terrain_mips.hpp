// The terrain's height textures on the CPU: the heightmap's texels (drawn height / 255 and the water
// mark), their float mip chains and the rectangles a change touches, the 16-bit float encoding the
// GPU receives, the chunk tops used for culling, the lowered void ground of space maps, the
// "terrain params" uniform and the test whether a map fits the card. Used by the terrain's GPU data
// (terrain_gpu.hpp). Pure functions: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zarn_formats/tnt.hpp"
#include "zarn_render/terrain.hpp"

namespace zarn_render::terrain {

// The heightmap's g value that marks a void vertex while the space flag is on.
inline constexpr float kVoidMark = 2.0F;
// Heightmap texels hold two floats (r height / 255, g water mark); tile averages three (linear RGB).
inline constexpr uint32_t kHeightChannels = 2;
inline constexpr uint32_t kColourChannels = 3;
// How far the space flag lowers void ground below its dry neighbours' mean.
inline constexpr float kVoidDrop = 30.0F;

// The 16-bit float bits of the largest half not greater than `value`: beyond the half range
// +-65504 (never infinity); magnitudes below 2^-14 give +0, or -2^-24 when negative; NaN gives +0.
uint16_t half_floor(float value);
// The value of 16-bit float bits (infinity and NaN as such).
float half_value(uint16_t bits);

// A texel rectangle, x1 and y1 exclusive.
struct TexelRect {
  uint32_t x0 = 0;
  uint32_t y0 = 0;
  uint32_t x1 = 0;
  uint32_t y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  friend bool operator==(const TexelRect&, const TexelRect&) = default;
};

// One level of a float mip chain: `channels` floats a texel, row-major.
struct FloatLevel {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<float> texels;
  friend bool operator==(const FloatLevel&, const FloatLevel&) = default;
};

// The mip chain of a `width` x `height` picture down to 1 x 1: level 0 a copy of `texels`, each
// further level max(w/2, 1) x max(h/2, 1), every channel the mean of the 2 x 2 texels above it
// (indices clamped to the last column and row). Empty when a side or `channels` is 0 or fewer texels
// are given.
std::vector<FloatLevel> float_mips(uint32_t width, uint32_t height, uint32_t channels, std::span<const float> texels);

// Recomputes the levels above level 0 inside the rectangle `rect` of level 0 has grown into, and
// gives one rectangle per level (the first `rect` clipped to level 0): each next one is
// (x0 / 2, y0 / 2, ceil(x1 / 2), ceil(y1 / 2)) clipped to its level. Empty rectangles change nothing.
std::vector<TexelRect> update_float_mips(std::vector<FloatLevel>& levels, uint32_t channels, TexelRect rect);

// Heightmap level 0 of drawn heights: (height / 255, 1 below the sea level else 0) per cell, g 2
// where `void_marks` (when not empty) holds 1.
std::vector<float> heightmap_texels(std::span<const float> drawn, float sea_level,
                                    std::span<const uint8_t> void_marks = {});

// Writes the drawn heights of `rect` (cells of a map `width` wide) into level 0 of a heightmap chain,
// keeping texels marked void, then updates the mips. Nothing (and no rectangles) for an empty rectangle.
std::vector<TexelRect> update_height_mips(std::vector<FloatLevel>& levels, std::span<const float> drawn,
                                          uint32_t width, TexelRect rect, float sea_level);

// The texels of `rect` of a level (two floats each) as little-endian half pairs, row by row.
std::vector<uint16_t> half_rows(const FloatLevel& level, TexelRect rect);

// Chunks across or down for a side of `cells` cells.
uint32_t chunk_count(uint32_t cells);

// The top of each chunk, row-major: the highest height (drawn when present, else raw) of its 33 x 33
// vertices (clamped to the grid), at least 0, truncated and capped at 255.
std::vector<uint8_t> chunk_tops(const HeightField& field, uint32_t across, uint32_t down);
// Recomputes the tops of `chunks` in place.
void update_chunk_tops(std::vector<uint8_t>& tops, const HeightField& field, uint32_t across, ChunkRange chunks);

// Lowers each void cell with dry neighbours to their mean - 30 (read from a copy taken first; clamped
// neighbours count again) and gives one byte per vertex: 1 where its four cells toward +x and +z are
// all void. `heights` and `void_flags` hold width x height values; else nothing changes and the marks
// are all 0.
std::vector<uint8_t> space_ground(std::span<float> heights, std::span<const uint8_t> void_flags, uint32_t width,
                                  uint32_t height);

// One byte per cell of the map: 1 where its feature value marks void ground.
std::vector<uint8_t> void_flags(const zarn_formats::tnt::TntMap& map);

// Pairs the sky visibility and shore distance bytes index by index over the shorter list.
std::vector<uint8_t> occlusion_pairs(std::span<const uint8_t> sky, std::span<const uint8_t> shore);

// The "terrain params" uniform.
struct TerrainParams {
  std::array<uint32_t, 2> cells{};
  std::array<uint32_t, 2> tiles{};
  uint32_t atlas_cols = 0;
  uint32_t chunk_cells = 0;
  float detail = 0.0F;
  uint32_t pad = 0;

  // The map's values: its cells, tiles, the atlas's columns, 32 cells a chunk and detail 0.6.
  static TerrainParams of(uint32_t width, uint32_t height, uint32_t atlas_cols);
  std::array<uint8_t, 32> bytes() const;
};
static_assert(sizeof(TerrainParams) == 32);

// Whether the map can be drawn on a card whose 2D textures are at most `largest_side` texels a side:
// none when it can, else the text for the player.
std::optional<std::string> fits(const zarn_formats::tnt::TntMap& map, uint32_t largest_side);

}  // namespace zarn_render::terrain
