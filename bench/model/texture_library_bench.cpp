// The model texture library's CPU half for 2,000 layers (200 sprite-set entries of 10 frames of
// 64 x 64 random palette noise, remaster included), a skin of 64 pictures of 256 x 256, and placing
// 32 surfaced layers of 512 (BC3) against a device that only counts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "zarn_formats/gaf.hpp"
#include "zarn_render/model/skin_paint.hpp"
#include "zarn_render/model/surfaced.hpp"
#include "zarn_render/model/texture_plan.hpp"

namespace {

using namespace zarn_render::model;

// A ramp of warm greys, one per index.
remaster::Palette ramp_palette() {
  remaster::Palette palette;
  for (std::size_t i = 0; i < palette.colours.size(); ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    palette.colours[i] = {v, static_cast<std::uint8_t>(v * 7 / 8), static_cast<std::uint8_t>(v * 3 / 4)};
  }
  return palette;
}

void BM_TexturePlan2000Layers(benchmark::State& state) {
  std::mt19937 random(3);
  zarn_formats::gaf::Gaf set;
  for (int e = 0; e < 200; ++e) {
    zarn_formats::gaf::GafEntry entry{"tex" + std::to_string(e), {}};
    for (int f = 0; f < 10; ++f) {
      zarn_formats::gaf::GafFrame frame;
      frame.image = zarn_formats::image::IndexedImage(64, 64, 0);
      for (auto& p : frame.image.pixels) {
        p = static_cast<std::uint8_t>(random() % 40);
      }
      entry.frames.push_back(std::move(frame));
    }
    set.entries.push_back(std::move(entry));
  }
  const auto palette = ramp_palette();
  for (auto _ : state) {
    auto plan = plan_textures({&set, 1}, palette, nullptr, banking(2048, std::nullopt));
    benchmark::DoNotOptimize(plan.layers);
  }
  state.SetLabel("2,001 layers");
}
BENCHMARK(BM_TexturePlan2000Layers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SkinOf64Pictures(benchmark::State& state) {
  zarn_skins::Pack pack;
  pack.manifest.id = "bench";
  std::mt19937 random(5);
  for (int i = 0; i < 64; ++i) {
    zarn_skins::Image image{256, 256, std::vector<std::uint8_t>(256 * 256 * 4)};
    for (auto& b : image.rgba) {
      b = static_cast<std::uint8_t>(random());
    }
    pack.images["p" + std::to_string(i)] = std::move(image);
  }
  for (auto _ : state) {
    auto paint = skin::plan(&pack, {8192, 2048});
    benchmark::DoNotOptimize(paint.layers);
  }
  state.SetLabel("64 pictures of 256x256");
}
BENCHMARK(BM_SkinOf64Pictures)->Unit(benchmark::kMillisecond)->UseRealTime();

class CountingDevice : public surfaced::PaintDevice {
 public:
  std::expected<void, std::string> grow(std::uint32_t, std::uint32_t, std::uint32_t) override { return {}; }
  void put(std::uint32_t, std::uint32_t, std::uint32_t, zarn_base::ByteView bytes) override { written += bytes.size(); }
  void release_arrays() override {}
  void make_table(std::uint32_t) override {}
  void write_table(std::uint32_t, std::span<const std::uint32_t>) override {}
  std::size_t written = 0;
};

void BM_PlaceSurfacedLayers(benchmark::State& state) {
  const std::string paths[] = {"a", "b", "c"};
  std::vector<surfaced::Layer> layers(3);
  for (auto& layer : layers) {
    layer.size = 512;
    for (std::uint32_t s = 512;; s /= 2) {
      layer.levels.emplace_back(std::size_t{std::max(s, 4u)} * std::max(s, 4u));
      if (s == 1) {
        break;
      }
    }
  }
  for (auto _ : state) {
    auto device = std::make_shared<CountingDevice>();
    surfaced::PaintArray paint;
    for (int i = 0; i < 32; ++i) {
      paint.room(*device, true, 2048, 1);
      paint.put(*device, layers[static_cast<std::size_t>(i) % 3].levels);
    }
    benchmark::DoNotOptimize(device->written);
  }
  state.SetLabel("32 layers of 512, BC3");
}
BENCHMARK(BM_PlaceSurfacedLayers)->Unit(benchmark::kMicrosecond);

}  // namespace
