// PNG decoding of pictures through libpng, with limits on width, height and the decoder's
// memory set before any decoding.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "zarn_base/bytes.hpp"

namespace zarn_image {

struct PngLimits {
  std::uint32_t max_width;
  std::uint32_t max_height;
  std::uint64_t max_memory_bytes;
};

struct PngSize {
  std::uint32_t width;
  std::uint32_t height;
};

// The picture's size from its header, or the decoder's message.
std::expected<PngSize, std::string> png_size(zarn_base::ByteView data, const PngLimits& limits);
// The picture as 8-bit RGBA (palette, grey, 16-bit and transparency keys converted), or the
// decoder's message.
std::expected<std::vector<std::uint8_t>, std::string> png_rgba(zarn_base::ByteView data, const PngLimits& limits);

}  // namespace zarn_image
