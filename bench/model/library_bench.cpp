// The model library's build and level of detail: 100 fixture models built one after another, one
// model of 4,096 polygons built with every mending stage on, and the level-of-detail choice of
// 10,000 drawn instances.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/ext/matrix_transform.hpp>

#include "zarn_render/camera.hpp"
#include "zarn_render/model/face_assembly.hpp"
#include "zarn_render/model/library.hpp"
#include "zarn_render/testing/model_fixtures.hpp"

namespace {

using namespace zarn_render::model;
using zarn_formats::model3do::Model3do;

constexpr switches::BuildSwitches kAllOn{true, true, true};

struct Textures {
  TextureNames names;
  zarn_formats::image::Palette palette;
  Textures() {
    for (auto& colour : palette.colours) {
      colour = {120, 118, 116};
    }
    names.add("tracks01", {0, 1, 0.5f, 0.0f, {60, 60, 60}, false});
    names.add("hulltop", {1, 1, 0.5f, 0.2f, {120, 110, 100}, false});
  }
  TextureView view() const { return {&names, {}, {}, std::nullopt, false}; }
};

void BM_BuildFixtureModels(benchmark::State& state) {
  const Textures textures;
  std::vector<Model3do> models;
  for (const std::string_view name : zarn_render::testing::model_fixture_names()) {
    models.push_back(*zarn_render::testing::model_fixture(name));
  }
  constexpr int kModels = 100;
  double build_seconds = 0.0;
  for (auto _ : state) {
    ModelLibrary library;
    for (int i = 0; i < kModels; ++i) {
      add_plain(library, "model" + std::to_string(i), models[static_cast<std::size_t>(i) % models.size()],
                textures.view(), textures.palette, kAllOn);
    }
    build_seconds += std::chrono::duration<double>(library.build_time).count();
    benchmark::DoNotOptimize(library.vertices.data());
  }
  state.counters["models"] = kModels;
  state.counters["build_time_ms"] = 1000.0 * build_seconds / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_BuildFixtureModels)->Unit(benchmark::kMillisecond)->UseRealTime();

// Four pieces, each a bumpy 32 x 32 sheet of quads (4,096 polygons in all).
Model3do large_model() {
  Model3do model;
  constexpr int kSide = 32;
  for (int p = 0; p < 4; ++p) {
    zarn_formats::model3do::Piece piece;
    piece.name = "part" + std::to_string(p);
    piece.offset = zarn_render::testing::fixed_point({static_cast<float>(p) * 40.0f, 0.0f, 0.0f});
    for (int z = 0; z <= kSide; ++z) {
      for (int x = 0; x <= kSide; ++x) {
        const float y = 2.0f * std::sin(0.3f * static_cast<float>(x)) * std::cos(0.2f * static_cast<float>(z));
        piece.vertices.push_back(zarn_render::testing::fixed_point({static_cast<float>(x), 4.0f + y,
                                                                     static_cast<float>(z)}));
      }
    }
    for (int z = 0; z < kSide; ++z) {
      for (int x = 0; x < kSide; ++x) {
        const auto at = [&](int dx, int dz) { return static_cast<std::uint16_t>((z + dz) * (kSide + 1) + x + dx); };
        zarn_formats::model3do::Primitive quad;
        quad.colour = 10;
        quad.indices = {at(0, 0), at(1, 0), at(1, 1), at(0, 1)};
        if ((x + z) % 5 == 0) {
          quad.texture = "hulltop";
        }
        piece.primitives.push_back(quad);
      }
    }
    model.pieces.push_back(std::move(piece));
  }
  return model;
}

void BM_BuildLargeModel(benchmark::State& state) {
  const Textures textures;
  const Model3do model = large_model();
  for (auto _ : state) {
    ModelLibrary library;
    add_plain(library, "large", model, textures.view(), textures.palette, kAllOn);
    benchmark::DoNotOptimize(library.vertices.data());
  }
  state.counters["polygons"] = 4096;
}
BENCHMARK(BM_BuildLargeModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DetailFor(benchmark::State& state) {
  constexpr std::size_t kInstances = 10000;
  ModelLibrary library;
  for (int i = 0; i < 20; ++i) {
    ModelInfo info;
    info.radius = 10.0f + static_cast<float>(i);
    info.height = 12.0f;
    library.models.push_back(info);
  }
  for (ModelId id = 0; id < 10; ++id) {
    library.detail_variants[id] = id + 10;
  }
  library.far_variants[3] = 13;
  zarn_render::camera::Camera camera;
  camera.viewport = {1280.0f, 720.0f};
  camera.target = {2000.0f, 0.0f, 2000.0f};
  std::vector<glm::mat4> placements;
  std::uint32_t mix = 12345;
  for (std::size_t i = 0; i < kInstances; ++i) {
    mix = mix * 1664525u + 1013904223u;
    const float x = static_cast<float>(mix % 4000);
    const float z = static_cast<float>((mix >> 12) % 4000);
    placements.push_back(glm::translate(glm::mat4(1.0f), {x, 0.0f, z}));
  }
  std::vector<ModelId> chosen(kInstances);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kInstances; ++i) {
      chosen[i] = library.detail_for(static_cast<ModelId>(i % 10), placements[i], &camera, true, kChoseModel, true);
    }
    benchmark::DoNotOptimize(chosen.data());
  }
  state.counters["instances"] = kInstances;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kInstances));
}
BENCHMARK(BM_DetailFor)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
