// Movies written by the tests, decoded by FFmpeg's Smacker decoder as an independent check: every
// frame's picture (through its palette) and every audio track must match ours exactly.
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <iterator>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_video/smacker.hpp"
#include "zarn_video/testing/smacker_writer.hpp"

extern char** environ;

namespace zarn_video::smacker {
namespace {

using audio::AudioCodec;
using testing::FrameFixture;
using testing::MovieFixture;
using testing::TrackFixture;

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a program from an argument vector (no shell) and returns its exit status.
int run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void check_against_ffmpeg(const MovieFixture& movie, const char* name) {
  SCOPED_TRACE(name);
  const std::string ffmpeg = ZARN_FFMPEG;
  ASSERT_TRUE(std::filesystem::exists(ffmpeg)) << "ffmpeg is needed for this check (Debian package ffmpeg)";
  const zarn_base::testing::TempDir dir;
  const zarn_base::Bytes bytes = testing::write_smacker(movie);
  const auto input = dir.write("movie.smk", bytes);

  std::vector<std::string> arguments = {ffmpeg, "-v", "error", "-nostdin", "-i", input.string(),
                                        "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "rgb24",
                                        "-fps_mode", "passthrough", (dir / "video.raw").string()};
  for (std::size_t t = 0; t < movie.tracks.size(); ++t) {
    for (const std::string& argument : {std::string("-map"), fmt::format("0:a:{}", t), std::string("-f"),
                                        std::string("s16le"), std::string("-c:a"), std::string("pcm_s16le"),
                                        (dir / fmt::format("audio{}.raw", t)).string()}) {
      arguments.push_back(argument);
    }
  }
  ASSERT_EQ(run(arguments), 0) << "ffmpeg failed on the movie";

  auto video = SmackerVideo::open(bytes);
  ASSERT_TRUE(video) << video.error();
  std::vector<std::uint8_t> ours_rgb;
  std::vector<std::vector<std::int16_t>> ours_audio(movie.tracks.size());
  while (true) {
    auto frame = video->next_frame();
    ASSERT_TRUE(frame) << frame.error();
    if (!frame->has_value()) break;
    const auto rgba = (*frame)->expand(1);
    for (std::size_t i = 0; i < rgba.size(); i += 4) ours_rgb.insert(ours_rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
    for (std::size_t t = 0; t < ours_audio.size(); ++t) {
      ours_audio[t].insert(ours_audio[t].end(), (*frame)->audio[t].begin(), (*frame)->audio[t].end());
    }
  }
  const std::size_t frame_bytes = std::size_t{movie.width} * movie.height * 3;
  ASSERT_EQ(ours_rgb.size(), movie.frames.size() * frame_bytes);
  const auto theirs_rgb = read_file(dir / "video.raw");
  ASSERT_GE(theirs_rgb.size(), ours_rgb.size());
  for (std::size_t f = 0; f * frame_bytes < ours_rgb.size(); ++f) {
    EXPECT_TRUE(std::equal(ours_rgb.begin() + f * frame_bytes, ours_rgb.begin() + (f + 1) * frame_bytes,
                           theirs_rgb.begin() + f * frame_bytes))
        << "frame " << f;
  }
  for (std::size_t t = 0; t < ours_audio.size(); ++t) {
    const auto raw = read_file(dir / fmt::format("audio{}.raw", t));
    std::vector<std::int16_t> theirs(raw.size() / 2);
    std::memcpy(theirs.data(), raw.data(), theirs.size() * 2);
    EXPECT_EQ(theirs, ours_audio[t]) << "track " << t;
  }
}

MovieFixture movie_for_ffmpeg(bool smk4, std::uint32_t channels, std::uint32_t bits, AudioCodec codec) {
  MovieFixture movie{.width = 64, .height = 48, .smk4 = smk4, .frame_rate = 40,
                  .tracks = {TrackFixture{.slot = 0, .rate = 22050, .channels = channels, .bits = bits, .codec = codec}}};
  for (std::uint32_t f = 0; f < 9; ++f) {
    FrameFixture frame{.pixels = testing::sample_picture(64, 48, f), .keyframe = f == 0};
    if (f % 4 == 0) frame.palette = testing::sample_palette(f);
    frame.audio = {testing::sample_audio(channels * 882, f, bits == 8)};
    movie.frames.push_back(std::move(frame));
  }
  return movie;
}

TEST(SmackerAgainstFfmpeg, FramesPalettesAndAudioMatch) {
  check_against_ffmpeg(movie_for_ffmpeg(true, 2, 16, AudioCodec::Dpcm), "SMK4, 16-bit stereo DPCM");
  check_against_ffmpeg(movie_for_ffmpeg(false, 1, 16, AudioCodec::Dpcm), "SMK2, 16-bit mono DPCM");
  check_against_ffmpeg(movie_for_ffmpeg(true, 2, 8, AudioCodec::Dpcm), "SMK4, 8-bit stereo DPCM");
  check_against_ffmpeg(movie_for_ffmpeg(true, 1, 8, AudioCodec::Dpcm), "SMK4, 8-bit mono DPCM");
  check_against_ffmpeg(movie_for_ffmpeg(true, 2, 16, AudioCodec::Pcm), "SMK4, 16-bit stereo PCM");
  check_against_ffmpeg(movie_for_ffmpeg(false, 1, 8, AudioCodec::Pcm), "SMK2, 8-bit mono PCM");
  MovieFixture plain = movie_for_ffmpeg(true, 1, 16, AudioCodec::Dpcm);
  plain.escapes = false;
  plain.ring_frame = plain.frames.size() > 0 ? std::optional(zarn_base::Bytes(8)) : std::nullopt;
  check_against_ffmpeg(plain, "no escape leaves, ring frame");

  // Runs of 2048, 1024, 512, 256 and 128 blocks.
  MovieFixture wide{.width = 256, .height = 128, .tracks = {}};
  wide.frames.push_back({.pixels = std::vector<std::uint8_t>(256 * 128, 0x2A), .palette = testing::sample_palette(3)});
  std::vector<std::uint8_t> changed(256 * 128, 0x2A);
  std::fill(changed.begin(), changed.begin() + 256 * 4, 0x11);
  std::fill(changed.begin() + 256 * 120, changed.end(), 0x33);
  wide.frames.push_back({.pixels = changed});
  wide.frames.push_back({.pixels = testing::sample_picture(256, 128, 5)});
  check_against_ffmpeg(wide, "long runs");
}

}  // namespace
}  // namespace zarn_video::smacker
