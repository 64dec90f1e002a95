// The model renderer on the software adapter. The frame's preparation for 10,000 instances of five
// ten-piece models (100,000 piece matrices): its CPU half alone (level of detail, grouping, records
// and matrix slots) and the whole step with the queue writes; and whole frames at 1280x720 of 1,000
// instances of five mending fixtures built into the library (a 40 x 25 grid in the classic view).
#include <benchmark/benchmark.h>

#include <glm/ext/matrix_transform.hpp>

#include "zarn_render/model/library.hpp"
#include "zarn_render/model_renderer.hpp"
#include "zarn_render/testing/model_fixtures.hpp"
#include "zarn_render/testing/model_stage.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

using namespace zarn_render;

constexpr std::size_t kInstances = 10000;
constexpr std::size_t kPieces = 10;

// Five models of ten one-quad pieces and 10,000 instances over them, ten matrices each.
struct BigFrame {
  std::vector<glm::mat4> matrices;
  std::vector<model::DrawInstance> instances;

  explicit BigFrame(model::ModelLibrary& library) {
    std::vector<model::ModelId> ids;
    for (int m = 0; m < 5; ++m) {
      std::vector<testing::FlatQuad> pieces;
      for (std::size_t p = 0; p < kPieces; ++p) {
        const float y = static_cast<float>(p);
        pieces.push_back({{glm::vec3(-1, y, 1), glm::vec3(1, y, 1), glm::vec3(1, y, -1), glm::vec3(-1, y, -1)}});
      }
      ids.push_back(testing::add_flat_model(library, "bench" + std::to_string(m), pieces));
    }
    matrices.resize(kInstances * kPieces);
    for (std::size_t i = 0; i < matrices.size(); ++i) {
      matrices[i] = glm::translate(glm::mat4(1.0f), glm::vec3(static_cast<float>(i % 100), 0.0f,
                                                              static_cast<float>(i / 1000)));
    }
    for (std::size_t i = 0; i < kInstances; ++i) {
      model::DrawInstance d;
      d.model = ids[i % ids.size()];
      d.pieces = std::span(matrices).subspan(i * kPieces, kPieces);
      d.key = i + 1;
      d.build = 1.0f;
      instances.push_back(d);
    }
  }
};

void BM_ModelPlan10000Instances100000Matrices(benchmark::State& state) {
  model::ModelLibrary library;
  const BigFrame frame(library);
  model::PreparedModels prepared;
  std::vector<model::DrawInstance> chosen;
  std::vector<model::Affine> slots;
  std::unordered_map<std::uint64_t, bool> memory;
  for (auto _ : state) {
    chosen.assign(frame.instances.begin(), frame.instances.end());
    model::choose_detail(chosen, library, nullptr, true, memory);
    prepared.plan(chosen, library);
    slots.resize(prepared.running);
    model::batching::write_matrices(slots, prepared.groups.order, chosen, prepared.one_piece, prepared.grouped,
                                    prepared.slot_counts);
    benchmark::DoNotOptimize(slots.data());
  }
  state.counters["instances"] = kInstances;
  state.counters["matrices"] = static_cast<double>(kInstances * kPieces);
}
BENCHMARK(BM_ModelPlan10000Instances100000Matrices)->Unit(benchmark::kMillisecond);

void BM_ModelPrepare10000Instances100000Matrices(benchmark::State& state) {
  auto stage = testing::ModelStage::make(testing::headless_gpu(), 16, 16);
  if (!stage) {
    state.SkipWithError(stage.error().c_str());
    return;
  }
  model::ModelRenderer& renderer = stage->renderer();
  const BigFrame frame(renderer.library());
  renderer.prepare(frame.instances, nullptr, false);
  for (auto _ : state) {
    renderer.prepare(frame.instances, nullptr, false);
  }
  testing::wait_idle(testing::headless_gpu());
  state.counters["instances"] = kInstances;
  state.counters["matrices"] = static_cast<double>(kInstances * kPieces);
}
BENCHMARK(BM_ModelPrepare10000Instances100000Matrices)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModelFrames1000Instances5Fixtures1280x720(benchmark::State& state) {
  constexpr std::uint32_t kWidth = 1280;
  constexpr std::uint32_t kHeight = 720;
  const gpu::Gpu& gpu = testing::headless_gpu();
  auto stage = testing::ModelStage::make(gpu, kWidth, kHeight);
  if (!stage) {
    state.SkipWithError(stage.error().c_str());
    return;
  }
  model::ModelLibrary& library = stage->renderer().library();
  zarn_formats::image::Palette palette;
  for (std::size_t i = 0; i < palette.colours.size(); ++i) {
    palette.colours[i] = {static_cast<std::uint8_t>(i), 120, 90};
  }
  std::vector<model::ModelId> ids;
  for (const std::string_view name : {"box", "turret", "tracked", "open_box", "sheet_with_back"}) {
    ids.push_back(model::add_plain(library, name, *testing::model_fixture(name), stage->renderer().textures().view(),
                                   palette, {true, true, true}));
  }
  std::vector<std::vector<glm::mat4>> matrices;
  for (std::size_t i = 0; i < 1000; ++i) {
    const model::ModelId id = ids[i % ids.size()];
    const glm::mat4 place = glm::translate(glm::mat4(1.0f), glm::vec3(static_cast<float>(i % 40) * 16.0f - 312.0f, 0.0f,
                                                                      static_cast<float>(i / 40) * 16.0f - 192.0f));
    std::vector<glm::mat4> pieces;
    for (const glm::mat4& rest : library.models[id].rest_pose()) {
      pieces.push_back(place * rest);
    }
    matrices.push_back(std::move(pieces));
  }
  std::vector<model::DrawInstance> instances;
  for (std::size_t i = 0; i < matrices.size(); ++i) {
    model::DrawInstance d;
    d.model = ids[i % ids.size()];
    d.pieces = matrices[i];
    d.build = 1.0f;
    instances.push_back(d);
  }
  stage->set_frame(testing::oblique_frame(glm::vec3(0.0f), 330.0f, static_cast<float>(kWidth) / kHeight));
  const auto draw = [&] {
    stage->draw(instances);
    testing::wait_idle(gpu);
  };
  draw();  // the software driver compiles the stages at the first draw
  for (auto _ : state) draw();
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["instances"] = 1000;
}
BENCHMARK(BM_ModelFrames1000Instances5Fixtures1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
