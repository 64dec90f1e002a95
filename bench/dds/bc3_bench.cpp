// BC3 encoding speed: a whole mip chain of a 1024x1024 picture, as the model library asks for each
// surfaced texture on its loader thread. Reported as blocks encoded per second on one core.
#include <benchmark/benchmark.h>

#include "zarn_formats/dds.hpp"
#include "zarn_formats/testing/dds_writer.hpp"

namespace {

void Bc3LevelsOf1024(benchmark::State& state) {
  constexpr std::uint32_t kSide = 1024;
  const auto picture = zarn_formats::testing::gradient_picture(kSide, kSide, 1);
  std::uint64_t blocks_per_chain = 0;
  for (std::uint32_t side = kSide; side >= 1; side /= 2) {
    const std::uint64_t across = (side + 3) / 4;
    blocks_per_chain += across * across;
  }
  for (auto _ : state) {
    auto levels = zarn_formats::dds::bc3_levels(picture);
    benchmark::DoNotOptimize(levels);
  }
  state.counters["blocks"] = benchmark::Counter(static_cast<double>(blocks_per_chain * state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(Bc3LevelsOf1024)->Unit(benchmark::kMillisecond);

}  // namespace
