#include "zarn_render/model/edges.hpp"

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

namespace zarn_render::model {
namespace {

Face face_of(std::vector<glm::vec3> points, glm::vec3 normal) {
  Face face;
  face.points = std::move(points);
  face.normal = glm::normalize(normal);
  return face;
}

std::vector<std::reference_wrapper<const Face>> refs(const std::vector<Face>& faces) {
  return {faces.begin(), faces.end()};
}

std::vector<bool> none(const std::vector<Face>& faces) { return std::vector<bool>(faces.size(), false); }

std::vector<Face> cube() {
  return {face_of({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {0, -1, 0}),
          face_of({{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, {0, 1, 0}),
          face_of({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {0, 0, -1}),
          face_of({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {0, 0, 1}),
          face_of({{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {-1, 0, 0}),
          face_of({{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, {1, 0, 0})};
}

Face sheet() { return face_of({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {0, 1, 0}); }

std::vector<float> weights(const std::vector<WornEdge>& marks) {
  std::vector<float> out;
  for (const WornEdge& mark : marks) {
    out.push_back(mark.weight);
  }
  return out;
}

TEST(OpenAndWornEdges, ClosedCubeHasFourConvexMarksAFace) {
  const std::vector<Face> faces = cube();
  for (const auto& edges : open_edges(refs(faces), none(faces), none(faces))) {
    EXPECT_EQ(edges, std::vector<bool>(4, false));
  }
  const auto marks = worn_edges(refs(faces), none(faces));
  for (std::size_t f = 0; f < faces.size(); ++f) {
    EXPECT_EQ(weights(marks[f]), std::vector<float>(4, 1.0f));
    for (const WornEdge& mark : marks[f]) {
      // The inward direction lies in the face and points at its centre.
      EXPECT_FLOAT_EQ(glm::dot(mark.inward, faces[f].normal), 0.0f);
      EXPECT_GT(glm::dot(glm::vec3{0.5f} - mark.from, mark.inward), 0.0f);
    }
  }
}

TEST(OpenAndWornEdges, LoneSheetAndItsBackTwinAreOpen) {
  const std::vector<Face> lone{sheet()};
  EXPECT_EQ(open_edges(refs(lone), none(lone), none(lone))[0], std::vector<bool>(4, true));
  EXPECT_EQ(weights(worn_edges(refs(lone), none(lone))[0]), std::vector<float>(4, 0.45f));

  Face back = face_of({{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0}}, {0, -1, 0});
  back.back = true;
  const std::vector<Face> twins{sheet(), back};
  const auto open = open_edges(refs(twins), {false, true}, none(twins));
  EXPECT_EQ(open[0], std::vector<bool>(4, true));
  EXPECT_EQ(open[1], std::vector<bool>(4, true));
  // Without the back flag the twin closes the edges.
  EXPECT_EQ(open_edges(refs(twins), none(twins), none(twins))[0], std::vector<bool>(4, false));
  const auto marks = worn_edges(refs(twins), none(twins));
  EXPECT_EQ(weights(marks[0]), std::vector<float>(4, 0.45f));
  EXPECT_EQ(weights(marks[1]), std::vector<float>(4, 0.45f));
}

TEST(OpenAndWornEdges, FoldsWeighByTheirAngle) {
  const float angle = std::numbers::pi_v<float> / 3.0f;
  const struct {
    const char* name;
    float turn;  // the second square turns down (a ridge) or up (a valley)
    float weight;
  } cases[] = {{"flat", 0.0f, 0.0f}, {"convex 60", -1.0f, 0.8f}, {"concave 60", 1.0f, -0.64f}};
  for (const auto& c : cases) {
    const float turn = c.turn * angle;
    const glm::vec3 far{std::cos(turn), std::sin(turn), 0.0f};
    const std::vector<Face> faces{
        face_of({{-1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {-1, 0, 1}}, {0, 1, 0}),
        face_of({{0, 0, 0}, far, far + glm::vec3{0, 0, 1}, {0, 0, 1}}, {-far.y, far.x, 0.0f})};
    EXPECT_EQ(open_edges(refs(faces), none(faces), none(faces))[0][1], false) << c.name;
    const auto marks = worn_edges(refs(faces), none(faces));
    // Three open outline marks of 0.45 and the fold's own.
    std::size_t fold_marks = 0;
    for (const WornEdge& mark : marks[0]) {
      if (mark.weight != 0.45f) {
        ++fold_marks;
        EXPECT_NEAR(mark.weight, c.weight, 1e-5f) << c.name;
        EXPECT_EQ(mark.from, (glm::vec3{0, 0, 0})) << c.name;
      }
    }
    EXPECT_EQ(fold_marks, c.weight == 0.0f ? 0u : 1u) << c.name;
  }
}

// A triangle whose first edge runs along the middle of a square's edge without sharing its corners.
std::vector<Face> t_junction() {
  return {face_of({{0, 0, 0}, {4, 0, 0}, {4, 0, 2}, {0, 0, 2}}, {0, 1, 0}),
          face_of({{1, 0, 0}, {3, 0, 0}, {2, 0, -1}}, {0, 1, 0})};
}

TEST(OpenAndWornEdges, TJunctionIsClosedByTheNearTestUnlessThePieceIsHuge) {
  std::vector<Face> faces = t_junction();
  EXPECT_EQ(open_edges(refs(faces), none(faces), none(faces))[1], (std::vector<bool>{false, true, true}));
  // 5,000 faces: no scan, the edge without an exact neighbour is open.
  for (float x = 100.0f; faces.size() < 5000; x += 2.0f) {
    faces.push_back(face_of({{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}}, {0, 0, 1}));
  }
  EXPECT_EQ(open_edges(refs(faces), none(faces), none(faces))[1], (std::vector<bool>{true, true, true}));
  EXPECT_EQ(weights(worn_edges(refs(faces), none(faces))[1]), std::vector<float>(3, 0.45f));
}

TEST(OpenAndWornEdges, CrossingFaceGivesTheWornScanItsNeighbour) {
  // A sheet standing on a floor without sharing corners: its bottom edge lies across the floor.
  const std::vector<Face> faces{face_of({{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}}, {0, 1, 0}),
                                face_of({{-1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 1, 0}}, {0, 0, 1})};
  EXPECT_EQ(open_edges(refs(faces), none(faces), none(faces))[1], (std::vector<bool>{false, true, true, true}));
  const auto marks = worn_edges(refs(faces), none(faces));
  // The floor turns towards the sheet's interior: a concave crease of 0.8 x 1.0.
  EXPECT_EQ(weights(marks[1]), (std::vector<float>{-0.8f, 0.45f, 0.45f, 0.45f}));
}

TEST(OpenAndWornEdges, OnlyTheFourHeaviestMarksStay) {
  std::vector<glm::vec3> octagon;
  for (int i = 0; i < 8; ++i) {
    const float angle = static_cast<float>(i) * std::numbers::pi_v<float> / 4.0f;
    octagon.push_back({std::cos(angle), 0.0f, std::sin(angle)});
  }
  // Two neighbours fold away at 90 degrees (weight 1.0), the other edges stay open (0.45).
  std::vector<Face> faces{face_of(octagon, {0, 1, 0})};
  for (const int e : {5, 2}) {
    const glm::vec3 a = octagon[static_cast<std::size_t>(e)];
    const glm::vec3 b = octagon[static_cast<std::size_t>(e + 1)];
    const glm::vec3 out = glm::normalize((a + b) * 0.5f);
    faces.push_back(face_of({a, a - glm::vec3{0, 1, 0}, b - glm::vec3{0, 1, 0}, b}, out));
  }
  const auto marks = worn_edges(refs(faces), none(faces));
  ASSERT_EQ(marks[0].size(), 4u);
  EXPECT_EQ(weights(marks[0]), (std::vector<float>{1.0f, 1.0f, 0.45f, 0.45f}));
  // Heaviest first, equal weights in edge order.
  EXPECT_EQ(marks[0][0].from, octagon[2]);
  EXPECT_EQ(marks[0][1].from, octagon[5]);
  EXPECT_EQ(marks[0][2].from, octagon[0]);
  EXPECT_EQ(marks[0][3].from, octagon[1]);
}

TEST(OpenAndWornEdges, AddedFacesCloseOnlyOtherAddedFaces) {
  const std::vector<Face> faces{face_of({{-1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {-1, 0, 1}}, {0, 1, 0}),
                                face_of({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {0, 1, 0})};
  const std::vector<bool> added{false, true};
  const auto open = open_edges(refs(faces), none(faces), added);
  EXPECT_TRUE(open[0][1]);   // the file's face is not closed by the added one
  EXPECT_FALSE(open[1][3]);  // the added face is closed by the file's face
  const auto marks = worn_edges(refs(faces), added);
  EXPECT_EQ(weights(marks[0]), std::vector<float>(4, 0.45f));
  EXPECT_EQ(weights(marks[1]), std::vector<float>(3, 0.45f));
}

}  // namespace
}  // namespace zarn_render::model
