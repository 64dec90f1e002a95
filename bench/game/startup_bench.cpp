// The game program's start-up, from the process's start to the hand-over to the event loop, on the
// synthetic install with twenty enabled mods (the real program, a process per run); and the mod
// digest thread over one mod of 256 MiB (written into a temporary folder). The runs have no display,
// so each ends right at the hand-over, where the game window would open.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "zarn_base/log.hpp"
#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_game/record_mods.hpp"
#include "zarn_game/testing/harness.hpp"
#include "zarn_game/testing/install.hpp"
#include "zarn_vfs/testing/mod_files.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kMods = 20;
constexpr std::size_t kDigestFiles = 64;
constexpr std::size_t kDigestFileBytes = 4 << 20;  // 64 x 4 MiB = 256 MiB

void BM_StartupWithTwentyMods(benchmark::State& state) {
  const zarn_base::testing::TempDir dir;
  const auto root = dir / "profile";
  zarn_solvane::testing::write_install(dir / "game");
  std::string enabled;
  for (int i = 0; i < kMods; ++i) {
    const auto id = "mod" + std::to_string(i);
    const auto folder = root / "mods" / id;
    zarn_vfs::testing::write_file(folder / "mod.toml", "id = \"" + id + "\"\nname = \"Mod " + std::to_string(i) + "\"\n");
    for (int f = 0; f < 8; ++f) {
      zarn_vfs::testing::write_file(folder / "units" / (id + "_" + std::to_string(f) + ".fbi"),
                                    "[UNITINFO]{UnitName=" + id + "U" + std::to_string(f) + ";}");
    }
    zarn_vfs::testing::write_archive(folder / (id + ".hpi"), {{"weapons/" + id + ".tdf", "[W]{range=100;}"}});
    enabled += (i == 0 ? "\"" : ", \"") + id + "\"";
  }
  zarn_vfs::testing::write_file(root / "config.toml", "[mods]\nenabled = [" + enabled + "]\n");
  const zarn_solvane::testing::Launch launch{
      .program = ZARN_SOLVANE_EXE,
      .arguments = {"--game-dir", (dir / "game").string()},
      .environment = {{"HOME", (dir / "home").string()},
                      {"ZARN_PROFILE_ROOT", root.string()},
                      {"ZARN_LOG_REDIRECTED", "1"},
                      {"DISPLAY", ""}}};
  for (auto _ : state) {
    const auto run = zarn_solvane::testing::run_program(launch);
    if (run.timed_out || run.err.find("mods mounted") == std::string::npos) {
      state.SkipWithError(("start-up failed: " + run.err).c_str());
      break;
    }
  }
}
BENCHMARK(BM_StartupWithTwentyMods)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DigestThreadOverA256MiBMod(benchmark::State& state) {
  zarn_base::log::set_level(spdlog::level::warn);
  const zarn_base::testing::TempDir dir;
  zarn_vfs::mods::ModInfo mod;
  mod.manifest.id = "large";
  mod.manifest.name = "Large";
  mod.path = dir / "large";
  std::mt19937_64 random(7);
  std::string content(kDigestFileBytes, '\0');
  for (std::size_t f = 0; f < kDigestFiles; ++f) {
    for (std::size_t i = 0; i + 8 <= content.size(); i += 8) {
      const auto word = random();
      std::memcpy(content.data() + i, &word, 8);
    }
    zarn_vfs::testing::write_file(mod.path / "textures" / ("t" + std::to_string(f) + ".gaf"), content);
  }
  for (auto _ : state) {
    const zarn_solvane::record_mods::InPlay in_play({mod});
    benchmark::DoNotOptimize(in_play.digests());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDigestFiles * kDigestFileBytes));
}
BENCHMARK(BM_DigestThreadOverA256MiBMod)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
