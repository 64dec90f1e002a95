#include "zarn_video/audio.hpp"

#include <array>

#include <fmt/format.h>

#include "zarn_video/bits.hpp"
#include "zarn_video/huffman.hpp"

namespace zarn_video::audio {
namespace {

constexpr std::string_view kWhat = "audio chunk";

std::int16_t from_unsigned_byte(std::uint8_t value) { return static_cast<std::int16_t>((value - 128) * 256); }

const char* layout(std::uint32_t channels) { return channels == 2 ? "stereo" : "mono"; }

VideoError over_allowance(const AudioTrack& track) {
  return VideoError::invalid(kWhat,
                             fmt::format("track {} decodes more audio than a movie of its length holds", track.index));
}

std::expected<void, VideoError> decode_dpcm(zarn_base::ByteView data, const AudioTrack& track,
                                            std::vector<std::int16_t>& samples, std::uint64_t samples_allowed) {
  if (data.size() < 4) {
    return std::unexpected(VideoError::eof(0, 4));
  }
  const std::uint32_t size = static_cast<std::uint32_t>(zarn_base::as_u8(data.data())[0]) |
                             static_cast<std::uint32_t>(zarn_base::as_u8(data.data())[1]) << 8 |
                             static_cast<std::uint32_t>(zarn_base::as_u8(data.data())[2]) << 16 |
                             static_cast<std::uint32_t>(zarn_base::as_u8(data.data())[3]) << 24;
  if (size > kMaxChunkBytes) {
    return std::unexpected(VideoError::invalid(kWhat, fmt::format("implausible decoded size {}", size)));
  }
  bits::BitReader reader(data.subspan(4), "audio");
  const auto present = reader.bit();
  if (!present) {
    return std::unexpected(present.error());
  }
  const std::uint32_t track_bytes = track.bits / 8;
  if (!*present) {
    const std::uint64_t count = size / track_bytes;
    if (count > samples_allowed) {
      return std::unexpected(over_allowance(track));
    }
    samples.insert(samples.end(), count, 0);
    return {};
  }
  const auto stereo = reader.bit();
  if (!stereo) {
    return std::unexpected(stereo.error());
  }
  const auto wide = reader.bit();
  if (!wide) {
    return std::unexpected(wide.error());
  }
  const std::uint32_t channels = *stereo ? 2 : 1;
  const std::uint32_t bits = *wide ? 16 : 8;
  if (channels != track.channels || bits != track.bits) {
    return std::unexpected(VideoError::invalid(
        kWhat, fmt::format("chunk is {} {}-bit but track {} is {} {}-bit", layout(channels), bits, track.index,
                           layout(track.channels), track.bits)));
  }
  const std::uint32_t bytes_per_sample = bits / 8;
  if (size % (bytes_per_sample * channels) != 0) {
    return std::unexpected(VideoError::invalid(
        kWhat, fmt::format("{} bytes is not a whole number of {}-channel samples", size, channels)));
  }
  const std::uint64_t total = size / bytes_per_sample;
  if (total > samples_allowed) {
    return std::unexpected(over_allowance(track));
  }

  // Per channel: the low-byte tree and, for 16-bit audio, the high-byte tree.
  const std::size_t trees_per_channel = bits == 16 ? 2 : 1;
  std::vector<huffman::ByteTree> trees;
  for (std::size_t i = 0; i < channels * trees_per_channel; ++i) {
    auto tree = huffman::ByteTree::read(reader);
    if (!tree) {
      return std::unexpected(tree.error());
    }
    trees.push_back(std::move(*tree));
  }
  std::array<std::uint16_t, 2> value{};
  for (std::size_t c = channels; c-- > 0;) {
    if (bits == 16) {
      const auto high = reader.bits(8);
      if (!high) return std::unexpected(high.error());
      const auto low = reader.bits(8);
      if (!low) return std::unexpected(low.error());
      value[c] = static_cast<std::uint16_t>(*high << 8 | *low);
    } else {
      const auto start = reader.bits(8);
      if (!start) return std::unexpected(start.error());
      value[c] = static_cast<std::uint16_t>(*start);
    }
  }
  samples.reserve(samples.size() + total);
  const auto emit = [&](std::size_t c) {
    samples.push_back(bits == 16 ? static_cast<std::int16_t>(value[c])
                                 : from_unsigned_byte(static_cast<std::uint8_t>(value[c])));
  };
  for (std::uint64_t position = 0; position < total; ++position) {
    const std::size_t c = position % channels;
    if (position < channels) {
      emit(c);
      continue;
    }
    if (bits == 16) {
      const auto low = trees[2 * c].decode(reader);
      if (!low) return std::unexpected(low.error());
      const auto high = trees[2 * c + 1].decode(reader);
      if (!high) return std::unexpected(high.error());
      value[c] = static_cast<std::uint16_t>(value[c] + (*low | *high << 8));
    } else {
      const auto difference = trees[c].decode(reader);
      if (!difference) return std::unexpected(difference.error());
      value[c] = static_cast<std::uint8_t>(value[c] + *difference);
    }
    emit(c);
  }
  return {};
}

}  // namespace

std::expected<void, VideoError> decode_chunk(zarn_base::ByteView data, const AudioTrack& track,
                                             std::vector<std::int16_t>& samples, std::uint64_t samples_allowed) {
  const auto* bytes = zarn_base::as_u8(data.data());
  switch (track.codec) {
    case AudioCodec::Bink:
      return {};
    case AudioCodec::Dpcm:
      return decode_dpcm(data, track, samples, samples_allowed);
    case AudioCodec::Pcm:
      break;
  }
  if (track.bits == 16) {
    const std::size_t count = data.size() / 2;
    if (count > samples_allowed) {
      return std::unexpected(over_allowance(track));
    }
    for (std::size_t i = 0; i < count; ++i) {
      samples.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8)));
    }
    return {};
  }
  if (data.size() > samples_allowed) {
    return std::unexpected(over_allowance(track));
  }
  for (std::size_t i = 0; i < data.size(); ++i) {
    samples.push_back(from_unsigned_byte(bytes[i]));
  }
  return {};
}

}  // namespace zarn_video::audio
