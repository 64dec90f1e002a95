// The finishing stages of a model build on synthetic pieces of stated sizes: smoothing the normals
// of 4,096 faces, rounding a smoothed 64-sided cylinder, and the wear marks of 4,096 and 5,000 faces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include <glm/geometric.hpp>

#include "zarn_render/model/edges.hpp"
#include "zarn_render/model/rounded.hpp"
#include "zarn_render/model/smooth.hpp"

namespace {

using namespace zarn_render::model;

// A tube wall of `sides` x `rings` quads, radius 10, rings half a unit apart.
glm::vec3 wall(int sides, int side, int ring) {
  const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(side % sides) / static_cast<float>(sides);
  return {10.0f * std::cos(angle), 0.5f * static_cast<float>(ring), 10.0f * std::sin(angle)};
}

std::vector<std::vector<glm::vec3>> tube_quads(int sides, int rings) {
  std::vector<std::vector<glm::vec3>> quads;
  for (int ring = 0; ring < rings; ++ring) {
    for (int side = 0; side < sides; ++side) {
      quads.push_back({wall(sides, side, ring), wall(sides, side + 1, ring), wall(sides, side + 1, ring + 1),
                       wall(sides, side, ring + 1)});
    }
  }
  return quads;
}

glm::vec3 outward(const std::vector<glm::vec3>& quad) {
  const glm::vec3 middle = (quad[0] + quad[2]) * 0.5f;
  return glm::normalize(glm::vec3{middle.x, 0.0f, middle.z});
}

// 64 x 64 quads: 4,096 faces, 16,384 vertices.
void BM_SmoothNormals(benchmark::State& state) {
  std::vector<smooth::SourceFace> faces;
  for (const auto& quad : tube_quads(64, 64)) {
    smooth::SourceFace face;
    for (const glm::vec3 p : quad) {
      ModelVertex v;
      v.position = p;
      face.vertices.push_back(v);
    }
    face.normal = outward(quad);
    faces.push_back(face);
  }
  for (auto _ : state) {
    std::vector<smooth::SourceFace> work = faces;
    benchmark::DoNotOptimize(smooth::smooth_normals(work));
  }
}
BENCHMARK(BM_SmoothNormals)->Unit(benchmark::kMillisecond);

// A 64-sided cylinder of radius 5 and height 2, its sides' normals along the radius, its caps flat
// fans: 128 side and 124 cap triangles.
void BM_RoundCylinder(benchmark::State& state) {
  constexpr int kSides = 64;
  const auto rim = [](int i, float y) {
    const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i % kSides) / kSides;
    return glm::vec3{5.0f * std::cos(angle), y, 5.0f * std::sin(angle)};
  };
  const auto normal = [](glm::vec3 n) {
    return std::array<std::int8_t, 4>{static_cast<std::int8_t>(std::round(n.x * 127.0f)),
                                      static_cast<std::int8_t>(std::round(n.y * 127.0f)),
                                      static_cast<std::int8_t>(std::round(n.z * 127.0f)), 0};
  };
  rounded::Mesh mesh;
  const auto add = [&](glm::vec3 p, glm::vec3 n) {
    ModelVertex v;
    v.position = p;
    v.normal = normal(n);
    mesh.vertices.push_back(v);
    return static_cast<std::uint32_t>(mesh.vertices.size() - 1);
  };
  for (int i = 0; i < kSides; ++i) {
    const glm::vec3 a = rim(i, 0);
    const glm::vec3 b = rim(i + 1, 0);
    const glm::vec3 c = rim(i + 1, 2);
    const glm::vec3 d = rim(i, 2);
    const auto radial = [](glm::vec3 p) { return glm::normalize(glm::vec3{p.x, 0.0f, p.z}); };
    const std::uint32_t ia = add(a, radial(a));
    const std::uint32_t ib = add(b, radial(b));
    const std::uint32_t ic = add(c, radial(c));
    const std::uint32_t id = add(d, radial(d));
    mesh.indices.insert(mesh.indices.end(), {ia, ib, ic, ia, ic, id});
  }
  for (const float y : {0.0f, 2.0f}) {
    const std::uint32_t first = add(rim(0, y), {0, y == 0.0f ? -1.0f : 1.0f, 0});
    for (int i = 1; i + 1 < kSides; ++i) {
      const std::uint32_t b = add(rim(i, y), {0, y == 0.0f ? -1.0f : 1.0f, 0});
      const std::uint32_t c = add(rim(i + 1, y), {0, y == 0.0f ? -1.0f : 1.0f, 0});
      mesh.indices.insert(mesh.indices.end(), {first, b, c});
    }
  }
  for (auto _ : state) {
    rounded::Mesh work = mesh;
    benchmark::DoNotOptimize(rounded::round(work));
  }
}
BENCHMARK(BM_RoundCylinder)->Unit(benchmark::kMicrosecond);

// A tube wall of 64 sides and the argument's faces (4,096 scans its open rims; 5,000 does not).
void BM_WornEdges(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<Face> faces;
  for (const auto& quad : tube_quads(64, static_cast<int>((count + 63) / 64))) {
    if (faces.size() == count) {
      break;
    }
    Face face;
    face.points = quad;
    face.normal = outward(quad);
    faces.push_back(face);
  }
  const std::vector<std::reference_wrapper<const Face>> refs(faces.begin(), faces.end());
  const std::vector<bool> added(faces.size(), false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(worn_edges(refs, added));
  }
}
BENCHMARK(BM_WornEdges)->Arg(4096)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
