// Test-side fixtures for TNT maps and FNT fonts: small patterned values and their files, for
// tests, benchmarks and fuzz seeds.
#pragma once

#include <cstdint>
#include <string>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/fnt.hpp"
#include "zarn_formats/tnt.hpp"

namespace zarn_formats::testing {

// A map of `width` x `height` cells with `tile_count` patterned tiles, varied heights, a feature
// slot on every third cell (and a few marker values), `name_count` names and a sampled minimap.
tnt::TntMap sample_map(std::uint32_t width, std::uint32_t height, std::uint32_t tile_count, std::uint32_t name_count);

// Overwrites the little-endian 32-bit value at `offset` of a file (to build damaged fixtures).
void put_le32(zarn_base::Bytes& file, std::size_t offset, std::uint32_t value);

// The FNT file of `font`: the offset table, then each present glyph's width and bit string.
zarn_base::Bytes write_fnt(const fnt::Font& font);

// A font of `height` whose glyph c (for the codes in [first, last]) is c % 9 pixels wide with a
// checkered pattern.
fnt::Font sample_font(std::uint16_t height, std::uint8_t first, std::uint8_t last);

// An FBI-like unit definition of a few kilobytes; `index` varies its names and numbers.
std::string sample_fbi(std::size_t index);

}  // namespace zarn_formats::testing
