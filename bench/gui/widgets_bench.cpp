// The toolkit's widgets at 1280×720: CPU per pass of 2,000 widgets (labels, buttons and text fields in
// equal shares) in a scroll area within an area, and whole frames of it on the software adapter; and
// copying a layer of 5,000 shapes and repainting it elsewhere with a transform and an opacity.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "frame_loop.hpp"
#include "zarn_gui/harness.hpp"
#include "zarn_gui/popups.hpp"
#include "zarn_gui/scroll_area.hpp"

namespace {

using namespace zarn_gui;

constexpr int kWidgets = 2000;
constexpr int kShapes = 5000;

Harness make_harness() {
  HarnessOptions options;
  options.screen_size = {1280.0F, 720.0F};
  auto harness = Harness::create(options);
  if (!harness) std::abort();
  return std::move(*harness);
}

struct Form {
  int widgets = kWidgets;
  std::vector<std::string> texts;
  int clicks = 0;
  void operator()(Context& ctx) {
    texts.resize(static_cast<size_t>(widgets / 3 + 1), "some text");
    Area area;
    area.id = Id::of("form");
    area.fixed_pos = Vec2{20, 20};
    area.fade_in = false;
    area.show(ctx, [&](Region& region) {
      ScrollArea scroll;
      scroll.max_height = 680.0F;
      scroll.max_width = 1240.0F;
      scroll.show(region, [&](Region& inner) {
        for (int i = 0; i < widgets; ++i) {
          switch (i % 3) {
            case 0: inner.label("Label number " + std::to_string(i)); break;
            case 1: clicks += inner.button("Button " + std::to_string(i)).clicked; break;
            default: TextField{.hint = "hint", .width = 300.0F}.show(inner, texts[static_cast<size_t>(i / 3)]); break;
          }
        }
      });
    });
  }
};

void BM_WidgetsPass(benchmark::State& state) {
  Harness harness = make_harness();
  Form form;
  form.widgets = static_cast<int>(state.range(0));
  for (int i = 0; i < 3; ++i) harness.run(std::ref(form));
  size_t vertices = 0;
  for (auto _ : state) {
    const PassOutput& output = harness.run(std::ref(form));
    vertices = 0;
    for (const DrawList& list : output.draw_lists) vertices += list.vertices.size();
  }
  state.counters["widgets"] = static_cast<double>(state.range(0));
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_WidgetsPass)->Arg(kWidgets)->Arg(kWidgets / 4)->Unit(benchmark::kMillisecond);

void BM_WidgetsFrame(benchmark::State& state) {
  Harness harness = make_harness();
  zarn_gui::bench::FrameLoop frames(harness);
  Form form;
  form.widgets = static_cast<int>(state.range(0));
  for (int i = 0; i < 3; ++i) frames.draw(std::ref(form));
  for (auto _ : state) frames.draw(std::ref(form));
  state.counters["widgets"] = static_cast<double>(state.range(0));
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WidgetsFrame)->Arg(kWidgets)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pass that paints `shapes` shapes, copies the layer and repaints it scaled, moved and faded
// (the tessellation of both layers included); against the same pass without the copy.
void BM_LayerCopyRepaint(benchmark::State& state) {
  Harness harness = make_harness();
  const int shapes = static_cast<int>(state.range(0));
  const bool copy = state.range(1) != 0;
  const LayerId source{Order::Middle, 1};
  const LayerId target{Order::Foreground, 2};
  const auto body = [&](Context& ctx) {
    Painter painter = ctx.layer_painter(source);
    for (int i = 0; i < shapes; ++i) {
      const float x = static_cast<float>((i * 37) % 1240);
      const float y = static_cast<float>((i * 53) % 700);
      const Color32 color{static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13), 120, 255};
      if (i % 2 == 0) {
        painter.rect_filled({{x, y}, {x + 30, y + 16}}, CornerRadius::same(3), color);
      } else {
        painter.circle_filled({x, y}, 6.0F, color);
      }
    }
    if (copy) ctx.repaint(target, ctx.layer_shapes(source), {0.5F, {640.0F, 0.0F}}, 0.6F);
  };
  harness.run(body);
  for (auto _ : state) benchmark::DoNotOptimize(harness.run(body).draw_lists.size());
  state.counters["shapes"] = static_cast<double>(shapes);
  state.counters["copied"] = copy ? 1.0 : 0.0;
}
BENCHMARK(BM_LayerCopyRepaint)->Args({kShapes, 1})->Args({kShapes, 0})->Unit(benchmark::kMillisecond);

}  // namespace
