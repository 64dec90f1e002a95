// The model library's per-frame CPU work (piece matrices, instance groups) and the lone-sheet
// thickening of a model build, on synthetic frames and pieces of stated sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "zarn_render/model/batching.hpp"
#include "zarn_render/model/face_geometry.hpp"
#include "zarn_render/model/geometry_helpers.hpp"

namespace {

using namespace zarn_render::model;

constexpr std::size_t kPiecesPerInstance = 12;

// A frame of instances of 12 pieces each whose matrices add up to `total` (the last one shorter).
struct Frame {
  std::vector<glm::mat4> matrices;
  std::vector<DrawInstance> instances;
  std::vector<std::uint32_t> order;
  explicit Frame(std::size_t total) : matrices(total, glm::mat4(1.0f)) {
    for (std::size_t first = 0; first < total; first += kPiecesPerInstance) {
      DrawInstance instance;
      instance.pieces = std::span(matrices).subspan(first, std::min(kPiecesPerInstance, total - first));
      order.push_back(static_cast<std::uint32_t>(instances.size()));
      instances.push_back(instance);
    }
  }
};

void BM_WriteMatrices(benchmark::State& state) {
  const auto total = static_cast<std::size_t>(state.range(0));
  const Frame frame(total);
  std::vector<Affine> slots(total + 64);
  const batching::PieceSlot extra{static_cast<std::uint32_t>(total + 3), glm::mat4(1.0f)};
  for (auto _ : state) {
    batching::write_matrices(slots, frame.order, frame.instances, std::span(&extra, 1), total);
    benchmark::DoNotOptimize(slots.data());
  }
  state.counters["matrices"] = static_cast<double>(total);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteMatrices)->Arg(8191)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_InstanceGroups(benchmark::State& state) {
  constexpr std::size_t kInstances = 10000;
  constexpr std::size_t kModels = 500;
  std::vector<DrawInstance> instances(kInstances);
  std::uint32_t mix = 12345;
  for (DrawInstance& instance : instances) {
    mix = mix * 1664525u + 1013904223u;
    instance.model = (mix >> 8) % kModels;
  }
  batching::InstanceGroups groups;
  for (auto _ : state) {
    groups.build(kModels, instances);
    benchmark::DoNotOptimize(groups.order.data());
  }
  state.counters["instances"] = kInstances;
  state.counters["models"] = kModels;
}
BENCHMARK(BM_InstanceGroups)->Unit(benchmark::kMicrosecond);

FacePair sheet(glm::vec3 origin, float length, float width) {
  FacePair pair;
  pair.face.points = {origin, origin + glm::vec3(length, 0, 0), origin + glm::vec3(length, width, 0),
                      origin + glm::vec3(0, width, 0)};
  pair.face.normal = face_normal(pair.face.points);
  return pair;
}

// 4,096 untextured faces: 4,032 long thin strips of 20 x 2 joined edge to edge in a wall (each one
// a candidate whose neighbours keep it), and 64 lone sheets standing apart (each thickened).
std::vector<FacePair> piece_of_sheets() {
  std::vector<FacePair> faces;
  for (int row = 0; row < 126; ++row) {
    for (int column = 0; column < 32; ++column) {
      faces.push_back(sheet({20.0f * static_cast<float>(column), 2.0f * static_cast<float>(row), 0.0f}, 20, 2));
    }
  }
  for (int i = 0; i < 64; ++i) {
    faces.push_back(sheet({30.0f * static_cast<float>(i), 0.0f, 100.0f}, 20, 2));
  }
  return faces;
}

void BM_ThickenLoneSheets(benchmark::State& state) {
  const std::vector<FacePair> faces = piece_of_sheets();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<FacePair> work = faces;
    state.ResumeTiming();
    thicken_lone_sheets(work);
    benchmark::DoNotOptimize(work.data());
  }
  state.counters["faces"] = static_cast<double>(faces.size());
}
BENCHMARK(BM_ThickenLoneSheets)->Unit(benchmark::kMillisecond);

}  // namespace
