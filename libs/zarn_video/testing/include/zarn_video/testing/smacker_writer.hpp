// Test-side writer of Smacker movies: Huffman tree encoder (with the escape codes of big trees),
// frame builder choosing block kinds from pixels, palette chunks, PCM and DPCM audio. Small movies
// for tests, benchmarks and fuzz seeds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_video/audio.hpp"
#include "zarn_video/palette.hpp"

namespace zarn_video::testing {

// Least-significant-bit-first bit writer.
class BitWriter {
 public:
  void put(std::uint64_t value, unsigned count);
  void put_bit(bool bit) { put(bit ? 1 : 0, 1); }
  // The bytes written, the last one padded with 0 bits.
  const zarn_base::Bytes& bytes() const { return bytes_; }
  std::uint64_t bit_count() const { return bits_; }

 private:
  zarn_base::Bytes bytes_;
  std::uint64_t bits_ = 0;
};

// A Huffman code over symbols, with its shape for writing.
class HuffmanCode {
 public:
  // Builds a code from symbol counts (each above 0); a lone symbol gets a partner so every code
  // has at least one bit.
  explicit HuffmanCode(std::map<std::uint32_t, std::uint64_t> counts);
  // Writes the shape in preorder, calling `leaf` for each leaf's payload.
  template <class Leaf>
  void write_shape(BitWriter& out, Leaf leaf) const {
    write_node(out, root_, leaf);
  }
  void write_code(BitWriter& out, std::uint32_t symbol) const;
  std::size_t leaves() const { return codes_.size(); }

 private:
  struct Node {
    std::int64_t symbol = -1;  // -1 for an inner node
    int zero = -1;
    int one = -1;
  };
  template <class Leaf>
  void write_node(BitWriter& out, int index, Leaf& leaf) const {
    const Node& node = nodes_[static_cast<std::size_t>(index)];
    if (node.symbol >= 0) {
      out.put_bit(false);
      leaf(static_cast<std::uint32_t>(node.symbol));
      return;
    }
    out.put_bit(true);
    write_node(out, node.zero, leaf);
    write_node(out, node.one, leaf);
  }
  std::vector<Node> nodes_;
  int root_ = 0;
  std::map<std::uint32_t, std::pair<std::uint64_t, unsigned>> codes_;  // symbol -> bits, length
};

// Writes a byte tree (present bit, shape, closing bit) for the given byte counts.
void write_byte_tree(BitWriter& out, const HuffmanCode& code);

struct TrackFixture {
  std::uint32_t slot = 0;  // 0-6
  std::uint32_t rate = 22050;
  std::uint32_t channels = 1;
  std::uint32_t bits = 16;
  audio::AudioCodec codec = audio::AudioCodec::Dpcm;
};

// DPCM chunk data for the samples of one chunk (8-bit tracks keep the high byte of each sample).
zarn_base::Bytes dpcm_chunk(const std::vector<std::int16_t>& samples, std::uint32_t channels, std::uint32_t bits);
// A DPCM chunk whose data-present bit is 0: `decoded_bytes` of silence.
zarn_base::Bytes silent_dpcm_chunk(std::uint32_t decoded_bytes);
// Raw PCM chunk data: 16-bit little-endian, or 8-bit unsigned (the high byte of each sample + 128).
zarn_base::Bytes pcm_chunk(const std::vector<std::int16_t>& samples, std::uint32_t bits);

// Palette commands turning `before` into `after` (whose values must be widened 6-bit values):
// skips for unchanged colours, copies of runs found elsewhere in `before`, explicit colours.
zarn_base::Bytes palette_commands(const palette::PaletteBytes& before, const palette::PaletteBytes& after);

struct FrameFixture {
  std::vector<std::uint8_t> pixels{};  // width * height; empty keeps the picture
  std::optional<palette::PaletteBytes> palette{};
  std::optional<zarn_base::Bytes> palette_commands{};  // written instead of those made from `palette`
  // Per track of the movie (in TrackFixture order): samples for a chunk, or none for no chunk.
  std::vector<std::optional<std::vector<std::int16_t>>> audio{};
  // Per track: chunk data written instead of encoding `audio`.
  std::vector<std::optional<zarn_base::Bytes>> raw_audio{};
  std::optional<zarn_base::Bytes> raw_video{};  // written instead of the encoded video stream
  bool keyframe = false;
};

struct MovieFixture {
  std::uint32_t width = 16;
  std::uint32_t height = 16;
  bool smk4 = true;
  std::int32_t frame_rate = 100;
  std::uint32_t flags = 0;  // bit 0 (a ring frame) is set when `ring_frame` is given
  std::vector<TrackFixture> tracks{};
  std::vector<FrameFixture> frames{};
  std::optional<zarn_base::Bytes> ring_frame{};  // raw bytes of a ring frame after the last frame
  bool escapes = true;  // give the big trees escape leaves for recently used values
};

zarn_base::Bytes write_smacker(const MovieFixture& movie);

// A picture of `width` x `height` mixing flat areas, two-colour, doubled and noisy blocks, that
// moves with `phase`.
std::vector<std::uint8_t> sample_picture(std::uint32_t width, std::uint32_t height, std::uint32_t phase);
// A palette of widened 6-bit colours.
palette::PaletteBytes sample_palette(std::uint32_t seed);
// `count` samples of a sine-like wave with noise.
std::vector<std::int16_t> sample_audio(std::size_t count, std::uint32_t seed, bool eight_bit);

}  // namespace zarn_video::testing
