// The terrain's height textures on the CPU: the 16-bit float encoding, mip chains and the rectangles
// a change reaches, chunk tops, lowered void ground, the terrain uniform and the fit test.
#include "zarn_render/terrain_mips.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace zarn_render::terrain {
namespace {

bool is_subnormal(uint16_t bits) { return ((bits >> 10) & 0x1F) == 0 && (bits & 0x3FF) != 0; }

TEST(HalfFloor, EveryHalfMapsToItselfAndValuesBelowTheNextMapDown) {
  for (uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
    const auto h = static_cast<uint16_t>(bits);
    if (((h >> 10) & 0x1F) == 0x1F) continue;  // infinities and NaN
    const float value = half_value(h);
    const bool negative = (h & 0x8000) != 0;
    SCOPED_TRACE(testing::Message() << std::hex << bits);
    if (is_subnormal(h)) {
      EXPECT_EQ(half_floor(value), negative ? 0x8001 : 0x0000);
      continue;
    }
    EXPECT_EQ(half_floor(value), h == 0x8000 ? 0x0000 : h);  // -0 is not negative: +0
    if (!negative && h < 0x7BFF && h >= 0x0400) {
      // The largest float under the next half still rounds down to this one.
      EXPECT_EQ(half_floor(std::nextafter(half_value(uint16_t(h + 1)), 0.0F)), h);
    }
    if (negative && h >= 0x8400) {
      // A little below a negative half goes to the next half further from zero.
      const uint16_t below = h == 0xFBFF ? h : uint16_t(h + 1);
      EXPECT_EQ(half_floor(std::nextafter(value, -1e9F)), below);
    }
  }
}

TEST(HalfFloor, RangeEndsAndSpecialValues) {
  struct Case {
    float value;
    uint16_t bits;
  };
  const Case cases[] = {
      {70000.0F, 0x7BFF},   {-70000.0F, 0xFBFF},  {std::numeric_limits<float>::infinity(), 0x7BFF},
      {-65505.0F, 0xFBFF},  {1e-5F, 0x0000},      {-1e-5F, 0x8001},
      {std::nanf(""), 0},   {1.0F, 0x3C00},       {-1.0F, 0xBC00},
      {1.0009F, 0x3C00},    {-1.0009F, 0xBC01},   {0.99999F, 0x3BFF},
  };
  for (const Case& c : cases) EXPECT_EQ(half_floor(c.value), c.bits) << c.value;
  // A drawn height of 255.3 is stored as the largest half not above 255.3 / 255 (round-to-nearest
  // would give the half above it).
  const float r = 255.3F / 255.0F;
  const uint16_t stored = half_floor(r);
  EXPECT_LE(half_value(stored), r);
  EXPECT_GT(half_value(uint16_t(stored + 1)), r);
}

TEST(FloatMips, TwoByTwoMapHasTwoLevelsAndAWetQuarter) {
  const std::vector<float> drawn = {10.0F, 60.0F, 60.0F, 60.0F};
  const auto levels = float_mips(2, 2, kHeightChannels, heightmap_texels(drawn, 50.0F));
  ASSERT_EQ(levels.size(), 2U);
  EXPECT_EQ(levels[0].texels[1], 1.0F);  // below the sea level
  EXPECT_EQ(levels[0].texels[3], 0.0F);
  EXPECT_EQ(levels[1].width, 1U);
  EXPECT_FLOAT_EQ(levels[1].texels[0], (10.0F + 180.0F) / 255.0F / 4.0F);
  EXPECT_EQ(levels[1].texels[1], 0.25F);
}

TEST(FloatMips, LevelSizesAndClampedOddEdges) {
  struct Case {
    uint32_t width, height;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
  };
  const Case cases[] = {
      {5, 3, {{5, 3}, {2, 1}, {1, 1}}},
      {1, 4, {{1, 4}, {1, 2}, {1, 1}}},
      {8, 8, {{8, 8}, {4, 4}, {2, 2}, {1, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<float> texels(std::size_t{c.width} * c.height);
    for (std::size_t k = 0; k < texels.size(); ++k) texels[k] = float(k);
    const auto levels = float_mips(c.width, c.height, 1, texels);
    ASSERT_EQ(levels.size(), c.sizes.size()) << c.width << "x" << c.height;
    for (std::size_t n = 0; n < levels.size(); ++n) {
      EXPECT_EQ(std::pair(levels[n].width, levels[n].height), c.sizes[n]);
    }
  }
  // A 3 x 1 level: its single level-1 texel averages columns 0 and 1 only (indices clamped).
  const auto odd = float_mips(3, 1, 1, std::vector<float>{2.0F, 4.0F, 100.0F});
  EXPECT_EQ(odd[1].texels[0], 3.0F);
  EXPECT_TRUE(float_mips(0, 4, 1, {}).empty());
  EXPECT_TRUE(float_mips(4, 4, 1, std::vector<float>(3)).empty());
}

TEST(FloatMips, UpdatedRectanglesRoundUpAndMatchARebuild) {
  constexpr uint32_t kSide = 11;
  std::vector<float> texels(kSide * kSide * 2);
  for (std::size_t k = 0; k < texels.size(); ++k) texels[k] = float(k % 7);
  auto levels = float_mips(kSide, kSide, 2, texels);
  // Change a 2 x 2 block at (3, 3) and update its rectangle only.
  for (uint32_t y = 3; y < 5; ++y) {
    for (uint32_t x = 3; x < 5; ++x) levels[0].texels[(y * kSide + x) * 2] = 50.0F;
  }
  const auto rects = update_float_mips(levels, 2, {3, 3, 5, 5});
  const std::vector<TexelRect> expected = {{3, 3, 5, 5}, {1, 1, 3, 3}, {0, 0, 2, 2}, {0, 0, 1, 1}};
  EXPECT_EQ(rects, expected);
  EXPECT_EQ(levels, float_mips(kSide, kSide, 2, levels[0].texels));
  // An empty rectangle is still listed level by level and changes nothing.
  const auto before = levels;
  EXPECT_EQ(update_float_mips(levels, 2, {4, 4, 4, 6}).size(), levels.size());
  EXPECT_EQ(levels, before);
}

TEST(HeightMips, UpdatesKeepVoidMarksAndSkipEmptyRegions) {
  std::vector<float> drawn(16, 60.0F);
  std::vector<uint8_t> marks(16, 0);
  marks[5] = 1;
  auto levels = float_mips(4, 4, kHeightChannels, heightmap_texels(drawn, 50.0F, marks));
  ASSERT_EQ(levels[0].texels[11], kVoidMark);
  std::fill(drawn.begin(), drawn.end(), 20.0F);  // everything sinks below the sea
  const auto rects = update_height_mips(levels, drawn, 4, {0, 0, 4, 4}, 50.0F);
  ASSERT_EQ(rects.size(), 3U);
  EXPECT_EQ(levels[0].texels[11], kVoidMark);
  EXPECT_EQ(levels[0].texels[1], 1.0F);
  EXPECT_FLOAT_EQ(levels[0].texels[10], 20.0F / 255.0F);
  EXPECT_FLOAT_EQ(levels[1].texels[1], (2.0F + 3.0F) / 4.0F);  // the void mark counts 2
  EXPECT_TRUE(update_height_mips(levels, drawn, 4, {2, 2, 2, 3}, 50.0F).empty());
}

TEST(HalfRows, PairsRowsOfTheRectangleRedFirst) {
  FloatLevel level{3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
  const auto halves = half_rows(level, {1, 0, 3, 2});
  const std::vector<float> expected = {3, 4, 5, 6, 9, 10, 11, 12};
  ASSERT_EQ(halves.size(), expected.size());
  for (std::size_t k = 0; k < halves.size(); ++k) EXPECT_EQ(half_value(halves[k]), expected[k]);
  EXPECT_TRUE(half_rows(level, {2, 1, 2, 2}).empty());
}

TEST(ChunkTops, SecondChunkReadsTheLastColumnsAndTopsAreCapped) {
  HeightField field;
  field.width = 34;
  field.height = 32;
  field.raw.assign(34 * 32, 10);
  field.drawn.assign(34 * 32, 10.0F);
  field.drawn[5 * 34 + 32] = 100.7F;  // shared by both chunks (x = 32)
  field.drawn[7 * 34 + 33] = 300.0F;  // only in the second
  EXPECT_EQ(chunk_count(34), 2U);
  EXPECT_EQ(chunk_count(32), 1U);
  EXPECT_EQ(chunk_tops(field, 2, 1), (std::vector<uint8_t>{100, 255}));
  // Without drawn heights the raw ones count; heights below 0 give 0.
  field.drawn.clear();
  field.raw[33] = 77;
  EXPECT_EQ(chunk_tops(field, 2, 1), (std::vector<uint8_t>{10, 77}));
  field.drawn.assign(34 * 32, -5.0F);
  EXPECT_EQ(chunk_tops(field, 2, 1), (std::vector<uint8_t>{0, 0}));
}

TEST(SpaceGround, LowersVoidCellsToTheirDryNeighboursMeanLessThirty) {
  // 3 x 3 cells; the centre and the north-west corner are void.
  std::vector<float> heights = {90, 10, 20,  //
                                30, 99, 40,  //
                                50, 60, 70};
  const std::vector<uint8_t> voids = {1, 0, 0,  //
                                      0, 1, 0,  //
                                      0, 0, 0};
  const auto marks = space_ground(heights, voids, 3, 3);
  EXPECT_FLOAT_EQ(heights[4], (10 + 20 + 30 + 40 + 50 + 60 + 70) / 7.0F - 30.0F);
  // The corner's clamped neighbours: (1,0) and (0,1) count twice, (1,1) is void; read before lowering.
  EXPECT_FLOAT_EQ(heights[0], (10 + 10 + 30 + 30) / 4.0F - 30.0F);
  // Only a vertex whose four cells toward +x and +z are void is marked: none here.
  EXPECT_EQ(marks, std::vector<uint8_t>(9, 0));

  std::vector<float> lone = {5, 5, 5, 5};
  const std::vector<uint8_t> all_void = {1, 1, 1, 1};
  EXPECT_EQ(space_ground(lone, all_void, 2, 2), (std::vector<uint8_t>{1, 1, 1, 1}));
  EXPECT_EQ(lone, (std::vector<float>{5, 5, 5, 5}));  // no dry neighbour: unchanged
}

TEST(TerrainParams, PacksTheUniformLittleEndian) {
  const auto bytes = TerrainParams::of(64, 40, 20).bytes();
  const auto word = [&](std::size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
  };
  EXPECT_EQ(word(0), 64U);
  EXPECT_EQ(word(4), 40U);
  EXPECT_EQ(word(8), 32U);
  EXPECT_EQ(word(12), 20U);
  EXPECT_EQ(word(16), 20U);
  EXPECT_EQ(word(20), 32U);
  EXPECT_EQ(std::bit_cast<float>(word(24)), 0.6F);
  EXPECT_EQ(word(28), 0U);
}

TEST(Fits, RefusesMapsTooLargeForTheCard) {
  struct Case {
    uint32_t side;
    std::size_t tiles;
    uint32_t largest;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {8194, 1, 8192, "the map is 8194 x 8194 cells, and this graphics card draws ground of at most 8192 cells a side"},
      {8192, 1, 8192, std::nullopt},
      {32, 129, 32, "the map has 129 tiles, and this graphics card holds at most 128"},
      {32, 128, 32, std::nullopt},
      {32, 0, 32, std::nullopt},
  };
  for (const Case& c : cases) {
    zarn_formats::tnt::TntMap map;
    map.width = c.side;
    map.height = c.side;
    map.tiles.resize(c.tiles);
    EXPECT_EQ(fits(map, c.largest), c.text) << c.side << " " << c.tiles;
  }
}

}  // namespace
}  // namespace zarn_render::terrain
