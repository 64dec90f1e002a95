#include "zarn_render/model/halves.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "zarn_render/model/face_geometry.hpp"

namespace zarn_render::model::halves {
namespace {

using Polygons = std::vector<std::vector<glm::vec3>>;

// The faces of a box from the origin to `size` (x long, y up, z across), outward, leaving out
// the faces named in `open` ("bottom", "top").
Polygons box(glm::vec3 size, const std::string& open = "") {
  const float x = size.x;
  const float y = size.y;
  const float z = size.z;
  Polygons faces;
  if (open != "bottom") faces.push_back({{0, 0, 0}, {x, 0, 0}, {x, 0, z}, {0, 0, z}});
  if (open != "top") faces.push_back({{0, y, 0}, {0, y, z}, {x, y, z}, {x, y, 0}});
  faces.push_back({{0, 0, 0}, {0, y, 0}, {x, y, 0}, {x, 0, 0}});
  faces.push_back({{0, 0, z}, {x, 0, z}, {x, y, z}, {0, y, z}});
  faces.push_back({{0, 0, 0}, {0, 0, z}, {0, y, z}, {0, y, 0}});
  faces.push_back({{x, 0, 0}, {x, y, 0}, {x, y, z}, {x, 0, z}});
  for (auto& face : faces) {
    std::ranges::reverse(face);  // outward by face_normal
  }
  return faces;
}

glm::vec3 plane_centre(const std::vector<glm::vec3>& face) {
  glm::vec3 sum(0.0f);
  for (const glm::vec3& p : face) sum += p;
  return sum / static_cast<float>(face.size());
}

// An upright octagonal drum of radius 2 and height 1, closed on top, open at the bottom.
Polygons octagon_drum() {
  std::vector<glm::vec3> rim;
  for (int k = 0; k < 8; ++k) {
    const float a = (static_cast<float>(k) + 0.5f) * std::numbers::pi_v<float> / 4.0f;
    rim.emplace_back(2.0f * std::cos(a), 0.0f, 2.0f * std::sin(a));
  }
  Polygons faces;
  std::vector<glm::vec3> top;
  for (int k = 0; k < 8; ++k) {
    const glm::vec3 a = rim[k];
    const glm::vec3 b = rim[(k + 1) % 8];
    faces.push_back({a, b, b + glm::vec3(0, 1, 0), a + glm::vec3(0, 1, 0)});
    top.push_back(rim[7 - k] + glm::vec3(0, 1, 0));
  }
  faces.push_back(top);
  return faces;
}

// Judges piece 0 of a model whose other pieces are the given polygons at the given offsets.
Halves judge_beside(Polygons polygons, std::vector<PiecePolygons> others) {
  others.insert(others.begin(), {.polygons = std::move(polygons), .offset = {}, .mend = true});
  return complete(others)[0];
}

Halves judge(Polygons polygons) {
  const std::vector<PiecePolygons> pieces{{.polygons = std::move(polygons), .offset = {}, .mend = true}};
  return complete(pieces)[0];
}

TEST(HalvesComplete, BoxOpenBelowIsCutAlongItsOpenSide) {
  const Polygons polygons = box({6, 1, 2}, "bottom");
  const Shells found = shells(polygons);
  EXPECT_EQ(found.open.size(), 4u);
  const auto cut = find_cut(found, found.root[0]);
  ASSERT_TRUE(cut);
  EXPECT_NEAR(cut->n.x, 0.0f, 1e-6f);
  EXPECT_NEAR(cut->n.y, -1.0f, 1e-6f);
  EXPECT_NEAR(cut->n.z, 0.0f, 1e-6f);
  EXPECT_NEAR(std::abs(cut->u.x), 1.0f, 1e-6f);

  const Halves halves = judge(polygons);
  ASSERT_EQ(halves.verdicts.size(), 1u);
  const Verdict& verdict = halves.verdicts[0];
  EXPECT_EQ(verdict.faces, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_NEAR(verdict.length, 6.0f, 1e-5f);
  EXPECT_NEAR(verdict.width, 2.0f, 1e-5f);
  EXPECT_NEAR(verdict.depth, 1.0f, 1e-5f);
  EXPECT_EQ(verdict.outcome, Outcome::Lidded);
  ASSERT_EQ(halves.faces.size(), 1u);
  EXPECT_EQ(halves.faces[0].source, 0u);  // the top face
  EXPECT_FALSE(halves.faces[0].back);
  for (const glm::vec3& p : halves.faces[0].points) {
    EXPECT_EQ(p.y, 0.0f);
  }
  EXPECT_LT(face_normal(halves.faces[0].points).y, -0.99f);  // the lid faces out of the box: down
}

// A drum of radius 1 and length 6 along x cut lengthwise: six curved strips above y = 0 and two
// half-disc ends, open along its flat side facing down. Outward by face_normal.
Polygons half_drum(int strips = 6) {
  std::vector<glm::vec3> arc;
  for (int k = 0; k <= strips; ++k) {
    const float a = static_cast<float>(k) * std::numbers::pi_v<float> / static_cast<float>(strips);
    arc.emplace_back(0.0f, std::sin(a), std::cos(a));
  }
  Polygons faces;
  const glm::vec3 length(6, 0, 0);
  for (int k = 0; k < strips; ++k) {
    faces.push_back({arc[k], arc[k] + length, arc[k + 1] + length, arc[k + 1]});
  }
  faces.push_back(arc);
  std::vector<glm::vec3> far_end;
  for (auto it = arc.rbegin(); it != arc.rend(); ++it) {
    far_end.push_back(*it + length);
  }
  faces.push_back(far_end);
  for (auto& face : faces) {
    if (glm::dot(face_normal(face), plane_centre(face) - glm::vec3(3, 0, 0)) < 0.0f) {
      std::ranges::reverse(face);
    }
  }
  return faces;
}

TEST(HalvesComplete, HalfDrumIsMirroredAcrossItsCut) {
  const Polygons polygons = half_drum();
  const Halves halves = judge(polygons);
  ASSERT_EQ(halves.verdicts.size(), 1u);
  EXPECT_EQ(halves.verdicts[0].outcome, Outcome::Mirrored);
  ASSERT_EQ(halves.faces.size(), polygons.size());
  for (std::size_t i = 0; i < halves.faces.size(); ++i) {
    EXPECT_EQ(halves.faces[i].source, i);
    for (const glm::vec3& p : halves.faces[i].points) {
      EXPECT_LE(p.y, 1e-6f);
    }
  }
}

TEST(HalvesComplete, ShellsThatMayNotBeRebuiltGetTheirOutcome) {
  struct Case {
    const char* name;
    Polygons polygons;
    Outcome outcome;
  };
  Polygons turned_strip = half_drum();
  std::ranges::reverse(turned_strip[2]);
  const std::vector<glm::vec3> deck{{-2, 0, -2}, {-2, 0, 4}, {8, 0, 4}, {8, 0, -2}};
  const Case cases[] = {
      {"box lying on another piece's deck", box({6, 1, 2}, "bottom"), Outcome::Covered},
      {"half drum beside a piece its mirror would cut", half_drum(), Outcome::Covered},
      {"half drum with a strip run the way of its neighbours", turned_strip, Outcome::NotRebuilt},
      {"open at the top", box({6, 1, 2}, "top"), Outcome::OpenSideNotBelow},
      {"2 x 2 x 1 open below", box({2, 1, 2}, "bottom"), Outcome::OutOfProportion},
      {"octagonal rim", octagon_drum(), Outcome::NoCut},
      {"reaching 0.5 through its cut", [] {
         Polygons p = box({6, 1, 2}, "bottom");
         p[4] = {{6, -0.5f, 0}, {6, 1, 0}, {6, 1, 2}, {6, -0.5f, 2}};  // one end wall hangs lower
         return p;
       }(),
       Outcome::NoCut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PiecePolygons> others;
    if (std::string(c.name).starts_with("box lying")) {
      others.push_back({.polygons = {deck}, .offset = {}, .mend = true});
    } else if (std::string(c.name).starts_with("half drum beside")) {
      others.push_back({.polygons = box({1, 1, 1}), .offset = {2.5f, -0.8f, -0.5f}, .mend = true});
    }
    const Halves halves = judge_beside(c.polygons, others);
    ASSERT_EQ(halves.verdicts.size(), 1u);
    EXPECT_EQ(halves.verdicts[0].outcome, c.outcome);
    EXPECT_TRUE(halves.faces.empty());
  }
}

TEST(HalvesComplete, ClosedTinyAndHugePiecesAndMendingOffGetNothing) {
  EXPECT_TRUE(judge(box({6, 1, 2})).verdicts.empty());
  EXPECT_TRUE(judge({box({6, 1, 2})[0]}).verdicts.empty());
  Polygons many;
  for (int i = 0; i < 4097; ++i) {
    const float x = static_cast<float>(i) * 2.0f;
    many.push_back({{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}});
  }
  EXPECT_TRUE(judge(many).verdicts.empty());
  const std::vector<PiecePolygons> off{{.polygons = box({6, 1, 2}, "bottom"), .offset = {}, .mend = false}};
  EXPECT_TRUE(complete(off)[0].verdicts.empty());
}

}  // namespace
}  // namespace zarn_render::model::halves
