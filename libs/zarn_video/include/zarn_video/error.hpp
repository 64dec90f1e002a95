// VideoError: the one error type of the Smacker movie decoder.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

namespace zarn_video {

class VideoError;

// The file does not start with "SMK2" or "SMK4"; `signature` is its first four bytes, escaped.
struct NotSmacker {
  std::string signature;
  friend bool operator==(const NotSmacker&, const NotSmacker&) = default;
};

// The input ended before a structure that it declares.
struct Eof {
  std::uint64_t offset = 0;
  std::uint64_t needed = 0;
  friend bool operator==(const Eof&, const Eof&) = default;
};

// A bit stream ran out in the middle of a code or value.
struct BitstreamEnded {
  std::string_view what;  // "Huffman tree", "video" or "audio"
  friend bool operator==(const BitstreamEnded&, const BitstreamEnded&) = default;
};

// A value, count or limit is not acceptable.
struct Invalid {
  std::string_view what;  // a constant: "Smacker header", "Huffman tree", "palette chunk", "audio chunk"
  std::string detail;
  friend bool operator==(const Invalid&, const Invalid&) = default;
};

// The failure of one frame, by its index from 0.
struct Frame {
  std::uint64_t index = 0;
  std::shared_ptr<const VideoError> error;
  friend bool operator==(const Frame& a, const Frame& b);
};

class VideoError {
 public:
  using Kind = std::variant<NotSmacker, Eof, BitstreamEnded, Invalid, Frame>;

  VideoError(NotSmacker e) : kind_(std::move(e)) {}  // NOLINT: errors convert implicitly
  VideoError(Eof e) : kind_(e) {}                    // NOLINT
  VideoError(BitstreamEnded e) : kind_(e) {}         // NOLINT
  VideoError(Invalid e) : kind_(std::move(e)) {}     // NOLINT
  VideoError(Frame e) : kind_(std::move(e)) {}       // NOLINT

  static VideoError eof(std::uint64_t offset, std::uint64_t needed) { return Eof{offset, needed}; }
  // `what` must be a string literal: it is kept as a view.
  static VideoError invalid(std::string_view what, std::string detail) { return Invalid{what, std::move(detail)}; }
  static VideoError frame(std::uint64_t index, VideoError inner) {
    return Frame{index, std::make_shared<const VideoError>(std::move(inner))};
  }

  const Kind& kind() const { return kind_; }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind_);
  }

  // "not a Smacker file (signature \"RIFF\")", "unexpected end of data at offset 0 (needed 4 bytes)",
  // "video bitstream ended early", "invalid palette chunk: zero length", "frame 3: ...".
  std::string message() const;

  friend bool operator==(const VideoError&, const VideoError&) = default;
  friend std::ostream& operator<<(std::ostream& out, const VideoError& error) { return out << error.message(); }

 private:
  Kind kind_;
};

inline bool operator==(const Frame& a, const Frame& b) {
  return a.index == b.index && (a.error == b.error || (a.error && b.error && *a.error == *b.error));
}

}  // namespace zarn_video
