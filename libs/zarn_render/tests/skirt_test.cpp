// The extended ground's mesh on the CPU: ring distances, spacing and corner segments, the exact
// rings of a small map, a property sweep over map sizes and reaches (indices in range, every ring a
// closed loop at its distance, every band stitched from all its points), and the frame's decision
// whether a skirt is wanted.
#include "zarn_render/skirt.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace zarn_render::sky {
namespace {

TEST(SkirtRings, DistancesGrowByFifteenPercentOrOneCellAndEndAtTheReach) {
  EXPECT_EQ(ring_distances(8.0F), (std::vector<float>{0.0F, 8.0F}));
  EXPECT_EQ(ring_distances(16.0F), (std::vector<float>{0.0F, 16.0F}));
  EXPECT_EQ(ring_distances(100.0F), (std::vector<float>{0, 16, 32, 48, 64, 80, 96, 100}));
  EXPECT_EQ(ring_distances(0.0F), (std::vector<float>{0.0F}));
  const std::vector<float> far = ring_distances(kMaxSkirtReach * 3.0F);
  EXPECT_EQ(far.back(), kMaxSkirtReach);
  for (size_t k = 1; k + 1 < far.size(); ++k) {
    EXPECT_FLOAT_EQ(far[k], far[k - 1] + std::max(0.15F * far[k - 1], 16.0F)) << "ring " << k;
  }
}

TEST(SkirtRings, SpacingAndCornerSegments) {
  struct Case {
    float distance;
    float spacing;
    uint32_t segments;
  };
  const Case cases[] = {
      {0.0F, 16.0F, 2},        // no corner at the map's edge; the count still keeps its floor
      {50.0F, 16.0F, 5},       // ceil(50 pi / 2 / 16) = 5
      {80.0F, 16.0F, 8},       // 0.2 d = 16
      {160.0F, 32.0F, 8},      // 0.2 d = 32
      {300.0F, 32.0F, 12},     // 0.2 d = 60: 32; ceil(14.7) kept at 12
      {1000.0F, 128.0F, 12},   // 0.2 d = 200: 128
      {1e6F, 131072.0F, 12},   // 0.2 d = 200000: 2^17
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ring_spacing(c.distance), c.spacing) << "d = " << c.distance;
    EXPECT_EQ(corner_segments(c.distance, ring_spacing(c.distance)), c.segments) << "d = " << c.distance;
  }
}

TEST(SkirtMeshGeometry, SmallMapHasTheMapEdgeAndOneRoundedRing) {
  // 2 x 2 cells, reach 8: the edge ring and the reach ring (spacing 16, two points per corner).
  const SkirtGeometry g = skirt_geometry(32.0F, 32.0F, 8.0F);
  ASSERT_EQ(g.rings.size(), 2U);
  const auto parameters = [](const std::vector<RingPoint>& ring) {
    std::vector<float> out;
    for (const RingPoint& p : ring) out.push_back(p.parameter);
    return out;
  };
  EXPECT_EQ(parameters(g.rings[0]), (std::vector<float>{0, 0.5F, 2, 2.5F, 4, 4.5F, 6, 6.5F}));
  std::vector<float> outer;
  for (int k = 0; k < 16; ++k) outer.push_back(0.5F * static_cast<float>(k));
  EXPECT_EQ(parameters(g.rings[1]), outer);
  const auto at = [&](size_t ring, size_t k) { return g.vertices[g.rings[ring][k].vertex]; };
  EXPECT_EQ(at(0, 2), glm::vec2(32, 0));
  EXPECT_EQ(at(0, 5), glm::vec2(16, 32));  // the south side runs back west
  EXPECT_EQ(at(1, 0), glm::vec2(0, -8));
  EXPECT_NEAR(at(1, 3).x, 32 + 8 * std::cos(-0.25 * M_PI), 1e-4);
  EXPECT_NEAR(at(1, 3).y, 8 * std::sin(-0.25 * M_PI), 1e-4);
  EXPECT_EQ(at(1, 4), glm::vec2(40, 0));
  EXPECT_EQ(at(1, 12), glm::vec2(-8, 32));
  EXPECT_EQ(g.indices.size(), 3U * (8 + 16));
}

TEST(SkirtMeshGeometry, NothingWithoutAPositiveSizeOrReach) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float cases[][3] = {{0, 32, 100}, {32, 0, 100}, {32, 32, 0}, {32, 32, -5}, {32, 32, nan}, {nan, 32, 100}};
  for (const auto& c : cases) {
    const SkirtGeometry g = skirt_geometry(c[0], c[1], c[2]);
    EXPECT_TRUE(g.vertices.empty() && g.indices.empty()) << c[0] << " x " << c[1] << " reach " << c[2];
  }
}

double outside_distance(glm::vec2 p, float width, float height) {
  const double dx = std::max({-static_cast<double>(p.x), static_cast<double>(p.x) - width, 0.0});
  const double dz = std::max({-static_cast<double>(p.y), static_cast<double>(p.y) - height, 0.0});
  return std::hypot(dx, dz);
}

// Over map sizes from 2 x 2 cells to 1024 x 512 and reaches from below a cell to the farthest.
TEST(SkirtMeshGeometry, EveryRingIsAClosedLoopAndEveryBandUsesAllItsPoints) {
  const float sizes[][2] = {{2, 2}, {3, 7}, {1024, 512}};
  const float reaches[] = {8.0F, 1000.0F, 1'000'000.0F};
  for (const auto& size : sizes) {
    for (const float reach : reaches) {
      const float width = size[0] * 16.0F;
      const float height = size[1] * 16.0F;
      const std::string name = std::to_string(size[0]) + "x" + std::to_string(size[1]) + " reach " +
                               std::to_string(reach);
      const SkirtGeometry g = skirt_geometry(width, height, reach);
      const std::vector<float> distances = ring_distances(reach);
      ASSERT_EQ(g.rings.size(), distances.size()) << name;
      for (const uint32_t index : g.indices) ASSERT_LT(index, g.vertices.size()) << name;

      for (size_t r = 0; r < g.rings.size(); ++r) {
        const std::vector<RingPoint>& ring = g.rings[r];
        ASSERT_GE(ring.size(), 4U) << name;
        EXPECT_EQ(ring.front().parameter, 0.0F) << name;
        EXPECT_LT(ring.back().parameter, 8.0F) << name;
        for (size_t k = 0; k < ring.size(); ++k) {
          if (k > 0) {
            ASSERT_GT(ring[k].parameter, ring[k - 1].parameter) << name << " ring " << r << " point " << k;
          }
          const double off = outside_distance(g.vertices[ring[k].vertex], width, height);
          ASSERT_NEAR(off, distances[r], 1e-3 + 1e-5 * distances[r]) << name << " ring " << r << " point " << k;
        }
      }

      // Band k holds the triangles of the stitch between rings k and k + 1, in order.
      size_t first = 0;
      for (size_t r = 1; r < g.rings.size(); ++r) {
        const auto& inner = g.rings[r - 1];
        const auto& outer = g.rings[r];
        const size_t triangles = inner.size() + outer.size();
        ASSERT_LE(first + 3 * triangles, g.indices.size()) << name;
        std::set<uint32_t> inner_points;
        std::set<uint32_t> outer_points;
        for (const RingPoint& p : inner) inner_points.insert(p.vertex);
        for (const RingPoint& p : outer) outer_points.insert(p.vertex);
        std::set<uint32_t> used;
        for (size_t t = 0; t < triangles; ++t) {
          int from_inner = 0;
          for (size_t c = 0; c < 3; ++c) {
            const uint32_t v = g.indices[first + 3 * t + c];
            ASSERT_TRUE(inner_points.contains(v) || outer_points.contains(v)) << name << " band " << r;
            from_inner += inner_points.contains(v) ? 1 : 0;
            used.insert(v);
          }
          EXPECT_TRUE(from_inner == 1 || from_inner == 2) << name << " band " << r << " triangle " << t;
        }
        EXPECT_EQ(used.size(), inner.size() + outer.size()) << name << " band " << r;
        first += 3 * triangles;
      }
      EXPECT_EQ(first, g.indices.size()) << name;
    }
  }
}

TEST(SkirtUpkeep, WantedSizeFollowsTheTerrainTheReachAndTheWorld) {
  EXPECT_EQ(skirt_size(std::nullopt, 5000.0F, false, false), std::nullopt);
  EXPECT_EQ(skirt_size(glm::uvec2(64, 32), 5000.0F, false, false), (SkirtSize{1024.0F, 512.0F, 5000.0F}));
  EXPECT_EQ(skirt_size(glm::uvec2(64, 32), 3e6F, false, false)->reach, kMaxSkirtReach);
  EXPECT_EQ(skirt_size(glm::uvec2(64, 32), -1.0F, false, false)->reach, 0.0F);
  EXPECT_EQ(skirt_size(glm::uvec2(64, 32), std::numeric_limits<float>::quiet_NaN(), false, false)->reach, 0.0F);
  EXPECT_EQ(skirt_size(glm::uvec2(64, 32), 5000.0F, true, false)->reach, 0.0F);
  EXPECT_EQ(skirt_size(glm::uvec2(64, 32), 5000.0F, false, true)->reach, 0.0F);
}

}  // namespace
}  // namespace zarn_render::sky
