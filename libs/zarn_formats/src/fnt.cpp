#include "zarn_formats/fnt.hpp"

#include "zarn_formats/bin.hpp"

namespace zarn_formats::fnt {
namespace {

constexpr std::string_view kWhat = "FNT";
constexpr std::uint64_t kOffsetTable = 4;
constexpr std::uint64_t kOffsetTableBytes = 2 * Font::kGlyphs;
constexpr std::uint64_t kPixelAllowance = 16'777'216;

// The code point of the UTF-8 sequence at `at` and its length; a malformed byte reads as a code
// point that has no glyph.
std::pair<std::uint32_t, std::size_t> next_code_point(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + i])); };
  const std::uint32_t lead = byte(0);
  if (lead < 0x80) {
    return {lead, 1};
  }
  const std::size_t length = lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (length == 0 || text.size() - at < length) {
    return {0xFFFD, 1};
  }
  if (length == 2) {
    return {((lead & 0x1F) << 6) | (byte(1) & 0x3F), 2};
  }
  // Three- and four-byte sequences are all above U+00FF.
  return {0x10000, length};
}

}  // namespace

std::expected<Font, FormatError> Font::parse(zarn_base::ByteView data) {
  const auto height = bin::u16_at(data, 0);
  if (!height) {
    return std::unexpected(FormatError::eof(0, 2));
  }
  const auto offsets = bin::table(data, kOffsetTable, kOffsetTableBytes, 1);
  if (!offsets) {
    return std::unexpected(FormatError::eof(kOffsetTable, kOffsetTableBytes));
  }
  Font font;
  font.height = *height;
  bin::Budget allowance(kPixelAllowance);
  for (std::size_t code = 0; code < kGlyphs; ++code) {
    const auto offset = bin::load_le<std::uint16_t>(offsets->data() + 2 * code);
    if (offset == 0) {
      continue;
    }
    const auto width = bin::u8_at(data, offset);
    if (!width) {
      return std::unexpected(FormatError::eof(offset, 1));
    }
    const std::uint64_t pixel_count = std::uint64_t{font.height} * *width;
    const auto bitmap = bin::table(data, std::uint64_t{offset} + 1, (pixel_count + 7) / 8, 1);
    if (!bitmap) {
      return std::unexpected(bitmap.error());
    }
    if (auto taken = allowance.take(pixel_count, kWhat); !taken) {
      return std::unexpected(taken.error());
    }
    // One continuous bit string, rows not padded, most significant bit first.
    Glyph glyph{std::vector<std::uint8_t>(pixel_count), *width};
    const auto* bits = zarn_base::as_u8(bitmap->data());
    for (std::uint64_t j = 0; j < pixel_count; ++j) {
      glyph.pixels[j] = (bits[j / 8] >> (7 - j % 8)) & 1;
    }
    font.glyphs[code] = std::move(glyph);
  }
  return font;
}

std::uint32_t Font::width(std::string_view text) const {
  std::uint32_t total = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto [code_point, length] = next_code_point(text, at);
    at += length;
    if (code_point < kGlyphs && glyphs[code_point]) {
      total += glyphs[code_point]->width;
    }
  }
  return total;
}

}  // namespace zarn_formats::fnt
