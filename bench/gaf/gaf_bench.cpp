// Sprite reduction speed in source megapixels per second: the frames of one file reduced one after
// another, and on the worker pool as the effects loader runs them.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include "zarn_formats/gaf/reader.hpp"
#include "zarn_formats/testing/gaf_writer.hpp"
#include "zarn_formats/testing/image_writers.hpp"

namespace {

using zarn_formats::gaf::reader::FrameHeader;
using zarn_formats::gaf::reader::GafReader;

constexpr std::size_t kFrames = 32;

// 32 frames of 512 x 384, compressed like the classic game's effect sprites.
const zarn_base::Bytes& file() {
  static const zarn_base::Bytes bytes = [] {
    zarn_formats::testing::GafEntryFixture entry{.name = "explosion"};
    for (std::size_t i = 0; i < kFrames; ++i) {
      entry.frames.push_back(zarn_formats::testing::sample_frame(512, 384, true, static_cast<std::uint8_t>(i)));
    }
    return zarn_formats::testing::write_gaf({entry});
  }();
  return bytes;
}

void reduce_all(benchmark::State& state, bool parallel) {
  const double factor = static_cast<double>(state.range(0)) / 100.0;
  const auto palette = zarn_formats::testing::sample_palette();
  (void)file();  // made before timing starts
  std::int64_t pixels = 0;
  for (auto _ : state) {
    // A fresh reader per round: the allowance of one reader is spent by a few rounds.
    const auto reader = GafReader::open(file()).value();
    const auto& frames = reader.entries()[0].frames;
    const auto reduce = [&](std::size_t i) {
      auto reduced = reader.reduced(frames[i], palette, factor);
      benchmark::DoNotOptimize(reduced);
    };
    if (parallel) {
      tbb::parallel_for(std::size_t{0}, frames.size(), reduce);
    } else {
      for (std::size_t i = 0; i < frames.size(); ++i) reduce(i);
    }
    for (const FrameHeader& frame : frames) pixels += std::int64_t{frame.width} * frame.height;
  }
  state.counters["megapixels_per_second"] =
      benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}

void BM_GafReduceSerial(benchmark::State& state) { reduce_all(state, false); }
void BM_GafReduceParallel(benchmark::State& state) { reduce_all(state, true); }

// Factors 1, 2.5 and 4.
BENCHMARK(BM_GafReduceSerial)->Arg(100)->Arg(250)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GafReduceParallel)->Arg(100)->Arg(250)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
