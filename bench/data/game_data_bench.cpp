// Game data loading at start-up on a synthetic install of 2,000 unit files, 1,000 weapons and
// 5,000 features: once on one thread and once on every thread of the data-parallel pool. Reports
// the time per unit file and, for the pooled run, the speed-up over the single thread.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <tbb/task_arena.h>

#include <chrono>
#include <memory>
#include <string>

#include "zarn_base/log.hpp"
#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_data/game_data.hpp"
#include "zarn_formats/testing/map_font_writers.hpp"

namespace {

constexpr std::size_t kUnits = 2000;
constexpr std::size_t kWeapons = 1000;
constexpr std::size_t kFeatures = 5000;
constexpr std::size_t kSectionsPerFile = 100;

struct SyntheticInstall {
  zarn_base::testing::TempDir dir;
  zarn_vfs::Vfs vfs;

  SyntheticInstall() {
    zarn_base::log::set_level(spdlog::level::warn);  // one information line per load would drown the report
    for (std::size_t i = 0; i < kUnits; ++i) {
      dir.write(fmt::format("base/units/armunit{:04}.fbi", i), zarn_formats::testing::sample_fbi(i));
    }
    for (std::size_t file = 0; file < kWeapons / kSectionsPerFile; ++file) {
      std::string text;
      for (std::size_t i = file * kSectionsPerFile; i < (file + 1) * kSectionsPerFile; ++i) {
        text += fmt::format(
            "[ARM_LIGHTLASER{}]\r\n{{\r\n\tname=Light Laser;\r\n\trange=230;\r\n\treloadtime=0.5;\r\n"
            "\tweaponvelocity=800;\r\n\tareaofeffect=8;\r\n\tlineofsight=1;\r\n\tbeamweapon=1;\r\n"
            "\tcolor=146;\r\n\tcolor2=148;\r\n\t[DAMAGE]\r\n\t{{\r\n\t\tdefault=40;\r\n\t}}\r\n}}\r\n",
            i);
      }
      dir.write(fmt::format("base/weapons/weapons{:02}.tdf", file), text);
    }
    const char* worlds[] = {"arctic", "desert", "green", "lava", "moon"};
    for (std::size_t file = 0; file < kFeatures / kSectionsPerFile; ++file) {
      std::string text;
      for (std::size_t i = file * kSectionsPerFile; i < (file + 1) * kSectionsPerFile; ++i) {
        text += fmt::format(
            "[Rock{}]\r\n{{\r\n\tworld={};\r\n\tdescription=Rock;\r\n\tcategory=rocks;\r\n\tobject=rock{};\r\n"
            "\tfootprintx=2;\r\n\tfootprintz=2;\r\n\theight=20;\r\n\tblocking=1;\r\n\treclaimable=1;\r\n"
            "\tmetal=15;\r\n\tdamage=500;\r\n}}\r\n",
            i, worlds[file % 5], i % 7);
      }
      dir.write(fmt::format("base/features/{}/rocks{:02}.tdf", worlds[file % 5], file), text);
    }
    if (!vfs.mount_mod_dir(dir / "base", "base")) {
      std::abort();
    }
  }
};

SyntheticInstall& install() {
  static SyntheticInstall shared;
  return shared;
}

double single_thread_seconds = 0;

void BM_GameDataLoad(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const zarn_vfs::Vfs& vfs = install().vfs;
  tbb::task_arena arena(threads);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    arena.execute([&] {
      auto data = zarn_data::GameData::load(vfs);
      benchmark::DoNotOptimize(data);
    });
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double per_load = seconds / static_cast<double>(state.iterations());
  state.counters["threads"] = threads;
  state.counters["us_per_unit_file"] = per_load * 1e6 / kUnits;
  if (threads == 1) {
    single_thread_seconds = per_load;
  } else if (single_thread_seconds > 0) {
    state.counters["speed_up"] = single_thread_seconds / per_load;
  }
}
BENCHMARK(BM_GameDataLoad)
    ->Arg(1)
    ->Arg(tbb::info::default_concurrency())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
