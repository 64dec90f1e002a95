// Smacker audio: the tracks a movie declares and the decoding of one frame's audio chunk (raw PCM
// or Smacker's Huffman-coded differences) into signed 16-bit samples. Pure functions: any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_video/error.hpp"

namespace zarn_video::audio {

// The most bytes one audio chunk may declare it decodes to.
inline constexpr std::uint64_t kMaxChunkBytes = 16ull << 20;

enum class AudioCodec { Pcm, Dpcm, Bink };

struct AudioTrack {
  std::uint32_t index = 0;  // the track's slot in the header, 0-6
  std::uint32_t rate = 0;   // hertz
  std::uint32_t size = 0;   // the header's audio size for the slot
  std::uint32_t channels = 1;
  std::uint32_t bits = 8;
  AudioCodec codec = AudioCodec::Pcm;
  friend bool operator==(const AudioTrack&, const AudioTrack&) = default;
};

// Appends the chunk's samples (channels interleaved) to `samples`. Fails with Eof, BitstreamEnded
// "audio" or Invalid "audio chunk" (an implausible decoded size, a chunk whose layout differs from
// its track's, a size that is not a whole number of samples), and when the chunk would take
// `samples_allowed` below zero: "track {index} decodes more audio than a movie of its length holds".
// Bink chunks append nothing.
std::expected<void, VideoError> decode_chunk(zarn_base::ByteView data, const AudioTrack& track,
                                             std::vector<std::int16_t>& samples,
                                             std::uint64_t samples_allowed = std::numeric_limits<std::uint64_t>::max());

}  // namespace zarn_video::audio
