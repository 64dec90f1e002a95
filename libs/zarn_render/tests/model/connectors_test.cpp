#include "zarn_render/model/connectors.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_render/model/face_geometry.hpp"

namespace zarn_render::model::connectors {
namespace {

// The six faces of a box around the piece's origin.
Polygons box(glm::vec3 low, glm::vec3 high) {
  const auto p = [&](int x, int y, int z) {
    return glm::vec3{x ? high.x : low.x, y ? high.y : low.y, z ? high.z : low.z};
  };
  return {{p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1)}, {p(0, 1, 0), p(0, 1, 1), p(1, 1, 1), p(1, 1, 0)},
          {p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), p(1, 0, 0)}, {p(0, 0, 1), p(1, 0, 1), p(1, 1, 1), p(0, 1, 1)},
          {p(0, 0, 0), p(0, 0, 1), p(0, 1, 1), p(0, 1, 0)}, {p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1)}};
}

struct Model {
  std::vector<std::string> names;
  std::vector<Polygons> polygons;
  std::vector<glm::vec3> offsets;
  Connectors build(std::string_view name) const { return connectors::build(name, names, polygons, offsets); }
};

// A wide pelvis high above two feet.
Model walker() {
  return {{"PELVIS", "rfoot", "lfoot"},
          {box({-4, -1, -1}, {4, 1, 1}), box({-1, -0.5f, -1}, {1, 0.5f, 1}), box({-1, -0.5f, -1}, {1, 0.5f, 1})},
          {{0, 10, 0}, {2, 0, 0}, {-2, 0, 0}}};
}

// A pelvis and a torso `gap` above it, each a box of the given width.
Model stack(float gap, float width) {
  const Polygons shape = box({-width / 2, 0, -width / 2}, {width / 2, 1, width / 2});
  return {{"pelvis", "torso"}, {shape, shape}, {{0, 0, 0}, {0, 1 + gap, 0}}};
}

// The radius of the tube whose first vertex is `first`, measured from the column through (x, z).
float radius_at(const Connectors& c, std::size_t first, const Model& model, glm::vec2 column) {
  const ModelVertex& v = c.vertices[first];
  const glm::vec3 at = v.position + model.offsets[piece_of(v.piece)];
  return glm::length(glm::vec2{at.x, at.z} - column);
}

TEST(Connectors, ModelNamesMatchTheTable) {
  const struct {
    const char* name;
    bool matches;
  } cases[] = {{"ARMCK.3DO", true}, {"armck.3do", true}, {"armck", true},
               {"objects3d/ArmCk.3do", true}, {"objects3d\\armck", true}, {"armck.3Do", false}, {"armckx", false}};
  for (const auto& c : cases) {
    // Two connectors, each rod, sleeve and collar.
    EXPECT_EQ(walker().build(c.name).vertices.size(), c.matches ? 240u : 0u) << c.name;
  }
}

TEST(Connectors, MissingPieceIsWarnedAndSkipped) {
  Model model = walker();
  model.names[2] = "leftfoot";
  zarn_base::testing::LogCapture capture;
  EXPECT_EQ(model.build("armck").vertices.size(), 120u);
  EXPECT_EQ(capture.texts("zarn_render::model::connectors", spdlog::level::warn),
            std::vector<std::string>{"connector pelvis/lfoot of armck: no such piece"});
}

TEST(Connectors, GapDecidesTheSleeve) {
  const struct {
    float gap;
    std::size_t vertices;
  } cases[] = {{0.8f, 40}, {1.0f, 120}, {3.0f, 120}};
  for (const auto& c : cases) {
    const Connectors built = stack(c.gap, 4).build("corpyro");
    EXPECT_EQ(built.vertices.size(), c.vertices) << c.gap;
    EXPECT_EQ(built.indices.size(), c.vertices / 2 * 3) << c.gap;
    for (const std::uint32_t index : built.indices) {
      ASSERT_LT(index, built.vertices.size());
    }
  }
}

TEST(Connectors, RadiusComesFromTheTableOrThePiecesSize) {
  const Model walking = walker();
  EXPECT_NEAR(radius_at(walking.build("armck"), 0, walking, {2, 0}), 0.6f * 1.7f, 1e-4f);
  Model krog = stack(2, 4);
  krog.names = {"torso", "head"};
  EXPECT_NEAR(radius_at(krog.build("corkrog"), 0, krog, {0, 0}), 0.6f * 2.4f, 1e-4f);
  const struct {
    float width;
    float radius;
  } cases[] = {{2, 0.6f}, {5, 1.4f}, {20, 3.0f}};
  for (const auto& c : cases) {
    const Model model = stack(2, c.width);
    const Connectors built = model.build("corthud");
    EXPECT_NEAR(radius_at(built, 0, model, {0, 0}), 0.6f * c.radius, 1e-4f) << c.width;   // the rod
    EXPECT_NEAR(radius_at(built, 40, model, {0, 0}), c.radius, 1e-4f) << c.width;        // the sleeve
  }
}

TEST(Connectors, VerticesNameBothPiecesAndCarryTheirFinish) {
  const Model model = stack(2, 4);
  const Connectors built = model.build("corpyro");
  ASSERT_EQ(built.vertices.size(), 120u);
  const std::uint32_t on_pelvis = 0 | (2u << 16);
  const std::uint32_t on_torso = 1 | (1u << 16);
  for (std::size_t i = 0; i < built.vertices.size(); ++i) {
    const ModelVertex& v = built.vertices[i];
    const bool rod = i < 40;
    EXPECT_EQ(v.layer, 0x1001FFFFu);
    EXPECT_EQ(v.normal[3], rod ? 36 : 79);
    EXPECT_EQ(v.color, rod ? (std::array<std::uint8_t, 4>{132, 134, 136, 230})
                           : (std::array<std::uint8_t, 4>{58, 58, 55, 140}));
    EXPECT_EQ(v.edge_dist, (std::array<std::uint16_t, 4>{0x6C00, 0x6C00, 0x6C00, 0x6C00}));
    // Rod ends lie on their own pieces; the sleeve and collar lie on the pelvis.
    const glm::vec3 at = v.position + model.offsets[piece_of(v.piece)];
    if (rod) {
      EXPECT_EQ(v.piece, at.y < 2.0f ? on_pelvis : on_torso) << i;
    } else {
      EXPECT_EQ(v.piece, on_pelvis) << i;
    }
  }
  // The rod reaches 0.3 of each piece's height into it: from 0.7 to 3.3.
  float low = 100.0f;
  float high = -100.0f;
  for (std::size_t i = 0; i < 40; ++i) {
    const float y = built.vertices[i].position.y + model.offsets[piece_of(built.vertices[i].piece)].y;
    low = std::min(low, y);
    high = std::max(high, y);
  }
  EXPECT_NEAR(low, 0.7f, 1e-5f);
  EXPECT_NEAR(high, 3.3f, 1e-5f);
}

TEST(Connectors, FacesTurnOutwardAndShortOnesMakeNoTriangles) {
  const std::vector<glm::vec3> square{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
  for (const glm::vec3 outward : {glm::vec3{0, 1, 0}, glm::vec3{0, -1, 0}}) {
    Connectors out;
    std::vector<Corner> corners;
    for (const glm::vec3 p : square) {
      ModelVertex v;
      v.position = p;
      corners.push_back({p, v});
    }
    face(out, corners, outward);
    ASSERT_EQ(out.indices.size(), 6u);
    std::vector<glm::vec3> polygon;
    for (const ModelVertex& v : out.vertices) {
      polygon.push_back(v.position);
    }
    // The appended polygon's face normal, as for the model's own faces, points outward.
    EXPECT_GT(glm::dot(face_normal(polygon), outward), 0.99f);
    EXPECT_EQ(out.indices, (std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2}));
  }
  Connectors out;
  face(out, {Corner{}, Corner{}}, {0, 1, 0});
  EXPECT_EQ(out.vertices.size(), 2u);
  EXPECT_TRUE(out.indices.empty());
}

TEST(Connectors, HeightsMeetTheFanTriangles) {
  const Polygons shape = box({0, 1, 0}, {2, 3, 2});
  EXPECT_EQ(heights(shape, 1, 1).size(), 4u);  // each cap's two fan triangles meet at the diagonal
  std::vector<float> found = heights(shape, 0.5f, 1.5f);
  std::ranges::sort(found);
  EXPECT_EQ(found, (std::vector<float>{1, 3}));
  EXPECT_TRUE(heights(shape, 5, 5).empty());
}

}  // namespace
}  // namespace zarn_render::model::connectors
