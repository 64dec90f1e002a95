// Test-side writers of palette files and PCX pictures: small fixtures for tests, benchmarks and
// fuzz seeds. They write what the readers accept and nothing more clever.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/image.hpp"

namespace zarn_formats::testing {

// A palette whose entry i is (i, 255 - i, i / 2): distinct from the grey ramp.
image::Palette sample_palette();

// A palette file: 256 entries `stride` bytes apart (3 or 4; a fourth byte is 0), then
// `extra_bytes` zero bytes.
zarn_base::Bytes write_palette(const image::Palette& palette, std::size_t stride, std::size_t extra_bytes = 0);

struct PcxFixture {
  std::uint16_t width = 1;
  std::uint16_t height = 1;
  std::uint8_t planes = 1;            // 1 or 3
  std::uint16_t bytes_per_line = 0;   // 0: the width (rounded up to even, as encoders do)
  bool run_length = true;
  // Per row, per plane, bytes_per_line bytes: row-major planes. Missing bytes read as 0.
  std::vector<std::uint8_t> decoded{};
  std::optional<image::Palette> palette{};  // appended after a 12 marker
};

// The 128-byte header of the fixture (its `decoded` and `palette` are not used).
zarn_base::Bytes pcx_header(const PcxFixture& fixture);

// Encodes the fixture. Run-length data is written the way common encoders do it: runs of up to
// 63 within each plane's scanline, and single bytes of 0xC0 or more as runs of one.
zarn_base::Bytes write_pcx(const PcxFixture& fixture);

// The decoded scanlines of an indexed picture, `bytes_per_line` bytes per row, padding 0.
std::vector<std::uint8_t> pcx_scanlines(const std::vector<std::uint8_t>& pixels, std::uint16_t width,
                                        std::uint16_t height, std::uint16_t bytes_per_line);

}  // namespace zarn_formats::testing
