// The interface layer at 1280×720 on the software adapter: a page of 2,000 shapes and 300 text rows
// (CPU per pass: painting, layout from the galley cache, tessellation; and whole frames per second:
// the pass plus the renderer's upload, encoding and the card's work), and a cold glyph-cache fill of
// 2,000 glyphs.
#include <benchmark/benchmark.h>

#include <string>

#include "frame_loop.hpp"
#include "zarn_gui/harness.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

using namespace zarn_gui;

constexpr float kWidth = 1280.0F;
constexpr float kHeight = 720.0F;
constexpr int kShapes = 2000;
constexpr int kTextRows = 300;

// `shapes` shapes (rounded and stroked rectangles, circles, segments, a soft shadow every 50th) and
// `rows` rows of text of about 40 characters in three sizes.
void page(Context& ctx, int shapes = kShapes, int rows = kTextRows) {
  Painter painter = ctx.layer_painter({Order::Background, 1});
  for (int i = 0; i < shapes; ++i) {
    const float x = static_cast<float>((i * 37) % 1240);
    const float y = static_cast<float>((i * 53) % 700);
    const Color32 color{static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13), 120, 255};
    switch (i % 4) {
      case 0:
        painter.add(Shape{RectShape{.rect = {{x, y}, {x + 40, y + 20}}, .radius = CornerRadius::same(4), .fill = color,
                                    .stroke = {1.0F, Color32::black()}, .blur_width = i % 50 == 0 ? 12.0F : 0.0F}});
        break;
      case 1: painter.circle_filled({x, y}, 9.0F, color); break;
      case 2: painter.line_segment({x, y}, {x + 30, y + 12}, {2.0F, color}); break;
      default: painter.rect_filled({{x, y}, {x + 16, y + 16}}, {}, color); break;
    }
  }
  Painter text = ctx.layer_painter({Order::Foreground, 1});
  Fonts& fonts = ctx.fonts();
  for (int row = 0; row < rows; ++row) {
    TextFormat format;
    format.size = 11.0F + static_cast<float>(row % 3) * 2.0F;
    const auto galley = fonts.layout_no_wrap("Row " + std::to_string(row) + ": the quick brown fox jumps over", format);
    text.galley({static_cast<float>((row / 60) * 256), static_cast<float>((row % 60) * 12)}, galley);
  }
}

Harness make_harness() {
  HarnessOptions options;
  options.screen_size = {kWidth, kHeight};
  auto harness = Harness::create(options);
  if (!harness) std::abort();
  return std::move(*harness);
}

void BM_PagePass(benchmark::State& state) {
  const auto body = [&](Context& ctx) { page(ctx, static_cast<int>(state.range(0)), static_cast<int>(state.range(1))); };
  Harness harness = make_harness();
  harness.run(body);
  size_t vertices = 0;
  for (auto _ : state) {
    const PassOutput& output = harness.run(body);
    vertices = 0;
    for (const DrawList& list : output.draw_lists) vertices += list.vertices.size();
  }
  state.counters["shapes"] = static_cast<double>(state.range(0));
  state.counters["text_rows"] = static_cast<double>(state.range(1));
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_PagePass)->Args({kShapes, kTextRows})->Args({kShapes / 4, kTextRows / 4})->Unit(benchmark::kMillisecond);

void BM_PageFrame(benchmark::State& state) {
  Harness harness = make_harness();
  zarn_gui::bench::FrameLoop frames(harness);
  const auto body = [&](Context& ctx) { page(ctx, static_cast<int>(state.range(0)), static_cast<int>(state.range(1))); };
  frames.draw(body);  // the pipeline, the atlases and the glyphs are made once
  for (auto _ : state) frames.draw(body);
  state.counters["shapes"] = static_cast<double>(state.range(0));
  state.counters["text_rows"] = static_cast<double>(state.range(1));
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PageFrame)
    ->Args({kShapes, kTextRows})
    ->Args({kShapes, 0})
    ->Args({0, kTextRows})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 2,000 glyphs: 500 characters (Latin, Greek, Cyrillic) at 4 sizes, rasterised into a new cache.
void BM_GlyphCacheColdFill(benchmark::State& state) {
  std::vector<char32_t> characters;
  for (char32_t c = 0x21; c < 0x7F; ++c) characters.push_back(c);
  for (char32_t c = 0xA1; c < 0x180; ++c) characters.push_back(c);
  for (char32_t c = 0x391; characters.size() < 500 && c < 0x4FF; ++c) characters.push_back(c);
  const FontDefinitions definitions = FontDefinitions::defaults();
  size_t filled = 0;
  for (auto _ : state) {
    GlyphCache cache;
    if (!cache.load(definitions)) std::abort();
    const uint32_t face = *cache.face_index("DejaVuSans");
    for (const uint32_t size_64ths : {11U * 64, 14U * 64, 18U * 64, 26U * 64}) {
      for (const char32_t c : characters) {
        benchmark::DoNotOptimize(cache.glyph({face, cache.glyph_index(face, c), size_64ths}));
      }
    }
    filled = cache.glyph_count();
  }
  state.counters["glyphs"] = static_cast<double>(filled);
  state.counters["glyphs_per_second"] =
      benchmark::Counter(static_cast<double>(filled * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlyphCacheColdFill)->Unit(benchmark::kMillisecond);

}  // namespace
