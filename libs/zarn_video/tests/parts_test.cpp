// Trees, palette chunks and audio chunks on their own.
#include <gtest/gtest.h>

#include "zarn_base/log.hpp"
#include "zarn_base/testing/log_capture.hpp"
#include "zarn_video/audio.hpp"
#include "zarn_video/huffman.hpp"
#include "zarn_video/palette.hpp"
#include "zarn_video/testing/smacker_writer.hpp"

namespace zarn_video {
namespace {

using audio::AudioCodec;
using audio::AudioTrack;
using testing::BitWriter;
using testing::HuffmanCode;
using zarn_base::Bytes;
using Samples = std::vector<std::int16_t>;

// A byte tree shape of `leaves` leaves: a left-leaning comb.
Bytes comb_byte_tree(std::size_t leaves) {
  BitWriter out;
  out.put_bit(true);
  for (std::size_t i = 0; i + 1 < leaves; ++i) out.put_bit(true);
  for (std::size_t i = 0; i < leaves; ++i) {
    out.put_bit(false);
    out.put(i & 0xFF, 8);
  }
  out.put_bit(false);
  return out.bytes();
}

TEST(Huffman, ByteTreeLeafLimit) {
  const Bytes widest = comb_byte_tree(256);
  bits::BitReader full(widest, "Huffman tree");
  const auto accepted = huffman::ByteTree::read(full);
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_EQ(accepted->tree().table_bits(), 12u);

  const Bytes too_wide = comb_byte_tree(257);
  bits::BitReader over(too_wide, "Huffman tree");
  EXPECT_EQ(huffman::ByteTree::read(over).error(),
            VideoError::invalid("Huffman tree", "more than 256 leaves"));

  // A deep comb decodes its deepest leaves past the table, bit by bit: in preorder, leaf 0 has
  // the code of 39 zeros and leaf i above 0 that of 39 - i zeros and a one.
  const Bytes tree = comb_byte_tree(40);
  BitWriter codes;
  for (const unsigned leaf : {0u, 5u, 20u, 38u}) {
    for (unsigned i = 0; i < (leaf == 0 ? 39 : 39 - leaf); ++i) codes.put_bit(false);
    if (leaf != 0) codes.put_bit(true);
  }
  bits::BitReader reader(tree, "Huffman tree");
  const auto comb = huffman::ByteTree::read(reader);
  ASSERT_TRUE(comb) << comb.error();
  const Bytes code_bytes = codes.bytes();
  bits::BitReader code_reader(code_bytes, "video");
  for (const unsigned leaf : {0u, 5u, 20u, 38u}) {
    EXPECT_EQ(comb->decode(code_reader).value(), leaf);
  }
  EXPECT_EQ(comb->decode(code_reader).error(), VideoError(BitstreamEnded{"video"}));
}

TEST(Huffman, AbsentTreesDecodeZeroWithoutReading) {
  const Bytes zero{std::byte{0}};
  bits::BitReader reader(zero, "Huffman tree");
  auto big = huffman::BigTree::read(reader, huffman::kBigTreeLeaves);
  ASSERT_TRUE(big) << big.error();
  auto bytes = huffman::ByteTree::read(reader);
  ASSERT_TRUE(bytes) << bytes.error();
  const Bytes nothing;
  bits::BitReader empty(nothing, "video");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(big->decode(empty).value(), 0);
    EXPECT_EQ(bytes->decode(empty).value(), 0);
  }
}

TEST(Huffman, BigTreeCacheOfRecentValues) {
  // Leaves 5, 7 and escape e0 = 0x0100 (cache slot 0); e1 and e2 match no leaf.
  HuffmanCode low({{5, 1}, {7, 1}, {0, 1}});
  HuffmanCode high({{0, 2}, {1, 1}});
  HuffmanCode shape({{5, 1}, {7, 1}, {0x100, 1}});
  BitWriter out;
  out.put_bit(true);
  testing::write_byte_tree(out, low);
  testing::write_byte_tree(out, high);
  out.put(0x100, 16);
  out.put(0x200, 16);
  out.put(0x300, 16);
  shape.write_shape(out, [&](std::uint32_t value) {
    low.write_code(out, value & 0xFF);
    high.write_code(out, value >> 8);
  });
  out.put_bit(false);
  for (const std::uint32_t value : {5u, 7u, 5u, 0x100u, 5u, 0x100u}) shape.write_code(out, value);

  bits::BitReader reader(out.bytes(), "Huffman tree");
  auto tree = huffman::BigTree::read(reader, huffman::kBigTreeLeaves);
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(tree->values().size(), 5u) << "two unused slots get entries of their own";
  const auto cached = [&] {
    const auto& last = tree->last();
    return std::array<std::uint16_t, 3>{tree->values()[last[0]], tree->values()[last[1]], tree->values()[last[2]]};
  };
  EXPECT_EQ(tree->decode(reader).value(), 5);
  EXPECT_EQ(tree->decode(reader).value(), 7);
  EXPECT_EQ(tree->decode(reader).value(), 5);
  EXPECT_EQ(cached(), (std::array<std::uint16_t, 3>{5, 7, 5}));
  EXPECT_EQ(tree->decode(reader).value(), 5) << "the escape leaf repeats the most recent value";
  EXPECT_EQ(tree->decode(reader).value(), 5);
  EXPECT_EQ(cached(), (std::array<std::uint16_t, 3>{5, 7, 5})) << "a repeated value leaves the cache as it was";
  tree->reset_cache();
  EXPECT_EQ(tree->decode(reader).value(), 0);
}

TEST(Palette, Commands) {
  zarn_base::testing::LogCapture log;
  zarn_base::log::set_level(spdlog::level::debug);
  palette::PaletteBytes colours{};
  ASSERT_TRUE(palette::apply(Bytes{std::byte{0x3F}, std::byte{0x00}, std::byte{0x20}}, colours));
  EXPECT_EQ((std::array{colours[0], colours[1], colours[2]}), (std::array<std::uint8_t, 3>{255, 0, 130}));
  EXPECT_TRUE(log.contains("zarn_video::palette", spdlog::level::debug, "palette chunk ended after 1 entries"));

  // Skip 2, then copy 2 from colour 0 as it was before the chunk, while colour 0 changes.
  palette::PaletteBytes before{};
  for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint8_t>(i);
  palette::PaletteBytes after = before;
  ASSERT_TRUE(palette::apply(Bytes{std::byte{0x81}, std::byte{0x41}, std::byte{0}, std::byte{0x80 | 0x7F},
                                   std::byte{0x80 | 0x7F}},
                             after));
  EXPECT_TRUE(std::equal(after.begin() + 6, after.begin() + 12, before.begin()));
  EXPECT_TRUE(std::equal(after.begin() + 12, after.end(), before.begin() + 12));

  EXPECT_EQ(palette::apply(Bytes{std::byte{0x43}, std::byte{254}}, after).error(),
            VideoError::invalid("palette chunk", "copy of 4 entries from 254 runs past the palette"));
  EXPECT_EQ(palette::apply(Bytes{std::byte{0x80}, std::byte{0x10}, std::byte{0x10}}, after).error(),
            VideoError::eof(4, 1));
  EXPECT_EQ(palette::apply(Bytes{std::byte{0x40}}, after).error(), VideoError::eof(2, 1));
}

TEST(Audio, Chunks) {
  const AudioTrack pcm8{.channels = 1, .bits = 8, .codec = AudioCodec::Pcm};
  Samples samples;
  ASSERT_TRUE(audio::decode_chunk(Bytes{std::byte{0x80}, std::byte{0xFF}, std::byte{0x00}}, pcm8, samples));
  EXPECT_EQ(samples, (Samples{0, 32512, -32768}));

  const AudioTrack pcm16{.channels = 1, .bits = 16, .codec = AudioCodec::Pcm};
  samples.clear();
  ASSERT_TRUE(audio::decode_chunk(Bytes{std::byte{0x01}, std::byte{0x80}, std::byte{0x7F}}, pcm16, samples));
  EXPECT_EQ(samples, Samples{-32767}) << "a trailing odd byte is ignored";

  const AudioTrack mono16{.index = 2, .channels = 1, .bits = 16, .codec = AudioCodec::Dpcm};
  samples.clear();
  ASSERT_TRUE(audio::decode_chunk(testing::silent_dpcm_chunk(200), mono16, samples));
  EXPECT_EQ(samples, Samples(100, 0));

  samples.clear();
  ASSERT_TRUE(audio::decode_chunk(testing::dpcm_chunk({32767, -32768, -32767}, 1, 16), mono16, samples));
  EXPECT_EQ(samples, (Samples{32767, -32768, -32767})) << "32767 plus a difference of 1 wraps";

  const AudioTrack stereo16{.index = 1, .channels = 2, .bits = 16, .codec = AudioCodec::Dpcm};
  struct Case {
    const char* name;
    Bytes chunk;
    const AudioTrack* track;
    VideoError error;
  };
  Bytes six = testing::dpcm_chunk({1, 2, 3, 4}, 2, 16);
  six[0] = std::byte{6};
  Bytes huge = testing::silent_dpcm_chunk(0);
  huge[3] = std::byte{2};
  const Case cases[] = {
      {"stereo chunk, mono track", testing::dpcm_chunk({1, 2}, 2, 16), &mono16,
       VideoError::invalid("audio chunk", "chunk is stereo 16-bit but track 2 is mono 16-bit")},
      {"6 bytes of 16-bit stereo", six, &stereo16,
       VideoError::invalid("audio chunk", "6 bytes is not a whole number of 2-channel samples")},
      {"implausible size", huge, &mono16, VideoError::invalid("audio chunk", "implausible decoded size 33554432")},
      {"no size", Bytes(3), &mono16, VideoError::eof(0, 4)},
      {"no bits", Bytes(4), &mono16, VideoError(BitstreamEnded{"audio"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Samples out;
    EXPECT_EQ(audio::decode_chunk(c.chunk, *c.track, out).error(), c.error);
  }
}

}  // namespace
}  // namespace zarn_video
