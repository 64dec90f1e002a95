// Animation clips: the engine's own `.anims` files of named, key-framed piece poses (walk cycles,
// idle motions). Read here, checked against a model with `Clip::fits`, and sampled by the model
// library and the scene's animation. Pure: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/error.hpp"

namespace zarn_formats::anims {

// One piece's pose at one key: x, y, z offset, then three angle words on a 65536-step circle.
struct Pose {
  std::array<std::int32_t, 6> words{};
  friend bool operator==(const Pose&, const Pose&) = default;
};

// A pose sampled between keys, in the order of Pose::words.
using SampledPose = std::array<float, 6>;

inline constexpr std::uint32_t kMaxClips = 65536;
inline constexpr std::uint32_t kMaxClipPieces = 65536;
inline constexpr std::uint32_t kMaxClipKeys = 65536;

struct Clip {
  std::string name;
  std::vector<std::uint32_t> pieces;  // the model's piece numbers, one per animated piece, in pose order
  std::vector<float> times;           // key times in seconds, one per key
  std::vector<Pose> poses;            // key-major: every piece's pose of key k, then of key k + 1
  float duration = 0;                 // seconds; finite and not negative once read

  // Whether the clip can drive a model of `piece_count` pieces: every piece number below the
  // count and none repeated, pieces × keys poses, key times finite, not negative, never
  // decreasing and not beyond the duration.
  bool fits(std::size_t piece_count) const;

  // The poses of key `key`, one per piece; none when the clip has no such key.
  std::optional<std::span<const Pose>> frame(std::size_t key) const;

  // Replaces `out` with one pose per piece at `time` seconds. Looping (with a duration above 0)
  // wraps the time and blends the last key into the first across the clip's end; otherwise the
  // time is held to 0..duration. Offsets blend linearly, angles the short way round. A clip
  // without keys, or whose poses do not match its pieces and keys, gives all-zero poses.
  void sample(bool loop, std::vector<SampledPose>& out, float time) const;

  friend bool operator==(const Clip&, const Clip&) = default;
};

struct Anims {
  std::vector<Clip> clips;  // in file order

  // Reads a whole `.anims` file. Fails with Eof for any field or array beyond the file and with
  // Invalid "anims" for a wrong magic or version, too many clips, a name not in UTF-8 or
  // implausible clip sizes or duration. Never partial.
  static std::expected<Anims, FormatError> parse(zarn_base::ByteView bytes);

  friend bool operator==(const Anims&, const Anims&) = default;
};

}  // namespace zarn_formats::anims
