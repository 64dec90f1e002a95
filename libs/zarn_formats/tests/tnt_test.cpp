#include "zarn_formats/tnt.hpp"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "zarn_formats/testing/image_writers.hpp"
#include "zarn_formats/testing/map_font_writers.hpp"

namespace zarn_formats::tnt {
namespace {

using testing::put_le32;
using testing::sample_map;
using zarn_base::Bytes;

// Header offsets of the fields the tests patch.
constexpr std::size_t kAttributeOffsetField = 16;
constexpr std::size_t kTileCountField = 24;
constexpr std::size_t kNameCountField = 28;
constexpr std::size_t kNamesOffsetField = 32;
constexpr std::size_t kMinimapOffsetField = 40;

std::uint32_t get_le32(const Bytes& file, std::size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, file.data() + offset, 4);
  return value;
}

Bytes written(const TntMap& map) {
  auto bytes = map.write();
  EXPECT_TRUE(bytes) << bytes.error();
  return bytes ? *bytes : Bytes{};
}

TntMap parsed(const Bytes& file) {
  auto map = TntMap::parse(file);
  EXPECT_TRUE(map) << map.error();
  return map ? *map : TntMap{};
}

TEST(TntMap, WriteThenParseGivesTheSameMap) {
  for (const auto& [width, height] : {std::pair{8u, 12u}, std::pair{2u, 2u}, std::pair{64u, 64u}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    TntMap map = sample_map(width, height, 5, 3);
    map.marks.assign(std::size_t{width} * height, 0);
    map.marks[3] = 9;
    map.feature_names[1] = "caf\xC3\xA9";  // single bytes on disk, the same text back
    const TntMap back = parsed(written(map));
    TntMap expected = map;
    expected.minimap = back.minimap;
    EXPECT_EQ(back, expected);
  }
  // Where the stored picture has the map's proportions the crop gives the minimap back exactly.
  const TntMap square = sample_map(64, 64, 5, 3);
  EXPECT_EQ(square.minimap.width, 252u);
  EXPECT_EQ(square.minimap.height, 227u);
  EXPECT_EQ(parsed(written(square)).minimap, square.minimap);
  // A tall map's picture is narrower than 90 % of its cell proportions: part of the border stays.
  const TntMap tall = sample_map(8, 12, 5, 3);
  EXPECT_EQ(tall.minimap.width, 252u);
  EXPECT_EQ(tall.minimap.height, 168u);
  const auto tall_back = parsed(written(tall)).minimap;
  EXPECT_EQ(tall_back.width, 252u);
  EXPECT_EQ(tall_back.height, 226u);
}

TEST(TntMap, SmallestMapHasOneTileAndAFullMinimap) {
  const TntMap map = parsed(written(sample_map(2, 2, 1, 0)));
  EXPECT_EQ(map.tile_indices.size(), 1u);
  EXPECT_EQ(map.heights.size(), 4u);
  const auto minimap = map.sample_minimap();
  EXPECT_EQ(minimap.width, 252u);
  EXPECT_EQ(minimap.height, 252u);
  // The visible area is 16 x 16 pixels of tile 0: output pixel (k, i) shows pixel (k/15.75, i/15.75).
  EXPECT_EQ(minimap.pixels[0], map.tiles[0][0]);
  EXPECT_EQ(minimap.pixels[251 * 252 + 251], map.tiles[0][15 * 32 + 15]);
}

TEST(TntMap, ReadsMarksOnlyWithTheMarker) {
  TntMap map = sample_map(4, 4, 2, 1);
  map.marks.assign(16, 0);
  map.marks[15] = 7;
  Bytes file = written(map);
  ASSERT_EQ(zarn_base::as_chars(file).substr(60, 4), "SVCF");
  EXPECT_EQ(parsed(file).marks, map.marks);

  // Without the marker the fourth bytes are ignored.
  Bytes unmarked = file;
  put_le32(unmarked, 60, 0);
  EXPECT_TRUE(parsed(unmarked).marks.empty());

  // With the marker but only zero marks: no marks, and writing back writes no marker.
  TntMap zeros = map;
  zeros.marks.assign(16, 0);
  Bytes zero_file = written(zeros);
  EXPECT_EQ(get_le32(zero_file, 60), 0u);
  std::memcpy(zero_file.data() + 60, "SVCF", 4);
  const TntMap zero_back = parsed(zero_file);
  EXPECT_TRUE(zero_back.marks.empty());
  EXPECT_EQ(get_le32(written(zero_back), 60), 0u);

  // The attribute array moved to the very end with its last byte (the last cell's mark) cut off:
  // that mark reads as 0.
  map.marks[14] = 5;
  Bytes cut = written(map);
  const std::uint32_t attributes = get_le32(cut, kAttributeOffsetField);
  const Bytes array(cut.begin() + attributes, cut.begin() + attributes + 4 * 16 - 1);
  put_le32(cut, kAttributeOffsetField, static_cast<std::uint32_t>(cut.size()));
  cut.insert(cut.end(), array.begin(), array.end());
  std::vector<std::uint8_t> expected = map.marks;
  expected[15] = 0;
  EXPECT_EQ(parsed(cut).marks, expected);
}

TEST(TntMap, ReadsFeatureNameSlotsAndTileCounts) {
  TntMap map = sample_map(4, 4, 3, 3);
  map.feature_names = {"rock", "tree", "wreck"};
  Bytes file = written(map);
  const std::uint32_t names = get_le32(file, kNamesOffsetField);
  // Record 0 claims slot 2, record 1 a slot beyond the count (so it stays in slot 1), record 2
  // claims slot 2 too and overwrites record 0's name there.
  put_le32(file, names, 2);
  put_le32(file, names + 132, 1000);
  const TntMap back = parsed(file);
  EXPECT_EQ(back.feature_names, (std::vector<std::string>{"", "tree", "wreck"}));

  // Tile indices at or beyond the tile count read as 0.
  Bytes bad_index = written(map);
  bad_index[64] = std::byte{3};
  bad_index[65] = std::byte{0};
  EXPECT_EQ(parsed(bad_index).tile_indices[0], 0);

  // A negative name count reads as none.
  Bytes negative = written(map);
  put_le32(negative, kNameCountField, 0xFFFFFFFF);
  EXPECT_TRUE(parsed(negative).feature_names.empty());
}

TEST(TntMap, CapsTheTileCountAt65536) {
  TntMap map = sample_map(2, 2, 1, 0);
  map.tiles.resize(kMaxTiles);
  map.tiles.back()[5] = 77;
  Bytes file = written(map);
  put_le32(file, kTileCountField, 70000);
  const TntMap back = parsed(file);
  EXPECT_EQ(back.tiles.size(), kMaxTiles);
  EXPECT_EQ(back.tiles.back()[5], 77);
}

TEST(TntMap, FallsBackToASampledMinimap) {
  const TntMap map = sample_map(6, 10, 3, 0);
  Bytes file = written(map);
  const auto sampled = map.sample_minimap();
  for (const std::uint32_t offset : {0u, 63u, 0xFFFFFFFFu, static_cast<std::uint32_t>(file.size() - 100)}) {
    SCOPED_TRACE(offset);
    Bytes moved = file;
    put_le32(moved, kMinimapOffsetField, offset);
    EXPECT_EQ(parsed(moved).minimap, sampled);
  }
  // A stored picture of size 0 is empty, so the minimap is sampled too.
  Bytes empty = file;
  const std::uint32_t minimap = get_le32(file, kMinimapOffsetField);
  put_le32(empty, minimap, 0);
  EXPECT_EQ(parsed(empty).minimap, sampled);
}

TEST(TntMap, RefusesBadFiles) {
  const Bytes good = written(sample_map(4, 4, 2, 1));
  const auto patched = [&](std::size_t at, std::uint32_t value) {
    Bytes file = good;
    put_le32(file, at, value);
    return file;
  };
  const auto prefix = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)); };
  const auto invalid = [](const std::string& detail) { return "Invalid { what: \"TNT\", detail: \"" + detail + "\" }"; };
  const std::string no_fit = invalid("4x4 map, 2 tiles and 1 features do not fit in " + std::to_string(good.size()) + " bytes");
  struct Case {
    const char* name;
    Bytes file;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", {}, "Eof { offset: 0, needed: 4 }"},
      {"version", patched(0, 0x2001), invalid("unsupported version 0x2001")},
      {"no width", prefix(6), "Eof { offset: 4, needed: 4 }"},
      {"no height", prefix(8), "Eof { offset: 8, needed: 4 }"},
      {"odd width", patched(4, 5), invalid("bad size 5x4")},
      {"zero height", patched(8, 0), invalid("bad size 4x0")},
      {"negative width", patched(4, 0xFFFFFFFE), invalid("bad size -2x4")},
      {"too wide", patched(4, 16386), invalid("bad size 16386x4")},
      {"header cut in the offsets", prefix(30), "Eof { offset: 28, needed: 4 }"},
      {"header cut before the minimap offset", prefix(42), "Eof { offset: 40, needed: 4 }"},
      {"no tiles", patched(kTileCountField, 0), invalid("map has no graphic tiles")},
      {"negative tile count", patched(kTileCountField, 0xFFFFFFFF), invalid("map has no graphic tiles")},
      {"negative offset", patched(kAttributeOffsetField, 0xFFFFFFF0), no_fit},
      {"indices past the end", patched(12, static_cast<std::uint32_t>(good.size() - 1)), no_fit},
      {"too many names", patched(kNameCountField, 1000000),
       invalid("4x4 map, 2 tiles and 1000000 features do not fit in " + std::to_string(good.size()) + " bytes")},
      {"too many tiles", patched(kTileCountField, 100000),
       invalid("4x4 map, 65536 tiles and 1 features do not fit in " + std::to_string(good.size()) + " bytes")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = TntMap::parse(c.file);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().debug(), c.expected);
  }
}

TEST(TntMap, WriteRefusesMapsItCannotStore) {
  const TntMap good = sample_map(4, 4, 2, 2);
  const auto changed = [&](auto change) {
    TntMap map = good;
    change(map);
    return map;
  };
  struct Case {
    const char* name;
    TntMap map;
    std::string detail;
  };
  const Case cases[] = {
      {"odd width", changed([](TntMap& m) { m.width = 3; }), "bad size 3x4 (cells, must be even)"},
      {"zero height", changed([](TntMap& m) { m.height = 0; }), "bad size 4x0 (cells, must be even)"},
      {"too tall", changed([](TntMap& m) { m.height = 16386; }), "bad size 4x16386 (cells, must be even)"},
      {"heights", changed([](TntMap& m) { m.heights.pop_back(); }),
       "grid sizes 4 tiles, 15 heights, 16 features, 0 marks do not match 4x4 cells"},
      {"marks", changed([](TntMap& m) { m.marks.assign(3, 1); }),
       "grid sizes 4 tiles, 16 heights, 16 features, 3 marks do not match 4x4 cells"},
      {"no tiles", changed([](TntMap& m) { m.tiles.clear(); }), "0 tiles"},
      {"too many tiles", changed([](TntMap& m) { m.tiles.resize(65537); }), "65537 tiles"},
      {"tile index", changed([](TntMap& m) { m.tile_indices[2] = 2; }), "tile index 2 past the 2 tiles"},
      {"feature slot", changed([](TntMap& m) { m.features[5] = 0xFFFB; }), "feature slot 65531 past the 2 feature names"},
      {"name beyond single bytes", changed([](TntMap& m) { m.feature_names[1] = "tree\xE2\x82\xAC"; }),
       "feature name \"tree\xE2\x82\xAC\" does not fit"},
      {"name of 128 bytes", changed([](TntMap& m) { m.feature_names[0] = std::string(128, 'a'); }),
       "feature name \"" + std::string(128, 'a') + "\" does not fit"},
      {"name with a zero byte", changed([](TntMap& m) { m.feature_names[0] = std::string("a\0b", 3); }),
       "feature name \"a\\0b\" does not fit"},
      {"minimap too wide", changed([](TntMap& m) { m.minimap = image::IndexedImage(253, 1, 0); }),
       "minimap 253x1 is larger than 252x252"},
      {"minimap buffer", changed([](TntMap& m) { m.minimap.pixels.pop_back(); }),
       "minimap 252x126 is larger than 252x252"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = c.map.write();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().debug(), "Invalid { what: \"TNT\", detail: \"" + c.detail + "\" }");
  }
  // Markers name no slot; a name of 127 bytes fits.
  TntMap fine = good;
  fine.features[0] = 0xFFFC;
  fine.feature_names[0] = std::string(127, 'a');
  EXPECT_EQ(parsed(written(fine)).feature_names[0], fine.feature_names[0]);
}

TEST(TntMap, WriteRefusesFilesBeyondTwoGibibytes) {
  TntMap map = sample_map(2, 2, 1, 0);
  // 63,512 + 64 + 16 + 16 + 1024 header, grid and minimap bytes, then 132 bytes a name.
  map.feature_names.resize(16'270'000);
  const auto got = map.write();
  ASSERT_FALSE(got);
  const std::uint64_t total = 64 + 16 + 16 + 1024 + 132ull * 16'270'000 + 63'512;
  EXPECT_EQ(got.error().message(), "invalid TNT: " + std::to_string(total) + " bytes is more than a TNT file can address");
}

TEST(TntMinimap, CropAndFillerFollowTheStoredBorder) {
  const auto picture = [](std::uint32_t width, std::uint32_t height, std::uint32_t inner_width,
                          std::uint32_t inner_height, std::uint8_t filler) {
    image::IndexedImage image(width, height, filler);
    for (std::uint32_t y = 0; y < inner_height; ++y) {
      for (std::uint32_t x = 0; x < inner_width; ++x) {
        image.pixels[y * width + x] = 5;
      }
    }
    std::fill(image.opaque.begin(), image.opaque.end(), 1);
    return image;
  };
  struct Case {
    const char* name;
    image::IndexedImage stored;
    std::uint32_t map_width, map_height;
    std::uint32_t width, height;  // after the crop
  };
  const Case cases[] = {
      {"rows of 100", picture(252, 252, 252, 230, 100), 64, 64, 252, 230},
      {"columns of 0", picture(252, 252, 240, 252, 0), 64, 64, 240, 252},
      {"keeps 90 % of the proportional size", picture(252, 252, 252, 100, 100), 64, 64, 252, 226},
      {"tall map keeps 90 % of its width", picture(252, 252, 100, 252, 100), 32, 64, 113, 252},
      {"corner of another colour", picture(252, 252, 252, 230, 7), 64, 64, 252, 252},
      {"no border", picture(10, 10, 10, 10, 100), 64, 64, 10, 10},
      {"map of no size", picture(252, 252, 252, 230, 100), 0, 64, 252, 252},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cropped = crop_minimap(c.stored, c.map_width, c.map_height);
    EXPECT_EQ(cropped.width, c.width);
    EXPECT_EQ(cropped.height, c.height);
    EXPECT_EQ(cropped.pixels.size(), std::size_t{c.width} * c.height);
  }

  EXPECT_EQ(minimap_filler(image::IndexedImage(0, 0, 0)), 100);
  EXPECT_EQ(minimap_filler(picture(252, 252, 0, 0, 100)), 100);
  EXPECT_EQ(minimap_filler(picture(100, 50, 100, 50, 0)), 100);
  EXPECT_EQ(minimap_filler(picture(100, 50, 100, 49, 100)), 0);  // its own last row is all 100
}

TEST(TntMinimap, BuildAveragesTilesIntoNearestColours) {
  // A checkered tile of indices 3 (dark) and 200 (light) everywhere; each minimap pixel covers at
  // least 4 x 4 map pixels, so every average lies between the two.
  TntMap map = sample_map(66, 74, 1, 0);
  for (std::size_t p = 0; p < kTileBytes; ++p) {
    map.tiles[0][p] = (p / 32 + p % 32) % 2 == 0 ? 3 : 200;
  }
  image::Palette palette;
  palette.colours[3] = {10, 10, 10};
  palette.colours[200] = {250, 250, 250};
  palette.colours[100] = {130, 130, 130};  // a filler index: never chosen
  palette.colours[50] = {130, 130, 130};
  palette.colours[60] = {130, 130, 130};  // the same colour at a higher index loses the tie
  const auto built = map.build_minimap(palette);
  EXPECT_EQ(built.width, 244u);  // 252 * 64 / 66 columns for a visible area of 64 x 66 cells
  EXPECT_EQ(built.height, 252u);
  EXPECT_EQ(built.pixels, std::vector<std::uint8_t>(244 * 252, 50));
  EXPECT_EQ(built.opaque, std::vector<std::uint8_t>(244 * 252, 1));

  // Point sampling takes single pixels of the tile.
  const auto sampled = map.sample_minimap();
  EXPECT_EQ(sampled.pixels.size(), 244u * 252);
  for (const auto pixel : sampled.pixels) {
    ASSERT_TRUE(pixel == 3 || pixel == 200);
  }
}

}  // namespace
}  // namespace zarn_formats::tnt
