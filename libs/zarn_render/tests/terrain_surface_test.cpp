// Displayed heights: the smoothing filter, how far heights may move on open ground and cliffs, the
// waterline, and the pool giving the sequential result.
#include "zarn_render/terrain_surface.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <tbb/task_arena.h>

namespace {

using namespace zarn_render::terrain_surface;

std::vector<uint8_t> raw_grid(uint32_t width, uint32_t height, uint8_t (*value)(uint32_t x, uint32_t z)) {
  std::vector<uint8_t> out(std::size_t{width} * height);
  for (uint32_t z = 0; z < height; ++z) {
    for (uint32_t x = 0; x < width; ++x) out[std::size_t{z} * width + x] = value(x, z);
  }
  return out;
}

float largest_move(const std::vector<float>& shown, const std::vector<uint8_t>& raw) {
  float largest = 0.0F;
  for (std::size_t k = 0; k < raw.size(); ++k) largest = std::max(largest, std::abs(shown[k] - float(raw[k])));
  return largest;
}

TEST(Filter, TakesThreeTapsAlongRowsThenColumnsWithEdgesRepeated) {
  // A one at the left end of a row: its own edge value repeats past the edge.
  EXPECT_EQ(filter(std::vector<float>{1, 0, 0}, 3, 1, kBlur), (std::vector<float>{0.75F, 0.25F, 0.0F}));
  // A one in the middle of 3 x 3 spreads as the outer product of the taps.
  const std::vector<float> spread = filter(std::vector<float>{0, 0, 0, 0, 16, 0, 0, 0, 0}, 3, 3, kBlur);
  EXPECT_EQ(spread, (std::vector<float>{1, 2, 1, 2, 4, 2, 1, 2, 1}));
  EXPECT_EQ(filter(std::vector<float>{3, 6, 9}, 1, 3, {0.0F, 0.0F, 1.0F}), (std::vector<float>{6, 9, 9}));
  // Too few values come back unchanged.
  EXPECT_EQ(filter(std::vector<float>{1, 2}, 3, 1, kBlur), (std::vector<float>{1, 2}));
}

TEST(DisplayHeights, FlatGroundKeepsItsHeightButForTheWaterline) {
  struct Case {
    const char* name;
    uint8_t ground;
    float sea_level;
    bool metal;
    float expected;
  };
  const Case cases[] = {
      {"at sea level 0: lifted 0.25", 0, 0.0F, false, 0.25F},
      {"dry", 50, 0.0F, false, 50.0F},
      {"dry, metal", 50, 0.0F, true, 50.0F},
      {"exactly at the sea level counts as dry", 30, 30.0F, false, 30.25F},
      {"under the sea, deep", 20, 30.0F, false, 20.0F},
      {"just under the sea", 29, 29.1F, true, 28.85F},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> raw(12 * 10, c.ground);
    const std::vector<float> shown = display_heights(12, 10, raw, c.metal, c.sea_level);
    ASSERT_EQ(shown.size(), raw.size());
    // The B-spline taps sum to 1 only to within a float step.
    for (const float value : shown) EXPECT_NEAR(value, c.expected, 1e-4F) << c.name;
  }
}

TEST(DisplayHeights, AOneUnitStepBecomesARampWithinHalfAUnit) {
  const auto raw = raw_grid(24, 16, [](uint32_t x, uint32_t) -> uint8_t { return x < 12 ? 10 : 11; });
  for (const bool metal : {false, true}) {
    const std::vector<float> shown = display_heights(24, 16, raw, metal, 0.0F);
    EXPECT_LE(largest_move(shown, raw), 0.5F + 1e-5F) << metal;
    // Rising along every row, strictly across the step.
    for (uint32_t x = 1; x < 24; ++x) EXPECT_GE(shown[8 * 24 + x], shown[8 * 24 + x - 1]) << x;
    EXPECT_GT(shown[8 * 24 + 11], 10.0F);
    EXPECT_LT(shown[8 * 24 + 12], 11.0F);
  }
}

TEST(DisplayHeights, CliffsMoveUpToSixUnitsOrOneAndAHalfOnMetal) {
  // A slope of 30 units a cell from column 8 to 16: cell ranges of 30, cliff weight 1.
  const auto raw = raw_grid(24, 16, [](uint32_t x, uint32_t) -> uint8_t {
    return static_cast<uint8_t>(std::clamp<int>((int(x) - 8) * 30, 0, 240));
  });
  const std::vector<float> metal = display_heights(24, 16, raw, true, 0.0F);
  EXPECT_LE(largest_move(metal, raw), 1.5F + 1e-5F);
  EXPECT_GT(largest_move(metal, raw), 0.5F + 1e-3F);
  const std::vector<float> plain = display_heights(24, 16, raw, false, 0.0F);
  // Free to move 6 units; the sharpening along the cliff edges may add a little.
  EXPECT_GT(largest_move(plain, raw), 1.5F + 1e-3F);
  EXPECT_LT(largest_move(plain, raw), 6.5F);
}

TEST(DisplayHeights, OnlyWhollyDryOrWetNeighbourhoodsAreHeldOffTheWaterline) {
  // A shore at column 10 on a gentle slope.
  const auto raw = raw_grid(20, 12, [](uint32_t x, uint32_t) -> uint8_t { return static_cast<uint8_t>(20 + x); });
  constexpr float kSea = 30.0F;
  const std::vector<float> shown = display_heights(20, 12, raw, false, kSea);
  // The same ground with the sea far below: no vertex is held, so these are the smoothed heights.
  const std::vector<float> smoothed = display_heights(20, 12, raw, false, -1000.0F);
  for (uint32_t x = 0; x < 20; ++x) {
    const float value = shown[5 * 20 + x];
    if (x == 9 || x == 10) {
      EXPECT_EQ(value, smoothed[5 * 20 + x]) << x;  // straddling: the smoothed height stands
    } else if (x > 10) {
      EXPECT_GE(value, kSea + 0.25F) << x;
    } else {
      EXPECT_LE(value, kSea - 0.25F) << x;
    }
  }
}

TEST(DisplayHeights, ShortInputIsPassedThrough) {
  const std::vector<uint8_t> raw{1, 2, 3, 4, 5};
  EXPECT_EQ(display_heights(0, 5, raw, false, 0.0F), (std::vector<float>{1, 2, 3, 4, 5}));
  EXPECT_EQ(display_heights(5, 0, raw, false, 0.0F), (std::vector<float>{1, 2, 3, 4, 5}));
  EXPECT_EQ(display_heights(3, 2, raw, false, 0.0F), (std::vector<float>{1, 2, 3, 4, 5}));
}

TEST(DisplayHeights, PooledEqualsSequential) {
  const auto raw = raw_grid(97, 61, [](uint32_t x, uint32_t z) -> uint8_t {
    return static_cast<uint8_t>((x * x * 7 + z * 13 + (x ^ z) * 5) % 251);
  });
  for (const bool metal : {false, true}) {
    std::vector<float> one;
    tbb::task_arena(1).execute([&] { one = display_heights(97, 61, raw, metal, 40.0F); });
    std::vector<float> many;
    tbb::task_arena(8).execute([&] { many = display_heights(97, 61, raw, metal, 40.0F); });
    EXPECT_EQ(one, many) << metal;
  }
}

}  // namespace
