// Placing 32 surfaced layers of 512 (all mip levels) on the software device: the arrays' growth and
// the texture writes, BC3 where the adapter has it and 8-bit RGBA, waited for on the card.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "zarn_render/surface_paint_gpu.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

using namespace zarn_render::model::surfaced;

std::vector<zarn_base::Bytes> levels_of(bool compressed) {
  std::vector<zarn_base::Bytes> levels;
  for (std::uint32_t s = kSmallSide; s > 0; s /= 2) {
    const std::size_t blocks = (s + 3) / 4;
    levels.emplace_back(compressed ? blocks * blocks * 16 : std::size_t{s} * s * 4, std::byte{0x5a});
  }
  return levels;
}

void BM_PlaceSurfacedLayersOnTheCard(benchmark::State& state) {
  const auto& gpu = zarn_render::testing::headless_gpu();
  const bool compressed = state.range(0) != 0;
  if (compressed && !GpuPaintDevice::has_bc(gpu.device())) {
    state.SkipWithError("the adapter has no BC compression");
    return;
  }
  const auto levels = levels_of(compressed);
  GpuPaintDevice device(gpu, compressed);
  for (auto _ : state) {
    device.release_arrays();
    PaintArray paint;
    for (int i = 0; i < 32; ++i) {
      paint.room(device, compressed, device.max_layers(), 1);
      paint.put(device, levels);
    }
    zarn_render::testing::wait_idle(gpu);
  }
  state.SetLabel(compressed ? "32 layers of 512, BC3" : "32 layers of 512, RGBA (two growths)");
}
BENCHMARK(BM_PlaceSurfacedLayersOnTheCard)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
