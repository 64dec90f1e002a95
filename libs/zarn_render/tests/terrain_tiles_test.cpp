// The terrain's tile art on the CPU: atlas layout, the repaired strip of shown tiles, the land
// measures, the plain tiles and the editor's tile uploads.
#include "zarn_render/terrain_tiles.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "zarn_render/testing/terrain_fixture.hpp"

namespace zarn_render::terrain {
namespace {

using zarn_formats::tnt::Tile;

Linear grey(float v) { return {v, v, v}; }

Tile flat_tile(uint8_t index) {
  Tile tile;
  tile.fill(index);
  return tile;
}

TEST(AtlasLayout, ColumnsRowsAndPlaces) {
  struct Case {
    std::size_t tiles;
    AtlasLayout layout;
  };
  const Case cases[] = {{0, {1, 1}}, {1, {1, 1}}, {20, {20, 1}}, {128, {128, 1}}, {129, {128, 2}}, {65536, {128, 512}}};
  for (const Case& c : cases) EXPECT_EQ(atlas_layout(c.tiles), c.layout) << c.tiles;
  EXPECT_EQ(atlas_layout(129).width(), 4096U);
  EXPECT_EQ(atlas_layout(129).height(), 64U);

  // Tile 128 of 129 lies at column 0 of row 1, at every level; no tile leaves zeros.
  std::vector<Tile> tiles(129, flat_tile(0));
  tiles[128] = flat_tile(255);
  const LinearTiles linear = linear_tiles(tiles, testing::grey_palette());
  const AtlasLayout layout = atlas_layout(129);
  for (uint32_t level = 0; level < kAtlasLevels; ++level) {
    const uint32_t side = kTileSide >> level;
    const auto bytes = atlas_level(linear, layout, level);
    const std::size_t width = layout.columns * side;
    ASSERT_EQ(bytes.size(), width * 2 * side * 4);
    EXPECT_EQ(bytes[(side * width) * 4], 255) << level;                     // tile 128
    EXPECT_EQ(bytes[(side * width + side) * 4], 0) << level;                // no tile
    EXPECT_EQ(bytes[(side * width + side) * 4 + 3], 0) << level;
    EXPECT_EQ(bytes[(side * width - 1) * 4 + 3], 255) << level;             // tile 127
  }
  // Without tiles the atlas is one zero slot.
  EXPECT_EQ(atlas_level(linear_tiles({}, testing::grey_palette()), atlas_layout(0), 0), std::vector<uint8_t>(32 * 32 * 4, 0));
}

TEST(LinearTiles, LevelsAreMeansInLinearLight) {
  Tile checker;
  for (std::size_t k = 0; k < checker.size(); ++k) checker[k] = ((k / 32 + k % 32) % 2 == 0) ? 255 : 0;
  const LinearTiles linear = linear_tiles(std::vector<Tile>{checker}, testing::grey_palette());
  EXPECT_EQ(linear.texel(0, 1, 3, 3)[0], 0.5F);
  EXPECT_EQ(linear.averages()[0], grey(0.5F));
}

TEST(ShownTiles, FewerThanFiveRowsIsLeftAlone) {
  const std::vector<uint16_t> map = {0, 1, 1, 0, 0, 1, 1, 0};  // 2 x 4
  EXPECT_EQ(shown_tiles(map, 2, 4, std::vector<Linear>{grey(0.0F), grey(1.0F)}), map);
}

TEST(ShownTiles, RightColumnTileFarFromItsLeftNeighbourIsReplaced) {
  // 4 x 6 tiles of tile 0, except: (3, 0) is tile 1, far from its left neighbour though tile 1 also
  // lies at (1, 0) among its candidates; (3, 1) is tile 2, close to its neighbours, and stays.
  std::vector<uint16_t> map(4 * 6, 0);
  map[3] = 1;
  map[1] = 1;
  map[4 + 3] = 2;
  const std::vector<Linear> averages = {grey(0.5F), grey(0.9F), grey(0.52F)};
  const auto shown = shown_tiles(map, 4, 6, averages);
  EXPECT_EQ(shown[3], 0);
  EXPECT_EQ(shown[4 + 3], 2);
  EXPECT_EQ(shown[1], 1);
}

TEST(ShownTiles, BottomRowsMirrorTheRowsAboveThem) {
  // 3 x 8 tiles: rows 0-3 in close greys (tile 3 y + x), the bottom four rows a stray red tile.
  constexpr uint32_t kColumns = 3;
  constexpr uint32_t kRows = 8;
  std::vector<uint16_t> map(kColumns * kRows, 12);
  std::vector<Linear> averages;
  for (uint16_t t = 0; t < 12; ++t) averages.push_back(grey(0.3F + 0.01F * t));
  averages.push_back({1.0F, 0.0F, 0.0F});
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < kColumns; ++x) map[y * kColumns + x] = uint16_t(y * kColumns + x);
  }
  const auto shown = shown_tiles(map, kColumns, kRows, averages);
  for (uint32_t i = 0; i < 4; ++i) {
    for (uint32_t x = 0; x < kColumns; ++x) {
      // Row 4 + i copies row 3 - i; the last column copies the column left of it.
      EXPECT_EQ(shown[(4 + i) * kColumns + x], map[(3 - i) * kColumns + std::min(x, kColumns - 2)]) << i << "," << x;
    }
  }
  // A tile index out of range compares as black.
  map.assign(kColumns * kRows, 0);
  map[kColumns * kRows - 2] = 999;
  EXPECT_EQ(shown_tiles(map, kColumns, kRows, std::vector<Linear>{grey(0.6F)})[kColumns * kRows - 2], 0);
}

TEST(LandKey, DryTilesFirstThenAllThenTheDarkDefault) {
  const Linear warm{0.4F, 0.2F, 0.1F};
  const Linear cool{0.1F, 0.2F, 0.5F};
  const auto lum = [](const Linear& c) { return 0.2126F * c[0] + 0.7152F * c[1] + 0.0722F * c[2]; };
  struct Case {
    const char* name;
    std::vector<uint8_t> heights;  // 4 x 4 cells, 2 x 2 tiles
    std::vector<Linear> averages;  // tile 0 in the north-west, tile 1 elsewhere
    float key;
    Linear balance;
  };
  std::vector<uint8_t> north_west_dry(16, 0);
  for (const std::size_t k : {0, 1, 4, 5}) north_west_dry[k] = 200;
  const Case cases[] = {
      {"all wet", std::vector<uint8_t>(16, 0), {warm, warm}, lum(warm),
       {warm[0] / lum(warm), warm[1] / lum(warm), warm[2] / lum(warm)}},
      {"one dry tile", north_west_dry, {cool, warm}, lum(cool),
       {cool[0] / lum(cool), cool[1] / lum(cool), cool[2] / lum(cool)}},
      {"black", std::vector<uint8_t>(16, 0), {grey(0.0F), grey(0.0F)}, 0.05F, {1.0F, 1.0F, 1.0F}},
  };
  for (const Case& c : cases) {
    zarn_formats::tnt::TntMap map;
    map.width = 4;
    map.height = 4;
    map.sea_level = 100;
    map.heights = c.heights;
    const std::vector<uint16_t> shown = {0, 1, 1, 1};
    const LandMeasures measures = land_key(map, shown, c.averages);
    EXPECT_NEAR(measures.land_key, c.key, 1e-6F) << c.name;
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(measures.balance[ch], c.balance[ch], 1e-5F) << c.name;
  }
}

TEST(PlainTiles, UsedMoreThanTwiceEvenTilesMostUsedFirst) {
  // Tiles 0-19 flat greys, tile 20 a checkerboard, tile 21 flat but used twice.
  std::vector<Tile> tiles;
  for (uint8_t t = 0; t < 20; ++t) tiles.push_back(flat_tile(uint8_t(100 + t)));
  Tile checker;
  for (std::size_t k = 0; k < checker.size(); ++k) checker[k] = ((k / 32 / 8 + k % 32 / 8) % 2 == 0) ? 200 : 40;
  tiles.push_back(checker);
  tiles.push_back(flat_tile(150));
  const LinearTiles linear = linear_tiles(tiles, testing::grey_palette());
  std::vector<uint16_t> shown;
  for (uint16_t t = 0; t < 20; ++t) shown.insert(shown.end(), 3 + t, t);  // tile t used 3 + t times
  shown.insert(shown.end(), 50, 20);
  shown.insert(shown.end(), 2, 21);
  shown.push_back(999);  // out of range: not counted
  const auto order = plain_tile_order(shown, linear);
  ASSERT_EQ(order.size(), 20U);
  EXPECT_EQ(order.front(), 19U);
  EXPECT_EQ(order.back(), 0U);

  const PlainTiles plain(order, linear);
  const auto bytes = plain.bytes();
  ASSERT_EQ(bytes.size(), 272U);
  uint32_t count = 0;
  std::memcpy(&count, bytes.data() + 256, 4);
  EXPECT_EQ(count, 16U);
  float first = 0.0F;
  std::memcpy(&first, bytes.data(), 4);
  EXPECT_FLOAT_EQ(first, std::sqrt(colour::srgb_to_linear()[119]));
  float w = 1.0F;
  std::memcpy(&w, bytes.data() + 12, 4);
  EXPECT_EQ(w, 0.0F);
  std::memcpy(&first, bytes.data() + 16 * 15, 4);
  EXPECT_FLOAT_EQ(first, std::sqrt(colour::srgb_to_linear()[104]));
}

TEST(TileUploads, RepairOnlyNearTheRightColumnOrTheBottomRows) {
  struct Case {
    TexelRect rect;
    bool repair;
  };
  // 10 x 12 tiles: clear of the strip while x1 + 1 < 10 and y1 + 5 < 12.
  const Case cases[] = {{{2, 2, 8, 6}, false}, {{2, 2, 9, 6}, true}, {{2, 2, 8, 7}, true}};
  for (const Case& c : cases) {
    const TileUploads plan = tile_uploads(10, 12, c.rect);
    EXPECT_EQ(plan.repair, c.repair);
    if (c.repair) {
      EXPECT_EQ(plan.rects, (std::vector<TexelRect>{c.rect, {9, 0, 10, 12}, {0, 8, 10, 12}}));
    } else {
      EXPECT_EQ(plan.rects, std::vector<TexelRect>{c.rect});
    }
  }
  EXPECT_EQ(tile_uploads(4, 3, {0, 0, 1, 1}).rects.back(), (TexelRect{0, 0, 4, 3}));
}

}  // namespace
}  // namespace zarn_render::terrain
