#include "zarn_formats/bin.hpp"

#include <algorithm>

namespace zarn_formats::bin {

std::expected<void, FormatError> Budget::take(std::uint64_t amount, std::string_view what) {
  if (amount > remaining_) {
    return std::unexpected(FormatError::invalid(what, "decoded content exceeds resource limit"));
  }
  remaining_ -= amount;
  return {};
}

std::expected<ByteView, FormatError> table(ByteView input, std::uint64_t offset, std::uint64_t count,
                                           std::uint64_t element_size) {
  std::uint64_t size = 0;
  if (__builtin_mul_overflow(count, element_size, &size)) {
    return std::unexpected(FormatError::invalid("table", "size overflow"));
  }
  std::uint64_t end = 0;
  if (__builtin_add_overflow(offset, size, &end) || end > input.size()) {
    return std::unexpected(FormatError::eof(offset, size));
  }
  return input.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
}

std::expected<std::string, FormatError> cstr_at(ByteView input, std::uint64_t offset) {
  if (offset > input.size()) {
    return std::unexpected(FormatError::eof(offset, 1));
  }
  const auto rest = zarn_base::as_chars(input.subspan(static_cast<std::size_t>(offset)));
  // Look at one byte more than a name may hold, so the cost is bounded whatever follows.
  const auto window = rest.substr(0, kMaxNameBytes + 1);
  const auto nul = window.find('\0');
  const auto name = nul == std::string_view::npos ? window : window.substr(0, nul);
  if (name.size() > kMaxNameBytes) {
    return std::unexpected(FormatError::invalid("string", "name exceeds 4096 bytes"));
  }
  return latin1(name);
}

std::expected<std::string, FormatError> fixed_str(ByteView input, std::uint64_t offset, std::uint64_t width) {
  auto field = table(input, offset, width, 1);
  if (!field) {
    return std::unexpected(FormatError::eof(offset, width));
  }
  const auto text = zarn_base::as_chars(*field);
  return latin1(text.substr(0, text.find('\0')));
}

std::string latin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(), [](char c) {
                return static_cast<unsigned char>(c) >= 0x80;
              })));
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

}  // namespace zarn_formats::bin
