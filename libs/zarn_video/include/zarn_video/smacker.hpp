// Smacker movies (SMK2 and SMK4), as the classic game's intro movies are stored: the container,
// and the movie decoded frame by frame, in order, for the intro movie player. A SmackerVideo
// belongs to one thread; the player's display and soundtrack threads each open their own.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_video/audio.hpp"
#include "zarn_video/error.hpp"
#include "zarn_video/huffman.hpp"
#include "zarn_video/palette.hpp"
#include "zarn_video/video.hpp"

namespace zarn_video::smacker {

inline constexpr std::size_t kAudioSlots = 7;
inline constexpr std::uint64_t kMaxFramePixels = 16ull << 20;

struct SmackerHeader {
  bool smk4 = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t frames = 0;
  std::int32_t frame_rate = 0;  // > 0: milliseconds per frame; < 0: tens of microseconds; 0: 100 ms
  std::uint32_t flags = 0;      // bit 0: ring frame; bit 1: interlaced; bit 2: doubled
  std::array<std::uint32_t, kAudioSlots> audio_sizes{};
  std::uint32_t trees_size = 0;
  std::uint32_t mmap_size = 0;
  std::uint32_t mclr_size = 0;
  std::uint32_t full_size = 0;
  std::uint32_t type_size = 0;
  std::array<std::uint32_t, kAudioSlots> audio_rates{};

  // Fails with Eof for a file shorter than its header, NotSmacker for another signature and
  // Invalid "Smacker header" for a frame size of 0 or over 16 Mi pixels.
  static std::expected<SmackerHeader, VideoError> parse(zarn_base::ByteView data);

  // The length of one frame in microseconds.
  std::uint64_t frame_microseconds() const;
};

struct FrameEntry {
  std::uint64_t offset = 0;  // from the start of the file
  std::uint64_t size = 0;
  std::uint8_t kind = 0;  // bit 0: palette chunk; bit k + 1: audio chunk of track k
  bool keyframe = false;
};

class SmackerVideo {
 public:
  // Opens a movie held in memory (the video keeps the bytes). Fails with the header's errors, Eof
  // for frame tables or a tree block beyond the file, and the trees' errors. A file whose frames
  // run past its end opens with a warning; those frames fail when reached.
  static std::expected<SmackerVideo, VideoError> open(zarn_base::Bytes data);

  // The next frame, or nothing once every frame was taken (the ring frame never is). A failing
  // frame gives a Frame error with its index; the next call goes on with the next frame, on top of
  // what the failed one left in the frame buffer and palette.
  std::expected<std::optional<video::VideoFrame>, VideoError> next_frame();

  const SmackerHeader& header() const { return header_; }
  const std::vector<FrameEntry>& frame_entries() const { return entries_; }
  const std::vector<audio::AudioTrack>& audio_tracks() const { return tracks_; }

 private:
  std::expected<video::VideoFrame, VideoError> decode(std::uint64_t index);

  zarn_base::Bytes data_;
  SmackerHeader header_;
  std::vector<FrameEntry> entries_;
  std::vector<audio::AudioTrack> tracks_;
  std::vector<std::uint64_t> samples_allowed_;  // per track: what the rest of the movie may decode
  huffman::VideoTrees trees_;
  std::vector<std::uint8_t> buffer_;
  palette::PaletteBytes palette_{};
  std::uint64_t next_ = 0;
};

}  // namespace zarn_video::smacker
