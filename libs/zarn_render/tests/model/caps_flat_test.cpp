#include "zarn_render/model/caps/flat.hpp"

#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace zarn_render::model::caps {
namespace {

using Points = std::vector<glm::vec3>;

// A square of side 2 in the plane z = 0 whose normal is (0, 0, facing).
Points square_facing(float facing) {
  Points points{{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}};
  if (facing < 0) {
    std::swap(points[1], points[3]);
  }
  return points;
}

TEST(CapsFlat, TooSmallOrDegeneratePolygonsHaveNone) {
  struct Case {
    const char* name;
    Points points;
  };
  const Case cases[] = {
      {"two points", {{0, 0, 0}, {1, 0, 0}}},
      {"a triangle of area 0.00009", {{0, 0, 0}, {0.0003f, 0, 0}, {0, 0.6f, 0}}},
      {"points on a line", {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Flat::create(c.points, {0, 0, 0}));
  }
}

TEST(CapsFlat, FrameIsOrthonormalForEveryNormalAlongZ) {
  for (const float facing : {1.0f, -1.0f}) {
    SCOPED_TRACE(facing);
    const auto flat = Flat::create(square_facing(facing), {10, 0, 0});
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->normal, glm::vec3(0, 0, facing));
    EXPECT_FLOAT_EQ(glm::length(flat->u), 1.0f);
    EXPECT_FLOAT_EQ(glm::length(flat->v), 1.0f);
    EXPECT_FLOAT_EQ(glm::dot(flat->u, flat->v), 0.0f);
    EXPECT_EQ(flat->v, glm::cross(flat->normal, flat->u));
    EXPECT_EQ(flat->origin, glm::vec3(10, 0, 0));
    EXPECT_TRUE(flat->inside({11, 1, 0}));
    EXPECT_FALSE(flat->inside({1, 1, 0}));  // the offset moved it
  }
  const auto up = Flat::create(square_facing(1.0f), {0, 0, 0});
  EXPECT_EQ(up->u, glm::vec3(0, 1, 0));
  EXPECT_EQ(up->v, glm::vec3(-1, 0, 0));
}

TEST(CapsFlat, PointsOnAFlatWithinFourTenths) {
  const auto flat = Flat::create(square_facing(1.0f), {0, 0, 0});
  ASSERT_TRUE(flat);
  struct Case {
    const char* name;
    glm::vec3 point;
    bool on;
  };
  const Case cases[] = {
      {"0.4 above, inside", {1, 1, 0.4f}, true},
      {"0.41 above, inside", {1, 1, 0.41f}, false},
      {"0.4 below, inside", {1, 1, -0.4f}, true},
      {"in the plane, outside the outline", {2.2f, 1, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flat->covers(c.point, kOnFlatReach), c.on);
  }
}

TEST(CapsFlatParts, PlanarPartsAlongTheLargestValidDiagonal) {
  const std::vector<std::uint32_t> quad{0, 1, 2, 3};
  std::vector<std::vector<std::uint32_t>> parts;
  EXPECT_TRUE(flat_parts(square_facing(1.0f), quad, 4, {}, parts));
  EXPECT_EQ(parts, (std::vector<std::vector<std::uint32_t>>{{0, 1, 2, 3}}));

  // Twisted: corner 2 lifted. The half 1-2-3 is the largest valid one.
  const Points twisted{{0, 0, 0}, {4, 0, 0}, {4, 4, 2}, {0, 4, 0}};
  parts.clear();
  EXPECT_TRUE(flat_parts(twisted, quad, 4, {}, parts));
  EXPECT_EQ(parts, (std::vector<std::vector<std::uint32_t>>{{1, 2, 3}, {3, 0, 1}}));

  // A known plane takes the half lying in it out: the other diagonal is used.
  const KnownPlane known{twisted[1], glm::normalize(glm::cross(twisted[2] - twisted[1], twisted[3] - twisted[1]))};
  parts.clear();
  EXPECT_TRUE(flat_parts(twisted, quad, 4, std::span(&known, 1), parts));
  EXPECT_EQ(parts, (std::vector<std::vector<std::uint32_t>>{{0, 1, 2}, {2, 3, 0}}));

  // Without depth left, a bent polygon is not cut.
  parts.clear();
  EXPECT_FALSE(flat_parts(twisted, quad, 0, {}, parts));
}

TEST(CapsFlatParts, MoreThanTwentyFourCornersAreNotCut) {
  // A crown of 25 corners on a circle, every other one raised.
  constexpr std::size_t kCorners = 25;
  Points points;
  std::vector<std::uint32_t> polygon;
  for (std::size_t k = 0; k < kCorners; ++k) {
    const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(kCorners);
    points.emplace_back(10.0f * std::cos(angle), k % 2 == 0 ? 0.0f : 3.0f, 10.0f * std::sin(angle));
    polygon.push_back(static_cast<std::uint32_t>(k));
  }
  std::vector<std::vector<std::uint32_t>> parts;
  EXPECT_FALSE(flat_parts(points, polygon, 4, {}, parts));
  EXPECT_TRUE(parts.empty());
}

TEST(CapsSeenFromAbove, FacingAndOccluders) {
  const Points floor{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
  const Points wall{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
  // A roof 1 above the floor, 30 x 30, as two triangles.
  const std::vector<Triangle> roof{
      {{glm::vec3{-15, 1, -15}, glm::vec3{15, 1, -15}, glm::vec3{15, 1, 15}}, {0, -1, 0}, 0},
      {{glm::vec3{-15, 1, -15}, glm::vec3{15, 1, 15}, glm::vec3{-15, 1, 15}}, {0, -1, 0}, 0},
  };
  struct Case {
    const char* name;
    const Points* points;
    glm::vec3 normal;
    bool with_roof;
    bool seen;
  };
  const Case cases[] = {
      {"facing straight down, open sky", &floor, {0, -1, 0}, false, false},
      {"facing straight down, under a roof", &floor, {0, -1, 0}, true, false},
      {"facing up, open sky", &floor, {0, 1, 0}, false, true},
      {"facing up, under a roof", &floor, {0, 1, 0}, true, false},
      {"upright, open sky", &wall, {0, 0, 1}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(seen_from_above(*c.points, c.normal, c.with_roof ? std::span<const Triangle>(roof) : std::span<const Triangle>{}),
              c.seen);
  }
  // The steepest direction meets an upright face at 0.447.
  EXPECT_NEAR(glm::dot(view_directions()[0], glm::vec3(0, 0, 1)), 0.447f, 0.001f);
}

}  // namespace
}  // namespace zarn_render::model::caps
