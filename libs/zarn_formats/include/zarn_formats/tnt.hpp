// TNT maps: one battle map of the classic game (size, heights, ground tiles, feature slots and
// names, sea level, minimap), read and written in one format. The engine's one extension: the
// marker "SVCF" at header offset 60 says that the fourth byte of each attribute cell is a per-cell
// mark. Pure functions on values: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/error.hpp"
#include "zarn_formats/image.hpp"

namespace zarn_formats::tnt {

inline constexpr std::uint32_t kTilePixels = 32;                              // a tile is 32 x 32
inline constexpr std::size_t kTileBytes = kTilePixels * kTilePixels;           // palette indices
inline constexpr std::uint32_t kMaxCells = 16384;                              // per side
inline constexpr std::uint32_t kMaxTiles = 65536;
inline constexpr std::uint32_t kMinimapSide = 252;                             // the stored block
// Feature values from here up are markers that name no slot.
inline constexpr std::uint16_t kFirstFeatureMarker = 0xFFFC;

using Tile = std::array<std::uint8_t, kTileBytes>;

struct TntMap {
  std::uint32_t width = 0;  // in cells of 16 x 16 pixels; even, 2 to 16384
  std::uint32_t height = 0;
  std::vector<std::uint16_t> tile_indices;  // (width / 2) * (height / 2), row-major
  std::vector<std::uint8_t> heights;        // width * height, row-major
  std::vector<std::uint16_t> features;      // width * height: a slot or a marker value
  std::vector<std::uint8_t> marks;          // empty, or width * height
  std::vector<Tile> tiles;                  // 1 to 65,536
  std::vector<std::string> feature_names;   // one per slot
  std::int32_t sea_level = 0;
  image::IndexedImage minimap;  // at most 252 x 252, all opaque

  // Reads a whole TNT file. Fails with Eof for a header shorter than a field and with Invalid "TNT"
  // for another version, a bad size, no tiles or arrays that do not fit in the file. A minimap
  // that cannot be read is sampled from the tiles instead.
  static std::expected<TntMap, FormatError> parse(zarn_base::ByteView bytes);

  // The file bytes, or Invalid "TNT" when the map breaks one of the format's limits (sizes, grid
  // lengths, tile count, tile and feature references, names that do not fit in single bytes,
  // minimap size, a file of 2 GiB or more). Nothing is lost silently.
  std::expected<zarn_base::Bytes, FormatError> write() const;

  // The minimap averaged from the tiles through `palette` (as the map editor saves it).
  image::IndexedImage build_minimap(const image::Palette& palette) const;
  // The minimap point-sampled from the tiles.
  image::IndexedImage sample_minimap() const;

  friend bool operator==(const TntMap&, const TntMap&) = default;
};

// The stored minimap at `offset`: its size (clamped to 0..252) and its 252 x 252 block; Eof when
// the block does not fit.
std::expected<image::IndexedImage, FormatError> parse_minimap(zarn_base::ByteView bytes, std::uint64_t offset);
// Removes the filler border that writing adds around a minimap smaller than 252 x 252, keeping at
// least 90 % of the size that the map's proportions (`map_width` x `map_height` cells) give.
image::IndexedImage crop_minimap(const image::IndexedImage& picture, std::uint32_t map_width,
                                 std::uint32_t map_height);
// The index written around `picture` in the 252 x 252 block: 100, or 0 when the picture's own
// last row or column is all 100 (so the border stays distinguishable).
std::uint8_t minimap_filler(const image::IndexedImage& picture);

}  // namespace zarn_formats::tnt
