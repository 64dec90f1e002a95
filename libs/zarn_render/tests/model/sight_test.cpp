#include "zarn_render/model/sight.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace zarn_render::model::sight {
namespace {

using Triangle = Tri<int>;

constexpr float kTexel = 0.05f;
constexpr std::uint32_t kCap = 160;
// Pixel rounding along the outline of a triangle of 8 square units at 0.05 units a cell.
constexpr float kAreaSlack = 0.5f;
constexpr float kArea = 8.0f;

// A right triangle of area 8 in the plane z = depth, its normal along z (+1 or -1).
Triangle flat_triangle(float depth, float facing) {
  return {{glm::vec3{0, 0, depth}, glm::vec3{4, 0, depth}, glm::vec3{0, 4, depth}}, {0, 0, facing}, 0};
}

TEST(SightLook, OneTriangleSeenFromEitherSide) {
  struct Case {
    const char* name;
    glm::vec3 direction;
    float back_area;
  };
  const Case cases[] = {
      {"facing the viewer", {0, 0, -1}, 0.0f},
      {"seen from behind", {0, 0, 1}, kArea},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Triangle> triangles{flat_triangle(0.0f, 1.0f)};
    std::vector<float> back{1.0f};  // entries grow: the caller adds up directions
    const float total = look<int>(triangles, c.direction, kCap, back, kTexel);
    EXPECT_NEAR(total, kArea, kAreaSlack);
    EXPECT_NEAR(back[0] - 1.0f, c.back_area, kAreaSlack);
    if (c.back_area > 0.0f) {
      EXPECT_NEAR(back[0] - 1.0f, total, 1e-4f);
    }
  }
}

TEST(SightLook, FacingTheViewerWinsDepthTiesTurnedAwayMustBeClearlyNearer) {
  // The view looks along -z: a larger z is nearer. Triangle 0 faces the viewer; triangle 1 is
  // turned away, lying `nearer` in front of it.
  struct Case {
    float nearer;
    bool away_first;
    bool away_wins;
  };
  const Case cases[] = {
      {0.0f, false, false}, {0.0f, true, false}, {0.01f, false, false},
      {0.01f, true, false}, {0.03f, false, true}, {0.03f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "nearer " << c.nearer << (c.away_first ? ", away drawn first" : ""));
    std::vector<Triangle> triangles{flat_triangle(0.0f, 1.0f), flat_triangle(c.nearer, -1.0f)};
    if (c.away_first) {
      std::swap(triangles[0], triangles[1]);
    }
    std::vector<float> back(2, 0.0f);
    const float total = look<int>(triangles, {0, 0, -1}, kCap, back, kTexel);
    const float away_area = back[c.away_first ? 0 : 1];
    EXPECT_FLOAT_EQ(back[c.away_first ? 1 : 0], 0.0f);
    if (c.away_wins) {
      EXPECT_FLOAT_EQ(away_area, total);
    } else {
      EXPECT_FLOAT_EQ(away_area, 0.0f);
    }
  }
}

TEST(SightLook, GridSideFollowsTheModelWithinSixteenAndTheCap) {
  struct Case {
    const char* name;
    glm::vec3 high;
    float texel;
    std::uint32_t side;
  };
  const Case cases[] = {
      {"smaller than a texel: radius 0.5, 16 cells", {0.01f, 0.01f, 0.0f}, 0.6f, 16},
      {"covered size 2 x 15 = 30 over 0.5", {0.0f, 30.0f, 0.0f}, 0.5f, 60},
      {"a large model meets the cap", {200.0f, 0.0f, 0.0f}, 0.6f, 160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DepthGrid grid({0, 0, 0}, c.high, {0, 0, -1}, kCap, c.texel);
    EXPECT_EQ(grid.side(), c.side);
  }
  // The tiny model covers whole cells of 1/16 a side.
  const std::vector<Triangle> tiny{{{glm::vec3{0, 0, 0}, glm::vec3{0.01f, 0, 0}, glm::vec3{0, 0.01f, 0}}, {0, 0, 1}, 0}};
  std::vector<float> back(1, 0.0f);
  const float total = look<int>(tiny, {0, 0, -1}, kCap, back, 0.6f);
  EXPECT_LE(total, 1.0f / 256.0f);
}

TEST(SightLook, StraightUpAndDownUseTheXAxisAsRight) {
  // A floor triangle facing down, looked at from below (looking up) and from above (looking down).
  const std::vector<Triangle> floor{{{glm::vec3{0, 0, 0}, glm::vec3{0, 0, 4}, glm::vec3{4, 0, 0}}, {0, -1, 0}, 0}};
  for (const float up : {1.0f, -1.0f}) {
    SCOPED_TRACE(up);
    std::vector<float> back(1, 0.0f);
    const float total = look<int>(floor, {0, up, 0}, kCap, back, kTexel);
    EXPECT_NEAR(total, kArea, kAreaSlack);
    EXPECT_FLOAT_EQ(back[0], up > 0 ? 0.0f : total);
  }
}

TEST(SightLook, NoTrianglesCoverNothing) {
  std::vector<float> back;
  EXPECT_EQ(look<int>({}, {0, 0, -1}, kCap, back, kTexel), 0.0f);
}

TEST(SightLookDeathTest, ACapBelowSixteenStopsTheProgram) {
  const std::vector<Triangle> triangles{flat_triangle(0.0f, 1.0f)};
  std::vector<float> back(1, 0.0f);
  EXPECT_DEATH(look<int>(triangles, {0, 0, -1}, 15, back, kTexel), "below 16");
}

}  // namespace
}  // namespace zarn_render::model::sight
