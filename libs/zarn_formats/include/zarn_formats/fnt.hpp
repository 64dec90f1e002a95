// FNT bitmap fonts: one-bit glyphs of a common height for the character codes 0 to 255, as the
// classic interface art draws them. Pure functions: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/error.hpp"

namespace zarn_formats::fnt {

struct Glyph {
  std::vector<std::uint8_t> pixels;  // height * width bytes, 1 = ink, row-major, top row first
  std::uint8_t width = 0;            // also the advance
  friend bool operator==(const Glyph&, const Glyph&) = default;
};

struct Font {
  static constexpr std::size_t kGlyphs = 256;
  std::uint16_t height = 0;
  std::array<std::optional<Glyph>, kGlyphs> glyphs;

  // Reads a whole FNT file. Fails with Eof for a file shorter than its offset table or a glyph
  // beyond the file, and with Invalid {"FNT", "decoded content exceeds resource limit"} past
  // 16,777,216 glyph pixels in all. Never returns a partial font.
  static std::expected<Font, FormatError> parse(zarn_base::ByteView bytes);

  // The sum of the widths of the UTF-8 text's characters; a character above U+00FF or without a
  // glyph adds 0.
  std::uint32_t width(std::string_view text) const;

  friend bool operator==(const Font&, const Font&) = default;
};

}  // namespace zarn_formats::fnt
