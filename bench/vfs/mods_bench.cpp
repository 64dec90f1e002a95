// The game's start-up mount on a synthetic install (five archives of 20,000 entries and a legacy
// mod in the game folder) with twenty mods, with cold caches (every stamp changed before each run)
// and warm ones; and the throughput of mod content digests.
#include <fcntl.h>
#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include "zarn_base/log.hpp"
#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_vfs/mods.hpp"
#include "zarn_vfs/testing/mod_files.hpp"

namespace {

namespace fs = std::filesystem;
using zarn_vfs::testing::FileList;
using zarn_vfs::testing::write_archive;
using zarn_vfs::testing::write_file;

constexpr int kInstallArchives = 5;
constexpr int kEntriesPerArchive = 20000;
constexpr int kMods = 20;
constexpr std::size_t kDigestFiles = 16;
constexpr std::size_t kDigestFileBytes = 4 << 20;

struct Install {
  zarn_base::testing::TempDir dir;
  fs::path game = dir / "game";
  fs::path builtin = dir / "builtin";
  fs::path settings = dir / "settings";
  std::vector<std::string> enabled;
  std::vector<fs::path> stamped;  // what the caches fingerprint, touched for a cold run

  Install() {
    zarn_base::log::set_level(spdlog::level::warn);  // one line per mounted archive would drown the report
    const char* names[kInstallArchives] = {"kalmur1.hpi", "kalmur2.hpi", "kalmur3.hpi", "kalmur4.hpi", "worlds.hpi"};
    for (int a = 0; a < kInstallArchives; ++a) {
      FileList files;
      for (int e = 0; e < kEntriesPerArchive; ++e) {
        files.emplace_back("units/a" + std::to_string(a) + "_" + std::to_string(e) + ".fbi", "[UNITINFO]");
      }
      write_archive(game / names[a], files);
      stamped.push_back(game / names[a]);
    }
    write_archive(game / "legacy.ufo", {{"unitsl/x.fbi", "x"}, {"unitsl/y.fbi", "y"}});
    stamped.push_back(game / "legacy.ufo");
    write_file(builtin / "maps/readme.txt", "built in");

    const fs::path mods = settings / "mods";
    for (int m = 0; m < kMods; ++m) {
      const std::string id = "mod" + std::to_string(m);
      FileList content;
      for (int f = 0; f < 50; ++f) content.emplace_back("units/" + id + "_" + std::to_string(f) + ".fbi", "x");
      if (m % 4 == 0) {  // a lone archive whose content needs renames
        FileList renamed;
        for (int f = 0; f < 50; ++f) renamed.emplace_back("unitsnew/" + id + std::to_string(f) + ".fbi", "x");
        write_archive(mods / (id + ".hpi"), renamed);
        stamped.push_back(mods / (id + ".hpi"));
      } else if (m % 4 == 1) {  // a folder without a manifest: loose renamed content and an archive
        for (int f = 0; f < 50; ++f) write_file(mods / id / "UnitsNew" / (std::to_string(f) + ".fbi"), "x");
        write_archive(mods / id / "data.hpi", content);
        stamped.push_back(mods / id);
      } else {
        write_file(mods / id / "mod.toml", "id = \"" + id + "\"\nname = \"" + id + "\"\n");
        write_archive(mods / id / "data.hpi", content);
        write_file(mods / id / "gamedata" / (id + ".tdf"), "[x]{}");
      }
      enabled.push_back(id);
    }
  }

  void touch_all(std::int64_t seconds) const {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    for (const auto& path : stamped) ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }

  void start() const {
    auto [mods, problems] = zarn_vfs::mods::scan_folders({settings / "mods"});
    auto mounted = zarn_vfs::mods::mount_enabled(game, builtin, mods, enabled);
    if (!mounted.loaded || mounted.loaded->size() != kMods) {
      throw std::runtime_error("the benchmark's mods did not mount");
    }
    benchmark::DoNotOptimize(mounted.vfs.file_count());
  }
};

const Install& install() {
  static const Install made;
  return made;
}

void BM_StartupColdCaches(benchmark::State& state) {
  const Install& fixture = install();
  std::int64_t seconds = 1'000'000'000;
  for (auto _ : state) {
    state.PauseTiming();
    fixture.touch_all(++seconds);
    state.ResumeTiming();
    fixture.start();
  }
}
BENCHMARK(BM_StartupColdCaches)->Unit(benchmark::kMillisecond);

void BM_StartupWarmCaches(benchmark::State& state) {
  const Install& fixture = install();
  fixture.start();
  for (auto _ : state) {
    fixture.start();
  }
}
BENCHMARK(BM_StartupWarmCaches)->Unit(benchmark::kMillisecond);

void BM_ContentDigests(benchmark::State& state) {
  static const zarn_base::testing::TempDir dir;
  static const zarn_vfs::mods::ModInfo mod = [] {
    std::string content(kDigestFileBytes, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (std::size_t f = 0; f < kDigestFiles; ++f) write_file(dir / "mod/units" / (std::to_string(f) + ".fbi"), content);
    return zarn_vfs::mods::ModInfo{.path = dir / "mod"};
  }();
  for (auto _ : state) {
    auto digests = zarn_vfs::mods::content_digests(mod);
    benchmark::DoNotOptimize(digests);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDigestFiles * kDigestFileBytes));
}
BENCHMARK(BM_ContentDigests)->Unit(benchmark::kMillisecond);

}  // namespace
