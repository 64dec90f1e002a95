// PCX pictures: 8-bit pictures of one plane (with their trailing or a grey palette) and of three
// planes (RGB), stored or run-length encoded, as the classic game's interface art uses them.
// Pure functions: any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <variant>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/error.hpp"
#include "zarn_formats/image.hpp"

namespace zarn_formats::pcx {

// A picture of one plane: every `opaque` flag is 1.
struct Indexed {
  image::IndexedImage image;
  image::Palette palette;
  friend bool operator==(const Indexed&, const Indexed&) = default;
};

// A picture of three planes: width * height * 3 bytes, red, green, blue, row-major, top row first.
struct Rgb {
  std::vector<std::uint8_t> rgb;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

using PcxPixels = std::variant<Indexed, Rgb>;

struct PcxImage {
  PcxPixels pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  // Decodes a whole PCX file. Fails with Eof for a truncated header or run, and with Invalid "PCX"
  // for a bad manufacturer byte, unsupported bits, extents, encoding or planes, short scanlines,
  // pictures beyond the decode limit (64 MiB decoded, 16 Mi pixels) or the encoded data, and bad
  // run lengths. Never returns a partial picture.
  static std::expected<PcxImage, FormatError> parse(zarn_base::ByteView bytes);

  // 4 bytes per pixel, alpha 255.
  std::vector<std::uint8_t> to_rgba() const;

  friend bool operator==(const PcxImage&, const PcxImage&) = default;
};

}  // namespace zarn_formats::pcx
