// The least-significant-bit-first bit reader of Smacker trees, video and audio streams. A reader
// belongs to one thread.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <expected>
#include <string_view>

#include "zarn_base/bytes.hpp"
#include "zarn_video/error.hpp"

namespace zarn_video::bits {

class BitReader {
 public:
  // `what` names the stream in BitstreamEnded errors ("Huffman tree", "video", "audio").
  BitReader(zarn_base::ByteView data, std::string_view what) : data_(data), what_(what) {}

  // Tops the buffer up while it holds 56 bits or fewer and bytes remain.
  void refill() {
    if (available_ > kRefillBelow) {
      return;
    }
    if (data_.size() - position_ >= 8) {
      static_assert(std::endian::native == std::endian::little, "big-endian hosts need byte swapping here");
      std::uint64_t word = 0;
      std::memcpy(&word, data_.data() + position_, 8);
      const unsigned bytes = (64 - available_) / 8;
      const std::uint64_t taken = bytes == 8 ? word : word & ((std::uint64_t{1} << (8 * bytes)) - 1);
      buffer_ |= taken << available_;
      position_ += bytes;
      available_ += 8 * bytes;
      return;
    }
    while (available_ <= kRefillBelow && position_ < data_.size()) {
      buffer_ |= std::uint64_t{static_cast<std::uint8_t>(data_[position_])} << available_;
      ++position_;
      available_ += 8;
    }
  }

  // The next `count` bits (at most 32), the first read in bit 0; BitstreamEnded when fewer remain.
  std::expected<std::uint32_t, VideoError> bits(unsigned count) {
    refill();
    if (available_ < count) {
      return std::unexpected(BitstreamEnded{what_});
    }
    const auto value = static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << count) - 1));
    consume(count);
    return value;
  }
  std::expected<bool, VideoError> bit() {
    auto value = bits(1);
    if (!value) {
      return std::unexpected(value.error());
    }
    return *value != 0;
  }

  // The buffered bits, bit 0 first to be read; `available()` of them are valid.
  std::uint64_t peek() const { return buffer_; }
  unsigned available() const { return available_; }
  void consume(unsigned count) {
    buffer_ = count >= 64 ? 0 : buffer_ >> count;
    available_ -= count;
  }
  // Bits not read yet, buffered or not.
  std::uint64_t bits_left() const { return available_ + 8 * (data_.size() - position_); }
  std::string_view what() const { return what_; }

 private:
  static constexpr unsigned kRefillBelow = 56;

  zarn_base::ByteView data_;
  std::string_view what_;
  std::size_t position_ = 0;
  std::uint64_t buffer_ = 0;
  unsigned available_ = 0;
};

}  // namespace zarn_video::bits
