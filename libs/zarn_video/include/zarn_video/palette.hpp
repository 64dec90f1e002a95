// Smacker palette chunks: skip, copy and set commands applied to the movie's palette.
#pragma once

#include <array>
#include <cstdint>
#include <expected>

#include "zarn_base/bytes.hpp"
#include "zarn_video/error.hpp"

namespace zarn_video::palette {

// 256 colours of red, green, blue.
using PaletteBytes = std::array<std::uint8_t, 768>;

// Applies a chunk's commands (the bytes after its length byte) to `palette`. Copies read the
// palette as it was before the chunk. Fails with Invalid "palette chunk" for a copy running past
// colour 255 and with Eof for a command cut short (offsets count from the chunk's length byte);
// colours set before a failure stay set.
std::expected<void, VideoError> apply(zarn_base::ByteView commands, PaletteBytes& palette);

// A 6-bit colour value widened to 8 bits.
constexpr std::uint8_t widen(std::uint8_t six_bits) {
  const auto v = static_cast<std::uint8_t>(six_bits & 0x3F);
  return static_cast<std::uint8_t>(v << 2 | v >> 4);
}

}  // namespace zarn_video::palette
