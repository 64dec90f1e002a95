#include "zarn_render/model/joints.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <string>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "zarn_render/model/face_geometry.hpp"
#include "zarn_render/testing/model_fixtures.hpp"

namespace zarn_render::model::joints {
namespace {

using zarn_render::testing::fixed_point;

// Six quads of a cube of half-size h around c.
std::vector<Polygon> cube(glm::vec3 c, float h) {
  std::vector<Polygon> faces;
  for (int axis = 0; axis < 3; ++axis) {
    for (const float s : {-h, h}) {
      const int u = (axis + 1) % 3;
      const int v = (axis + 2) % 3;
      Polygon face;
      for (const auto& [a, b] : {std::pair{-h, -h}, std::pair{h, -h}, std::pair{h, h}, std::pair{-h, h}}) {
        glm::vec3 p = c;
        p[axis] += s;
        p[u] += a;
        p[v] += b;
        face.push_back(p);
      }
      faces.push_back(face);
    }
  }
  return faces;
}

// A root, a hub plate (piece 1, level, x in [-w/2, w/2], z in [-1, 1]) and three box children:
// two 1 below the plate and one 1 above it.
struct Hub {
  zarn_formats::model3do::Model3do model;
  std::vector<PiecePolygons> pieces;

  explicit Hub(float width = 2.0f) {
    model.pieces.resize(5);
    pieces.resize(5);
    model.pieces[0].name = "base";
    model.pieces[0].children = {1};
    pieces[0].polygons = cube({0, 0, 0}, 1);
    auto& plate = model.pieces[1];
    plate.name = "hub";
    plate.parent = 0;
    plate.children = {2, 3, 4};
    plate.primitives.push_back({.colour = 0, .indices = {0, 1, 2, 3}, .texture = {}});
    const float x = width / 2;
    pieces[1].polygons = {{{-x, 0, -1}, {x, 0, -1}, {x, 0, 1}, {-x, 0, 1}}};
    const glm::vec3 at[] = {{-0.5f, -1, 0}, {0.5f, -1, 0}, {0, 1, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
      model.pieces[2 + i].name = "leg" + std::to_string(i);
      model.pieces[2 + i].parent = 1;
      model.pieces[2 + i].offset = fixed_point(at[i]);
      pieces[2 + i].polygons = cube({0, 0, 0}, 0.3f);
    }
  }
  void move_child(std::size_t child, glm::vec3 at) { model.pieces[child].offset = fixed_point(at); }
};

void expect_block(const std::vector<Polygon>& block, float low, float high) {
  ASSERT_GE(block.size(), 5u);
  for (const glm::vec3& p : block[0]) {
    EXPECT_NEAR(p.y, low, 1e-4f);
  }
  for (const glm::vec3& p : block[1]) {
    EXPECT_NEAR(p.y, high, 1e-4f);
  }
  EXPECT_LT(face_normal(block[0]).y, -0.99f);
  EXPECT_GT(face_normal(block[1]).y, 0.99f);
}

TEST(JointsSupports, HubPlateGetsABlockFromItsLowestToItsHighestChild) {
  Hub hub;
  const auto result = supports(hub.model, hub.pieces);
  ASSERT_EQ(result.size(), 5u);
  for (const std::size_t i : {0u, 2u, 3u, 4u}) {
    EXPECT_TRUE(result[i].empty());
  }
  ASSERT_EQ(result[1].size(), 6u);  // bottom, top and four sides over the plate itself
  expect_block(result[1], -1.15f, 1.15f);
  for (const glm::vec3& p : result[1][1]) {
    EXPECT_NEAR(std::abs(p.x), 1.0f, 1e-5f);
    EXPECT_NEAR(std::abs(p.z), 1.0f, 1e-5f);
  }
}

TEST(JointsSupports, EachFailedTestLeavesThePlateWithout) {
  struct Case {
    const char* name;
    std::function<void(Hub&)> spoil;
  };
  const Case cases[] = {
      {"9-point plate",
       [](Hub& h) {
         Polygon nine;
         for (int k = 0; k < 9; ++k) {
           const float a = static_cast<float>(k) * 6.2831853f / 9.0f;
           nine.emplace_back(std::cos(a), 0.0f, -std::sin(a));
         }
         h.pieces[1].polygons = {nine};
       }},
      {"textured", [](Hub& h) { h.model.pieces[1].primitives[0].texture = "Metal"; }},
      {"root", [](Hub& h) { h.model.pieces[1].parent.reset(); }},
      {"0.4 wide", [](Hub& h) { h = Hub(0.4f); }},
      {"tilted", [](Hub& h) { h.pieces[1].polygons[0][0].y = 0.1f; }},
      {"all children below", [](Hub& h) { h.move_child(4, {0, -1, 0}); }},
      {"a child 0.25 above is not above", [](Hub& h) { h.move_child(4, {0, 0.25f, 0}); }},
      {"flare child", [](Hub& h) { h.model.pieces[4].name = "flare1"; }},
      {"child of 3 polygons", [](Hub& h) { h.pieces[4].polygons.resize(3); }},
      {"pivot outside its geometry", [](Hub& h) { h.pieces[4].polygons = cube({0, 0.45f, 0}, 0.3f); }},
      {"child outside farther than half the span", [](Hub& h) { h.move_child(4, {2.1f, 1, 0}); }},
      {"child outside not over the plate",
       [](Hub& h) {
         h.move_child(4, {1.5f, 1, 0});
         h.pieces[4].polygons = cube({0.275f, 0, 0}, 0.325f);  // x from -0.05: world 1.45 .. 2.1
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hub hub;
    c.spoil(hub);
    EXPECT_TRUE(supports(hub.model, hub.pieces)[1].empty());
  }
}

TEST(JointsSupports, PivotJustOutsideAddsItsSquareUnlessTheHullGrowsPastEight) {
  Hub hub;
  hub.move_child(4, {1.05f, 1, 0});
  const auto block = supports(hub.model, hub.pieces)[1];
  expect_block(block, -1.15f, 1.15f);
  float greatest_x = -10;
  for (const glm::vec3& p : block[1]) {
    greatest_x = std::max(greatest_x, p.x);
  }
  EXPECT_NEAR(greatest_x, 1.2f, 1e-5f);
  EXPECT_EQ(block.size(), 2u + 6u);  // the hull: (-1,-1) (1,-1) (1.2,-0.15) (1.2,0.15) (1,1) (-1,1)

  Hub wide(7.9f);
  wide.move_child(4, {4.0f, 1, 0});
  EXPECT_TRUE(supports(wide.model, wide.pieces)[1].empty());
}

TEST(JointsHull, MonotoneChainFromTheLeastPoint) {
  EXPECT_TRUE(convex_hull({{1, 5, 1}}).empty());
  EXPECT_EQ(convex_hull({{0, 0, 0}, {1, 0, 0}, {0, 3, 0}}).size(), 2u);
  const Polygon hull = convex_hull({{1, 0, 1}, {0.5f, 7, 0.5f}, {0, 1, 0}, {1, 2, 0}, {0, 3, 1}, {0.5f, 0, 0}});
  const Polygon expected{{0, 1, 0}, {1, 2, 0}, {1, 0, 1}, {0, 3, 1}};
  EXPECT_EQ(hull, expected);  // collinear (0.5, 0) dropped, inner point dropped, y kept
}

TEST(JointsExtrude, BothWindingsGiveTheSameOutwardSolid) {
  const Polygon square{{0, 5, 0}, {2, 5, 0}, {2, 5, 2}, {0, 5, 2}};
  const Polygon reversed(square.rbegin(), square.rend());
  for (const Polygon& outline : {square, reversed}) {
    const auto solid = extrude(outline, -1, 3);
    ASSERT_EQ(solid.size(), 6u);
    expect_block(solid, -1, 3);
    for (std::size_t i = 2; i < solid.size(); ++i) {
      glm::vec3 middle(0.0f);
      for (const glm::vec3& p : solid[i]) middle += p * 0.25f;
      EXPECT_GT(glm::dot(face_normal(solid[i]), middle - glm::vec3(1, 1, 1)), 0.0f) << "side " << i;
    }
  }
  const auto empty = extrude({}, 0, 1);
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_TRUE(empty[0].empty() && empty[1].empty());
}

TEST(JointsOverlaps, ClipsAgainstTheOutlineInEitherWinding) {
  const Polygon square{{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}};
  const Polygon reversed(square.rbegin(), square.rend());
  const std::vector<Polygon> piece{{{0, 9, 0}, {0.5f, 9, 0}, {0.5f, 9, 0.5f}}};
  for (const Polygon& outline : {square, reversed}) {
    EXPECT_TRUE(overlaps(outline, piece, {1.8f, 0, 1.8f}));
    EXPECT_FALSE(overlaps(outline, piece, {2.5f, 0, 0}));
  }
  EXPECT_TRUE(overlaps({}, piece, {}));
  EXPECT_FALSE(overlaps({}, std::vector<Polygon>{{}}, {}));
}

}  // namespace
}  // namespace zarn_render::model::joints
