// Byte buffers and views: the currency of every reader of outside data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zarn_base {

// An owned buffer of bytes, as returned by every file read.
using Bytes = std::vector<std::byte>;
// A read-only view of bytes that some other object owns.
using ByteView = std::span<const std::byte>;

inline ByteView as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

inline std::string_view as_chars(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline Bytes to_bytes(std::string_view text) {
  const auto view = as_bytes(text);
  return Bytes(view.begin(), view.end());
}

inline const std::uint8_t* as_u8(const std::byte* pointer) {
  return reinterpret_cast<const std::uint8_t*>(pointer);
}

}  // namespace zarn_base
