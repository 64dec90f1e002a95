#include "zarn_video/smacker.hpp"

#include <cstring>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "zarn_base/log.hpp"
#include "zarn_base/testing/log_capture.hpp"
#include "zarn_video/testing/smacker_writer.hpp"

namespace zarn_video::smacker {
namespace {

using audio::AudioCodec;
using testing::FrameFixture;
using testing::MovieFixture;
using testing::TrackFixture;
using zarn_base::Bytes;
using Samples = std::vector<std::int16_t>;

// A movie of every feature: SMK4 full-block modes, palette changes, one track of each codec.
MovieFixture sample_movie(std::uint32_t width, std::uint32_t height, std::size_t frames, bool smk4) {
  MovieFixture movie{.width = width, .height = height, .smk4 = smk4, .frame_rate = 50};
  movie.tracks = {TrackFixture{.slot = 0, .rate = 22050, .channels = 2, .bits = 16, .codec = AudioCodec::Dpcm},
                  TrackFixture{.slot = 2, .rate = 11025, .channels = 1, .bits = 8, .codec = AudioCodec::Dpcm},
                  TrackFixture{.slot = 3, .rate = 8000, .channels = 1, .bits = 16, .codec = AudioCodec::Pcm},
                  TrackFixture{.slot = 5, .rate = 8000, .channels = 2, .bits = 8, .codec = AudioCodec::Pcm}};
  for (std::uint32_t f = 0; f < frames; ++f) {
    FrameFixture frame{.pixels = testing::sample_picture(width, height, f), .keyframe = f == 0};
    if (f % 3 == 0) frame.palette = testing::sample_palette(f);
    frame.audio = {testing::sample_audio(2 * 1102, f, false), testing::sample_audio(551, f + 50, true),
                   f % 2 == 0 ? std::optional(testing::sample_audio(400, f + 9, false)) : std::nullopt,
                   testing::sample_audio(2 * 400, f + 3, true)};
    movie.frames.push_back(std::move(frame));
  }
  return movie;
}

TEST(SmackerVideo, DecodesWhatTheWriterEncoded) {
  for (const bool smk4 : {true, false}) {
    for (const bool escapes : {true, false}) {
      SCOPED_TRACE(::testing::Message() << (smk4 ? "SMK4" : "SMK2") << (escapes ? " with" : " without")
                                        << " escapes");
      MovieFixture movie = sample_movie(48, 32, 7, smk4);
      movie.escapes = escapes;
      auto video = SmackerVideo::open(testing::write_smacker(movie));
      ASSERT_TRUE(video) << video.error();
      ASSERT_EQ(video->audio_tracks().size(), 4u);
      EXPECT_EQ(video->audio_tracks()[1],
                (audio::AudioTrack{.index = 2, .rate = 11025, .size = 551, .channels = 1, .bits = 8,
                                   .codec = AudioCodec::Dpcm}));
      palette::PaletteBytes palette{};
      for (std::size_t f = 0; f < movie.frames.size(); ++f) {
        const auto frame = video->next_frame();
        ASSERT_TRUE(frame) << frame.error();
        ASSERT_TRUE(frame->has_value());
        const auto& decoded = **frame;
        const FrameFixture& fixture = movie.frames[f];
        if (fixture.palette) palette = *fixture.palette;
        EXPECT_EQ(decoded.index, f);
        EXPECT_EQ(decoded.pixels, fixture.pixels) << "frame " << f;
        EXPECT_EQ(decoded.palette, palette) << "frame " << f;
        EXPECT_EQ(decoded.palette_changed, fixture.palette.has_value());
        EXPECT_EQ(decoded.keyframe, f == 0);
        for (std::size_t t = 0; t < 4; ++t) {
          EXPECT_EQ(decoded.audio[t], fixture.audio[t].value_or(Samples{})) << "frame " << f << " track " << t;
        }
      }
      const auto end = video->next_frame();
      ASSERT_TRUE(end);
      EXPECT_FALSE(end->has_value());
      EXPECT_FALSE(video->next_frame()->has_value()) << "the end is reported again";
    }
  }
}

TEST(SmackerVideo, ExpandsToRgbaRows) {
  video::VideoFrame frame{.pixels = {0, 1, 1, 0}, .width = 2, .height = 2};
  frame.palette[3] = 10;
  frame.palette[4] = 20;
  frame.palette[5] = 30;
  const std::vector<std::uint8_t> row_a = {0, 0, 0, 255, 10, 20, 30, 255};
  const std::vector<std::uint8_t> row_b = {10, 20, 30, 255, 0, 0, 0, 255};
  std::vector<std::uint8_t> once = row_a, twice = row_a;
  once.insert(once.end(), row_b.begin(), row_b.end());
  twice.insert(twice.end(), row_a.begin(), row_a.end());
  twice.insert(twice.end(), row_b.begin(), row_b.end());
  twice.insert(twice.end(), row_b.begin(), row_b.end());
  EXPECT_EQ(frame.expand(1), once);
  EXPECT_EQ(frame.expand(2), twice);
}

TEST(SmackerVideo, RefusesBadHeaders) {
  const auto header = [](std::string_view signature, std::uint32_t width, std::uint32_t height) {
    Bytes bytes = testing::write_smacker({.width = 4, .height = 4});
    std::memcpy(bytes.data(), signature.data(), 4);
    std::memcpy(bytes.data() + 4, &width, 4);
    std::memcpy(bytes.data() + 8, &height, 4);
    return bytes;
  };
  Bytes hundred = header("SMK2", 4, 4);
  hundred.resize(100);
  struct Case {
    const char* name;
    Bytes file;
    std::string message;
  };
  const Case cases[] = {
      {"three bytes", Bytes(3), "unexpected end of data at offset 0 (needed 4 bytes)"},
      {"RIFF", header("RIFF", 4, 4), "not a Smacker file (signature \"RIFF\")"},
      {"SMK3", header("SMK3", 4, 4), "not a Smacker file (signature \"SMK3\")"},
      {"control bytes", header(std::string_view("\0K\"\\", 4), 4, 4), "not a Smacker file (signature \"\\x00K\\\"\\\\\")"},
      {"100 bytes", hundred, "unexpected end of data at offset 0 (needed 104 bytes)"},
      {"zero width", header("SMK2", 0, 480), "invalid Smacker header: unsupported frame size 0x480"},
      {"too many pixels", header("SMK4", 8192, 4096), "invalid Smacker header: unsupported frame size 8192x4096"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto opened = SmackerVideo::open(c.file);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), c.message);
  }
  EXPECT_TRUE(SmackerHeader::parse(header("SMK4", 4096, 4096)));

  // Tables and trees beyond the file.
  Bytes movie = testing::write_smacker(sample_movie(8, 8, 2, true));
  Bytes tables_cut(movie.begin(), movie.begin() + 104 + 9);
  EXPECT_EQ(SmackerVideo::open(tables_cut).error(), VideoError::eof(104, 10));
  std::uint32_t trees_size;
  std::memcpy(&trees_size, movie.data() + 52, 4);
  Bytes trees_cut(movie.begin(), movie.begin() + 114 + trees_size - 1);
  EXPECT_EQ(SmackerVideo::open(trees_cut).error(), VideoError::eof(114, trees_size));
  // A tree block too short for its trees.
  Bytes short_trees = movie;
  const std::uint32_t one = 1;
  std::memcpy(short_trees.data() + 52, &one, 4);
  EXPECT_EQ(SmackerVideo::open(short_trees).error(), VideoError(BitstreamEnded{"Huffman tree"}));
}

TEST(SmackerVideo, GoesOnAfterABadFrameAndNeverDecodesTheRingFrame) {
  MovieFixture movie = sample_movie(16, 16, 4, true);
  movie.tracks.resize(1);
  movie.frames[1].raw_video = Bytes{};  // the video stream of frame 1 is empty
  movie.frames[1].audio.clear();
  movie.frames[2].palette_commands = Bytes{std::byte{0x7F}, std::byte{0xFE}};  // a copy of 64 from 254
  movie.frames[3].pixels.assign(16 * 16, 0xEE);  // changes every block
  movie.ring_frame = Bytes{std::byte{0xFF}};
  zarn_base::testing::LogCapture log;
  auto video = SmackerVideo::open(testing::write_smacker(movie));
  ASSERT_TRUE(video) << video.error();
  EXPECT_EQ(video->frame_entries().size(), 5u);

  ASSERT_TRUE(video->next_frame());
  const auto bad = video->next_frame();
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "frame 1: video bitstream ended early");
  const auto copy = video->next_frame();
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error().message(), "frame 2: invalid palette chunk: copy of 64 entries from 254 runs past the palette");
  const auto last = video->next_frame();
  ASSERT_TRUE(last) << last.error();
  EXPECT_EQ((*last)->index, 3u);
  EXPECT_EQ((*last)->pixels, movie.frames[3].pixels) << "blocks the frame changes are right again";
  EXPECT_FALSE(video->next_frame()->has_value());
}

TEST(SmackerVideo, FrameChunkErrors) {
  const auto with_frame = [](Bytes frame, std::uint8_t kind) {
    MovieFixture movie{.width = 4, .height = 4, .tracks = {TrackFixture{.slot = 1, .codec = AudioCodec::Pcm}}};
    movie.frames.push_back({.raw_video = Bytes{}});
    Bytes file = testing::write_smacker(movie);
    // Replace the one frame: its size word, its kind and its bytes.
    std::uint32_t trees_size;
    std::memcpy(&trees_size, file.data() + 52, 4);
    file.resize(104 + 5 + trees_size);
    const auto size = static_cast<std::uint32_t>(frame.size());
    std::memcpy(file.data() + 104, &size, 4);
    file[108] = std::byte{kind};
    file.insert(file.end(), frame.begin(), frame.end());
    return file;
  };
  struct Case {
    const char* name;
    Bytes frame;
    std::uint8_t kind;
    std::string message;
  };
  const Case cases[] = {
      {"empty frame with a palette", {}, 1, "frame 0: unexpected end of data at offset 0 (needed 1 bytes)"},
      {"zero palette length", Bytes(4), 1, "frame 0: invalid palette chunk: zero length"},
      {"palette past the frame", {std::byte{2}, std::byte{0}, std::byte{0}, std::byte{0}}, 1,
       "frame 0: unexpected end of data at offset 1 (needed 7 bytes)"},
      {"audio length missing", {}, 4, "frame 0: unexpected end of data at offset 0 (needed 4 bytes)"},
      {"audio length below 4", {std::byte{3}, std::byte{0}, std::byte{0}, std::byte{0}}, 4,
       "frame 0: invalid audio chunk: length 3"},
      {"audio past the frame", {std::byte{12}, std::byte{0}, std::byte{0}, std::byte{0}}, 4,
       "frame 0: unexpected end of data at offset 4 (needed 8 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto video = SmackerVideo::open(with_frame(c.frame, c.kind));
    ASSERT_TRUE(video) << video.error();
    const auto frame = video->next_frame();
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error().message(), c.message);
  }

  // A truncated movie opens with a warning; its missing frame fails when reached.
  zarn_base::testing::LogCapture log;
  Bytes movie = testing::write_smacker(sample_movie(8, 8, 2, true));
  movie.resize(movie.size() - 1);
  auto video = SmackerVideo::open(movie);
  ASSERT_TRUE(video) << video.error();
  EXPECT_TRUE(log.contains("zarn_video::smacker", spdlog::level::warn,
                           fmt::format("Smacker file is truncated: frames need {} bytes, file has {}",
                                       movie.size() + 1, movie.size())));
  ASSERT_TRUE(video->next_frame());
  const auto missing = video->next_frame();
  ASSERT_FALSE(missing);
  ASSERT_NE(missing.error().as<Frame>(), nullptr);
  EXPECT_EQ(missing.error().as<Frame>()->index, 1u);
  EXPECT_NE(missing.error().as<Frame>()->error->as<Eof>(), nullptr);
}

TEST(SmackerVideo, BinkTracksAreSilent) {
  zarn_base::testing::LogCapture log;
  MovieFixture movie{.width = 4, .height = 4, .tracks = {TrackFixture{.slot = 4, .codec = AudioCodec::Bink}}};
  movie.frames.push_back({.pixels = std::vector<std::uint8_t>(16, 3), .raw_audio = {Bytes(10)}});
  auto video = SmackerVideo::open(testing::write_smacker(movie));
  ASSERT_TRUE(video) << video.error();
  EXPECT_TRUE(log.contains("zarn_video::smacker", spdlog::level::warn,
                           "audio track 4 uses unsupported Bink audio and will be silent"));
  const auto frame = video->next_frame();
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_TRUE((*frame)->audio.at(0).empty());
}

TEST(SmackerVideo, TotalAudioIsBoundedByTheMovieLength) {
  // Two frames of 50 ms at 22050 Hz mono: 0.1 s of movie and 2 s of slack allow 46305 samples. Each
  // chunk declares 16 Mi bytes of silence: the first is refused, the picture still decodes, and
  // small chunks after it are still accepted.
  MovieFixture movie{.width = 4, .height = 4, .frame_rate = 50,
                  .tracks = {TrackFixture{.slot = 0, .rate = 22050, .channels = 1, .bits = 16}}};
  movie.frames.push_back({.pixels = std::vector<std::uint8_t>(16, 1), .raw_audio = {testing::silent_dpcm_chunk(16 << 20)}});
  movie.frames.push_back({.pixels = std::vector<std::uint8_t>(16, 2), .raw_audio = {testing::silent_dpcm_chunk(200)}});
  auto video = SmackerVideo::open(testing::write_smacker(movie));
  ASSERT_TRUE(video) << video.error();
  const auto hostile = video->next_frame();
  ASSERT_FALSE(hostile);
  EXPECT_EQ(hostile.error().message(),
            "frame 0: invalid audio chunk: track 0 decodes more audio than a movie of its length holds");
  const auto fine = video->next_frame();
  ASSERT_TRUE(fine) << fine.error();
  EXPECT_EQ((*fine)->pixels, std::vector<std::uint8_t>(16, 2));
  EXPECT_EQ((*fine)->audio[0], Samples(100, 0));
}

}  // namespace
}  // namespace zarn_video::smacker

namespace zarn_video::smacker {
namespace {

TEST(SmackerVideo, BlockWalkLongRunsAndPartialBlocks) {
  // 256 x 128 pixels: 2048 blocks, covered by one solid run of the longest length, then runs of
  // 128 and of fewer blocks.
  MovieFixture wide{.width = 256, .height = 128};
  wide.frames.push_back({.pixels = std::vector<std::uint8_t>(256 * 128, 0x2A)});
  std::vector<std::uint8_t> changed(256 * 128, 0x2A);
  std::fill(changed.begin(), changed.begin() + 256 * 4, 0x11);  // the first row of 64 blocks
  std::fill(changed.begin() + 256 * 120, changed.end(), 0x33);
  wide.frames.push_back({.pixels = changed});
  auto video = SmackerVideo::open(testing::write_smacker(wide));
  ASSERT_TRUE(video) << video.error();
  for (const FrameFixture& fixture : wide.frames) {
    const auto frame = video->next_frame();
    ASSERT_TRUE(frame) << frame.error();
    EXPECT_EQ((*frame)->pixels, fixture.pixels);
  }

  // 6 x 6 pixels hold one block: the last two columns and rows are never written.
  MovieFixture small{.width = 6, .height = 6};
  std::vector<std::uint8_t> pixels(36, 9);
  small.frames.push_back({.pixels = pixels});
  auto six = SmackerVideo::open(testing::write_smacker(small));
  ASSERT_TRUE(six) << six.error();
  const auto frame = six->next_frame();
  ASSERT_TRUE(frame) << frame.error();
  for (std::size_t y = 0; y < 6; ++y) {
    for (std::size_t x = 0; x < 6; ++x) {
      EXPECT_EQ((*frame)->pixels[y * 6 + x], x < 4 && y < 4 ? 9 : 0) << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace zarn_video::smacker

namespace zarn_video::smacker {
namespace {

TEST(SmackerVideo, FrameTableWords) {
  // The two low bits of a size word are flags: 0x103 is a key frame of 256 bytes.
  MovieFixture movie{.width = 4, .height = 4};
  movie.frames.push_back({.pixels = std::vector<std::uint8_t>(16, 5)});
  movie.frames.push_back({.pixels = std::vector<std::uint8_t>(16, 6)});
  Bytes file = testing::write_smacker(movie);
  const std::uint32_t word = 0x103;
  std::memcpy(file.data() + 104, &word, 4);
  zarn_base::testing::LogCapture log;
  const auto video = SmackerVideo::open(file);
  ASSERT_TRUE(video) << video.error();
  const FrameEntry& first = video->frame_entries()[0];
  EXPECT_EQ(first.size, 256u);
  EXPECT_TRUE(first.keyframe);
  EXPECT_EQ(video->frame_entries()[1].offset, first.offset + 256);
}

TEST(SmackerVideo, LogsUnusedVideoData) {
  // With every tree absent, blocks decode as two-colour blocks of colour 0 without reading a bit:
  // the 8 bytes of the frame's video are left over.
  zarn_base::testing::LogCapture log;
  zarn_base::log::set_level(spdlog::level::debug);
  MovieFixture movie{.width = 8, .height = 8};
  movie.frames.push_back({.raw_video = Bytes(8, std::byte{0xFF})});
  auto video = SmackerVideo::open(testing::write_smacker(movie));
  ASSERT_TRUE(video) << video.error();
  const auto frame = video->next_frame();
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ((*frame)->pixels, std::vector<std::uint8_t>(64, 0));
  EXPECT_TRUE(log.contains("zarn_video::smacker", spdlog::level::debug, "frame 0: 64 bits of video data left unused"));
}

}  // namespace
}  // namespace zarn_video::smacker
