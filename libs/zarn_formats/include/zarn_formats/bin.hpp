// Bounded reading of binary files held in memory. Every reader of outside data reads its tables,
// numbers and names through these routines, so no access reaches outside the input, and charges a
// per-file Budget before allocating what a file declares. Offsets in errors are relative to the
// start of the byte range the routine was given. Pure functions: any thread.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/error.hpp"

namespace zarn_formats::bin {

using zarn_base::ByteView;

// The longest NUL-terminated name `cstr_at` accepts, in bytes before the NUL.
inline constexpr std::uint64_t kMaxNameBytes = 4096;

// A per-file decoding allowance: what a reader may still allocate for the content it decodes.
class Budget {
 public:
  explicit Budget(std::uint64_t allowance) : remaining_(allowance) {}

  // Spends `amount`, or fails with Invalid {what, "decoded content exceeds resource limit"} and
  // spends nothing. Taking 0 always succeeds.
  std::expected<void, FormatError> take(std::uint64_t amount, std::string_view what);
  std::uint64_t remaining() const { return remaining_; }

 private:
  std::uint64_t remaining_;
};

// The `count` * `element_size` bytes at `offset`, as a view of the input (never a copy).
// Fails with Invalid {"table", "size overflow"} when the product overflows, else with
// Eof {offset, size} when the table does not lie wholly inside the input.
std::expected<ByteView, FormatError> table(ByteView input, std::uint64_t offset, std::uint64_t count,
                                           std::uint64_t element_size);

// The NUL-terminated name at `offset`, decoded as single-byte text. A name that runs to the end of
// the input without a NUL ends there. Fails with Eof {offset, 1} past the end and with
// Invalid {"string", "name exceeds 4096 bytes"} for a longer name; scans at most 4097 bytes.
std::expected<std::string, FormatError> cstr_at(ByteView input, std::uint64_t offset);

// The fixed-width text field at `offset`: its bytes up to the first NUL (or all of them), decoded
// as single-byte text. Fails with Eof {offset, width} when the field does not fit.
std::expected<std::string, FormatError> fixed_str(ByteView input, std::uint64_t offset, std::uint64_t width);

// Single-byte text (ISO 8859-1): each byte becomes the character of the same code, written as
// UTF-8. No byte is rejected, so every name survives a round trip.
std::string latin1(std::string_view bytes);
inline std::string latin1(ByteView bytes) { return latin1(zarn_base::as_chars(bytes)); }

// A little-endian number of type T at `offset`, or Eof {offset, sizeof(T)}.
template <class T>
  requires std::is_integral_v<T> || std::is_floating_point_v<T>
std::expected<T, FormatError> read_le(ByteView input, std::uint64_t offset) {
  static_assert(std::endian::native == std::endian::little, "big-endian hosts need byte swapping here");
  if (offset > input.size() || input.size() - offset < sizeof(T)) {
    return std::unexpected(FormatError::eof(offset, sizeof(T)));
  }
  T value;
  std::memcpy(&value, input.data() + offset, sizeof(T));
  return value;
}

inline std::expected<std::uint8_t, FormatError> u8_at(ByteView input, std::uint64_t offset) {
  return read_le<std::uint8_t>(input, offset);
}
inline std::expected<std::uint16_t, FormatError> u16_at(ByteView input, std::uint64_t offset) {
  return read_le<std::uint16_t>(input, offset);
}
inline std::expected<std::uint32_t, FormatError> u32_at(ByteView input, std::uint64_t offset) {
  return read_le<std::uint32_t>(input, offset);
}
inline std::expected<std::int32_t, FormatError> i32_at(ByteView input, std::uint64_t offset) {
  return read_le<std::int32_t>(input, offset);
}

// Reads a little-endian number from a view the caller already bounds-checked (through `table`).
template <class T>
T load_le(const std::byte* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

}  // namespace zarn_formats::bin
