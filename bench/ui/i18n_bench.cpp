// Translation cost: `t` runs for every text of every frame. One million lookups per iteration, in
// English (one flag test) and with a pack of 5,000 translations installed (a read lock and a hash
// lookup), on 1 and on 8 threads; the looked-up texts are half translated, half missing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_ui/i18n.hpp"

namespace {

constexpr int kPackEntries = 5000;
constexpr int kLookups = 1'000'000;

struct Texts {
  zarn_base::testing::TempDir dir;
  std::vector<std::string> english;

  Texts() {
    std::string pack = "[language]\nname = \"Bench\"\n\n[strings]\n";
    for (int n = 0; n < kPackEntries * 2; ++n) {
      english.push_back("Interface text number " + std::to_string(n) + " of the benchmark");
      if (n % 2 == 0) pack += "\"" + english.back() + "\" = \"Translated text " + std::to_string(n) + "\"\n";
    }
    dir.write("lang/xx.toml", pack);
  }
};

Texts& texts() {
  static Texts instance;
  return instance;
}

void install(bool with_pack) {
  const std::vector<std::filesystem::path> folders = {texts().dir / "lang"};
  if (!zarn_ui::i18n::set_language(with_pack ? "xx" : "", folders)) std::abort();
}

void lookups(benchmark::State& state, bool with_pack) {
  const std::vector<std::string>& english = texts().english;
  for (auto _ : state) {
    size_t bytes = 0;
    for (int n = 0; n < kLookups; ++n) bytes += zarn_ui::i18n::t(english[static_cast<size_t>(n) % english.size()]).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
  state.counters["pack_entries"] = benchmark::Counter(with_pack ? kPackEntries : 0, benchmark::Counter::kAvgThreads);
}

void BM_TranslateEnglish(benchmark::State& state) { lookups(state, false); }
void BM_TranslatePack5000(benchmark::State& state) { lookups(state, true); }

void english(const benchmark::State&) { install(false); }
void pack(const benchmark::State&) { install(true); }

BENCHMARK(BM_TranslateEnglish)->Setup(english)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranslatePack5000)->Setup(pack)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
