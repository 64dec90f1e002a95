#include "zarn_video/smacker.hpp"

#include <cstring>

#include <fmt/format.h>

#include "zarn_base/log.hpp"

namespace zarn_video::smacker {
namespace {

constexpr std::uint64_t kHeaderBytes = 104;
constexpr std::uint64_t kFrameTableOffset = 104;
constexpr std::uint32_t kRingFrameFlag = 1;
constexpr std::uint32_t kInterlacedFlag = 2;
constexpr std::uint32_t kDoubledFlag = 4;
constexpr std::uint32_t kRateMask = 0x00FFFFFF;
constexpr std::uint32_t kStereoFlag = 1u << 28;
constexpr std::uint32_t kSixteenBitFlag = 1u << 29;
constexpr std::uint32_t kBinkFlags = 3u << 26;
constexpr std::uint32_t kCompressedFlag = 1u << 31;
// A movie's audio may run this far past its last frame before it is refused: encoders buffer
// audio ahead of the pictures.
constexpr std::uint64_t kAudioSlackMicroseconds = 2'000'000;
constexpr std::uint64_t kMicrosecondsPerSecond = 1'000'000;
constexpr std::uint64_t kUnusedBitsWorthLogging = 32;

std::uint32_t u32(const zarn_base::Bytes& data, std::size_t at) {
  std::uint32_t value;
  std::memcpy(&value, data.data() + at, 4);
  return value;
}

std::string escape_signature(zarn_base::ByteView bytes) {
  std::string out;
  for (const std::byte b : bytes) {
    const auto c = static_cast<unsigned char>(b);
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out.push_back(static_cast<char>(c));
        } else {
          out += fmt::format("\\x{:02x}", c);
        }
    }
  }
  return out;
}

std::shared_ptr<spdlog::logger> log() { return zarn_base::log::logger("zarn_video::smacker"); }

}  // namespace

std::expected<SmackerHeader, VideoError> SmackerHeader::parse(zarn_base::ByteView bytes) {
  if (bytes.size() < 4) {
    return std::unexpected(VideoError::eof(0, 4));
  }
  const auto signature = zarn_base::as_chars(bytes.first(4));
  if (signature != "SMK2" && signature != "SMK4") {
    return std::unexpected(NotSmacker{escape_signature(bytes.first(4))});
  }
  if (bytes.size() < kHeaderBytes) {
    return std::unexpected(VideoError::eof(0, kHeaderBytes));
  }
  const auto field = [&](std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
  };
  SmackerHeader header{.smk4 = signature == "SMK4",
                       .width = field(4),
                       .height = field(8),
                       .frames = field(12),
                       .frame_rate = static_cast<std::int32_t>(field(16)),
                       .flags = field(20)};
  for (std::size_t k = 0; k < kAudioSlots; ++k) {
    header.audio_sizes[k] = field(24 + 4 * k);
    header.audio_rates[k] = field(72 + 4 * k);
  }
  header.trees_size = field(52);
  header.mmap_size = field(56);
  header.mclr_size = field(60);
  header.full_size = field(64);
  header.type_size = field(68);
  if (header.width == 0 || header.height == 0 || std::uint64_t{header.width} * header.height > kMaxFramePixels) {
    return std::unexpected(VideoError::invalid(
        "Smacker header", fmt::format("unsupported frame size {}x{}", header.width, header.height)));
  }
  return header;
}

std::uint64_t SmackerHeader::frame_microseconds() const {
  if (frame_rate > 0) return std::uint64_t(frame_rate) * 1000;
  if (frame_rate < 0) return static_cast<std::uint64_t>(-std::int64_t{frame_rate}) * 10;
  return 100'000;
}

std::expected<SmackerVideo, VideoError> SmackerVideo::open(zarn_base::Bytes data) {
  auto header = SmackerHeader::parse(data);
  if (!header) {
    return std::unexpected(header.error());
  }
  const std::uint64_t count = std::uint64_t{header->frames} + ((header->flags & kRingFrameFlag) != 0 ? 1 : 0);
  const std::uint64_t length = data.size();
  if (length < kFrameTableOffset + 5 * count) {
    return std::unexpected(VideoError::eof(kFrameTableOffset, 5 * count));
  }
  const std::uint64_t trees_at = kFrameTableOffset + 5 * count;
  if (length - trees_at < header->trees_size) {
    return std::unexpected(VideoError::eof(trees_at, header->trees_size));
  }
  auto trees = huffman::VideoTrees::read(zarn_base::ByteView(data).subspan(trees_at, header->trees_size));
  if (!trees) {
    return std::unexpected(trees.error());
  }

  SmackerVideo video;
  video.entries_.reserve(count);
  std::uint64_t offset = trees_at + header->trees_size;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint32_t word = u32(data, kFrameTableOffset + 4 * i);
    const FrameEntry entry{.offset = offset,
                           .size = word & ~3u,
                           .kind = static_cast<std::uint8_t>(data[kFrameTableOffset + 4 * count + i]),
                           .keyframe = (word & 1) != 0};
    video.entries_.push_back(entry);
    if (__builtin_add_overflow(offset, entry.size, &offset)) {
      offset = UINT64_MAX;
    }
  }
  if (offset > length) {
    log()->warn("Smacker file is truncated: frames need {} bytes, file has {}", offset, length);
  }

  const std::uint64_t movie_microseconds = std::uint64_t{header->frames} * header->frame_microseconds();
  for (std::uint32_t k = 0; k < kAudioSlots; ++k) {
    const std::uint32_t word = header->audio_rates[k];
    const std::uint32_t rate = word & kRateMask;
    if (rate == 0) {
      continue;
    }
    audio::AudioTrack track{.index = k,
                            .rate = rate,
                            .size = header->audio_sizes[k],
                            .channels = (word & kStereoFlag) != 0 ? 2u : 1u,
                            .bits = (word & kSixteenBitFlag) != 0 ? 16u : 8u};
    if ((word & kBinkFlags) != 0) {
      track.codec = audio::AudioCodec::Bink;
      log()->warn("audio track {} uses unsupported Bink audio and will be silent", k);
    } else if ((word & kCompressedFlag) != 0) {
      track.codec = audio::AudioCodec::Dpcm;
    } else {
      track.codec = audio::AudioCodec::Pcm;
    }
    // The samples a movie of this length can play, and some slack: beyond that a chunk is refused,
    // so a small hostile movie cannot declare endless audio.
    const unsigned __int128 allowed = static_cast<unsigned __int128>(rate) * track.channels *
                                      (static_cast<unsigned __int128>(movie_microseconds) + kAudioSlackMicroseconds) /
                                      kMicrosecondsPerSecond;
    video.samples_allowed_.push_back(allowed > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(allowed));
    video.tracks_.push_back(track);
  }

  video.buffer_.assign(std::size_t{header->width} * header->height, 0);
  video.header_ = *header;
  video.trees_ = std::move(*trees);
  video.data_ = std::move(data);
  return video;
}

std::expected<std::optional<video::VideoFrame>, VideoError> SmackerVideo::next_frame() {
  if (next_ >= header_.frames) {
    return std::optional<video::VideoFrame>{};
  }
  const std::uint64_t index = next_++;
  auto frame = decode(index);
  if (!frame) {
    return std::unexpected(VideoError::frame(index, std::move(frame.error())));
  }
  return std::optional<video::VideoFrame>(std::move(*frame));
}

std::expected<video::VideoFrame, VideoError> SmackerVideo::decode(std::uint64_t index) {
  const FrameEntry& entry = entries_[index];
  if (entry.offset > data_.size() || data_.size() - entry.offset < entry.size) {
    return std::unexpected(VideoError::eof(entry.offset, entry.size));
  }
  const zarn_base::ByteView frame = zarn_base::ByteView(data_).subspan(entry.offset, entry.size);
  const auto* bytes = zarn_base::as_u8(frame.data());
  std::uint64_t at = 0;

  const bool palette_changed = (entry.kind & 1) != 0;
  if (palette_changed) {
    if (frame.empty()) {
      return std::unexpected(VideoError::eof(0, 1));
    }
    const std::uint64_t length = bytes[0];
    if (length == 0) {
      return std::unexpected(VideoError::invalid("palette chunk", "zero length"));
    }
    if (frame.size() < 4 * length) {
      return std::unexpected(VideoError::eof(1, 4 * length - 1));
    }
    if (auto applied = palette::apply(frame.subspan(1, 4 * length - 1), palette_); !applied) {
      return std::unexpected(applied.error());
    }
    at = 4 * length;
  }

  video::VideoFrame result{.audio = std::vector<std::vector<std::int16_t>>(tracks_.size())};
  std::optional<VideoError> audio_error;
  for (std::uint32_t k = 0; k < kAudioSlots; ++k) {
    if ((entry.kind & (2u << k)) == 0) {
      continue;
    }
    if (frame.size() - at < 4) {
      return std::unexpected(VideoError::eof(at, 4));
    }
    std::uint32_t length;
    std::memcpy(&length, bytes + at, 4);
    if (length < 4) {
      return std::unexpected(VideoError::invalid("audio chunk", fmt::format("length {}", length)));
    }
    if (frame.size() - at - 4 < length - 4) {
      return std::unexpected(VideoError::eof(at + 4, length - 4));
    }
    const auto chunk = frame.subspan(at + 4, length - 4);
    at += length;
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
      if (tracks_[t].index != k) {
        continue;
      }
      std::vector<std::int16_t>& samples = result.audio[t];
      auto decoded = audio::decode_chunk(chunk, tracks_[t], samples, samples_allowed_[t]);
      samples_allowed_[t] -= std::min<std::uint64_t>(samples_allowed_[t], samples.size());
      if (!decoded && !audio_error) {
        audio_error = std::move(decoded.error());
      }
    }
  }

  for (huffman::BigTree* tree : {&trees_.mmap, &trees_.mclr, &trees_.full, &trees_.type_}) {
    tree->reset_cache();
  }
  bits::BitReader reader(frame.subspan(at), "video");
  if (auto decoded = video::decode_frame(reader, trees_, buffer_, header_.width, header_.height, header_.smk4);
      !decoded) {
    return std::unexpected(decoded.error());
  }
  if (reader.bits_left() >= kUnusedBitsWorthLogging) {
    log()->debug("frame {}: {} bits of video data left unused", index, reader.bits_left());
  }
  if (audio_error) {
    return std::unexpected(std::move(*audio_error));
  }
  result.pixels = buffer_;
  result.index = index;
  result.palette = palette_;
  result.width = header_.width;
  result.height = header_.height;
  result.keyframe = entry.keyframe;
  result.palette_changed = palette_changed;
  result.stretch = (header_.flags & kInterlacedFlag) != 0 ? 1 : (header_.flags & kDoubledFlag) != 0 ? 2 : 0;
  return result;
}

}  // namespace zarn_video::smacker
