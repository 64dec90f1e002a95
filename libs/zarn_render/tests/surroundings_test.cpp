#include "zarn_render/surroundings.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace zarn_render::surroundings {
namespace {

struct Map {
  uint32_t width;
  uint32_t height;
  std::vector<float> heights;
  std::vector<glm::vec3> tiles;
};

Map make_map(uint32_t width, uint32_t height, const std::function<float(uint32_t, uint32_t)>& height_at,
             glm::vec3 tile_color) {
  Map map{width, height, {}, {}};
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t column = 0; column < width; ++column) map.heights.push_back(height_at(column, row));
  }
  const uint32_t across = width > 3 ? std::max(width / 2, 1U) : 1;
  map.tiles.assign(static_cast<size_t>(across) * (height / 2 + 1), tile_color);
  return map;
}

Surroundings measure(const Map& map, float sea_level) {
  return Surroundings::measure(map.width, map.height, map.heights, map.tiles, sea_level);
}

TEST(Surroundings, AllDryAllSeaAndSmallMaps) {
  const glm::vec3 sand{0.5F, 0.4F, 0.3F};
  // Wholly above the sea: no share, sea bed below the level, black sea.
  const Surroundings dry = measure(make_map(300, 200, [](uint32_t, uint32_t) { return 40.0F; }, sand), 20.0F);
  // Wholly under the sea: the default dry values.
  const Surroundings wet = measure(make_map(300, 200, [](uint32_t, uint32_t) { return 5.0F; }, sand), 20.0F);
  for (size_t i = 0; i < kPoints; ++i) {
    EXPECT_EQ(dry.shape[i], (glm::vec4{0.0F, 40.0F, 4.0F, 0.0F})) << i;
    EXPECT_EQ(dry.sea[i], glm::vec4{0.0F});
    EXPECT_EQ(dry.light[i], (glm::vec4{sand, 0.0F}));
    EXPECT_EQ(dry.dark[i], (glm::vec4{sand, 0.0F}));
    EXPECT_EQ(wet.shape[i], (glm::vec4{1.0F, 28.0F, 5.0F, 0.0F})) << i;
    EXPECT_EQ(wet.light[i], (glm::vec4{0.3F, 0.26F, 0.2F, 0.0F}));
    EXPECT_EQ(wet.dark[i], (glm::vec4{0.22F, 0.19F, 0.15F, 0.0F}));
  }

  // Smaller than a window: every point measures the whole map (half of it under the sea here).
  const Surroundings small =
      measure(make_map(40, 30, [](uint32_t column, uint32_t) { return column < 20 ? 0.0F : 10.0F; }, sand), 5.0F);
  for (size_t i = 0; i < kPoints; ++i) {
    EXPECT_EQ(small.shape[i], small.shape[0]);
    EXPECT_FLOAT_EQ(small.shape[i].x, 0.5F);
  }
}

TEST(Surroundings, PointsRunClockwiseFromTheNorthWest) {
  // Land only along the north edge: points 0.. face it; the south edge's points sit in the sea.
  const uint32_t side = 512;
  const Map map = make_map(side, side, [](uint32_t, uint32_t row) { return row < 40 ? 60.0F : 0.0F; },
                           glm::vec3{0.3F});
  const Surroundings block = measure(map, 10.0F);
  // Perimeter 2048: point i sits at (2048 (i + 0.5) / 128) along it, 16 samples apart.
  EXPECT_LT(block.shape[10].x, 0.5F);          // north edge, x = 168
  EXPECT_FLOAT_EQ(block.shape[80].x, 1.0F);    // south edge, x = 512 - (1288 - 1024) = 248
  // Heights, lighter and darker colours lean on the nearest dry points.
  EXPECT_FLOAT_EQ(block.shape[80].y, 60.0F);
}

TEST(Surroundings, CornerIslandLendsItsLandRoundTheRing) {
  const uint32_t side = 1024;
  const Map map = make_map(side, side, [](uint32_t column, uint32_t row) {
    return column < 30 && row < 30 ? 50.0F + static_cast<float>((column + row) % 3) : 0.0F;
  }, glm::vec3{0.4F});
  const Surroundings block = measure(map, 10.0F);
  // Points 32 samples apart: only the two on each side of the north-west corner see the island.
  for (const size_t near_corner : {126U, 127U, 0U, 1U}) EXPECT_LT(block.shape[near_corner].x, 1.0F);
  EXPECT_GT(block.shape[0].w, 0.0F);  // rugged: heights 50 to 52
  // Every other point lies in the sea and borrows the land of the nearest point that saw it, up to
  // 64 points round the ring; the point opposite the corner is 63 points from point 1.
  for (const size_t far : {10U, 64U, 100U}) {
    EXPECT_FLOAT_EQ(block.shape[far].x, 1.0F) << far;
    EXPECT_EQ(block.shape[far].y, block.shape[1].y) << far;
    EXPECT_EQ(block.shape[far].w, block.shape[1].w) << far;
    EXPECT_EQ(block.light[far], block.light[1]) << far;
  }
  // The sea is everywhere, so nothing borrows a sea bed.
  EXPECT_EQ(block.shape[64].z, 0.0F);
}

}  // namespace
}  // namespace zarn_render::surroundings
