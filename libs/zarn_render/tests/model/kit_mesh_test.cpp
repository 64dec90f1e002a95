#include "zarn_render/model/kit/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "zarn_base/numeric.hpp"
#include "zarn_render/testing/kit_fixtures.hpp"

namespace zarn_render::model::kit {
namespace {

using testing::kit_quad;

constexpr float kNoLimit = std::numeric_limits<float>::infinity();

glm::vec3 triangle_normal(const Kit& kit, std::size_t t) {
  const glm::vec3 a = kit.vertices[kit.indices[3 * t]].position;
  return glm::cross(kit.vertices[kit.indices[3 * t + 1]].position - a, kit.vertices[kit.indices[3 * t + 2]].position - a);
}

// A face up at y = 0, `side` x `side`, and its polygon.
struct Square {
  KitFace face;
  Polygon polygon;
};
Square square(float side) {
  KitFace face = kit_quad({0, 0, 0}, {side, 0, 0}, {0, 0, side});
  return {face, *convex(testing::kit_points(face), face.normal)};
}

// The smallest distance of the top's points from the square's edge x = 0 and from its other edges.
float inset_from_left(const PlateTop& top) {
  float least = std::numeric_limits<float>::max();
  for (const glm::vec3 p : top.points) {
    least = std::min(least, p.x);
  }
  return least;
}
float inset_from_front(const PlateTop& top) {
  float least = std::numeric_limits<float>::max();
  for (const glm::vec3 p : top.points) {
    least = std::min(least, p.z);
  }
  return least;
}

TEST(KitMesh, TriangleTurnsToFaceTheWantedWay) {
  Kit kit;
  kit.vertices.resize(4);
  kit.vertices[1].position = {1, 0, 0};
  kit.vertices[2].position = {0, 0, 1};
  kit.vertices[3].position = {2, 0, 0};
  kit.tri(0, 1, 2, {0, -1, 0});  // (1,0,0) x (0,0,1) points down: kept
  kit.tri(0, 1, 2, {0, 1, 0});   // seen from behind: turned
  kit.tri(0, 1, 3, {0, 1, 0});   // no area: kept
  EXPECT_EQ(kit.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 1, 0, 1, 3}));
}

TEST(KitMesh, ConvexAcceptsOnlyFlatConvexOutlines) {
  const glm::vec3 up{0, 1, 0};
  const struct {
    const char* name;
    std::vector<glm::vec3> points;
    std::optional<float> area;
  } cases[] = {
      {"unit square", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, 1.0f},
      {"two points", {{0, 0, 0}, {1, 0, 0}}, std::nullopt},
      {"L hexagon", {{0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {1, 0, 1}, {1, 0, 2}, {0, 0, 2}}, std::nullopt},
      // Flatness is measured from the points' mean: raising one corner of four by 0.08 puts it 0.06
      // off the plane through the mean; raising it by 0.06 only 0.045.
      {"corner 0.06 off", {{0, 0, 0}, {1, 0, 0}, {1, 0.08f, 1}, {0, 0, 1}}, std::nullopt},
      {"corner 0.045 off", {{0, 0, 0}, {1, 0, 0}, {1, 0.06f, 1}, {0, 0, 1}}, 1.0f},
  };
  for (const auto& c : cases) {
    const std::optional<Polygon> polygon = convex(c.points, up);
    ASSERT_EQ(polygon.has_value(), c.area.has_value()) << c.name;
    if (polygon) {
      EXPECT_NEAR(polygon->area, *c.area, 2e-3f) << c.name;
      EXPECT_EQ(polygon->points, c.points) << c.name;
    }
  }
}

TEST(KitMesh, CylinderIsACappedPrismFacingOutward) {
  Kit kit;
  kit.vertices.resize(3);  // what is already there stays
  const CylinderShape shape{16, {1, 2, 3}, {1, 0, 0}, 0.5f, 0.25f};
  cylinder(kit, piece_word(7), shape, kTyre);
  EXPECT_EQ(kit.vertices.size(), 3u + 48u);
  ASSERT_EQ(kit.indices.size(), 46u * 3u);
  for (std::size_t t = 0; t < 46; ++t) {
    glm::vec3 centroid(0.0f);
    for (std::size_t c = 0; c < 3; ++c) {
      ASSERT_GE(kit.indices[3 * t + c], 3u);
      centroid += kit.vertices[kit.indices[3 * t + c]].position / 3.0f;
    }
    const glm::vec3 radial = centroid - shape.centre - shape.axis * glm::dot(centroid - shape.centre, shape.axis);
    const bool cap = t >= 32;
    const glm::vec3 outward = cap ? shape.axis : radial;
    EXPECT_GT(glm::dot(triangle_normal(kit, t), outward), 0.0f) << t;
  }
  for (std::size_t i = 3; i < kit.vertices.size(); ++i) {
    const ModelVertex& v = kit.vertices[i];
    EXPECT_NEAR(glm::length(v.position - shape.centre - shape.axis * glm::dot(v.position - shape.centre, shape.axis)),
                shape.radius, 1e-5f);
    EXPECT_EQ(v.color, (std::array<std::uint8_t, 4>{38, 37, 35, 10}));
    EXPECT_EQ(v.normal[3], 104);  // roughness 0.82
    EXPECT_EQ(v.layer, 0x1001FFFFu);
    EXPECT_EQ(v.piece, 7u);
    EXPECT_EQ(v.edge_dist[0], 0x6C00);
  }
}

TEST(KitMesh, PlateBorderAndLiftGrowWithTheFace) {
  const struct {
    float side;
    float clearance;
    float border;
    float lift;
  } cases[] = {
      {2, kNoLimit, 0.12f, 0.054f},  // area 4: the least border
      {2, 0.02f, 0.12f, 0.02f},
      {10, kNoLimit, 0.3f, 0.135f},  // area 100: the largest border
      {10, 0.1f, 0.3f, 0.1f},
      {5, kNoLimit, 0.2f, 0.09f},
  };
  for (const auto& c : cases) {
    Square s = square(c.side);
    Kit kit;
    const std::optional<PlateTop> top = plate(kit, s.face, s.polygon, c.clearance);
    ASSERT_TRUE(top) << c.side;
    EXPECT_NEAR(top->lift, c.lift, 1e-6f) << c.side;
    EXPECT_NEAR(inset_from_left(*top), c.border, 1e-5f) << c.side;
    for (const glm::vec3 p : top->points) {
      EXPECT_NEAR(p.y, c.lift, 1e-6f) << c.side;
    }
    // The top and four walls; every triangle faces out of the plate.
    EXPECT_EQ(kit.vertices.size(), 4u + 16u) << c.side;
    ASSERT_EQ(kit.indices.size(), (2u + 8u) * 3u) << c.side;
    for (std::size_t t = 0; t < 10; ++t) {
      glm::vec3 centroid(0.0f);
      for (std::size_t k = 0; k < 3; ++k) {
        centroid += kit.vertices[kit.indices[3 * t + k]].position / 3.0f;
      }
      const glm::vec3 out = centroid - glm::vec3(c.side / 2, 0, c.side / 2) + glm::vec3(0, 1, 0);
      EXPECT_GT(glm::dot(triangle_normal(kit, t), out), 0.0f) << c.side << " triangle " << t;
    }
    // Walls: the face colour times 0.66, metallic 38, roughness 0x5b, no texture.
    const ModelVertex& wall = kit.vertices[4];
    EXPECT_EQ(wall.color, (std::array<std::uint8_t, 4>{132, 79, 40, 38}));
    EXPECT_EQ(wall.normal[3], 0x5b);
    EXPECT_EQ(wall.layer, 0x1001FFFFu);
  }
}

TEST(KitMesh, PlateTopCarriesTheFaceAndItsWearMarks) {
  const Square s = square(10);
  Kit kit;
  ASSERT_TRUE(plate(kit, s.face, s.polygon, kNoLimit));
  // Corner 0 is inset by 0.3 from both edges: its texture coordinates follow the face.
  const ModelVertex& corner = kit.vertices[0];
  EXPECT_EQ(corner.layer, s.face.vertices[0].layer);
  EXPECT_EQ(corner.color, s.face.vertices[0].color);
  EXPECT_NEAR(corner.uv[0] / 65535.0f, 0.03f, 1e-4f);
  EXPECT_NEAR(corner.uv[1] / 65535.0f, 0.03f, 1e-4f);
  // Four equal edges, all kept: corner 0 lies on two of them and 9.4 inside the other two.
  std::vector<std::uint16_t> distances(corner.edge_dist.begin(), corner.edge_dist.end());
  std::ranges::sort(distances);
  const std::uint16_t far = zarn_base::half_truncated(9.4f);
  EXPECT_EQ(distances, (std::vector<std::uint16_t>{0, 0, far, far}));
  EXPECT_EQ(corner.edge_weight, (std::array<std::int8_t, 4>{96, 96, 96, 96}));
}

TEST(KitMesh, OpenEdgesLoseTheirBorderAndTheLift) {
  Square s = square(5);
  s.face.open_edges = {1, 1, 1, 1};
  Kit kit;
  EXPECT_FALSE(plate(kit, s.face, s.polygon, kNoLimit));
  EXPECT_TRUE(kit.vertices.empty());
  EXPECT_TRUE(kit.indices.empty());

  // Edge 0 runs from (0, 0, 0) to (5, 0, 0): the plate reaches it and lies flat.
  s.face.open_edges = {1, 0, 0, 0};
  const std::optional<PlateTop> top = plate(kit, s.face, s.polygon, kNoLimit);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->lift, 0.0f);
  EXPECT_NEAR(inset_from_front(*top), 0.0f, 1e-6f);
  EXPECT_NEAR(inset_from_left(*top), 0.2f, 1e-6f);
  EXPECT_EQ(kit.vertices.size(), 4u + 12u);  // no wall along the open edge

  // Fewer bytes than edges: the missing edges count as open.
  s.face.open_edges = {0, 0};
  kit = {};
  const std::optional<PlateTop> short_bytes = plate(kit, s.face, s.polygon, kNoLimit);
  ASSERT_TRUE(short_bytes);
  EXPECT_EQ(short_bytes->lift, 0.0f);
}

TEST(KitMesh, PlateRefusesAThinTriangle) {
  const KitFace face = testing::kit_face(std::vector<glm::vec3>{{0, 0, 0}, {3, 0, 0.1f}, {0, 0, 0.2f}});
  Kit kit;
  EXPECT_FALSE(plate(kit, face, *convex(testing::kit_points(face), face.normal), kNoLimit));
  EXPECT_TRUE(kit.vertices.empty());
}

TEST(KitMesh, BoltsNeedALargeOwnPlateAndFourFromTheBudget) {
  const struct {
    const char* name;
    float side;
    std::uint32_t budget;
    bool added;
    float headroom;
    std::uint32_t made;
  } cases[] = {
      {"4 x 4", 4, 48, false, kNoLimit, 0},
      {"5 x 5", 5, 48, false, kNoLimit, 4},
      {"budget 3", 5, 3, false, kNoLimit, 0},
      {"budget 7", 5, 7, false, kNoLimit, 4},
      {"added face", 5, 48, true, kNoLimit, 0},
      {"no headroom", 5, 48, false, 0.03f, 0},
      {"just headroom", 5, 48, false, 0.041f, 4},
  };
  for (const auto& c : cases) {
    Square s = square(c.side);
    s.face.added = c.added ? 1 : 0;
    Kit kit;
    std::uint32_t budget = c.budget;
    bolts(kit, s.face, s.polygon.points, s.polygon.area, c.headroom, budget);
    EXPECT_EQ(kit.bolts, c.made) << c.name;
    EXPECT_EQ(budget, c.budget - c.made) << c.name;
    EXPECT_EQ(kit.vertices.size(), c.made * 30u) << c.name;
    EXPECT_EQ(kit.indices.size(), c.made * 16u * 3u) << c.name;
  }
}

TEST(KitMesh, BoltHeadsSitInsetFromTheCorners) {
  Square s = square(5);
  Kit kit;
  std::uint32_t budget = 4;
  bolts(kit, s.face, s.polygon.points, s.polygon.area, kNoLimit, budget);
  ASSERT_EQ(kit.bolts, 4u);
  // The first bolt: its base hexagon (the first two vertices of each side) around its foot.
  glm::vec3 foot(0.0f);
  for (std::size_t side = 0; side < 6; ++side) {
    foot += kit.vertices[side * 4].position / 6.0f;
  }
  const float inset = 1.1f;  // min(0.22 x 5, 1.1)
  EXPECT_NEAR(glm::length(foot), inset, 1e-5f);
  EXPECT_NEAR(foot.x, foot.z, 1e-5f);
  EXPECT_NEAR(glm::length(kit.vertices[0].position - foot), 0.16f, 1e-5f);  // r = 5 x 0.032
  const float height = 0.65f * 0.16f * 0.866f * 0.45f;
  for (std::size_t v = 24; v < 30; ++v) {  // the cap
    EXPECT_NEAR(kit.vertices[v].position.y, height, 1e-6f);
    EXPECT_NEAR(glm::length(kit.vertices[v].position - foot - glm::vec3(0, height, 0)), 0.35f * 0.16f, 1e-5f);
    EXPECT_EQ(kit.vertices[v].color, (std::array<std::uint8_t, 4>{116, 116, 110, 179}));
    EXPECT_EQ(kit.vertices[v].normal[3], 0x35);
  }
  for (std::size_t t = 0; t < 16; ++t) {
    EXPECT_GT(glm::dot(triangle_normal(kit, t), glm::vec3(0, 1, 0)), 0.0f) << t;
  }
}

}  // namespace
}  // namespace zarn_render::model::kit
