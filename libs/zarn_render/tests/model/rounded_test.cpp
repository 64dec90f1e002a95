#include "zarn_render/model/rounded.hpp"

#include <bit>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "zarn_render/model/smooth.hpp"  // the faces of the fixture

namespace zarn_render::model::rounded {
namespace {

std::array<std::int8_t, 4> packed(glm::vec3 n) {
  return {static_cast<std::int8_t>(std::round(n.x * 127.0f)), static_cast<std::int8_t>(std::round(n.y * 127.0f)),
          static_cast<std::int8_t>(std::round(n.z * 127.0f)), 9};
}

// A closed cylinder along y, its side normals smoothed along the radius, its caps flat, each
// polygon cut into a fan.
Mesh smoothed_cylinder(float radius, int sides = 8, float height = 2.0f) {
  std::vector<smooth::SourceFace> faces;
  const auto rim = [&](int i, float y) {
    const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i % sides) / static_cast<float>(sides);
    return glm::vec3{radius * std::cos(angle), y, radius * std::sin(angle)};
  };
  const auto add = [&](std::vector<glm::vec3> points, glm::vec3 normal) {
    smooth::SourceFace face;
    for (const glm::vec3 p : points) {
      ModelVertex v;
      v.position = p;
      v.normal = packed(normal.y == 0.0f && sides > 4 ? glm::normalize(glm::vec3{p.x, 0.0f, p.z}) : normal);
      v.uv = {1000, 2000};
      face.vertices.push_back(v);
    }
    face.normal = normal;
    faces.push_back(face);
  };
  for (int i = 0; i < sides; ++i) {
    const float middle = 2.0f * std::numbers::pi_v<float> * (static_cast<float>(i) + 0.5f) / static_cast<float>(sides);
    add({rim(i, 0), rim(i + 1, 0), rim(i + 1, height), rim(i, height)}, {std::cos(middle), 0.0f, std::sin(middle)});
  }
  std::vector<glm::vec3> bottom;
  std::vector<glm::vec3> top;
  for (int i = 0; i < sides; ++i) {
    bottom.push_back(rim(i, 0));
    top.push_back(rim(sides - i, height));
  }
  add(bottom, {0, -1, 0});
  add(top, {0, 1, 0});
  Mesh mesh;
  for (const auto& face : faces) {
    const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
    mesh.vertices.insert(mesh.vertices.end(), face.vertices.begin(), face.vertices.end());
    for (std::uint32_t i = 2; i < face.vertices.size(); ++i) {
      mesh.indices.insert(mesh.indices.end(), {first, first + i - 1, first + i});
    }
  }
  return mesh;
}

TEST(Rounding, CylinderSidesSubdivideWithTheirRadius) {
  const struct {
    float radius;
    std::size_t level;
  } cases[] = {{1, 1}, {3, 2}, {5, 3}};
  for (const auto& c : cases) {
    Mesh mesh = smoothed_cylinder(c.radius);
    const Mesh before = mesh;
    const auto [added, displacement] = round(mesh);
    constexpr std::size_t kSideTriangles = 16;
    const std::size_t points[] = {0, 0, 6, 10, 15};
    EXPECT_EQ(added, kSideTriangles * (c.level * c.level - 1)) << c.radius;
    EXPECT_EQ(mesh.indices.size() / 3, before.indices.size() / 3 + added) << c.radius;
    EXPECT_EQ(mesh.vertices.size(), before.vertices.size() + kSideTriangles * points[c.level]) << c.radius;
    EXPECT_EQ(displacement > 0.0f, c.level > 1) << c.radius;
    if (c.level == 1) {
      EXPECT_EQ(mesh.indices, before.indices);
      continue;
    }
    // The caps are copied; every side triangle's corners are bit-for-bit copies of its own.
    for (std::size_t v = before.vertices.size(); v < mesh.vertices.size(); ++v) {
      const ModelVertex& vertex = mesh.vertices[v];
      EXPECT_EQ(vertex.normal[3], 9);
      EXPECT_EQ(vertex.uv, (std::array<std::uint16_t, 2>{1000, 2000}));
      // Rim points stay on their straight chords: never outside the radius, and a rim chord's
      // points lie within the flat polygon of the rim.
      if (vertex.position.y == 0.0f) {
        const float angle = std::atan2(vertex.position.z, vertex.position.x);
        const float step = 2.0f * std::numbers::pi_v<float> / 8.0f;
        const float sector = std::floor(angle / step);
        const glm::vec2 a{c.radius * std::cos(sector * step), c.radius * std::sin(sector * step)};
        const glm::vec2 b{c.radius * std::cos((sector + 1) * step), c.radius * std::sin((sector + 1) * step)};
        const glm::vec2 p{vertex.position.x, vertex.position.z};
        const glm::vec2 along = glm::normalize(b - a);
        EXPECT_NEAR(std::abs(along.x * (p - a).y - along.y * (p - a).x), 0.0f, 1e-5f) << c.radius;
      }
    }
  }
}

// A sphere of jittered shared positions with normals along the radius; every triangle has its own
// copies of its corners, as a model's faces do.
Mesh smooth_sphere(std::mt19937& random) {
  std::uniform_real_distribution<float> radius_of(2.5f, 8.0f);
  std::uniform_real_distribution<float> jitter(-0.03f, 0.03f);
  const float radius = radius_of(random);
  constexpr int kRings = 6;
  constexpr int kSegments = 8;
  std::vector<glm::vec3> points;
  const auto at = [&](int ring, int segment) -> std::size_t {
    if (ring == 0) return 0;
    if (ring == kRings) return 1;
    return 2 + static_cast<std::size_t>((ring - 1) * kSegments + segment % kSegments);
  };
  points.push_back({0, radius, 0});
  points.push_back({0, -radius, 0});
  for (int ring = 1; ring < kRings; ++ring) {
    for (int segment = 0; segment < kSegments; ++segment) {
      const float polar = std::numbers::pi_v<float> * static_cast<float>(ring) / kRings;
      const float around = 2.0f * std::numbers::pi_v<float> * static_cast<float>(segment) / kSegments;
      points.push_back(glm::vec3{std::sin(polar) * std::cos(around), std::cos(polar), std::sin(polar) * std::sin(around)} *
                           radius +
                       glm::vec3{jitter(random), jitter(random), jitter(random)});
    }
  }
  Mesh mesh;
  const auto triangle = [&](std::size_t a, std::size_t b, std::size_t c) {
    for (const std::size_t i : {a, b, c}) {
      ModelVertex v;
      v.position = points[i];
      v.normal = packed(glm::normalize(points[i]));
      mesh.indices.push_back(static_cast<std::uint32_t>(mesh.vertices.size()));
      mesh.vertices.push_back(v);
    }
  };
  for (int ring = 0; ring < kRings; ++ring) {
    for (int s = 0; s < kSegments; ++s) {
      if (ring > 0) triangle(at(ring, s), at(ring, s + 1), at(ring + 1, s));
      if (ring + 1 < kRings) triangle(at(ring, s + 1), at(ring + 1, s + 1), at(ring + 1, s));
    }
  }
  return mesh;
}

TEST(Rounding, SmoothEdgesGiveBothTrianglesTheSamePoints) {
  std::mt19937 random(65);
  using Point = std::array<std::uint32_t, 3>;
  const auto bits = [](glm::vec3 p) { return Point{std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y),
                                                   std::bit_cast<std::uint32_t>(p.z)}; };
  for (int trial = 0; trial < 20; ++trial) {
    Mesh mesh = smooth_sphere(random);
    const auto [added, displacement] = round(mesh);
    ASSERT_GT(added, 0u) << trial;
    // Watertight to the bit: every edge of the result, by exact end positions, is used twice.
    std::map<std::pair<Point, Point>, int> edges;
    for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
      for (std::size_t e = 0; e < 3; ++e) {
        Point a = bits(mesh.vertices[mesh.indices[t + e]].position);
        Point b = bits(mesh.vertices[mesh.indices[t + (e + 1) % 3]].position);
        ++edges[a < b ? std::pair{a, b} : std::pair{b, a}];
      }
    }
    for (const auto& [edge, uses] : edges) {
      ASSERT_EQ(uses, 2) << trial;
    }
  }
}

TEST(Rounding, FlatMeshesAndSmallPatchesStay) {
  Mesh flat = smoothed_cylinder(5, 4);  // a box: normals stay flat
  const Mesh before = flat;
  EXPECT_EQ(round(flat), (std::pair<std::size_t, float>{0, 0.0f}));
  EXPECT_EQ(flat.indices, before.indices);
  EXPECT_EQ(flat.vertices.size(), before.vertices.size());
}

}  // namespace
}  // namespace zarn_render::model::rounded
