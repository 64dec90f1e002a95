#include "zarn_formats/image.hpp"

#include <fmt/format.h>

namespace zarn_formats::image {
namespace {

constexpr std::size_t kPackedBytes = 768;  // 256 entries of 3 bytes
constexpr std::size_t kPaddedBytes = 1024;  // 256 entries of 4 bytes, the classic palette file
constexpr std::uint8_t kOpaqueAlpha = 255;

}  // namespace

std::expected<Palette, FormatError> Palette::parse(zarn_base::ByteView bytes) {
  if (bytes.size() < kPackedBytes) {
    return std::unexpected(FormatError::invalid("palette", fmt::format("{} bytes is too short", bytes.size())));
  }
  const std::size_t stride = bytes.size() >= kPaddedBytes ? 4 : 3;
  Palette palette;
  for (std::size_t i = 0; i < kColours; ++i) {
    const auto* entry = zarn_base::as_u8(bytes.data() + i * stride);
    palette.colours[i] = {entry[0], entry[1], entry[2]};
  }
  return palette;
}

IndexedImage::IndexedImage(std::uint32_t image_width, std::uint32_t image_height, std::uint8_t fill)
    : pixels(std::size_t{image_width} * image_height, fill),
      opaque(std::size_t{image_width} * image_height, 0),
      width(image_width),
      height(image_height) {}

std::vector<std::uint8_t> IndexedImage::to_rgba(const Palette& palette) const {
  std::vector<std::uint8_t> rgba(pixels.size() * 4, 0);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (i < opaque.size() && opaque[i] == 1) {
      const Rgb& colour = palette.colours[pixels[i]];
      rgba[4 * i] = colour[0];
      rgba[4 * i + 1] = colour[1];
      rgba[4 * i + 2] = colour[2];
      rgba[4 * i + 3] = kOpaqueAlpha;
    }
  }
  return rgba;
}

}  // namespace zarn_formats::image
