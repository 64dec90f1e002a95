// Model mending's CPU cost: closing the open loops of one large piece, and one direction of the
// back-face sight test, on synthetic models of stated sizes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <glm/geometric.hpp>

#include "zarn_render/model/caps/mend.hpp"
#include "zarn_render/model/face_geometry.hpp"
#include "zarn_render/model/sight.hpp"

namespace {

using namespace zarn_render::model;

// A closed tube of 34 sides and 121 rings with both ends (4116 polygons), with 20 of its wall quads
// taken out: 4096 polygons and 20 holes. Its faces' normals point into it, the winding whose
// openings the closing caps.
std::vector<PiecePolygons> holed_tube() {
  constexpr int kSides = 34;
  constexpr int kRings = 121;
  constexpr int kHoles = 20;
  constexpr float kRadius = 10.0f;
  constexpr float kRingHeight = 0.5f;
  const auto corner = [](int side, int ring) {
    const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(side % kSides) / kSides;
    return glm::vec3(kRadius * std::cos(angle), kRingHeight * static_cast<float>(ring), kRadius * std::sin(angle));
  };
  PiecePolygons piece;
  piece.mend = true;
  std::vector<glm::vec3> bottom;
  std::vector<glm::vec3> top;
  for (int side = kSides - 1; side >= 0; --side) {
    bottom.push_back(corner(side, 0));
  }
  for (int side = 0; side < kSides; ++side) {
    top.push_back(corner(side, kRings));
  }
  piece.polygons.push_back(bottom);
  piece.polygons.push_back(top);
  int taken = 0;
  for (int ring = 0; ring < kRings; ++ring) {
    for (int side = 0; side < kSides; ++side) {
      // Every 200th quad is left out, which spreads the holes over the wall.
      if (taken < kHoles && (ring * kSides + side) % 200 == 100) {
        ++taken;
        continue;
      }
      piece.polygons.push_back({corner(side, ring), corner(side, ring + 1), corner(side + 1, ring + 1), corner(side + 1, ring)});
    }
  }
  // Normals into the tube.
  for (auto& polygon : piece.polygons) {
    glm::vec3 centre(0.0f);
    for (const glm::vec3& p : polygon) {
      centre += p / static_cast<float>(polygon.size());
    }
    const glm::vec3 outward = polygon.size() == kSides ? glm::vec3(0, centre.y > 1.0f ? 1.0f : -1.0f, 0)
                                                       : glm::vec3(centre.x, 0.0f, centre.z);
    if (glm::dot(face_normal(polygon), outward) > 0.0f) {
      std::reverse(polygon.begin(), polygon.end());
    }
  }
  return {piece};
}

void BM_MendPiece(benchmark::State& state) {
  const std::vector<PiecePolygons> pieces = holed_tube();
  std::size_t closed = 0;
  for (auto _ : state) {
    const std::vector<caps::Mending> mended = caps::mend(pieces, true);
    closed = 0;
    for (const caps::Hole& hole : mended[0].holes) {
      closed += hole.outcome == caps::kClosed ? 1 : 0;
    }
    benchmark::DoNotOptimize(mended.data());
  }
  state.counters["polygons"] = static_cast<double>(pieces[0].polygons.size());
  state.counters["holes_closed"] = static_cast<double>(closed);
}
BENCHMARK(BM_MendPiece)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sphere of radius 50 in 150 bands of 200 quads: 60000 triangles.
std::vector<sight::Tri<std::uint64_t>> sphere() {
  constexpr int kBands = 150;
  constexpr int kAround = 200;
  constexpr float kRadius = 50.0f;
  const auto at = [](int band, int around) {
    const float polar = std::numbers::pi_v<float> * static_cast<float>(band) / kBands;
    const float azimuth = 2.0f * std::numbers::pi_v<float> * static_cast<float>(around) / kAround;
    return kRadius * glm::vec3(std::sin(polar) * std::cos(azimuth), std::cos(polar), std::sin(polar) * std::sin(azimuth));
  };
  std::vector<sight::Tri<std::uint64_t>> triangles;
  for (int band = 0; band < kBands; ++band) {
    for (int around = 0; around < kAround; ++around) {
      const glm::vec3 a = at(band, around), b = at(band + 1, around), c = at(band + 1, around + 1), d = at(band, around + 1);
      const glm::vec3 normal = glm::normalize(a + b + c + d);
      triangles.push_back({{a, b, c}, normal, triangles.size()});
      triangles.push_back({{a, c, d}, normal, triangles.size()});
    }
  }
  return triangles;
}

void BM_SightLook(benchmark::State& state) {
  const std::vector<sight::Tri<std::uint64_t>> triangles = sphere();
  const glm::vec3 direction = glm::normalize(glm::vec3(0.3f, -0.8f, 0.5f));
  std::vector<float> back(triangles.size(), 0.0f);
  for (auto _ : state) {
    const float total = sight::look<std::uint64_t>(triangles, direction, 160, back, 0.6f);
    benchmark::DoNotOptimize(total);
  }
  state.counters["triangles"] = static_cast<double>(triangles.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(triangles.size()));
}
BENCHMARK(BM_SightLook)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
