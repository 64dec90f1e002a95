// Test-side writer of GAF sprite files: raw frames, compressed rows and nested subframes, for
// tests, benchmarks and fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zarn_base/bytes.hpp"

namespace zarn_formats::testing {

struct GafFrameFixture {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::int16_t x_offset = 0;
  std::int16_t y_offset = 0;
  std::uint8_t transparent_index = 0;
  bool compressed = false;
  // width * height indices. Raw frames store them as they are; compressed frames store the pixels
  // whose `opaque` flag is 1 (all of them when `opaque` is empty).
  std::vector<std::uint8_t> pixels{};
  std::vector<std::uint8_t> opaque{};
  // Compressed frames: when not empty, these row bodies are written instead of encoding `pixels`.
  std::vector<zarn_base::Bytes> rows{};
  // When not empty the frame is made of these (its pixels are not written).
  std::vector<GafFrameFixture> subframes{};
  std::uint32_t table_word = 0;  // for an entry's frame: the second word of its record
};

struct GafEntryFixture {
  std::string name;  // bytes of the 32-byte name field (at most 32)
  std::vector<GafFrameFixture> frames{};
};

// A whole file: header, entry offsets, entries with their frame tables, then frames.
zarn_base::Bytes write_gaf(const std::vector<GafEntryFixture>& entries);

// One compressed row body: skips for transparent pixels, runs for repeats, literals otherwise.
zarn_base::Bytes compress_row(const std::uint8_t* pixels, const std::uint8_t* opaque, std::size_t width);

// A frame whose pixel (x, y) is (x * 7 + y * 3 + seed) % 251 + 1, transparent on a diagonal band.
GafFrameFixture sample_frame(std::uint16_t width, std::uint16_t height, bool compressed, std::uint8_t seed);

}  // namespace zarn_formats::testing
