#include "zarn_render/model/halves.hpp"

#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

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
  return faces;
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
  EXPECT_GE(static_cast<int>(verdict.outcome), static_cast<int>(Outcome::NotRebuilt));
}

TEST(HalvesComplete, ShellsThatMayNotBeRebuiltGetTheirOutcome) {
  struct Case {
    const char* name;
    Polygons polygons;
    Outcome outcome;
  };
  const Case cases[] = {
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
    const Halves halves = judge(c.polygons);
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
