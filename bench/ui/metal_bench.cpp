// The painted metal look per frame at 1280 × 720: a full-screen backdrop (8 × 6 panels, grime and
// lighting) under 500 slabs (a 25 × 20 grid of 44 × 28-point slabs, all four styles, with grime):
// the CPU side (shape groups built in one toolkit pass) and whole frames rendered off-screen on the
// software device.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "frame.hpp"
#include "zarn_gui/harness.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_ui/grime.hpp"
#include "zarn_ui/metal.hpp"

namespace {

using namespace zarn_gui;
using zarn_bench_ui::screen;
namespace metal = zarn_ui::metal;

constexpr int kColumns = 25;
constexpr int kRows = 20;

void paint(Context& ctx) {
  Painter p = ctx.layer_painter({Order::Background, 1});
  p.add(metal::backdrop(ctx, ctx.screen_rect(), {34, 33, 29, 255}));
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const Rect r = Rect::from_min_size({8.0F + 51.0F * static_cast<float>(col), 8.0F + 35.0F * static_cast<float>(row)},
                                         {44.0F, 28.0F});
      p.add(metal::slab(ctx, r, static_cast<metal::Slab>((row + col) % 4), col % 5 == 0, (col % 3) * 0.5F));
    }
  }
}

void BM_MetalPass500Slabs(benchmark::State& state) {
  Harness harness = screen();
  zarn_bench_ui::time_passes(state, harness, paint);
  state.counters["slabs"] = kColumns * kRows;
}
BENCHMARK(BM_MetalPass500Slabs)->Unit(benchmark::kMillisecond);

void BM_MetalFrame500Slabs(benchmark::State& state) {
  Harness harness = screen();
  zarn_bench_ui::time_frames(state, harness, paint);
  state.counters["slabs"] = kColumns * kRows;
}
BENCHMARK(BM_MetalFrame500Slabs)->Unit(benchmark::kMillisecond);

}  // namespace
