#include "zarn_render/model/caps/mend.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <numeric>
#include <set>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "zarn_render/model/face_geometry.hpp"
#include "zarn_render/testing/model_fixtures.hpp"

namespace zarn_render::model::caps {
namespace {

using Points = std::vector<glm::vec3>;
using Polygons = std::vector<Points>;

// Which way a body's faces turn. The closing caps a loop in the direction its bordering faces run
// along it, so a cap faces away from the body where the faces' normals point into it.
enum class Winding { kNormalsIn, kNormalsOut };

// The polygon, its corners ordered so that its face normal points along `outward` (kNormalsOut)
// or against it.
Points wound(Points points, glm::vec3 outward, Winding winding) {
  const bool out = glm::dot(face_normal(points), outward) > 0.0f;
  if (out != (winding == Winding::kNormalsOut)) {
    std::reverse(points.begin(), points.end());
  }
  return points;
}

// An axis-aligned box, its faces in the order x-, x+, y-, y+, z-, z+, leaving out those in `skip`.
Polygons box(glm::vec3 low, glm::vec3 high, Winding winding, std::set<int> skip = {}) {
  Polygons faces;
  for (int axis = 0; axis < 3; ++axis) {
    for (const int side : {0, 1}) {
      if (skip.contains(axis * 2 + side)) {
        continue;
      }
      const int u = (axis + 1) % 3;
      const int v = (axis + 2) % 3;
      Points corners;
      for (const auto& [su, sv] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
        glm::vec3 p(0.0f);
        p[axis] = side ? high[axis] : low[axis];
        p[u] = su ? high[u] : low[u];
        p[v] = sv ? high[v] : low[v];
        corners.push_back(p);
      }
      glm::vec3 outward(0.0f);
      outward[axis] = side ? 1.0f : -1.0f;
      faces.push_back(wound(corners, outward, winding));
    }
  }
  return faces;
}

constexpr int kBottom = 2;
constexpr int kTop = 3;

// A prism standing on a regular polygon of `sides` corners: bottom (face 0), top (1), then the
// sides, leaving out those in `skip`.
Polygons prism(int sides, float radius, float height, Winding winding, std::set<int> skip = {}) {
  Points bottom;
  Points top;
  for (int k = 0; k < sides; ++k) {
    const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(sides);
    bottom.emplace_back(radius * std::cos(angle), 0.0f, radius * std::sin(angle));
    top.emplace_back(radius * std::cos(angle), height, radius * std::sin(angle));
  }
  Polygons faces;
  if (!skip.contains(0)) {
    faces.push_back(wound(bottom, {0, -1, 0}, winding));
  }
  if (!skip.contains(1)) {
    faces.push_back(wound(top, {0, 1, 0}, winding));
  }
  for (int k = 0; k < sides; ++k) {
    if (skip.contains(k + 2)) {
      continue;
    }
    const auto next = static_cast<std::size_t>((k + 1) % sides);
    const auto here = static_cast<std::size_t>(k);
    const Points side{bottom[here], bottom[next], top[next], top[here]};
    const glm::vec3 middle = (bottom[here] + bottom[next]) * 0.5f;
    faces.push_back(wound(side, {middle.x, 0.0f, middle.z}, winding));
  }
  return faces;
}

PiecePolygons piece(Polygons polygons, glm::vec3 offset = glm::vec3(0.0f)) { return {std::move(polygons), offset, true}; }

// A flat quad at height y, `half` wide each way, facing up or down.
Points level_quad(float y, float half, float facing) {
  return wound({{-half, y, -half}, {half, y, -half}, {half, y, half}, {-half, y, half}}, {0, facing, 0},
               Winding::kNormalsOut);
}

TEST(CapsClose, OutcomesOnBoxes) {
  const glm::vec3 low{-0.5f, 0.0f, -0.5f};
  struct Case {
    const char* name;
    std::function<std::vector<PiecePolygons>()> pieces;
    std::uint8_t outcome;
    bool upward = false;
    std::uint8_t backed = 0;
    bool slit = false;
  };
  const Case cases[] = {
      {"5 high, open at the bottom", [&] { return std::vector{piece(box(low, {0.5f, 5, 0.5f}, Winding::kNormalsIn, {kBottom}))}; },
       kClosed},
      {"1 high: the top lies behind the cap facing its way",
       [&] { return std::vector{piece(box(low, {0.5f, 1, 0.5f}, Winding::kNormalsIn, {kBottom}))}; }, kFaceBehind},
      {"wound the other way: the walls lie in front of the cap",
       [&] { return std::vector{piece(box(low, {0.5f, 5, 0.5f}, Winding::kNormalsOut, {kBottom}))}; }, kFacingInwards},
      {"open at the top, open sky", [&] { return std::vector{piece(box(low, {0.5f, 5, 0.5f}, Winding::kNormalsIn, {kTop}))}; },
       kSeenFromAbove},
      {"open at the top under a roof",
       [&] {
         return std::vector{piece(box(low, {0.5f, 5, 0.5f}, Winding::kNormalsIn, {kTop})),
                            piece({level_quad(6.0f, 15.0f, -1.0f)})};
       },
       kClosed, true},
      {"on a face of another piece facing the same way",
       [&] {
         return std::vector{piece(box(low, {0.5f, 5, 0.5f}, Winding::kNormalsIn, {kBottom})),
                            piece({level_quad(0.0f, 1.5f, -1.0f)})};
       },
       kOnOtherPiece},
      {"against a face of another piece facing the other way",
       [&] {
         return std::vector{piece(box(low, {0.5f, 5, 0.5f}, Winding::kNormalsIn, {kBottom})),
                            piece({level_quad(0.0f, 1.5f, 1.0f)})};
       },
       kClosed, false, 1},
      {"a narrow slit facing up", [&] { return std::vector{piece(box({0, 0, 0}, {4, 3, 0.06f}, Winding::kNormalsIn, {kTop}))}; },
       kClosed, false, 0, true},
      {"a narrow slit with its walls in front", [&] {
         return std::vector{piece(box({0, 0, 0}, {4, 3, 0.06f}, Winding::kNormalsOut, {kTop}))};
       },
       kClosed, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PiecePolygons> pieces = c.pieces();
    const Mending mending = mend(pieces, true)[0];
    ASSERT_EQ(mending.holes.size(), 1u);
    const Hole& hole = mending.holes[0];
    EXPECT_EQ(hole.outcome, c.outcome);
    EXPECT_EQ(hole.flag, c.backed);
    EXPECT_EQ(hole.caps, c.outcome == kClosed ? 1u : 0u);
    ASSERT_EQ(mending.caps.size(), hole.caps);
    if (c.outcome == kClosed) {
      const Cap& cap = mending.caps[0];
      EXPECT_EQ(cap.triangles.size(), 2u);
      EXPECT_EQ(cap.upward, c.upward);
      EXPECT_EQ(cap.borders.size(), 4u);
      EXPECT_EQ(cap.convex, !c.slit);  // a slit's cap is not made from a planar outline
    }
  }
}

TEST(CapsClose, TheBottomRimOfAWallsInBoxFacesDown) {
  // The fixture of the cases above: its rim, taken as the walls run, has a downward normal.
  const std::vector pieces{piece(box({-0.5f, 0, -0.5f}, {0.5f, 5, 0.5f}, Winding::kNormalsIn, {kBottom}))};
  const Mending mending = mend(pieces, true)[0];
  ASSERT_EQ(mending.holes.size(), 1u);
  EXPECT_LT(plane(mending.holes[0].points).normal.y, -0.99f);
  EXPECT_LT(mending.caps[0].normal.y, -0.99f);
}

TEST(CapsClose, LoopsThatCannotBeClosed) {
  const Points sheet = level_quad(0.0f, 2.0f, 1.0f);
  const std::vector<PiecePolygons> lone{piece({sheet})};
  EXPECT_EQ(mend(lone, true)[0].holes.at(0).outcome, kFlatSheet);
  // With mending off for the model, an upward cap is never made.
  const std::vector<PiecePolygons> open_top{piece(box({-0.5f, 0, -0.5f}, {0.5f, 5, 0.5f}, Winding::kNormalsIn, {kTop}))};
  EXPECT_EQ(mend(open_top, false)[0].holes.at(0).outcome, kSeenFromAbove);

  // A tube of 30 sides whose open bottom rim waves up and down: no planar parts, no fallback.
  Polygons tube;
  Points rim;
  Points lid;
  constexpr int kSides = 30;
  for (int k = 0; k < kSides; ++k) {
    const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / kSides;
    rim.emplace_back(3.0f * std::cos(angle), 0.5f * std::sin(3.0f * angle), 3.0f * std::sin(angle));
    lid.emplace_back(3.0f * std::cos(angle), 4.0f, 3.0f * std::sin(angle));
  }
  tube.push_back(wound(lid, {0, 1, 0}, Winding::kNormalsIn));
  for (std::size_t k = 0; k < kSides; ++k) {
    const std::size_t next = (k + 1) % kSides;
    const glm::vec3 middle = (rim[k] + rim[next]) * 0.5f;
    tube.push_back(wound({rim[k], rim[next], lid[next], lid[k]}, {middle.x, 0, middle.z}, Winding::kNormalsIn));
  }
  const std::vector<PiecePolygons> bent{piece(tube)};
  const Mending mending = mend(bent, true)[0];
  ASSERT_EQ(mending.holes.size(), 1u);
  EXPECT_EQ(mending.holes[0].points.size(), 30u);
  EXPECT_EQ(mending.holes[0].outcome, kBentRefused);
}

TEST(CapsClose, ARingIsCappedOnceBridgedAtItsClosestPair) {
  // A square tube: outer walls on [-2, 2], inner walls on [-0.5, 1] (the corners (2, 2) and (1, 1)
  // are the closest pair), a flat top ring, open at the bottom.
  constexpr float kHeight = 5.0f;
  const std::array<glm::vec2, 4> outer{glm::vec2{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
  const std::array<glm::vec2, 4> inner{glm::vec2{-0.5f, -0.5f}, {1, -0.5f}, {1, 1}, {-0.5f, 1}};
  const auto at = [](glm::vec2 p, float y) { return glm::vec3(p.x, y, p.y); };
  Polygons faces;
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t next = (k + 1) % 4;
    const glm::vec2 out_middle = (outer[k] + outer[next]) * 0.5f;
    const glm::vec2 in_middle = (inner[k] + inner[next]) * 0.5f;
    faces.push_back(wound({at(outer[k], 0), at(outer[next], 0), at(outer[next], kHeight), at(outer[k], kHeight)},
                          at(out_middle, 0), Winding::kNormalsIn));
    faces.push_back(wound({at(inner[k], 0), at(inner[next], 0), at(inner[next], kHeight), at(inner[k], kHeight)},
                          -at(in_middle - glm::vec2(0.25f), 0), Winding::kNormalsIn));
    faces.push_back(wound({at(outer[k], kHeight), at(outer[next], kHeight), at(inner[next], kHeight), at(inner[k], kHeight)},
                          {0, 1, 0}, Winding::kNormalsIn));
  }
  const std::vector<PiecePolygons> pieces{piece(faces)};
  const Mending mending = mend(pieces, true)[0];
  ASSERT_EQ(mending.holes.size(), 2u);
  std::vector<std::uint8_t> outcomes{mending.holes[0].outcome, mending.holes[1].outcome};
  std::sort(outcomes.begin(), outcomes.end());
  EXPECT_EQ(outcomes, (std::vector<std::uint8_t>{kClosed, kIsland}));
  ASSERT_EQ(mending.caps.size(), 1u);
  const Cap& cap = mending.caps[0];
  EXPECT_EQ(cap.points.size(), 10u);  // both rims, the outer corner of the bridge twice
  EXPECT_EQ(cap.triangles.size(), 8u);
  EXPECT_EQ(cap.borders.size(), 8u);  // the bridge's two edges border nothing
  float area = 0.0f;
  for (const TriangleIndices& t : cap.triangles) {
    area += 0.5f * glm::length(glm::cross(cap.points[t[1]] - cap.points[t[0]], cap.points[t[2]] - cap.points[t[0]]));
  }
  EXPECT_NEAR(area, 16.0f - 2.25f, 1e-3f);
  bool bridged = false;
  for (std::size_t k = 0; k < cap.points.size(); ++k) {
    bridged = bridged || (cap.points[k] == glm::vec3(2, 0, 2) && cap.points[(k + 1) % cap.points.size()] == glm::vec3(1, 0, 1));
  }
  EXPECT_TRUE(bridged);
}

TEST(CapsClose, ShortLongAndFlatLoopsAreUnusable) {
  Mesh mesh;
  for (int k = 0; k < 300; ++k) {
    const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / 300.0f;
    mesh.points.emplace_back(50.0f * std::cos(angle), 0.0f, 50.0f * std::sin(angle));
  }
  mesh.points.emplace_back(0, 0, 0);
  mesh.points.emplace_back(1, 0, 0);
  mesh.points.emplace_back(2, 0, 0);
  const auto loop_of = [](std::vector<std::uint32_t> vertices) {
    Loop loop;
    loop.faces.assign(vertices.size(), 0);
    loop.vertices = std::move(vertices);
    return loop;
  };
  std::vector<std::uint32_t> circle(300);
  std::iota(circle.begin(), circle.end(), 0u);
  struct Case {
    const char* name;
    Loop loop;
  };
  const Case cases[] = {
      {"two points", loop_of({300, 301})},
      {"300 points", loop_of(circle)},
      {"no area", loop_of({300, 301, 302})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Piece context;
    context.mesh = &mesh;
    const CloseResult result = context.close(c.loop, {});
    EXPECT_EQ(result.outcome, kUnusable);
    EXPECT_TRUE(result.caps.empty());
  }
}

TEST(CapsClose, TheOpenUndersideOfAThinPlate) {
  // A 10 x 10 plate 0.5 thick, open below: every corner lies within the rim's tolerance of its
  // plane. With the mending stages on it is judged as an underside (and refused: its own top lies
  // close behind, facing the cap's way); without them it is the rim of a sheet.
  const std::vector<PiecePolygons> pieces{piece(box({-5, 0, -5}, {5, 0.5f, 5}, Winding::kNormalsIn, {kBottom}))};
  EXPECT_EQ(mend(pieces, true)[0].holes.at(0).outcome, kFaceBehind);
  EXPECT_EQ(mend(pieces, false)[0].holes.at(0).outcome, kFlatSheet);
}

TEST(CapsClose, ATubesFacingRimsAreNoRing) {
  // Both rims of an open tube face away from each other along one axis, but lie 4 apart: each is
  // closed (or refused) on its own, neither is an island.
  const std::vector<PiecePolygons> pieces{piece(prism(6, 4.0f, 4.0f, Winding::kNormalsIn, {0, 1}))};
  const Mending mending = mend(pieces, true)[0];
  ASSERT_EQ(mending.holes.size(), 2u);
  for (const Hole& hole : mending.holes) {
    const bool bottom = hole.points[0].y == 0.0f;
    SCOPED_TRACE(bottom ? "bottom" : "top");
    EXPECT_EQ(hole.outcome, bottom ? kClosed : kSeenFromAbove);
  }
  ASSERT_EQ(mending.caps.size(), 1u);
  EXPECT_EQ(mending.caps[0].triangles.size(), 4u);
}

TEST(CapsMend, ClosedAndWronglyWoundBoxes) {
  const auto fixture = zarn_render::testing::model_fixture("box");
  ASSERT_TRUE(fixture);
  const std::vector<PiecePolygons> closed = piece_views(*fixture, true);
  const Mending whole = mend(closed, true)[0];
  EXPECT_TRUE(whole.turned.empty() && whole.holes.empty() && whole.caps.empty());
  EXPECT_EQ(whole.clashing, 0u);
  EXPECT_EQ(whole.stranded, 0u);

  struct Case {
    const char* name;
    int face;
    std::vector<std::uint32_t> turned;
  };
  const Case cases[] = {
      {"a wrongly wound bottom nobody sees is turned round", kBottom, {kBottom}},
      {"a wrongly wound top would be seen from above turned round: it stays", kTop, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Polygons faces = box({-4, 0, -4}, {4, 8, 4}, Winding::kNormalsOut);
    std::reverse(faces[static_cast<std::size_t>(c.face)].begin(), faces[static_cast<std::size_t>(c.face)].end());
    const std::vector<PiecePolygons> pieces{piece(faces)};
    const Mending mending = mend(pieces, true)[0];
    EXPECT_EQ(mending.turned, c.turned);
    EXPECT_EQ(mending.clashing, 4u);
    EXPECT_TRUE(mending.holes.empty());
    EXPECT_EQ(mending.stranded, 0u);
  }
}

TEST(CapsMend, ThreeDoFixturesThroughThePieceViews) {
  struct Case {
    const char* fixture;
    std::size_t holes;  // over all pieces
    std::size_t caps;
  };
  // The fixtures' faces have their normals pointing out of their bodies, so the open box's floor,
  // capped the way its walls run along the rim, would face into the box: it is refused.
  const Case cases[] = {{"box", 0, 0}, {"open_box", 1, 0}, {"turret", 0, 0}, {"sheet_with_back", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const auto model = zarn_render::testing::model_fixture(c.fixture);
    ASSERT_TRUE(model);
    const std::vector<Mending> mended = mend(piece_views(*model, true), true);
    ASSERT_EQ(mended.size(), model->pieces.size());
    std::size_t holes = 0;
    std::size_t caps = 0;
    for (const Mending& mending : mended) {
      holes += mending.holes.size();
      caps += mending.caps.size();
      EXPECT_EQ(mending.clashing, 0u);
    }
    EXPECT_EQ(holes, c.holes);
    EXPECT_EQ(caps, c.caps);
    if (std::string_view(c.fixture) == "open_box") {
      EXPECT_EQ(mended[0].holes[0].outcome, kFacingInwards);
      EXPECT_EQ(mended[0].holes[0].points.size(), 4u);
    }
  }
}

// A flat grid of `columns` x `rows` unit squares, each as two triangles.
Polygons triangle_grid(int columns, int rows) {
  Polygons triangles;
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j) {
      const glm::vec3 p(static_cast<float>(i), 0.0f, static_cast<float>(j));
      triangles.push_back({p, p + glm::vec3(0, 0, 1), p + glm::vec3(1, 0, 1)});
      triangles.push_back({p, p + glm::vec3(1, 0, 1), p + glm::vec3(1, 0, 0)});
    }
  }
  return triangles;
}

TEST(CapsMend, PiecesItLeavesAlone) {
  Polygons most = triangle_grid(64, 32);
  ASSERT_EQ(most.size(), kMostMendedPolygons);
  Polygons too_many = most;
  too_many.push_back({{100, 0, 0}, {100, 0, 1}, {101, 0, 1}});
  struct Case {
    const char* name;
    Polygons polygons;
    bool mend_flag;
    bool mended;
  };
  const Case cases[] = {
      {"4096 polygons", most, true, true},
      {"4097 polygons", too_many, true, false},
      {"no polygon", {}, true, false},
      {"mending off for the piece", box({0, 0, 0}, {1, 1, 1}, Winding::kNormalsIn, {kBottom}), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PiecePolygons> pieces{{c.polygons, glm::vec3(0.0f), c.mend_flag}};
    const Mending mending = mend(pieces, true)[0];
    EXPECT_EQ(!mending.holes.empty(), c.mended);
    if (!c.mended) {
      EXPECT_TRUE(mending.turned.empty() && mending.caps.empty());
      EXPECT_EQ(mending.clashing + mending.stranded, 0u);
    }
  }
}

TEST(CapsMend, HolesTouchingAtAVertexAreTwoLoops) {
  // A 5 x 5 sheet of squares without the squares (1, 1) and (2, 2), which share the corner (2, 2).
  Polygons squares;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      if ((i == 1 && j == 1) || (i == 2 && j == 2)) {
        continue;
      }
      const glm::vec3 p(static_cast<float>(i), 0.0f, static_cast<float>(j));
      squares.push_back({p, p + glm::vec3(0, 0, 1), p + glm::vec3(1, 0, 1), p + glm::vec3(1, 0, 0)});
    }
  }
  const std::vector<PiecePolygons> pieces{piece(squares)};
  const Mending mending = mend(pieces, true)[0];
  ASSERT_EQ(mending.holes.size(), 3u);
  std::multiset<std::size_t> sizes;
  for (const Hole& hole : mending.holes) {
    sizes.insert(hole.points.size());
    if (hole.points.size() == 4) {
      // Each inner loop runs round one missing square.
      const glm::vec3 low = glm::min(glm::min(hole.points[0], hole.points[1]), glm::min(hole.points[2], hole.points[3]));
      const glm::vec3 high = glm::max(glm::max(hole.points[0], hole.points[1]), glm::max(hole.points[2], hole.points[3]));
      EXPECT_EQ(high - low, glm::vec3(1, 0, 1));
    }
  }
  EXPECT_EQ(sizes, (std::multiset<std::size_t>{4, 4, 20}));
  EXPECT_EQ(mending.stranded, 0u);
}

TEST(CapsMend, ADanglingChainIsStranded) {
  // Two triangles sharing the edge A-B, both running from A to B: their other edges form two chains
  // from B to A that never close.
  const glm::vec3 a{0, 0, 0}, b{2, 0, 0}, c{1, 2, 0}, d{1, -2, 0.5f};
  const std::vector<PiecePolygons> pieces{piece({{a, b, c}, {a, b, d}})};
  const Mending mending = mend(pieces, true)[0];
  EXPECT_EQ(mending.stranded, 4u);
  EXPECT_TRUE(mending.holes.empty());
  EXPECT_EQ(mending.clashing, 1u);
}

TEST(CapsMend, LongLoopsEndAtOnceUnclosed) {
  // Two concentric 20000-cornered sheets in one plane, turning opposite ways: the smaller rim would
  // be an island of the larger, but loops that long are refused without the island test.
  constexpr int kCorners = 20000;
  Points large;
  Points small;
  for (int k = 0; k < kCorners; ++k) {
    const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / kCorners;
    large.emplace_back(400.0f * std::cos(angle), 0.0f, 400.0f * std::sin(angle));
    small.emplace_back(200.0f * std::cos(angle), 0.0f, -200.0f * std::sin(angle));
  }
  const std::vector<PiecePolygons> pieces{piece({large, small})};
  const Mending mending = mend(pieces, true)[0];
  ASSERT_EQ(mending.holes.size(), 2u);
  for (const Hole& hole : mending.holes) {
    EXPECT_EQ(hole.points.size(), static_cast<std::size_t>(kCorners));
    EXPECT_EQ(hole.outcome, kUnusable);
  }
}

// The uses of each edge (by its two end positions) after the caps: whether each runs from the
// smaller key to the larger, and whether it belongs to a cap.
struct EdgeTally {
  std::map<std::pair<std::array<float, 3>, std::array<float, 3>>, std::vector<std::pair<bool, bool>>> uses;
  void add(const Points& polygon, bool cap) {
    for (std::size_t k = 0; k < polygon.size(); ++k) {
      const glm::vec3 a = polygon[k];
      const glm::vec3 b = polygon[(k + 1) % polygon.size()];
      const std::array<float, 3> ka{a.x, a.y, a.z};
      const std::array<float, 3> kb{b.x, b.y, b.z};
      uses[{std::min(ka, kb), std::max(ka, kb)}].emplace_back(ka < kb, cap);
    }
  }
};

TEST(CapsMend, CapsCloseBoxesAndPrismsMissingUpToThreeFaces) {
  struct Case {
    std::string name;
    Polygons faces;
  };
  std::vector<Case> cases;
  // Large enough that no face lies within the look-behind reach of the cap opposite it.
  const glm::vec3 low{-3, 0, -3.5f};
  const glm::vec3 high{3, 6, 3.5f};
  for (const std::set<int>& skip : std::vector<std::set<int>>{
           {kBottom}, {0}, {5}, {kBottom, 0}, {0, 1}, {kBottom, 4}, {kBottom, 0, 1}, {kBottom, 4, 5}, {0, 4}}) {
    std::string name = "box without";
    for (const int face : skip) {
      name += " " + std::to_string(face);
    }
    cases.push_back({name, box(low, high, Winding::kNormalsIn, skip)});
  }
  for (const int sides : {3, 5, 6}) {
    for (const std::set<int>& skip : std::vector<std::set<int>>{{0}, {2}, {0, 2}, {2, 4}, {0, 2, 4}}) {
      if (sides == 3 && skip.contains(4)) {
        continue;  // with two of three sides gone every corner lies on the rim: a bent sheet, not a body
      }
      std::string name = "prism of " + std::to_string(sides) + " without";
      for (const int face : skip) {
        name += " " + std::to_string(face);
      }
      cases.push_back({name, prism(sides, 4.0f, 4.0f, Winding::kNormalsIn, skip)});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PiecePolygons> pieces{piece(c.faces)};
    const Mending mending = mend(pieces, true)[0];
    for (const Hole& hole : mending.holes) {
      EXPECT_EQ(hole.outcome, kClosed);
    }
    ASSERT_FALSE(mending.caps.empty());
    EdgeTally tally;
    for (const Points& face : c.faces) {
      tally.add(face, false);
    }
    for (const Cap& cap : mending.caps) {
      for (const TriangleIndices& t : cap.triangles) {
        tally.add({cap.points[t[0]], cap.points[t[1]], cap.points[t[2]]}, true);
      }
    }
    for (const auto& [edge, uses] : tally.uses) {
      ASSERT_EQ(uses.size(), 2u);
      // Two faces of the body, or two cap triangles, run an edge opposite ways; a cap runs the rim
      // the way its bordering face does.
      const bool rim = uses[0].second != uses[1].second;
      EXPECT_EQ(uses[0].first == uses[1].first, rim);
    }
  }
}

}  // namespace
}  // namespace zarn_render::model::caps
