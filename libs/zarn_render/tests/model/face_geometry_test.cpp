#include "zarn_render/model/face_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ranges>
#include <vector>

#include <gtest/gtest.h>

namespace zarn_render::model {
namespace {

using Points = std::vector<glm::vec3>;

std::vector<ModelVertex> vertices_at(const Points& points) {
  std::vector<ModelVertex> vertices;
  for (const glm::vec3& point : points) {
    ModelVertex vertex;
    vertex.position = point;
    vertices.push_back(vertex);
  }
  return vertices;
}

// A 64 x 64 map whose values depend only on the column (or only on the row): stripes two texels
// wide, 0, 0, 1, 1, ... (the smoothing keeps them, unlike single-texel stripes).
kit::PaintMap striped(bool along_columns) {
  std::vector<float> values(64 * 64);
  for (std::size_t y = 0; y < 64; ++y) {
    for (std::size_t x = 0; x < 64; ++x) {
      const std::size_t across = along_columns ? x : y;
      values[y * 64 + x] = (across % 4) < 2 ? 0.0f : 1.0f;
    }
  }
  return *kit::PaintMap::create(64, 64, values);
}

TEST(FaceNormal, NewellNormalNegatedWithADownwardFallback) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Points points;
    glm::vec3 normal;
  };
  const Case cases[] = {
      {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, -1}},
      {"the triangle reversed", {{0, 1, 0}, {1, 0, 0}, {0, 0, 0}}, {0, 0, 1}},
      {"a floor seen from above", {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}}, {0, 1, 0}},
      {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, -1, 0}},
      {"one corner", {{3, 4, 5}}, {0, -1, 0}},
      {"no corners", {}, {0, -1, 0}},
      {"not a number", {{0, 0, 0}, {nan, 0, 0}, {0, 1, 0}}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const glm::vec3 normal = face_normal(c.points);
    EXPECT_FLOAT_EQ(normal.x, c.normal.x);
    EXPECT_FLOAT_EQ(normal.y, c.normal.y);
    EXPECT_FLOAT_EQ(normal.z, c.normal.z);
  }
}

TEST(FaceArea, FanFromTheFirstCorner) {
  EXPECT_FLOAT_EQ(face_area(vertices_at({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}})), 4.0f);
  EXPECT_FLOAT_EQ(face_area(vertices_at({{0, 0, 0}, {3, 0, 0}, {0, 0, 4}})), 6.0f);
  EXPECT_FLOAT_EQ(face_area(vertices_at({{0, 0, 0}, {2, 0, 0}})), 0.0f);
  EXPECT_FLOAT_EQ(face_area({}), 0.0f);
}

TEST(PolygonUvs, FixedCornersForTrianglesAndQuadsElseThePlaneStretched) {
  const std::vector<glm::vec2> quad = polygon_uvs(Points{{5, 5, 5}, {9, 1, 0}, {3, 3, 3}, {1, 1, 1}}, {0, 1, 0});
  EXPECT_EQ(quad, (std::vector<glm::vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(polygon_uvs(Points{{5, 5, 5}, {9, 1, 0}, {3, 3, 3}}, {0, 1, 0}),
            (std::vector<glm::vec2>{{0, 0}, {1, 0}, {1, 1}}));
  EXPECT_TRUE(polygon_uvs(Points{{1, 2, 3}}, {0, 1, 0}).empty());

  const Points pentagon{{0, 0, 5}, {4, 0, 5}, {5, 3, 5}, {2, 5, 5}, {-1, 3, 5}};
  const std::vector<glm::vec2> uvs = polygon_uvs(pentagon, face_normal(pentagon));
  ASSERT_EQ(uvs.size(), 5u);
  for (const int axis : {0, 1}) {
    const auto [low, high] = std::ranges::minmax(uvs | std::views::transform([&](glm::vec2 uv) { return uv[axis]; }));
    EXPECT_EQ(low, 0.0f) << axis;
    EXPECT_EQ(high, 1.0f) << axis;
  }

  // 0.0005 across: scaled as if 0.001 wide, so the far side lands half way.
  const Points thin{{0, 0, 0}, {4, 0, 0}, {4, 0.0005f, 0}, {2, 0.0005f, 0}, {0, 0.0005f, 0}};
  const std::vector<glm::vec2> thin_uvs = polygon_uvs(thin, face_normal(thin));
  const auto [low_v, high_v] = std::ranges::minmax(thin_uvs | std::views::transform([](glm::vec2 uv) { return uv.y; }));
  EXPECT_EQ(low_v, 0.0f);
  EXPECT_NEAR(high_v, 0.5f, 1e-3f);
}

TEST(BrushedUvs, LongFacesOnStreakyPaintTakeATwoTexelBand) {
  const kit::PaintMap columns = striped(true);  // varies along each row
  const kit::PaintMap rows = striped(false);    // varies along each column
  // Both maps' best two-line band starts at line 60 of 64 (equal neighbours, the last start wins).
  const float start = 60.0f / 64.0f;
  const float end = start + 2.0f / 64.0f;

  // 16 x 2: densities 4 along u and 32 along v, so u is stretched.
  const Points long_u{{0, 0, 0}, {16, 0, 0}, {16, 2, 0}, {0, 2, 0}};
  const auto u_band = brushed_uvs(long_u, &columns);
  ASSERT_TRUE(u_band);
  EXPECT_EQ(*u_band, (std::array<glm::vec2, 4>{glm::vec2{start, 0}, {end, 0}, {end, 1}, {start, 1}}));

  const Points long_v{{0, 0, 0}, {2, 0, 0}, {2, 16, 0}, {0, 16, 0}};
  const auto v_band = brushed_uvs(long_v, &rows);
  ASSERT_TRUE(v_band);
  EXPECT_EQ(*v_band, (std::array<glm::vec2, 4>{glm::vec2{0, start}, {1, start}, {1, end}, {0, end}}));

  const std::vector<float> flat(64 * 64, 0.5f);
  const kit::PaintMap plain = *kit::PaintMap::create(64, 64, flat);
  struct Case {
    const char* what;
    Points points;
    const kit::PaintMap* paint;
  };
  const Case refused[] = {
      {"no paint map", long_u, nullptr},
      {"a triangle", {{0, 0, 0}, {16, 0, 0}, {16, 2, 0}}, &columns},
      {"densities just under 3 apart", {{0, 0, 0}, {16, 0, 0}, {16, 5.34f, 0}, {0, 5.34f, 0}}, &columns},
      {"paint not streaky along the stretch", long_u, &rows},
      {"flat paint", long_u, &plain},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(brushed_uvs(c.points, c.paint));
  }
}

TEST(PrimitivePoints, ModelSpaceCornersUntilABadIndex) {
  const std::vector<zarn_formats::model3do::Vec3> vertices{{65536, 131072, 196608}, {-32768, 0, -65536}};
  bool error = false;
  const std::vector<std::uint16_t> good{1, 0};
  EXPECT_EQ(primitive_points(good, vertices, error), (Points{{-0.5f, 0, 1}, {1, 2, -3}}));
  EXPECT_FALSE(error);

  const std::vector<std::uint16_t> second_bad{0, 2, 1};
  EXPECT_EQ(primitive_points(second_bad, vertices, error), (Points{{1, 2, -3}}));
  EXPECT_TRUE(error);

  error = false;
  const std::vector<std::uint16_t> first_bad{7, 0};
  EXPECT_TRUE(primitive_points(first_bad, vertices, error).empty());
  EXPECT_TRUE(error);
}

}  // namespace
}  // namespace zarn_render::model
