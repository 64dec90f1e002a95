// Installing the interface fonts into a context (English): building the definitions (three interface
// faces of the built-in variable fonts, the two default faces, six families) and loading them into
// the toolkit's glyph cache, without CJK faces and with the two regular CJK faces (simplified Chinese
// and Korean) found in a Noto-style collection (fontTools-written, 4 faces; read once, as a system
// file is).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_gui/testing/script.hpp"
#include "zarn_ui/fonts.hpp"
#include "zarn_ui/testing/fonts.hpp"

namespace {

namespace theme = zarn_ui::theme;

void BM_InstallFonts(benchmark::State& state) {
  const bool with_cjk = state.range(0) != 0;
  const zarn_base::testing::TempDir noto;
  zarn_ui::testing::place_font("cjk-regular.ttc", noto.path(), "NotoSansCJK-Regular.ttc");
  unsetenv("WINDIR");
  theme::detail::noto_folders() =
      with_cjk ? std::vector<std::filesystem::path>{noto.path()} : std::vector<std::filesystem::path>{};
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  zarn_gui::Context& ctx = harness.context();
  for (auto _ : state) benchmark::DoNotOptimize(theme::install_fonts(ctx));
  state.counters["faces"] = static_cast<double>(ctx.fonts().definitions().font_data.size());
  state.SetLabel(with_cjk ? "with CJK faces" : "without CJK faces");
}

BENCHMARK(BM_InstallFonts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
