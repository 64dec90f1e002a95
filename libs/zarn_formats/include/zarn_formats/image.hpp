// 8-bit pictures: the 256-colour palette and the indexed image with a per-pixel drawn flag that
// every 8-bit reader (sprites, maps, pictures) produces, and their conversion to RGBA. Values
// only: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/error.hpp"

namespace zarn_formats::image {

// One palette colour: red, green, blue.
using Rgb = std::array<std::uint8_t, 3>;

struct Palette {
  static constexpr std::size_t kColours = 256;
  std::array<Rgb, kColours> colours{};

  // Reads a palette file: 256 entries 4 bytes apart (the fourth ignored) when the file holds 1024
  // bytes or more, else 3 bytes apart. Fails with Invalid {"palette", "{n} bytes is too short"}
  // below 768 bytes.
  static std::expected<Palette, FormatError> parse(zarn_base::ByteView bytes);

  friend bool operator==(const Palette&, const Palette&) = default;
};

struct IndexedImage {
  std::vector<std::uint8_t> pixels;  // width * height palette indices, row-major, top row first
  std::vector<std::uint8_t> opaque;  // width * height flags: 1 where drawn, 0 where transparent
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  IndexedImage() = default;
  // Every pixel `fill`, every flag 0 (transparent).
  IndexedImage(std::uint32_t image_width, std::uint32_t image_height, std::uint8_t fill);

  // 4 bytes per pixel: the palette colour with alpha 255 where drawn, else 0, 0, 0, 0.
  std::vector<std::uint8_t> to_rgba(const Palette& palette) const;

  friend bool operator==(const IndexedImage&, const IndexedImage&) = default;
};

}  // namespace zarn_formats::image
