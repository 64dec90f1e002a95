// Tile strand clean-up: finds the thin dark lines the classic maps paint over hillsides, which read
// as hairs when the camera magnifies the ground, and paints them over with the ground beside them.
// The cleaned tiles are computed once per map on the first switch-on and swapped into the tile atlas
// by the terrain's GPU data (`TerrainGpu::set_strands`); switching off swaps the map's own tiles
// back. Pure functions and one small state: the clean-up runs on the data-parallel pool; `Strands`
// on the thread that owns the terrain.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn_formats/image.hpp"
#include "zarn_formats/tnt.hpp"

namespace zarn_render::terrain_strands {

// A patch: the tile's 32 x 32 pixels with 8 pixels of its neighbourhood round them.
inline constexpr uint32_t kPatchSide = 48;
inline constexpr uint32_t kPatchPixels = kPatchSide * kPatchSide;
inline constexpr uint32_t kPatchMargin = 8;
inline constexpr uint32_t kTileSide = 32;
inline constexpr std::size_t kTileRgbBytes = std::size_t{kTileSide} * kTileSide * 3;

// The map as the clean-up reads it.
struct StrandMap {
  std::span<const zarn_formats::tnt::Tile> tiles;
  const zarn_formats::image::Palette* palette = nullptr;
  std::span<const uint16_t> tile_map;  // one index per map square, rows of width / 2
  std::span<const uint8_t> heights;    // width x height cells
  uint32_t width = 0;                  // cells
  uint32_t height = 0;
};

// Every tile's pixels through the palette: 32 x 32 RGB bytes a tile, tile after tile.
std::vector<uint8_t> tiles_rgb(std::span<const zarn_formats::tnt::Tile> tiles, const zarn_formats::image::Palette& palette);

// The 48 x 48 patch round map square `square` (row-major index into the tile map) as RGB floats:
// map pixels clamped to the map, a tile index at or past the tile count black.
std::vector<float> patch_at(std::size_t square, std::span<const uint8_t> rgb_tiles, std::size_t tile_count,
                            std::span<const uint16_t> tile_map, uint32_t tiles_wide, uint32_t tiles_high);

// Per patch pixel (columns and rows 7 to 40; 0 elsewhere): how much darker the darkest-reading line
// through it is than both its sides over 16 headings, and the fill that would even it out.
struct Response {
  std::vector<float> response;
  std::vector<float> fill;
};
Response response(std::span<const float> luminance);

// The patch (RGB floats) with its strands painted over: pixels answering above the threshold `T`
// and their grown neighbourhood move `weight` x smoothstep(0.75 T, 1.1 T, response) of the way to
// the least touched of twelve ring neighbours.
std::vector<float> dehair(std::span<const float> patch, float threshold, float weight);

// A tile whose clean-up changed it: its index and its new 32 x 32 RGB bytes.
struct CleanedTile {
  uint32_t tile = 0;
  std::vector<uint8_t> rgb;
  friend bool operator==(const CleanedTile&, const CleanedTile&) = default;
};

// The clean-up of one tile at its first square (dehair twice, rounded); none when no byte changed.
std::optional<CleanedTile> clean_strands(uint32_t tile, std::size_t first_square, std::span<const uint8_t> rgb_tiles,
                                         std::size_t tile_count, std::span<const uint16_t> tile_map,
                                         uint32_t tiles_wide, uint32_t tiles_high, float threshold, float weight);

// The whole map's clean-up: the threshold used (0 when none could be set) and the changed tiles in
// tile order. Empty for a map whose sizes do not fit, without tiles or whose tiles are all used at
// most twice. Logs the count and the time taken.
struct Cleaned {
  float threshold = 0.0F;
  std::vector<CleanedTile> tiles;
};
Cleaned clean_map(const StrandMap& map);

// The five atlas levels (32, 16, 8, 4 and 2 pixels a side) of a tile's RGB bytes: each the 2 x 2
// mean of the one above in linear light, as RGBA sRGB bytes with alpha 255.
std::array<std::vector<uint8_t>, 5> slot_levels(std::span<const uint8_t> rgb);

// Whether the atlas shows the cleaned tiles, and the cleaned list once made.
class Strands {
 public:
  // The tiles to write into the atlas to show state `on`: the cleaned pixels, or the map's own when
  // switching off. None when nothing is to change (the same state, or off before any switch-on).
  // The first switch-on cleans the map.
  std::optional<std::vector<CleanedTile>> switch_to(bool on, const StrandMap& map);
  bool on() const { return on_; }
  // The cleaned list, once made.
  const std::optional<Cleaned>& cleaned() const { return cleaned_; }

 private:
  bool on_ = false;
  std::optional<Cleaned> cleaned_;
};

}  // namespace zarn_render::terrain_strands
