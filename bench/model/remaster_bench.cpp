// The texture remaster: a battle's load of 2,000 layers of 64 x 64 on the data-parallel pool, one
// 128 x 128 layer on one thread, and calming a 256 x 256 sprite for the sprite atlas. Pictures are
// random palette noise over a few dozen colours, the hardest case for the cleaning steps.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "zarn_render/model/remaster.hpp"
#include "zarn_render/model/texture_steps.hpp"

namespace {

using namespace zarn_render::model;

remaster::Palette noise_palette() {
  remaster::Palette palette;
  std::mt19937 random(7);
  for (auto& colour : palette.colours) {
    colour = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
  }
  return palette;
}

// `count` pictures of side x side palette indices: blocks of a few colours with scattered specks.
std::vector<std::vector<std::uint8_t>> pictures(std::size_t count, std::uint32_t side) {
  std::mt19937 random(61);
  std::vector<std::vector<std::uint8_t>> out(count, std::vector<std::uint8_t>(std::size_t{side} * side));
  for (auto& picture : out) {
    const auto base = static_cast<std::uint8_t>(random() % 200);
    for (std::uint32_t y = 0; y < side; ++y) {
      for (std::uint32_t x = 0; x < side; ++x) {
        const bool speck = random() % 16 == 0;
        picture[y * side + x] = static_cast<std::uint8_t>(base + (x / 8 + y / 8) % 3 + (speck ? 40 : 0));
      }
    }
  }
  return out;
}

remaster::RemasterInput input_of(const std::vector<std::uint8_t>& picture, std::uint32_t side, std::size_t i) {
  LayerMaterial material;
  material.roughness = 0.61f;
  material.metallic = 0.08f;
  material.mottled = i % 5 == 0;
  material.tread = i % 11 == 0;
  return remaster_request(remaster::Source{picture, side, side}, material, 1.0f);
}

void BM_RemasterBattleLoad(benchmark::State& state) {
  const auto layers = static_cast<std::size_t>(state.range(0));
  const remaster::Palette palette = noise_palette();
  const remaster::LinearTable table = remaster::linear_table();
  const auto frames = pictures(layers, 64);
  std::vector<remaster::RemasterInput> inputs;
  for (std::size_t i = 0; i < layers; ++i) {
    inputs.push_back(input_of(frames[i], 64, i));
  }
  for (auto _ : state) {
    auto maps = remaster_layers(inputs, palette, table);
    benchmark::DoNotOptimize(maps.data());
  }
  state.counters["layers"] = static_cast<double>(layers);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RemasterBattleLoad)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RemasterOneLayer(benchmark::State& state) {
  const remaster::Palette palette = noise_palette();
  const remaster::LinearTable table = remaster::linear_table();
  const auto frames = pictures(1, 128);
  const remaster::RemasterInput input = input_of(frames[0], 128, 1);
  for (auto _ : state) {
    auto maps = remaster::build(input, palette, table);
    benchmark::DoNotOptimize(maps.paint[0].data());
  }
}
BENCHMARK(BM_RemasterOneLayer)->Unit(benchmark::kMillisecond);

void BM_CalmSprite(benchmark::State& state) {
  constexpr std::uint32_t kSide = 256;
  std::mt19937 random(3);
  std::vector<std::uint8_t> sprite(std::size_t{kSide} * kSide * 4);
  for (std::size_t i = 0; i < sprite.size(); i += 4) {
    const std::uint32_t x = (i / 4) % kSide;
    const std::uint32_t y = static_cast<std::uint32_t>(i / 4 / kSide);
    sprite[i] = static_cast<std::uint8_t>(120 + (x / 16) * 4 + random() % 12);
    sprite[i + 1] = static_cast<std::uint8_t>(80 + (y / 16) * 3 + random() % 12);
    sprite[i + 2] = static_cast<std::uint8_t>(60 + random() % 12);
    sprite[i + 3] = (x - 128) * (x - 128) + (y - 128) * (y - 128) < 120 * 120 ? 255 : 0;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::uint8_t> rgba = sprite;
    state.ResumeTiming();
    remaster::calm_sprite(kSide, kSide, rgba);
    benchmark::DoNotOptimize(rgba.data());
  }
  state.counters["pixels"] = static_cast<double>(kSide) * kSide;
}
BENCHMARK(BM_CalmSprite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
