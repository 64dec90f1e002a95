// TDF reading throughput over a few thousand unit-definition-sized texts, as the game data loader
// reads them at start-up. Target: above 100 MB/s on one core.
#include <benchmark/benchmark.h>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/tdf.hpp"
#include "zarn_formats/testing/map_font_writers.hpp"

namespace {

constexpr std::size_t kTexts = 3000;

void BM_TdfParseUnitTexts(benchmark::State& state) {
  std::vector<zarn_base::Bytes> texts;
  std::size_t total_bytes = 0;
  for (std::size_t i = 0; i < kTexts; ++i) {
    texts.push_back(zarn_base::to_bytes(zarn_formats::testing::sample_fbi(i)));
    total_bytes += texts.back().size();
  }
  for (auto _ : state) {
    for (const auto& text : texts) {
      auto document = zarn_formats::tdf::parse_bytes(text);
      benchmark::DoNotOptimize(document);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes));
  state.counters["texts"] = kTexts;
}
BENCHMARK(BM_TdfParseUnitTexts)->Unit(benchmark::kMillisecond);

}  // namespace
