// Foliage: parsing the shipped "features.glb" (96 models, three levels each); preparing a frame of
// 5,000 instances (the records and batches of the scene, reflection and shadow passes, on the CPU
// alone and with the upload); and a whole 1280x720 scene pass of 2,000 trees (a 50 x 40 grid of the
// broadleaf, conifer and jungle models at levels blended between 0 and 2) on the software adapter at
// 1 and 4 samples.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "zarn_render/foliage.hpp"
#include "zarn_render/foliage_batches.hpp"
#include "zarn_render/testing/foliage_stage.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

using namespace zarn_render;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;

// `count` trees on a grid `spacing` units apart round the origin, levels from 0 near the middle to
// 2 at the edge, fading in along the way.
std::vector<foliage::FoliageInstance> forest(const foliage::FoliageLibrary& library, std::size_t count, float spacing) {
  std::vector<uint16_t> trees;
  for (const char* family : {"broadleaf_", "conifer_", "jungle_"}) {
    const auto found = library.variants(family);
    trees.insert(trees.end(), found.begin(), found.end());
  }
  const std::size_t columns = 50;
  std::vector<foliage::FoliageInstance> out;
  for (std::size_t i = 0; i < count; ++i) {
    const float x = (static_cast<float>(i % columns) - columns / 2.0F) * spacing;
    const float z = (static_cast<float>(i / columns) - 20.0F) * spacing;
    foliage::FoliageInstance tree;
    tree.model = trees[i % trees.size()];
    tree.pos = {x, 0.0F, z};
    tree.yaw = static_cast<float>(i) * 0.7F;
    tree.lod = std::min(2.0F, std::abs(x) / (columns * spacing / 2.0F) * 2.0F);
    tree.fade = std::min(1.0F, 0.25F + static_cast<float>(i % 7) / 6.0F);
    tree.leaf = {0.12F, 0.3F, 0.08F, 0.0F};
    tree.bark = {0.3F, 0.22F, 0.14F, 0.0F};
    tree.extra = {library.models[tree.model].height, 0.0F, 0.0F, 0.0F};
    out.push_back(tree);
  }
  return out;
}

void BM_FoliageParseShipped(benchmark::State& state) {
  for (auto _ : state) {
    auto library = foliage::parse();
    if (!library) state.SkipWithError(library.error().c_str());
    benchmark::DoNotOptimize(library);
  }
  state.counters["bytes"] = static_cast<double>(foliage::builtin_features().size());
}
BENCHMARK(BM_FoliageParseShipped)->Unit(benchmark::kMillisecond);

void BM_FoliagePrepare5000Batches(benchmark::State& state) {
  const auto library = foliage::parse().value();
  const auto instances = forest(library, 5000, 24.0F);
  for (auto _ : state) {
    benchmark::DoNotOptimize(foliage::prepare_batches(instances, library.models.size(), state.range(0) != 0));
  }
  state.counters["instances"] = 5000;
}
BENCHMARK(BM_FoliagePrepare5000Batches)->ArgName("full_shadows")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FoliagePrepare5000Upload(benchmark::State& state) {
  auto stage = testing::FoliageStage::make(testing::headless_gpu(), 1).value();
  const auto library = foliage::parse().value();
  const auto instances = forest(library, 5000, 24.0F);
  for (auto _ : state) {
    stage.renderer().prepare(stage.guard(), instances, std::nullopt, false);
  }
  testing::wait_idle(testing::headless_gpu());
  state.counters["instances"] = 5000;
}
BENCHMARK(BM_FoliagePrepare5000Upload)->Unit(benchmark::kMicrosecond);

// Args: samples.
void BM_FoliageFrame1280x720Trees2000(benchmark::State& state) {
  const auto samples = static_cast<uint32_t>(state.range(0));
  auto stage = testing::FoliageStage::make(testing::headless_gpu(), samples).value();
  const auto library = foliage::parse().value();
  testing::FoliageShot shot;
  shot.camera.mode = camera::CameraMode::Classic;
  shot.camera.viewport = {kWidth, kHeight};
  shot.camera.zoom = 1.0F;
  shot.inputs.frame = testing::foliage_frame(shot.camera);
  shot.instances = forest(library, 2000, 26.0F);
  // The software driver compiles each fragment stage at its first draw.
  if (auto first = stage.draw(shot); !first) {
    state.SkipWithError(first.error().c_str());
    return;
  }
  for (auto _ : state) {
    (void)stage.draw(shot);
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["trees"] = 2000;
}
BENCHMARK(BM_FoliageFrame1280x720Trees2000)
    ->ArgName("samples")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
