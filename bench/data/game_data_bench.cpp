// Game data loading at start-up on a synthetic install of 2,000 unit files, 1,000 weapons and
// 5,000 features: once on one thread and once on every thread of the data-parallel pool. Reports
// the time per unit file and, for the pooled run, the speed-up over the single thread. The same on
// the unit files alone shows the parallel step by itself (weapons and features load in order).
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

  explicit SyntheticInstall(bool units_only) {
    zarn_base::log::set_level(spdlog::level::warn);  // one information line per load would drown the report
    for (std::size_t i = 0; i < kUnits; ++i) {
      dir.write(fmt::format("base/units/armunit{:04}.fbi", i), zarn_formats::testing::sample_fbi(i));
    }
    if (!units_only) {
      write_weapons_and_features();
    }
    if (!vfs.mount_mod_dir(dir / "base", "base")) {
      std::abort();
    }
  }

  void write_weapons_and_features() {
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
  }
};

SyntheticInstall& install(bool units_only) {
  static SyntheticInstall full(false);
  static SyntheticInstall units(true);
  return units_only ? units : full;
}

// The single-thread time of each install, for the speed-up of the pooled run after it.
double single_thread_seconds[2] = {0, 0};

// Arguments: the number of threads, and 1 for an install of unit files only (the parallel step
// alone), 0 for the whole synthetic install.
void BM_GameDataLoad(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const bool units_only = state.range(1) != 0;
  const zarn_vfs::Vfs& vfs = install(units_only).vfs;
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
  state.counters["us_per_unit_file"] = per_load * 1e6 / kUnits;
  double& single = single_thread_seconds[units_only ? 1 : 0];
  if (threads == 1) {
    single = per_load;
  } else if (single > 0) {
    state.counters["speed_up"] = single / per_load;
  }
}
BENCHMARK(BM_GameDataLoad)
    ->ArgNames({"threads", "units_only"})
    ->Args({1, 0})
    ->Args({tbb::info::default_concurrency(), 0})
    ->Args({1, 1})
    ->Args({tbb::info::default_concurrency(), 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
