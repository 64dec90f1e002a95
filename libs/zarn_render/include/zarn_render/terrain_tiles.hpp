// The terrain's tile art on the CPU: the map's tiles in linear light with their box-filtered mips,
// laid out in the tile atlas; the repair of the strip the classic game never showed (`shown_tiles`);
// the per-map-tile averages; the land measures handed to the ground detail materials (`land_key`);
// and the plain ground tiles (`PlainTiles`). Used by the terrain's GPU data (terrain_gpu.hpp).
// Pure functions: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zarn_formats/image.hpp"
#include "zarn_formats/tnt.hpp"
#include "zarn_render/colour.hpp"
#include "zarn_render/terrain_mips.hpp"

namespace zarn_render::terrain {

using colour::Linear;

inline constexpr uint32_t kTileSide = 32;
// The atlas holds tile sizes 32, 16, 8, 4 and 2; the linear levels go on to 1 (the tile's average).
inline constexpr uint32_t kAtlasLevels = 5;
inline constexpr uint32_t kLinearLevels = 6;
inline constexpr uint32_t kMaxAtlasColumns = 128;

struct AtlasLayout {
  uint32_t columns = 1;  // tiles per atlas row
  uint32_t rows = 1;
  uint32_t width() const { return columns * kTileSide; }  // pixels at level 0
  uint32_t height() const { return rows * kTileSide; }
  friend bool operator==(const AtlasLayout&, const AtlasLayout&) = default;
};
// min(max(tiles, 1), 128) columns and as many rows as the tiles need (at least one).
AtlasLayout atlas_layout(std::size_t tile_count);

// Every tile in linear light at levels 0 to 5 ((32 >> level) texels a side, three floats each, tile
// after tile); each level the 2 x 2 mean of the one above.
struct LinearTiles {
  std::size_t count = 0;
  std::array<std::vector<float>, kLinearLevels> levels;

  // Texel (x, y) of a tile at a level.
  Linear texel(std::size_t tile, uint32_t level, uint32_t x, uint32_t y) const;
  // The per-tile average colours (level 5).
  std::vector<Linear> averages() const;
};
LinearTiles linear_tiles(std::span<const zarn_formats::tnt::Tile> tiles, const zarn_formats::image::Palette& palette);

// One level of the "tile atlas": RGBA sRGB bytes of every tile at its place, alpha 255; all zero
// where no tile lies (and for a map without tiles).
std::vector<uint8_t> atlas_level(const LinearTiles& tiles, const AtlasLayout& layout, uint32_t level);

// The map's tile map with the rightmost column and the bottom four rows repaired where their tiles
// do not look like their neighbourhood (n columns, m rows, per-tile average colours). Unchanged
// unless n >= 2, m >= 5 and the list holds n x m entries.
std::vector<uint16_t> shown_tiles(std::span<const uint16_t> tile_map, uint32_t columns, uint32_t rows,
                                  std::span<const Linear> averages);

// Level 0 of the tile averages: the average of each map tile's shown tile, black for an index out of
// range; three floats a texel.
std::vector<float> tile_average_texels(std::span<const uint16_t> shown, std::span<const Linear> averages);

// A rectangle of a float level of linear colours (three floats a texel) as RGBA sRGB bytes, alpha 255.
std::vector<uint8_t> srgb_rgba(const FloatLevel& level, TexelRect rect);

// The land measures of the dry ground (all the ground when none is dry): the log-average luminance
// and the colour balance; 0.05 and (1, 1, 1) when there is no tile or the ground is black.
struct LandMeasures {
  float land_key = 0.0F;
  Linear balance{};
};
LandMeasures land_key(const zarn_formats::tnt::TntMap& map, std::span<const uint16_t> shown,
                      std::span<const Linear> averages);

// The plain ground tiles, most used first (then by index): tiles used more than twice whose 4 x 4
// texels all lie within 20 % of the tile's luminance.
std::vector<uint32_t> plain_tile_order(std::span<const uint16_t> shown, const LinearTiles& tiles);

inline constexpr std::size_t kPlainTiles = 16;
// The "plain tiles" uniform (272 bytes): square roots of up to 16 plain tiles' average colours and
// how many are in use.
struct PlainTiles {
  std::array<std::array<float, 4>, kPlainTiles> tiles{};
  std::array<uint32_t, 4> count{};

  PlainTiles() = default;
  // The first 16 of `order`.
  PlainTiles(std::span<const uint32_t> order, const LinearTiles& tiles);
  std::vector<uint8_t> bytes() const;
};
static_assert(sizeof(PlainTiles) == 272);

// The tile-map rectangles an editor's change of `rect` (map tiles) uploads, and whether the strip's
// repair runs first: only the rectangle when it stays clear of the last column and the bottom five
// rows; else the repaired rectangle, the rightmost column and the bottom four rows.
struct TileUploads {
  bool repair = false;
  std::vector<TexelRect> rects;
};
TileUploads tile_uploads(uint32_t columns, uint32_t rows, TexelRect rect);

}  // namespace zarn_render::terrain
