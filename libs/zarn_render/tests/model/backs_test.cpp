#include "zarn_render/model/backs.hpp"

#include <algorithm>
#include <string>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "zarn_render/model/face_geometry.hpp"

namespace zarn_render::model::halves {
namespace {

using Polygon = std::vector<glm::vec3>;

const Polygon kFin{{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}};

// A closed cube from `low` with side s, outward by face_normal.
std::vector<Polygon> cube(glm::vec3 low, float s) {
  std::vector<Polygon> faces;
  for (int axis = 0; axis < 3; ++axis) {
    for (const float side : {0.0f, s}) {
      const int u = (axis + 1) % 3;
      const int v = (axis + 2) % 3;
      Polygon face;
      for (const auto& [a, b] : {std::pair{0.0f, 0.0f}, std::pair{s, 0.0f}, std::pair{s, s}, std::pair{0.0f, s}}) {
        glm::vec3 p = low;
        p[axis] += side;
        p[u] += a;
        p[v] += b;
        face.push_back(p);
      }
      glm::vec3 centre(low + glm::vec3(s * 0.5f));
      glm::vec3 mid(0.0f);
      for (const glm::vec3& q : face) mid += q * 0.25f;
      if (glm::dot(face_normal(face), mid - centre) < 0.0f) std::ranges::reverse(face);
      faces.push_back(face);
    }
  }
  return faces;
}

struct Scene {
  std::vector<PiecePolygons> pieces;
  std::vector<caps::Mending> mendings;
  std::vector<Halves> halves;

  void add(std::vector<Polygon> polygons, glm::vec3 offset = {}) {
    pieces.push_back({std::move(polygons), offset, true});
    mendings.emplace_back();
    halves.emplace_back();
  }
  void go(Spread spread = Spread::Pool) { give_backs(pieces, mendings, halves, spread); }
  std::size_t backs(std::size_t p) const { return halves[p].faces.size(); }
};

caps::Hole lifted_hole(std::uint32_t face) {
  caps::Hole hole;
  hole.faces = {face};
  hole.outcome = 4;
  return hole;
}

TEST(HalvesBacks, FacesSeenFromBehindGetOneBack) {
  Scene fin;
  fin.add({kFin});
  fin.go();
  ASSERT_EQ(fin.backs(0), 1u);
  const NewFace& back = fin.halves[0].faces[0];
  EXPECT_TRUE(back.back);
  EXPECT_EQ(back.source, 0u);
  EXPECT_EQ(back.points, (Polygon{kFin[0], kFin[3], kFin[2], kFin[1]}));
  ASSERT_EQ(fin.halves[0].verdicts.size(), 1u);
  EXPECT_EQ(fin.halves[0].verdicts[0].outcome, Outcome::Backed);
  EXPECT_EQ(fin.halves[0].verdicts[0].faces, (std::vector<std::size_t>{0}));

  // Named by its score and by the whole-shell rule: still one back.
  Scene twice;
  twice.add({kFin});
  twice.mendings[0].holes.push_back(lifted_hole(0));
  twice.go();
  EXPECT_EQ(twice.backs(0), 1u);
}

TEST(HalvesBacks, ModelsNeverSeenFromBehindGetNone) {
  struct Case {
    const char* name;
    std::vector<Polygon> polygons;
  };
  const Polygon pad_top{{0, 0, 0}, {0, 0, 4}, {4, 0, 4}, {4, 0, 0}};
  const Polygon pad_bottom{{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}};
  std::vector<Polygon> many;
  for (int i = 0; i < 60001; ++i) {
    const float x = static_cast<float>(i % 300) * 0.01f;
    const float y = static_cast<float>(i / 300) * 0.01f;
    many.push_back({{x, y, 0}, {x + 0.01f, y, 0}, {x, y + 0.01f, 0}});
  }
  many.push_back(kFin);
  const Case cases[] = {
      {"closed box", cube({0, 0, 0}, 3)},
      {"flat pad on the ground", {pad_top, pad_bottom}},
      {"over 60000 sight triangles", many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene run;
    run.add(c.polygons);
    run.go();
    EXPECT_EQ(run.backs(0), 0u);
    EXPECT_TRUE(run.halves[0].verdicts.empty());
  }
}

TEST(HalvesBacks, LiftedSheetIsBackedWholeButNotAtTheFloor) {
  // Two level triangles facing up, seen from above only; the whole-shell rule backs both when the
  // sheet is lifted above a box on the ground, none when it lies at the floor beside it.
  const std::vector<Polygon> sheet{{{0, 0, 0}, {0, 0, 2}, {2, 0, 2}}, {{0, 0, 0}, {2, 0, 2}, {2, 0, 0}}};
  for (const float height : {4.0f, 0.0f}) {
    SCOPED_TRACE(height);
    Scene run;
    run.add(sheet, {0, height, 0});
    run.add(cube({5, 0, 0}, 1));
    run.mendings[0].holes.push_back(lifted_hole(1));
    run.go();
    EXPECT_EQ(run.backs(0), height > 0 ? 2u : 0u);
    EXPECT_EQ(run.backs(1), 0u);
  }
}

TEST(HalvesBacks, BackCapsFollowTheConvexAndTheOtherRule) {
  for (const bool convex : {true, false}) {
    SCOPED_TRACE(convex);
    Scene run;
    run.add({});
    caps::Cap cap;
    cap.points = kFin;
    cap.triangles = {{0, 1, 2}, {0, 2, 3}};
    cap.borders = {7, 8};
    cap.normal = face_normal(kFin);
    cap.convex = convex;
    cap.underside = true;
    run.mendings[0].caps.push_back(cap);
    run.go();
    ASSERT_EQ(run.mendings[0].caps.size(), 2u);
    const caps::Cap& back = run.mendings[0].caps[1];
    if (convex) {
      EXPECT_EQ(back.points, (Polygon{kFin[0], kFin[3], kFin[2], kFin[1]}));
      EXPECT_EQ(back.triangles, (std::vector<caps::TriangleIndices>{{0, 1, 2}, {0, 2, 3}}));
    } else {
      EXPECT_EQ(back.points, kFin);
      EXPECT_EQ(back.triangles, (std::vector<caps::TriangleIndices>{{0, 2, 1}, {0, 3, 2}}));
    }
    EXPECT_EQ(back.borders, cap.borders);
    EXPECT_EQ(back.normal, -cap.normal);
    EXPECT_EQ(back.convex, convex);
    EXPECT_TRUE(back.underside);
    EXPECT_TRUE(back.upward);
    EXPECT_TRUE(run.halves[0].faces.empty());
  }
}

TEST(HalvesBacks, PoolGivesWhatOneThreadGives) {
  const auto build = [] {
    Scene run;
    run.add({kFin, {{5, 0, 0}, {8, 0, 0}, {8, 2, 1}}});
    run.add(cube({0, 0, 3}, 2), {1, 0, 0});
    run.add({{{0, 1, 0}, {0, 1, 2}, {2, 1, 2}, {2, 1, 0}}}, {-4, 0, 0});
    return run;
  };
  Scene pool = build();
  Scene one = build();
  pool.go(Spread::Pool);
  one.go(Spread::OneThread);
  for (std::size_t p = 0; p < pool.pieces.size(); ++p) {
    EXPECT_EQ(pool.halves[p].faces, one.halves[p].faces);
    EXPECT_EQ(pool.halves[p].verdicts, one.halves[p].verdicts);
  }
  EXPECT_GT(pool.backs(0), 0u);
}

}  // namespace
}  // namespace zarn_render::model::halves
