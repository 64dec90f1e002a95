#include "zarn_render/model/kit/paint_map.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace zarn_render::model::kit {
namespace {

PaintMap map_of(std::size_t width, std::size_t height, const std::vector<float>& values) {
  return *PaintMap::create(width, height, values);
}

TEST(PaintMap, MadeOnlyFromAFullGridAndSmoothed) {
  EXPECT_FALSE(PaintMap::create(4, 4, std::vector<float>(15)));
  EXPECT_FALSE(PaintMap::create(0, 4, {}));
  EXPECT_FALSE(PaintMap::create(4, 0, {}));
  EXPECT_FLOAT_EQ(map_of(1, 1, {0.7f}).value(0, 0), 0.7f);

  // One lit texel spreads by the binomial weights 4, 2 and 1 (of 16).
  const PaintMap spot = map_of(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0});
  EXPECT_FLOAT_EQ(spot.value(1, 1), 0.25f);
  EXPECT_FLOAT_EQ(spot.value(0, 1), 0.125f);
  EXPECT_FLOAT_EQ(spot.value(0, 0), 0.0625f);
  // At the edge the clamped neighbour counts again: a lit corner keeps 9 of 16.
  EXPECT_FLOAT_EQ(map_of(3, 3, {1, 0, 0, 0, 0, 0, 0, 0, 0}).value(0, 0), 0.5625f);
}

TEST(PaintMap, AtInterpolatesAndClampsToTheEdges) {
  const PaintMap ramp = map_of(2, 1, {0, 1});  // smoothed to 0.25, 0.75
  struct Case {
    float u;
    float v;
    float value;
  };
  for (const Case c : {Case{0.0f, 0.0f, 0.25f}, {0.5f, 0.5f, 0.5f}, {0.25f, 0.5f, 0.25f}, {0.625f, 0.2f, 0.625f},
                       {1.0f, 1.0f, 0.75f}, {-3.0f, 7.0f, 0.25f}, {9.0f, -1.0f, 0.75f}}) {
    SCOPED_TRACE(testing::Message() << c.u << ", " << c.v);
    EXPECT_FLOAT_EQ(ramp.at(c.u, c.v), c.value);
  }
}

TEST(PaintMap, StreakyCountsOnlyTheUpsAndDownsBeyondTheNetChange) {
  const std::vector<float> constant(5 * 7, 0.4f);
  EXPECT_EQ(map_of(5, 7, constant).streaky(true), (std::pair{0.0f, 0.0f}));
  EXPECT_EQ(map_of(5, 7, constant).streaky(false), (std::pair{0.0f, 0.0f}));

  std::vector<float> rising(8 * 4);
  std::vector<float> stripes(8 * 4);
  for (std::size_t y = 0; y < 4; ++y) {
    for (std::size_t x = 0; x < 8; ++x) {
      rising[y * 8 + x] = static_cast<float>(x) / 7.0f;
      stripes[y * 8 + x] = (x % 4) < 2 ? 0.0f : 1.0f;
    }
  }
  EXPECT_NEAR(map_of(8, 4, rising).streaky(false).first, 0.0f, 1e-6f);
  EXPECT_EQ(map_of(8, 4, rising).streaky(true).first, 0.0f);  // columns are constant
  // Smoothed rows read 0, 0.25, 0.75, 0.75, 0.25, 0.25, 0.75, 1: variation 2, net change 1, over 7.
  const auto [mean, sum] = map_of(8, 4, stripes).streaky(false);
  EXPECT_NEAR(mean, 1.0f / 7.0f, 1e-6f);
  EXPECT_NEAR(sum, 4.0f / 7.0f, 1e-6f);
}

TEST(PaintMap, StripeLinesOfAConstantMapTakeTheLastStart) {
  const PaintMap constant = map_of(5, 7, std::vector<float>(5 * 7, 0.4f));
  struct Case {
    bool rows;
    std::size_t band;
    float start;
  };
  for (const Case c : {Case{true, 2, 5.0f / 7.0f}, {false, 2, 3.0f / 5.0f}, {true, 0, 6.0f / 7.0f},
                       {true, 1, 6.0f / 7.0f}, {false, 99, 0.0f}, {false, 5, 0.0f}}) {
    SCOPED_TRACE(testing::Message() << c.rows << " " << c.band);
    const auto [start, lines] = constant.stripe_lines(c.rows, c.band);
    EXPECT_FLOAT_EQ(start, c.start);
    EXPECT_EQ(lines, c.rows ? 7.0f : 5.0f);
  }
}

TEST(PaintMap, StripeLinesPrefersAQuietBandNearTheMean) {
  // Rows (smoothed) of a 4-wide map: two bright rows, a pair of mid rows, then a noisy pair.
  std::vector<float> values;
  for (const float row : {1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}) {
    values.insert(values.end(), 4, row);
  }
  // The mid rows sit nearer the mean than the bright ones and match each other; the last equal
  // pair wins the tie.
  EXPECT_FLOAT_EQ(map_of(4, 8, values).stripe_lines(true, 2).first, 6.0f / 8.0f);
}

TEST(PaintAt, InterpolatesOverTheBestFanTriangle) {
  const auto vertex = [](glm::vec3 position, std::uint16_t u, std::uint16_t v) {
    ModelVertex made;
    made.position = position;
    made.uv = {u, v};
    return made;
  };
  const std::vector<ModelVertex> quad{vertex({0, 0, 0}, 0, 0), vertex({4, 0, 0}, 65535, 0),
                                      vertex({4, 4, 0}, 65535, 65535), vertex({0, 4, 0}, 0, 65535)};
  const auto packed = [](std::uint32_t u, std::uint32_t v) { return u | (v << 16); };
  EXPECT_EQ(paint_at(quad, {4, 4, 0}), packed(65535, 65535));
  EXPECT_EQ(paint_at(quad, {0, 4, 0}), packed(0, 65535));
  EXPECT_EQ(paint_at(quad, {1, 3, 0}), packed(16384, 49151));     // 0.25, 0.75 rounded half away
  EXPECT_EQ(paint_at(quad, {2, 2, 9}), packed(32768, 32768));     // off the plane: its projection
  EXPECT_EQ(paint_at(quad, {-4, 2, 0}), packed(0, 32768));        // outside: extrapolated, clamped

  const std::vector<ModelVertex> line{vertex({0, 0, 0}, 100, 200), vertex({1, 0, 0}, 300, 400),
                                      vertex({2, 0, 0}, 500, 600)};
  EXPECT_EQ(paint_at(line, {1, 0, 0}), packed(100, 200));
  EXPECT_EQ(paint_at({}, {1, 0, 0}), 0u);
}

}  // namespace
}  // namespace zarn_render::model::kit
