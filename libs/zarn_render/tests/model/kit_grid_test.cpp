#include "zarn_render/model/kit/grid.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "zarn_render/testing/kit_fixtures.hpp"

namespace zarn_render::model::kit {
namespace {

constexpr float kNoLimit = std::numeric_limits<float>::infinity();
constexpr std::size_t kMapSide = 64;

// A face up whose corners are given, with its polygon.
struct Face {
  KitFace face;
  Polygon polygon;
};
Face face_over(std::vector<glm::vec3> corners) {
  KitFace face = testing::kit_face(corners);
  return {face, *convex(corners, face.normal)};
}
Face rectangle(float along_a, float along_b) {
  return face_over({{0, 0, 0}, {along_a, 0, 0}, {along_a, 0, along_b}, {0, 0, along_b}});
}

// Paint maps of kMapSide x kMapSide texels; u runs along the face's a, v along its b.
PaintMap map_of(float (*value)(std::size_t column, std::size_t row)) {
  std::vector<float> values;
  for (std::size_t row = 0; row < kMapSide; ++row) {
    for (std::size_t column = 0; column < kMapSide; ++column) {
      values.push_back(value(column, row));
    }
  }
  return *PaintMap::create(kMapSide, kMapSide, values);
}
float noise(std::size_t column, std::size_t row) {
  std::uint32_t state = static_cast<std::uint32_t>(row * kMapSide + column) * 2654435761u;
  state ^= state >> 15;
  state *= 2246822519u;
  state ^= state >> 13;
  return static_cast<float>(state & 0xFF) / 255.0f;
}
float constant(std::size_t, std::size_t) { return 0.4f; }
float ramp_down(std::size_t, std::size_t row) { return static_cast<float>(row) / kMapSide; }
// Noise with a quiet panel line over columns 34 to 41 (u 0.53 to 0.66).
float quiet_line(std::size_t column, std::size_t row) { return column >= 34 && column <= 41 ? 0.5f : noise(column, row); }

std::vector<float> cuts_across_a(const Face& f, std::size_t n) {
  const auto& p = f.polygon.points;
  return parts(f.face, n, [&](float x) {
    const auto at = [&](float a, float b) {
      return p[0] * ((1 - a) * (1 - b)) + p[1] * (a * (1 - b)) + p[2] * (a * b) + p[3] * ((1 - a) * b);
    };
    return std::pair{at(x, 0.04f), at(x, 0.96f)};
  });
}

TEST(KitGrid, BandsFollowTheSidesAndTheirLengths) {
  const struct {
    const char* name;
    Face face;
    bool cut;
    std::uint32_t plates;
  } cases[] = {
      {"30 x 30", rectangle(30, 30), true, 4},
      {"11 x 40", rectangle(11, 40), true, 3},
      {"50 x 50", rectangle(50, 50), true, 9},
      {"11 x 23", rectangle(11, 23), false, 0},
      // P0P3 and P1P2 lean apart: one band along a, two along b.
      {"trapezoid", face_over({{0, 0, 0}, {30, 0, 0}, {26, 0, 30}, {4, 0, 30}}), true, 2},
  };
  for (const auto& c : cases) {
    Kit kit;
    std::uint32_t bolts_left = 0;
    EXPECT_EQ(grid(kit, c.face.face, c.face.polygon, kNoLimit, bolts_left), c.cut) << c.name;
    EXPECT_EQ(kit.plates, c.plates) << c.name;
    if (!c.cut) {
      EXPECT_TRUE(kit.vertices.empty()) << c.name;
    }
  }
}

TEST(KitGrid, CutsWithoutPaintLieAtEvenDivisions) {
  const Face f = rectangle(30, 30);
  EXPECT_EQ(cuts_across_a(f, 1), (std::vector<float>{0.0f, 1.0f}));
  EXPECT_EQ(cuts_across_a(f, 2), (std::vector<float>{0.0f, 0.5f, 1.0f}));
  EXPECT_EQ(cuts_across_a(f, 3), (std::vector<float>{0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}));
}

TEST(KitGrid, CutsFollowQuietPaint) {
  const PaintMap plain = map_of(constant);
  const PaintMap ramp = map_of(ramp_down);
  const PaintMap line = map_of(quiet_line);
  const PaintMap noisy = map_of(noise);
  const struct {
    const char* name;
    const PaintMap* paint;
    std::vector<float> cuts;
  } cases[] = {
      {"plain", &plain, {0.0f, 0.5f, 1.0f}},
      {"ramp along the cut", &ramp, {0.0f, 0.5f, 1.0f}},
      // The nearest candidate whose line and its smoothing stay inside the quiet columns:
      // 0.575 x 64 - 0.5 = 36.3 lies between columns 36 and 37.
      {"quiet line", &line, {0.0f, 0.575f, 1.0f}},
      {"noise", &noisy, {0.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    Face f = rectangle(30, 30);
    f.face.paint = c.paint;
    const std::vector<float> cuts = cuts_across_a(f, 2);
    ASSERT_EQ(cuts.size(), c.cuts.size()) << c.name;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
      EXPECT_NEAR(cuts[i], c.cuts[i], 1e-6f) << c.name << " cut " << i;
    }
  }
}

TEST(KitGrid, NoisyPaintLeavesOnePlate) {
  const PaintMap noisy = map_of(noise);
  Face f = rectangle(30, 30);
  f.face.paint = &noisy;
  Kit kit;
  std::uint32_t bolts_left = 48;
  EXPECT_FALSE(grid(kit, f.face, f.polygon, kNoLimit, bolts_left));
  EXPECT_TRUE(kit.vertices.empty());
}

TEST(KitGrid, CellsAreBoltedPlatesWithNarrowerDarkerInnerBorders) {
  Face f = rectangle(30, 30);
  f.face.open_edges = {1, 0, 0, 0};  // the edge along z = 0
  Kit kit;
  std::uint32_t bolts_left = 48;
  ASSERT_TRUE(grid(kit, f.face, f.polygon, kNoLimit, bolts_left));
  EXPECT_EQ(kit.plates, 4u);
  EXPECT_EQ(kit.bolts, 16u);
  EXPECT_EQ(bolts_left, 32u);
  // The first row lies flat on the open edge; the second row stands up.
  float lowest_z = kNoLimit;
  for (const ModelVertex& v : kit.vertices) {
    if (v.layer == f.face.vertices[0].layer && v.position.y == 0.0f) {
      lowest_z = std::min(lowest_z, v.position.z);
    }
  }
  EXPECT_EQ(lowest_z, 0.0f);
  // Walls: outer ones at 0.66 of the face colour, inner ones at 0.42.
  std::size_t outer_walls = 0;
  std::size_t inner_walls = 0;
  for (const ModelVertex& v : kit.vertices) {
    outer_walls += v.color == std::array<std::uint8_t, 4>{132, 79, 40, 38} ? 1 : 0;
    inner_walls += v.color == std::array<std::uint8_t, 4>{84, 50, 25, 38} ? 1 : 0;
  }
  EXPECT_EQ(outer_walls, 6u * 4u);  // 8 outer cell edges, 2 of them open without lift
  EXPECT_EQ(inner_walls, 8u * 4u);
  // An inner border is 0.6 of the cell's: cell 0 (15 x 15, border 0.3) ends 0.18 before the cut.
  float largest_x = 0.0f;
  for (std::size_t v = 0; v < 4; ++v) {
    largest_x = std::max(largest_x, kit.vertices[v].position.x);
  }
  EXPECT_NEAR(largest_x, 15.0f - 0.18f, 1e-4f);
}

TEST(KitGrid, TwistedCellIsCopiedFlat) {
  // Corner 2 raised 0.14: the cell at it is 0.061 off its plane; the others at most 0.044.
  Face f = rectangle(30, 30);
  f.polygon.points[2].y = 0.14f;
  f.face.vertices[2].position.y = 0.14f;
  Kit kit;
  std::uint32_t bolts_left = 48;
  ASSERT_TRUE(grid(kit, f.face, f.polygon, kNoLimit, bolts_left));
  EXPECT_EQ(kit.plates, 3u);
  std::size_t flat_corner = 0;
  for (const ModelVertex& v : kit.vertices) {
    flat_corner += v.position == glm::vec3(30, 0.14f, 30) ? 1 : 0;
  }
  EXPECT_EQ(flat_corner, 1u);
}

}  // namespace
}  // namespace zarn_render::model::kit
