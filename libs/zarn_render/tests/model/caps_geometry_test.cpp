#include "zarn_render/model/caps/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace zarn_render::model::caps {
namespace {

using Points = std::vector<glm::vec3>;

TEST(CapsWeld, PointsWithinFiveHundredthsWeldChainsIncluded) {
  struct Case {
    const char* name;
    float apart;
    std::size_t points;
  };
  const Case cases[] = {{"0.049 apart weld", 0.049f, 5}, {"0.051 apart stay apart", 0.051f, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Points> polygons{{{10, 0, 0}, {11, 0, 0}, {10, 1, 0}}, {{10 + c.apart, 0, 0}, {10, 0, 5}, {10, 5, 5}}};
    const Mesh mesh = weld(polygons);
    EXPECT_EQ(mesh.points.size(), c.points);
    EXPECT_EQ(mesh.polygons[1].size(), 3u);
  }

  // A chain of points 0.04 apart: all of it welds, at the first-listed point (x = 0.08), although
  // its ends lie 0.12 apart.
  const std::vector<Points> chain{{{0.08f, 0, 0}, {0.04f, 0, 0}, {0, 0, 0}}, {{0.12f, 0, 0}, {5, 0, 0}, {5, 5, 0}}};
  const Mesh mesh = weld(chain);
  ASSERT_EQ(mesh.points.size(), 3u);
  EXPECT_EQ(mesh.points[0], glm::vec3(0.08f, 0, 0));
  EXPECT_TRUE(mesh.polygons[0].empty());  // its slot is kept
  EXPECT_EQ(mesh.polygons[1], (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(CapsWeld, PolygonsLosingCornersShrinkOrEmpty) {
  struct Case {
    const char* name;
    Points polygon;
    std::size_t corners;
  };
  const Case cases[] = {
      {"a quad with two corners welded becomes a triangle", {{0, 0, 0}, {0.01f, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 3},
      {"a triangle with two corners welded empties", {{0, 0, 0}, {0, 0.01f, 0}, {1, 0, 0}}, 0},
      {"a closing corner equal to the first is dropped", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0.02f, 0}}, 4},
      {"a figure eight visits a corner twice and empties",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 0.5f, 0}, {0, 1, 0}, {-1, 1, 0}, {0.5f, 0.51f, 0}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Points> polygons{c.polygon};
    EXPECT_EQ(weld(polygons).polygons[0].size(), c.corners);
  }
}

TEST(CapsSplitEdges, VertexOnAnOpenEdgeIsInsertedAlongIt) {
  // A quad whose bottom edge (0,0,0)-(4,0,0) is open, and two triangles below meeting at V, a
  // vertex near that edge.
  struct Case {
    const char* name;
    glm::vec3 v;
    bool inserted;
  };
  const Case cases[] = {
      {"0.05 off the middle", {2, -0.05f, 0}, true},
      {"0.07 along from the end", {0.07f, 0, 0}, false},
      {"0.09 off the edge", {2, -0.09f, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh{{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, c.v, {2, -3, 0}}, {{0, 1, 2, 3}, {0, 5, 4}, {4, 5, 1}}};
    const std::vector<EdgeUse> uses = edge_uses(mesh.polygons);
    EXPECT_EQ(split_edges(mesh, uses), c.inserted);
    const auto expected = c.inserted ? std::vector<std::uint32_t>{0, 4, 1, 2, 3} : std::vector<std::uint32_t>{0, 1, 2, 3};
    EXPECT_EQ(mesh.polygons[0], expected);
    if (c.inserted) {
      // The repaired quad now shares both halves of its edge with the triangles.
      const std::vector<EdgeUse> repaired = edge_uses(mesh.polygons);
      const auto shared = std::count_if(repaired.begin(), repaired.end(), [](const EdgeUse& u) {
        return (u.lo == 0 && u.hi == 4) || (u.lo == 1 && u.hi == 4);
      });
      EXPECT_EQ(shared, 4);
    }
  }
}

TEST(CapsPlane, NormalOnTheClockwiseSideWithAreaAndSpread) {
  // Clockwise seen from above: the normal points up.
  const Points square{{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}};
  const Plane flat = plane(square);
  EXPECT_EQ(flat.normal, glm::vec3(0, 1, 0));
  EXPECT_FLOAT_EQ(flat.area, 4.0f);
  EXPECT_EQ(flat.centre, glm::vec3(1, 0, 1));
  EXPECT_FLOAT_EQ(flat.spread, 0.0f);

  const Points bent{{0, 0, 0}, {0, 0, 2}, {2, 1, 2}, {2, 0, 0}};
  EXPECT_GT(plane(bent).spread, 0.2f);
  EXPECT_EQ(plane(Points{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).normal, glm::vec3(0.0f));
}

// The polygon on a circle of radius 10 whose first corner is nearly straight (a sliver ear), with
// one corner pulled inward so that it is not convex.
Points sliver_first(std::size_t corners) {
  Points points{{8.67f, 0, 0}};
  const std::size_t rest = corners - 1;
  for (std::size_t k = 0; k < rest; ++k) {
    const float degrees = 30.0f + 300.0f * static_cast<float>(k) / static_cast<float>(rest - 1);
    const float radius = k == rest / 2 ? 5.0f : 10.0f;
    const float angle = degrees * std::numbers::pi_v<float> / 180.0f;
    points.emplace_back(radius * std::cos(angle), radius * std::sin(angle), 0.0f);
  }
  return points;
}

TEST(CapsTriangulate, RefusesWhatItCannotCover) {
  struct Case {
    const char* name;
    Points points;
  };
  const Case cases[] = {
      {"a bow-tie", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}},
      {"two points", {{0, 0, 0}, {1, 0, 0}}},
      {"points on a line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(triangulate(c.points, {0, 0, 1}));
  }
}

TEST(CapsTriangulate, CoversThePolygonTurningAsItDoes) {
  struct Case {
    const char* name;
    Points points;
    std::size_t triangles;
  };
  const Case cases[] = {
      {"a convex quad", {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}}, 2},
      {"a repeated collinear corner loses only its empty fan triangle",
       {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}},
       2},
      {"an L shape (ear clipping)", {{0, 0, 0}, {0, 2, 0}, {1, 2, 0}, {1, 1, 0}, {2, 1, 0}, {2, 0, 0}}, 4},
      {"17 corners", sliver_first(17), 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const glm::vec3 normal = plane(c.points).normal;
    const auto triangles = triangulate(c.points, normal);
    ASSERT_TRUE(triangles);
    EXPECT_EQ(triangles->size(), c.triangles);
    float area = 0.0f;
    for (const TriangleIndices& t : *triangles) {
      const glm::vec3 cross = glm::cross(c.points[t[1]] - c.points[t[0]], c.points[t[2]] - c.points[t[0]]);
      // Every triangle turns the polygon's way: clockwise seen from the normal's side.
      EXPECT_LT(glm::dot(cross, normal), 0.0f);
      area += 0.5f * glm::length(cross);
    }
    EXPECT_NEAR(area, plane(c.points).area, 1e-3f);
  }
}

TEST(CapsTriangulate, BestEarOnlyAtSixteenCornersOrFewer) {
  // The first corner is an ear, but a sliver: above 16 corners the first ear in order is taken,
  // at 16 or fewer the best-shaped one.
  for (const std::size_t corners : {16u, 17u}) {
    SCOPED_TRACE(corners);
    const Points points = sliver_first(corners);
    const auto triangles = triangulate(points, plane(points).normal);
    ASSERT_TRUE(triangles);
    EXPECT_EQ((*triangles)[0][1] == 0, corners == 17);
  }
}

TEST(CapsRays, PiercesOnlyClearlyThroughTheInside) {
  const glm::vec3 t0{0, 0, 0}, t1{4, 0, 0}, t2{0, 4, 0};
  struct Case {
    const char* name;
    glm::vec3 a, b;
    bool pierces;
  };
  const Case cases[] = {
      {"through the middle", {1, 1, -1}, {1, 1, 1}, true},
      {"ends within 0.01 of the plane", {1, 1, -1}, {1, 1, 0.009f}, false},
      {"passes 0.015 inside an edge", {1, 0.015f, -1}, {1, 0.015f, 1}, false},
      {"passes 0.03 inside an edge", {1, 0.03f, -1}, {1, 0.03f, 1}, true},
      {"beside the triangle", {3, 3, -1}, {3, 3, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pierces(c.a, c.b, t0, t1, t2), c.pierces);
  }
}

TEST(CapsRays, FirstHitIsTheNearestBeyondAThousandth) {
  const std::vector<Triangle> triangles{
      {{glm::vec3{-1, -1, 2}, glm::vec3{3, -1, 2}, glm::vec3{-1, 3, 2}}, {0, 0, -1}, 7},
      {{glm::vec3{-1, -1, 1}, glm::vec3{3, -1, 1}, glm::vec3{-1, 3, 1}}, {0, 0, -1}, 8},
      {{glm::vec3{-1, -1, 1}, glm::vec3{3, -1, 1}, glm::vec3{-1, 3, 1}}, {0, 0, -1}, 9},
  };
  struct Case {
    const char* name;
    float start;
    std::optional<std::uint64_t> id;
  };
  const Case cases[] = {
      {"the nearer of two, the earlier of a tie", 0.0f, 8},
      {"a ray starting on a surface does not hit it", 1.0f, 7},
      {"0.0005 before a surface does not hit it", 1.9995f, std::nullopt},
      {"0.002 before a surface hits it", 1.998f, 7},
      {"behind every triangle", 3.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto hit = first_hit(triangles, {0, 0, c.start}, {0, 0, 1});
    ASSERT_EQ(hit.has_value(), c.id.has_value());
    if (hit) {
      EXPECT_EQ(hit->id, *c.id);
    }
  }
}

}  // namespace
}  // namespace zarn_render::model::caps
