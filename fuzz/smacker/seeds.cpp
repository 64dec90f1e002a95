#include "seeds.hpp"
#include "zarn_video/testing/smacker_writer.hpp"

ZARN_FUZZ_SEEDS(smacker) {
  using namespace zarn_video::testing;
  using zarn_video::audio::AudioCodec;
  const auto movie = [](bool smk4, std::uint32_t channels, std::uint32_t bits, AudioCodec codec) {
    MovieFixture fixture{.width = 16, .height = 12, .smk4 = smk4,
                   .tracks = {TrackFixture{.slot = 0, .rate = 11025, .channels = channels, .bits = bits, .codec = codec}}};
    for (std::uint32_t f = 0; f < 3; ++f) {
      FrameFixture frame{.pixels = sample_picture(16, 12, f)};
      if (f != 1) frame.palette = sample_palette(f);
      frame.audio = {sample_audio(channels * 40, f, bits == 8)};
      fixture.frames.push_back(std::move(frame));
    }
    return write_smacker(fixture);
  };
  return {
      {"smk4-dpcm16-stereo", movie(true, 2, 16, AudioCodec::Dpcm)},
      {"smk2-dpcm8-mono", movie(false, 1, 8, AudioCodec::Dpcm)},
      {"smk4-pcm16", movie(true, 1, 16, AudioCodec::Pcm)},
  };
}
