// Smacker decoding speed in frames per second at 640 x 480, with a 16-bit stereo soundtrack.
#include <benchmark/benchmark.h>

#include "zarn_video/smacker.hpp"
#include "zarn_video/testing/smacker_writer.hpp"

namespace {

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 480;
constexpr std::uint32_t kFrames = 30;

const zarn_base::Bytes& movie() {
  static const zarn_base::Bytes bytes = [] {
    using namespace zarn_video::testing;
    MovieFixture fixture{.width = kWidth, .height = kHeight, .frame_rate = 66,
                   .tracks = {TrackFixture{.slot = 0, .rate = 22050, .channels = 2, .bits = 16}}};
    for (std::uint32_t f = 0; f < kFrames; ++f) {
      FrameFixture frame{.pixels = sample_picture(kWidth, kHeight, f), .keyframe = f == 0};
      if (f % 10 == 0) frame.palette = sample_palette(f);
      frame.audio = {sample_audio(2 * 1455, f, false)};
      fixture.frames.push_back(std::move(frame));
    }
    return write_smacker(fixture);
  }();
  return bytes;
}

void BM_SmackerDecode640x480(benchmark::State& state) {
  const zarn_base::Bytes& bytes = movie();  // made before timing starts
  std::int64_t frames = 0;
  for (auto _ : state) {
    auto video = zarn_video::smacker::SmackerVideo::open(bytes).value();
    while (true) {
      auto frame = video.next_frame();
      if (!frame) {
        state.SkipWithError(frame.error().message().c_str());
        return;
      }
      if (!frame->has_value()) break;
      benchmark::DoNotOptimize(frame);
      ++frames;
    }
  }
  if (frames != static_cast<std::int64_t>(state.iterations()) * kFrames) {
    state.SkipWithError("not every frame was decoded");
  }
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SmackerDecode640x480)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
