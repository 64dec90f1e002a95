// Half completion and backs: `complete` on one 4096-polygon half drum, and `give_backs` on a model
// of 60,000 sight triangles, on the task pool and on one thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "zarn_render/model/backs.hpp"
#include "zarn_render/model/halves.hpp"

namespace {

using namespace zarn_render::model;

// A half drum of radius 1 along x: 682 segments 0.1 long of 6 strips, and two half-disc ends
// (4094 polygons), open along its flat side facing down; the mirror route rebuilds it.
std::vector<PiecePolygons> long_half_drum() {
  constexpr int kStrips = 6;
  constexpr int kSegments = 682;
  const auto at = [](int strip, int segment) {
    const float a = static_cast<float>(strip) * std::numbers::pi_v<float> / kStrips;
    return glm::vec3(0.1f * static_cast<float>(segment), std::sin(a), std::cos(a));
  };
  PiecePolygons piece;
  piece.mend = true;
  for (int s = 0; s < kSegments; ++s) {
    for (int k = 0; k < kStrips; ++k) {
      piece.polygons.push_back({at(k, s), at(k + 1, s), at(k + 1, s + 1), at(k, s + 1)});
    }
  }
  std::vector<glm::vec3> near_end;
  std::vector<glm::vec3> far_end;
  for (int k = 0; k <= kStrips; ++k) {
    near_end.push_back(at(k, 0));
    far_end.push_back(at(kStrips - k, kSegments));
  }
  piece.polygons.push_back(near_end);
  piece.polygons.push_back(far_end);
  return {piece};
}

void BM_CompleteHalfDrum(benchmark::State& state) {
  const std::vector<PiecePolygons> pieces = long_half_drum();
  for (auto _ : state) {
    benchmark::DoNotOptimize(halves::complete(pieces));
  }
  state.SetLabel(std::to_string(pieces[0].polygons.size()) + " polygons");
}
BENCHMARK(BM_CompleteHalfDrum)->Unit(benchmark::kMillisecond);

// A wavy sheet of 150 x 200 quads (60,000 sight triangles) over 30 x 40 model units.
std::vector<PiecePolygons> wavy_sheet() {
  constexpr int kWide = 150;
  constexpr int kLong = 200;
  const auto at = [](int i, int j) {
    const float x = 0.2f * static_cast<float>(i);
    const float z = 0.2f * static_cast<float>(j);
    return glm::vec3(x, 2.0f + std::sin(x) * std::cos(z * 0.7f), z);
  };
  PiecePolygons piece;
  piece.mend = true;
  for (int i = 0; i < kWide; ++i) {
    for (int j = 0; j < kLong; ++j) {
      piece.polygons.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  return {piece};
}

void BM_GiveBacks(benchmark::State& state) {
  const std::vector<PiecePolygons> pieces = wavy_sheet();
  const auto spread = state.range(0) == 0 ? halves::Spread::Pool : halves::Spread::OneThread;
  for (auto _ : state) {
    std::vector<caps::Mending> mendings(1);
    std::vector<halves::Halves> results(1);
    halves::give_backs(pieces, mendings, results, spread);
    benchmark::DoNotOptimize(results);
  }
  state.SetLabel(std::string(spread == halves::Spread::Pool ? "pool" : "one thread") + ", 60000 triangles");
}
BENCHMARK(BM_GiveBacks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
