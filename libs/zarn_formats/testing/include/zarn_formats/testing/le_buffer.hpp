// A growing little-endian byte buffer for the fixture writers of the format tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "zarn_base/bytes.hpp"

namespace zarn_formats::testing {

class LeBuffer {
 public:
  template <class T>
  void put(T value) {
    const auto at = bytes_.size();
    bytes_.resize(at + sizeof(T));
    std::memcpy(bytes_.data() + at, &value, sizeof(T));
  }
  void u8(std::uint8_t value) { put(value); }
  void u16(std::uint16_t value) { put(value); }
  void u32(std::uint32_t value) { put(value); }
  void i32(std::int32_t value) { put(value); }
  void f32(float value) { put(value); }
  void text(std::string_view text) {
    const auto view = zarn_base::as_bytes(text);
    bytes_.insert(bytes_.end(), view.begin(), view.end());
  }
  void raw(zarn_base::ByteView bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  // A NUL-terminated name.
  void cstr(std::string_view name) {
    text(name);
    u8(0);
  }
  // Overwrites an earlier value (for offsets known only later).
  template <class T>
  void put_at(std::size_t offset, T value) {
    std::memcpy(bytes_.data() + offset, &value, sizeof(T));
  }

  std::size_t size() const { return bytes_.size(); }
  const zarn_base::Bytes& bytes() const { return bytes_; }
  zarn_base::Bytes take() { return std::move(bytes_); }

 private:
  zarn_base::Bytes bytes_;
};

// Overwrites a little-endian value inside finished bytes (for damaged fixtures).
template <class T>
void patch(zarn_base::Bytes& bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

}  // namespace zarn_formats::testing
