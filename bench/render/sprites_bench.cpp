// Sprites: packing 10,000 GAF frames into the atlas; the frame's CPU side (handing over and sorting
// 20,000 instances); and whole 1280x720 frames of 5,000 billboards and 2,000 effects on the
// software adapter, one world unit a pixel.
#include <benchmark/benchmark.h>

#include <vector>

#include "zarn_render/sprite_instances.hpp"
#include "zarn_render/sprites.hpp"
#include "zarn_render/testing/sprite_scene.hpp"

namespace {

using namespace zarn_render;

zarn_formats::gaf::GafFrame frame_of(uint32_t w, uint32_t h, uint32_t seed) {
  zarn_formats::gaf::GafFrame frame;
  frame.image = zarn_formats::image::IndexedImage(w, h, 0);
  for (uint32_t i = 0; i < w * h; ++i) {
    const bool drawn = ((i * 2654435761U + seed) >> 7) % 5 != 0;
    frame.image.pixels[i] = static_cast<uint8_t>(i + seed);
    frame.image.opaque[i] = drawn ? 1 : 0;
  }
  frame.x_offset = static_cast<int32_t>(w / 2);
  frame.y_offset = static_cast<int32_t>(h);
  return frame;
}

void BM_AtlasAdd10000GafFrames(benchmark::State& state) {
  std::vector<zarn_formats::gaf::GafFrame> frames;
  for (uint32_t i = 0; i < 64; ++i) frames.push_back(frame_of(12 + i % 29, 10 + (i * 7) % 31, i));
  zarn_formats::image::Palette palette;
  for (size_t i = 0; i < palette.colours.size(); ++i) {
    palette.colours[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i)};
  }
  for (auto _ : state) {
    sprites::SpriteAtlas atlas(4096, 16384);
    for (uint32_t i = 0; i < 10000; ++i) benchmark::DoNotOptimize(atlas.add_gaf(frames[i % frames.size()], palette, false));
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_AtlasAdd10000GafFrames)->Unit(benchmark::kMillisecond);

// 20,000 instances: 4,000 in each run; the translucent two sorted, with and without the mirror.
void BM_PrepareAndSort20000(benchmark::State& state) {
  std::vector<sprites::SpriteInstance> list(4000);
  for (uint32_t i = 0; i < list.size(); ++i) {
    list[i].pos = {static_cast<float>((i * 7919U) % 4096), 0.0F, static_cast<float>((i * 104729U) % 4096)};
    list[i].frame_index = i;
  }
  sprites::SpriteRuns runs;
  const bool mirrored = state.range(0) != 0;
  for (auto _ : state) {
    runs.fill(list, list, list, list, list);
    runs.sort({0.0F, 0.4F, -0.8F, 10.0F},
              mirrored ? std::optional<sprites::Plane>{{0.0F, -0.4F, -0.8F, 10.0F}} : std::nullopt);
    benchmark::DoNotOptimize(runs.instances().data());
  }
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_PrepareAndSort20000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Frame1280x720(benchmark::State& state) {
  const auto& gpu = testing::headless_gpu();
  // One world unit a pixel, as the classic view shows a battle.
  auto scene = testing::SpriteScene::make(
      gpu, {.width = 1280, .height = 720, .extra_billboards = 5000, .extra_effects = 2000, .world_width = 1280.0F});
  if (!scene) {
    state.SkipWithError(scene.error().c_str());
    return;
  }
  for (auto _ : state) {
    scene->prepare();
    const auto encoder = testing::make_encoder(gpu, "sprites");
    scene->encode(encoder);
    testing::submit(gpu, encoder);
    testing::wait_idle(gpu);
  }
  state.counters["instances"] = scene->instance_count();
}
BENCHMARK(BM_Frame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
