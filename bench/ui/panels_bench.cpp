// Panels at 1280 × 720: ten panels with footers, each with 50 table rows in its capped, scrolling
// body (500 rows), under three stacked modal dialogs; the CPU side (one interface pass) and whole
// frames on the software device. And the first build of a glowing title's glow at 96 points and
// 2 pixels per point (glyph coverage, blur and upload), each on a fresh context.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "frame.hpp"
#include "zarn_gui/area.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_ui/fonts.hpp"
#include "zarn_ui/panel.hpp"

namespace {

using namespace zarn_gui;
namespace panel = zarn_ui::panel;

constexpr int kPanels = 10;
constexpr int kRowsEach = 50;
constexpr int kModals = 3;

void scene(Context& ctx) {
  for (int i = 0; i < kPanels; ++i) {
    const std::string name = "panel " + std::to_string(i);
    Area area = Area::anchored(Id::of(name), {0.0F, 0.0F},
                               {8.0F + 250.0F * static_cast<float>(i % 5), 8.0F + 350.0F * static_cast<float>(i / 5)});
    area.fade_in = false;
    area.show(ctx, [&](Region& r) {
      const panel::Panel p{.title = "RECORDS", .width = 180.0F, .max_height = 340.0F, .exit = panel::PanelExit::Close};
      p.show_with_footer(
          r, 40.0F,
          [&](Region& body) {
            for (int row = 0; row < kRowsEach; ++row) {
              panel::row(body, row == 3, true, panel::RowIndex{static_cast<uint64_t>(row + 1), kRowsEach},
                         {.text = "Battle " + std::to_string(row + 1)}, std::nullopt, std::nullopt);
            }
          },
          [](Region& footer) { panel::hero_button(footer, "OPEN", true, 180.0F, 40.0F); });
    });
  }
  for (int m = 0; m < kModals; ++m) {
    const panel::Panel p{.title = "ARE YOU SURE?", .width = 320.0F - 40.0F * static_cast<float>(m)};
    panel::modal_with_footer(
        ctx, "modal " + std::to_string(m), p, true, [](Region& body) { body.label("Nothing will be kept."); },
        [](Region& footer) { return panel::hero_button(footer, "YES", true, 120.0F, 40.0F).clicked; }, 40.0F);
  }
}

void BM_PanelsPass(benchmark::State& state) {
  Harness harness = zarn_bench_ui::screen();
  for (int i = 0; i < 4; ++i) harness.run(scene);
  zarn_bench_ui::time_passes(state, harness, scene);
}
BENCHMARK(BM_PanelsPass)->Unit(benchmark::kMillisecond);

void BM_PanelsFrame(benchmark::State& state) {
  Harness harness = zarn_bench_ui::screen();
  for (int i = 0; i < 4; ++i) harness.run(scene);
  zarn_bench_ui::time_frames(state, harness, scene);
}
BENCHMARK(BM_PanelsFrame)->Unit(benchmark::kMillisecond);

void BM_GlowTitleFirstBuild(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    HarnessOptions options;
    options.screen_size = {1280.0F, 720.0F};
    options.pixels_per_point = 2.0F;
    auto harness = Harness::create(options);
    if (!harness) std::abort();
    zarn_ui::theme::install_fonts(harness->context());
    harness->run([](Context&) {});
    state.ResumeTiming();
    harness->run([](Context& ctx) {
      Area area = Area::anchored(Id::of("banner"), {0.5F, 0.0F});
      area.fade_in = false;
      area.show(ctx, [](Region& r) {
        r.set_width(900.0F);
        panel::glow_title(r, "VICTORY", {242, 210, 124, 255}, 96.0F);
      });
    });
  }
}
BENCHMARK(BM_GlowTitleFirstBuild)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
