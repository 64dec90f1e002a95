#include "zarn_formats/anims.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "zarn_base/text.hpp"
#include "zarn_formats/bin.hpp"

namespace zarn_formats::anims {
namespace {

constexpr std::string_view kWhat = "anims";
constexpr std::string_view kMagic{"ZNANIMS\0", 8};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint64_t kVersionOffset = 8;
constexpr std::uint64_t kCountOffset = 12;
constexpr std::uint64_t kFirstClipOffset = 16;
constexpr std::uint64_t kPoseBytes = 24;
// Room reserved up front; the list grows as clips are actually read.
constexpr std::uint32_t kReservedClips = 64;

FormatError invalid(std::string detail) { return FormatError::invalid(kWhat, std::move(detail)); }

// The weight of an interpolation, limited to 0..1; an undefined weight (NaN) holds the earlier key.
float clamp_weight(float weight) {
  if (std::isnan(weight)) {
    return 0;
  }
  return std::clamp(weight, 0.0f, 1.0f);
}

// A cursor over the file for the clip records.
class Cursor {
 public:
  Cursor(zarn_base::ByteView bytes, std::uint64_t at) : bytes_(bytes), at_(at) {}

  template <class T>
  std::expected<T, FormatError> read() {
    auto value = bin::read_le<T>(bytes_, at_);
    if (value) {
      at_ += sizeof(T);
    }
    return value;
  }
  std::expected<zarn_base::ByteView, FormatError> take(std::uint64_t length) {
    auto range = bin::table(bytes_, at_, length, 1);
    if (range) {
      at_ += length;
    }
    return range;
  }
  std::uint64_t position() const { return at_; }
  std::uint64_t left() const { return bytes_.size() - at_; }

 private:
  zarn_base::ByteView bytes_;
  std::uint64_t at_;
};

std::expected<Clip, FormatError> read_clip(Cursor& cursor) {
  Clip clip;
  const auto name_length = cursor.read<std::uint16_t>();
  if (!name_length) {
    return std::unexpected(name_length.error());
  }
  const auto name = cursor.take(*name_length);
  if (!name) {
    return std::unexpected(name.error());
  }
  if (!zarn_base::is_utf8(zarn_base::as_chars(*name))) {
    return std::unexpected(invalid("a name not in UTF-8"));
  }
  clip.name = std::string(zarn_base::as_chars(*name));

  const auto duration = cursor.read<float>();
  if (!duration) {
    return std::unexpected(duration.error());
  }
  const auto piece_count = cursor.read<std::uint32_t>();
  if (!piece_count) {
    return std::unexpected(piece_count.error());
  }
  const auto key_count = cursor.read<std::uint32_t>();
  if (!key_count) {
    return std::unexpected(key_count.error());
  }
  // The limits are tested first, so the product below cannot overflow.
  if (*piece_count > kMaxClipPieces || *key_count > kMaxClipKeys ||
      kPoseBytes * *piece_count * *key_count > cursor.left() || !std::isfinite(*duration) || *duration < 0) {
    return std::unexpected(
        invalid(fmt::format("a clip of {} pieces and {} frames, {} s", *piece_count, *key_count, *duration)));
  }
  clip.duration = *duration;

  clip.pieces.reserve(*piece_count);
  for (std::uint32_t i = 0; i < *piece_count; ++i) {
    auto piece = cursor.read<std::uint32_t>();
    if (!piece) {
      return std::unexpected(piece.error());
    }
    clip.pieces.push_back(*piece);
  }
  clip.times.reserve(*key_count);
  for (std::uint32_t k = 0; k < *key_count; ++k) {
    auto time = cursor.read<float>();
    if (!time) {
      return std::unexpected(time.error());
    }
    clip.times.push_back(*time);
  }
  const std::uint64_t pose_count = std::uint64_t{*piece_count} * *key_count;
  const auto poses = cursor.take(kPoseBytes * pose_count);
  if (!poses) {
    // Reported at the first pose that does not fit, with a pose's size.
    const auto whole = (cursor.left() / kPoseBytes) * kPoseBytes;
    return std::unexpected(FormatError::eof(cursor.position() + whole, kPoseBytes));
  }
  clip.poses.resize(pose_count);
  for (std::uint64_t i = 0; i < pose_count; ++i) {
    std::memcpy(clip.poses[i].words.data(), poses->data() + kPoseBytes * i, kPoseBytes);
  }
  return clip;
}

}  // namespace

std::expected<Anims, FormatError> Anims::parse(zarn_base::ByteView bytes) {
  if (bytes.size() < kMagic.size()) {
    return std::unexpected(FormatError::eof(0, kMagic.size()));
  }
  if (zarn_base::as_chars(bytes.first(kMagic.size())) != kMagic) {
    return std::unexpected(invalid("not an animation file"));
  }
  const auto version = bin::u32_at(bytes, kVersionOffset);
  if (!version) {
    return std::unexpected(version.error());
  }
  if (*version != kVersion) {
    return std::unexpected(invalid(fmt::format("version {} ({} is read)", *version, kVersion)));
  }
  const auto clip_count = bin::u32_at(bytes, kCountOffset);
  if (!clip_count) {
    return std::unexpected(clip_count.error());
  }
  if (*clip_count > kMaxClips) {
    return std::unexpected(invalid(fmt::format("{} clips", *clip_count)));
  }

  Anims anims;
  anims.clips.reserve(std::min(*clip_count, kReservedClips));
  Cursor cursor(bytes, kFirstClipOffset);
  for (std::uint32_t i = 0; i < *clip_count; ++i) {
    auto clip = read_clip(cursor);
    if (!clip) {
      return std::unexpected(clip.error());
    }
    anims.clips.push_back(std::move(*clip));
  }
  return anims;
}

bool Clip::fits(std::size_t piece_count) const {
  std::vector<std::uint32_t> sorted = pieces;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
    return false;
  }
  if (!sorted.empty() && sorted.back() >= piece_count) {
    return false;
  }
  if (poses.size() != pieces.size() * times.size()) {
    return false;
  }
  for (std::size_t k = 0; k < times.size(); ++k) {
    // -0 compares equal to 0, so it passes as 0.
    if (!std::isfinite(times[k]) || times[k] < 0 || times[k] > duration) {
      return false;
    }
    if (k > 0 && times[k] < times[k - 1]) {
      return false;
    }
  }
  return true;
}

std::optional<std::span<const Pose>> Clip::frame(std::size_t key) const {
  const std::size_t run = pieces.size();
  if (key >= times.size() || poses.size() / std::max<std::size_t>(run, 1) <= key) {
    return std::nullopt;
  }
  return std::span<const Pose>(poses).subspan(key * run, run);
}

void Clip::sample(bool loop, std::vector<SampledPose>& out, float time) const {
  out.clear();
  const std::size_t key_count = times.size();
  if (key_count == 0 || poses.size() != pieces.size() * key_count) {
    out.resize(pieces.size(), SampledPose{});
    return;
  }
  const bool wraps = loop && duration > 0;
  float now = 0;
  if (wraps) {
    now = std::fmod(time, duration);
    if (now < 0) {
      now += duration;
    }
  } else {
    now = std::clamp(time, 0.0f, std::max(duration, 0.0f));
  }

  const auto keys_at_or_before = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), now) - times.begin());
  const float first = times.front();
  const float last = times.back();
  const bool blends_across_end = wraps && duration > last;
  std::size_t from = 0;
  std::size_t to = 0;
  float weight = 0;
  if (keys_at_or_before > 0 && keys_at_or_before < key_count) {
    from = keys_at_or_before - 1;
    to = keys_at_or_before;
    if (times[from] < times[to]) {
      weight = clamp_weight((now - times[from]) / (times[to] - times[from]));
    }
  } else if (keys_at_or_before == 0) {
    if (blends_across_end) {
      from = key_count - 1;
      to = 0;
      weight = clamp_weight((duration + now - last) / (duration - last + first));
    }
  } else {
    from = to = key_count - 1;
    if (blends_across_end) {
      to = 0;
      weight = clamp_weight((now - last) / (duration - last + first));
    }
  }

  const std::size_t run = pieces.size();
  out.reserve(run);
  for (std::size_t i = 0; i < run; ++i) {
    const Pose& a = poses[from * run + i];
    const Pose& b = poses[to * run + i];
    SampledPose sampled{};
    for (std::size_t w = 0; w < 3; ++w) {
      const auto start = static_cast<float>(a.words[w]);
      sampled[w] = start + (static_cast<float>(b.words[w]) - start) * weight;
    }
    for (std::size_t w = 3; w < 6; ++w) {
      // The short way round: the difference wrapped to a signed 16-bit step.
      const auto difference = static_cast<std::int16_t>(
          static_cast<std::uint16_t>(static_cast<std::uint32_t>(b.words[w]) - static_cast<std::uint32_t>(a.words[w])));
      sampled[w] = static_cast<float>(a.words[w]) + static_cast<float>(difference) * weight;
    }
    out.push_back(sampled);
  }
}

}  // namespace zarn_formats::anims
