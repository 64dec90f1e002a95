// Tile strand clean-up: dark lines on sloped ground painted over, light lines and flat ground left
// alone, the threshold taken from the most used tiles, and switching the cleaned tiles on and off.
#include "zarn_render/terrain_strands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_render/colour.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"

namespace zarn_render::terrain_strands {
namespace {

using zarn_formats::tnt::Tile;

constexpr uint8_t kGround = 128;

// Plain ground with a vertical line of `line` one pixel wide in column 16 (none when it is kGround).
Tile lined(uint8_t line) {
  Tile tile;
  tile.fill(kGround);
  for (std::size_t y = 0; y < 32; ++y) tile[y * 32 + 16] = line;
  return tile;
}

// A 16 x 16-cell map (8 x 8 tiles) of tile 0 with tile 1 at square (2, 2) and tile 2 at (5, 2),
// over ground rising 8 units a cell eastward (or flat).
struct Fixture {
  std::vector<Tile> tiles;
  zarn_formats::image::Palette palette = testing::grey_palette();
  std::vector<uint16_t> tile_map = std::vector<uint16_t>(64, 0);
  std::vector<uint8_t> heights = std::vector<uint8_t>(256, 40);

  Fixture(std::vector<Tile> art, bool sloped) : tiles(std::move(art)) {
    tile_map[2 * 8 + 2] = 1;
    tile_map[2 * 8 + 5] = 2;
    if (sloped) {
      for (std::size_t k = 0; k < heights.size(); ++k) heights[k] = uint8_t(8 * (k % 16));
    }
  }
  StrandMap map() const { return {tiles, &palette, tile_map, heights, 16, 16}; }
};

TEST(Strands, DarkLineOnASlopeIsPaintedOverAndALightLineKept) {
  const Fixture fixture({lined(kGround), lined(40), lined(220)}, true);
  const Cleaned cleaned = clean_map(fixture.map());
  EXPECT_EQ(cleaned.threshold, 1.0F);  // plain ground answers nothing: the threshold's floor
  ASSERT_EQ(cleaned.tiles.size(), 1U);
  EXPECT_EQ(cleaned.tiles[0].tile, 1U);
  int largest_change = 0;
  for (std::size_t p = 0; p < 32 * 32; ++p) {
    largest_change = std::max(largest_change, std::abs(int(cleaned.tiles[0].rgb[p * 3]) - kGround));
  }
  EXPECT_LE(largest_change, 8);  // the line is gone, the ground beside it barely touched
}

TEST(Strands, FlatGroundOrRareTilesChangeNothing) {
  const Fixture flat({lined(kGround), lined(40), lined(220)}, false);
  const Cleaned on_flat = clean_map(flat.map());
  EXPECT_EQ(on_flat.threshold, 1.0F);
  EXPECT_TRUE(on_flat.tiles.empty());

  // Every tile used at most twice: no threshold and nothing cleaned, even on a slope.
  Fixture rare(std::vector<Tile>(32, lined(40)), true);
  for (std::size_t k = 0; k < rare.tile_map.size(); ++k) rare.tile_map[k] = uint16_t(k / 2);  // each used twice
  const Cleaned none = clean_map(rare.map());
  EXPECT_EQ(none.threshold, 0.0F);
  EXPECT_TRUE(none.tiles.empty());
}

TEST(Strands, ThresholdIsTheCommonGroundsOwn995thPercentile) {
  // The whole map is one tile whose line answers 128 - 40 = 88 on 32 of its 1024 pixels, more than
  // the top half per cent.
  Fixture fixture({lined(40)}, false);
  std::fill(fixture.tile_map.begin(), fixture.tile_map.end(), 0);
  EXPECT_FLOAT_EQ(clean_map(fixture.map()).threshold, 88.0F);
}

TEST(Strands, ResponseFindsDarkLinesOnly) {
  std::vector<float> luminance(kPatchPixels, 100.0F);
  for (uint32_t y = 0; y < kPatchSide; ++y) luminance[y * kPatchSide + 20] = 70.0F;  // dark column
  for (uint32_t y = 0; y < kPatchSide; ++y) luminance[y * kPatchSide + 30] = 150.0F;  // light column
  const Response answer = response(luminance);
  EXPECT_FLOAT_EQ(answer.response[24 * kPatchSide + 20], 30.0F);
  EXPECT_FLOAT_EQ(answer.fill[24 * kPatchSide + 20], 30.0F);
  EXPECT_EQ(answer.response[24 * kPatchSide + 30], 0.0F);
  EXPECT_EQ(answer.response[3 * kPatchSide + 20], 0.0F);  // outside rows 7-40
}

TEST(Strands, SwitchingCleansOnceAndOffBeforeOnDoesNothing) {
  const Fixture fixture({lined(kGround), lined(40), lined(220)}, true);
  const zarn_base::testing::LogCapture log;
  Strands strands;
  EXPECT_FALSE(strands.switch_to(false, fixture.map()));
  EXPECT_FALSE(strands.cleaned());
  const auto on = strands.switch_to(true, fixture.map());
  ASSERT_TRUE(on);
  ASSERT_EQ(on->size(), 1U);
  EXPECT_FALSE(strands.switch_to(true, fixture.map()));
  const auto off = strands.switch_to(false, fixture.map());
  ASSERT_TRUE(off);
  EXPECT_EQ(off->at(0).rgb[16 * 3], 40);  // the map's own line is back
  EXPECT_TRUE(strands.switch_to(true, fixture.map()));
  EXPECT_EQ(log.texts("zarn_render::terrain", spdlog::level::info).size(), 1U);
  EXPECT_TRUE(log.contains("zarn_render::terrain", spdlog::level::info, "strands painted over in 1 of 3 tiles in "));
}

TEST(Strands, PatchesClampAtTheMapEdgeAndSlotLevelsAverageInLinearLight) {
  const Fixture fixture({lined(kGround), lined(40), lined(220)}, true);
  const auto rgb = tiles_rgb(fixture.tiles, fixture.palette);
  // Square (0, 0): its patch's first 8 rows and columns repeat the map's first pixel row and column.
  const auto patch = patch_at(0, rgb, 3, fixture.tile_map, 8, 8);
  EXPECT_EQ(patch[0], float(kGround));
  // Square (2, 1)'s patch reaches 8 rows into tile 1 below it: its line at column 8 + 16.
  const auto above = patch_at(8 + 2, rgb, 3, fixture.tile_map, 8, 8);
  EXPECT_EQ(above[(47 * kPatchSide + 24) * 3], 40.0F);
  EXPECT_EQ(above[(39 * kPatchSide + 24) * 3], float(kGround));

  const auto levels = slot_levels(std::span(rgb).subspan(kTileRgbBytes, kTileRgbBytes));
  ASSERT_EQ(levels[4].size(), 2U * 2U * 4U);
  EXPECT_EQ(levels[0][16 * 4], 40);
  EXPECT_EQ(levels[0][3], 255);
  // Level 1 texel (8, 0) holds columns 16 and 17: the mean of 40 and 128 in linear light.
  const auto& table = colour::srgb_to_linear();
  EXPECT_EQ(levels[1][8 * 4], colour::srgb_byte((table[40] * 2 + table[kGround] * 2) * 0.25F));
}

}  // namespace
}  // namespace zarn_render::terrain_strands
