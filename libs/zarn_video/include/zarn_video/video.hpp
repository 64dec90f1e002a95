// Smacker video frames: the decoding of one frame's 4x4 blocks into the movie's frame buffer, and
// the decoded frame handed to the movie player.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "zarn_video/bits.hpp"
#include "zarn_video/error.hpp"
#include "zarn_video/huffman.hpp"
#include "zarn_video/palette.hpp"

namespace zarn_video::video {

struct VideoFrame {
  std::vector<std::uint8_t> pixels;             // width * height palette indices, row-major
  std::vector<std::vector<std::int16_t>> audio;  // per audio track of the movie, channels interleaved
  std::uint64_t index = 0;
  palette::PaletteBytes palette{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool keyframe = false;
  bool palette_changed = false;
  std::uint8_t stretch = 0;  // 1: interlaced, 2: doubled, 0: neither

  // 4 bytes per pixel, alpha 255; with `line_count` 2 every row is written twice.
  std::vector<std::uint8_t> expand(unsigned line_count) const;
};

// Decodes one frame's video stream into `buffer` (width * height indices) on top of what it holds.
// Fails with BitstreamEnded "video" when the stream runs out.
std::expected<void, VideoError> decode_frame(bits::BitReader& reader, huffman::VideoTrees& trees,
                                             std::span<std::uint8_t> buffer, std::uint32_t width,
                                             std::uint32_t height, bool smk4);

}  // namespace zarn_video::video
