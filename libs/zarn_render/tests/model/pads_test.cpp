#include "zarn_render/model/pads.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include "zarn_render/model/face_geometry.hpp"
#include "zarn_render/testing/model_fixtures.hpp"

namespace zarn_render::model::pads {
namespace {

using zarn_formats::model3do::Model3do;
using zarn_formats::model3do::Piece;
using zarn_formats::model3do::Primitive;
using zarn_render::testing::fixed_point;

// Appends a primitive over new corners (model space) to the piece.
void add_polygon(Piece& piece, const std::vector<glm::vec3>& corners, std::optional<std::string> texture = {}) {
  Primitive primitive;
  primitive.texture = std::move(texture);
  for (const glm::vec3& corner : corners) {
    primitive.indices.push_back(static_cast<std::uint16_t>(piece.vertices.size()));
    piece.vertices.push_back(fixed_point(corner));
  }
  piece.primitives.push_back(std::move(primitive));
}

// A level square of side 4 at height y; facing down unless `up`.
std::vector<glm::vec3> level_square(float y, bool up = false) {
  std::vector<glm::vec3> points{{0, y, 0}, {4, y, 0}, {4, y, 4}, {0, y, 4}};
  if (!up) {
    std::swap(points[1], points[3]);
  }
  return points;
}

Model3do one_piece() {
  Model3do model;
  model.pieces.emplace_back();
  return model;
}

float height(const Model3do& model, std::size_t piece, std::size_t vertex) {
  return model_position(model.pieces[piece].vertices[vertex]).y;
}

TEST(PadsLift, PadsMoveIntoTheLayerAboveTheGround) {
  struct Case {
    const char* name;
    std::vector<glm::vec3> pad;
    std::optional<float> flat_above;   // a level square at this height
    std::vector<float> expected;       // the pad's corner heights afterwards
  };
  const Case cases[] = {
      {"level pad under a roof at 2", level_square(0), 2.0f, {0.15f, 0.15f, 0.15f, 0.15f}},
      {"slanted pad -0.2 .. 0.05, nothing above",
       {{0, -0.2f, 0}, {4, -0.2f, 0}, {4, 0.05f, 4}, {0, 0.05f, 4}},
       std::nullopt,
       {0.15f, 0.15f, 0.15f + 0.25f * 0.1f / 0.35f, 0.15f + 0.25f * 0.1f / 0.35f}},
      // top = min((0.2 + 0.15) / 2, 0.25) = 0.175: the pad stays below the deck.
      {"pad 0 .. 0.1 under a deck at 0.2",
       {{0, 0, 0}, {4, 0, 0}, {4, 0.1f, 4}, {0, 0.1f, 4}},
       0.2f,
       {0.15f, 0.15f, 0.15f + 0.1f * 0.025f / 0.15f, 0.15f + 0.1f * 0.025f / 0.15f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model3do model = one_piece();
    add_polygon(model.pieces[0], c.pad);
    if (c.flat_above) {
      add_polygon(model.pieces[0], level_square(*c.flat_above));
    }
    EXPECT_EQ(lift_ground_pads(model), 4u);
    for (std::size_t v = 0; v < 4; ++v) {
      EXPECT_NEAR(height(model, 0, v), c.expected[v], 1e-4f) << "corner " << v;
    }
    if (c.flat_above) {
      EXPECT_NEAR(height(model, 0, 4), *c.flat_above, 1e-4f);
    }
  }
}

TEST(PadsLift, ModelsWithoutPadsStayUnchanged) {
  Model3do model = one_piece();
  add_polygon(model.pieces[0], level_square(0.2f));                                    // above the band
  add_polygon(model.pieces[0], {{0, -0.2f, 0}, {4, -0.2f, 0}, {4, 0.2f, 4}});         // spans 0.4
  add_polygon(model.pieces[0], {{0, 0, 0}, {1, 0, 0}});                               // a line
  add_polygon(model.pieces[0], level_square(-1.0f));                                   // below the band
  const Model3do before = model;
  EXPECT_EQ(lift_ground_pads(model), 0u);
  EXPECT_EQ(model, before);
}

TEST(PadsLift, SharedCornersMoveOnceAndPieceHeightsCount) {
  // A child 1 below its root carries two triangles sharing an edge at model height 0; its corners
  // are stored 1 high, so a move that forgot the piece height would put them at 1.15.
  Model3do model = one_piece();
  model.pieces.emplace_back();
  model.pieces[0].children = {1};
  model.pieces[1].parent = 0;
  model.pieces[1].offset = fixed_point({0, -1, 0});
  Piece& child = model.pieces[1];
  for (const glm::vec3 corner : {glm::vec3{0, 1, 0}, {4, 1, 0}, {4, 1, 4}, {0, 1, 4}}) {
    child.vertices.push_back(fixed_point(corner));
  }
  child.primitives.push_back({.colour = 0, .indices = {0, 1, 2}, .texture = {}});
  child.primitives.push_back({.colour = 0, .indices = {0, 2, 3}, .texture = {}});
  EXPECT_EQ(lift_ground_pads(model), 4u);
  for (std::size_t v = 0; v < 4; ++v) {
    EXPECT_NEAR(height(model, 1, v), 1.15f, 1e-4f);
  }
}

TEST(PadsLift, PadUnderAnOffsetNearTheLimitStaysInRange) {
  // The parent sits at the largest stored height; the child's corners, stored at the lowest,
  // bring the pad back to about 0.1. The lifted corners need values close to the type's minimum.
  constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
  Model3do model = one_piece();
  model.pieces[0].offset = {0, kHighest, 0};
  model.pieces.emplace_back();
  model.pieces[0].children = {1};
  Piece& child = model.pieces[1];
  child.parent = 0;
  child.offset = {0, 6554, 0};  // 0.1
  child.vertices = {{0, kLowest, 0}, {262144, kLowest, 0}, {262144, kLowest, 262144}};
  child.primitives.push_back({.colour = 0, .indices = {0, 1, 2}, .texture = {}});
  EXPECT_EQ(lift_ground_pads(model), 3u);
  const double origin = (static_cast<double>(kHighest) + 6554.0) / 65536.0;
  for (const auto& vertex : model.pieces[1].vertices) {
    EXPECT_NEAR(origin + vertex.y / 65536.0, 0.15, 0.01);
  }
}

TEST(PadsPlates, TwoEqualGroundQuadsKeepTheLowerNumberedOne) {
  Model3do model = one_piece();
  add_polygon(model.pieces[0], level_square(0));
  add_polygon(model.pieces[0], level_square(0.005f));
  EXPECT_EQ(flag_ground_plates(model), 2u);
  EXPECT_EQ(model.pieces[0].selection, 0u);
  EXPECT_EQ(model.pieces[0].primitives[0].indices.size(), 4u);
  EXPECT_TRUE(model.pieces[0].primitives[1].indices.empty());
}

TEST(PadsPlates, AMarkedPieceLosesItsExtraPlatesLargestFirst) {
  Model3do model = one_piece();
  add_polygon(model.pieces[0], level_square(0));
  add_polygon(model.pieces[0], level_square(0));
  model.pieces[0].selection = 1;
  add_polygon(model.pieces[0], {{0, 0.3f, 0}, {0, 0.3f, 4}, {4, 0.3f, 4}, {4, 0.3f, 0}});  // facing down
  EXPECT_EQ(flag_ground_plates(model), 2u);
  EXPECT_EQ(model.pieces[0].selection, 1u);
  EXPECT_TRUE(model.pieces[0].primitives[0].indices.empty());
  EXPECT_EQ(model.pieces[0].primitives[1].indices.size(), 4u);
  EXPECT_TRUE(model.pieces[0].primitives[2].indices.empty());
}

TEST(PadsPlates, OnlyUntexturedLevelDownwardWideQuadsOnTheGroundAreFound) {
  struct Case {
    const char* name;
    std::vector<glm::vec3> corners;
    std::optional<std::string> texture;
  };
  const Case cases[] = {
      {"textured", level_square(0), std::string("Ground")},
      {"triangle", {{0, 0, 0}, {0, 0, 4}, {4, 0, 4}}, std::nullopt},
      {"facing up", level_square(0, true), std::nullopt},
      {"too high", level_square(0.6f), std::nullopt},
      {"not level", {{0, 0, 0}, {0, 0.02f, 4}, {4, 0.02f, 4}, {4, 0, 0}}, std::nullopt},
      {"too narrow", {{0, 0, 0}, {0, 0, 4}, {1.5f, 0, 4}, {1.5f, 0, 0}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model3do model = one_piece();
    add_polygon(model.pieces[0], c.corners, c.texture);
    add_polygon(model.pieces[0], {{0, 1, 0}, {4, 1, 4}, {4, 1, 0}});  // spans the model's 4 x 4
    const Model3do before = model;
    EXPECT_EQ(flag_ground_plates(model), 0u);
    EXPECT_EQ(model, before);
  }
  Model3do empty = one_piece();
  EXPECT_EQ(flag_ground_plates(empty), 0u);
}

}  // namespace
}  // namespace zarn_render::model::pads
