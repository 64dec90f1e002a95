// GAF sprite files: named entries of 8-bit frames with an origin, decoded whole into indexed
// images (interface art, cursors, feature frames, effect sprites). The caller supplies the palette
// when converting a frame to RGBA. The streaming reader in gaf/reader.hpp shares `unpack_row`.
// Pure functions: any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/bin.hpp"
#include "zarn_formats/error.hpp"
#include "zarn_formats/image.hpp"

namespace zarn_formats::gaf {

inline constexpr std::uint32_t kVersion = 0x00010100;
// Subframes nest at most this many levels below an entry's frame.
inline constexpr std::uint32_t kMaxDepth = 4;
// The decode budget of one file, and of each frame the effects loader keeps at full size.
inline constexpr std::uint64_t kDecodeBudgetBytes = 256ull << 20;
// The most entries a file may hold: 48 bytes of budget each fit in the decode budget.
inline constexpr std::uint64_t kMaxEntries = 5'592'405;
inline constexpr std::uint64_t kEntryCostBytes = 48;
inline constexpr std::uint64_t kMaxFramePixels = 16ull << 20;

struct GafFrame {
  image::IndexedImage image;  // transparent pixels hold `transparent_index`
  std::int32_t x_offset = 0;  // the frame's origin, read as signed 16-bit values
  std::int32_t y_offset = 0;
  std::uint32_t table_word = 0;  // the second word of the frame's record, kept as it is
  std::uint8_t transparent_index = 0;
  friend bool operator==(const GafFrame&, const GafFrame&) = default;
};

struct GafEntry {
  std::string name;
  std::vector<GafFrame> frames;
  friend bool operator==(const GafEntry&, const GafEntry&) = default;
};

struct Gaf {
  std::vector<GafEntry> entries;  // in file order

  // Decodes a whole file. Fails with Eof for anything declared beyond the file and with
  // Invalid "GAF" for a bad version, an implausible entry count, frames over 16 Mi pixels,
  // subframes nested too deep, or more decoded content than 256 MiB. Never returns part of a file.
  static std::expected<Gaf, FormatError> parse(zarn_base::ByteView data);
};

// Decodes the frame whose header is at `offset`; `depth` is 0 for an entry's frame. Subframes are
// drawn onto their parent, clipped to it. Charges `budget` before allocating. `table_word` is 0.
std::expected<GafFrame, FormatError> parse_frame(zarn_base::ByteView data, std::uint64_t offset, std::uint32_t depth,
                                                 bin::Budget& budget);

// Fills `image` (already made at the frame's size, all transparent) from the row records at `offset`.
std::expected<void, FormatError> decode_compressed(zarn_base::ByteView data, std::uint64_t offset,
                                                   image::IndexedImage& image);

// Decodes one compressed row into `pixels` and `opaque` (each the frame's width long). Pixels the
// row skips or does not reach stay as they are. `end_offset` is the file offset just past the
// row's bytes, used in the errors of a literal or run cut short.
std::expected<void, FormatError> unpack_row(zarn_base::ByteView row, std::span<std::uint8_t> pixels,
                                            std::span<std::uint8_t> opaque, std::uint64_t end_offset);

}  // namespace zarn_formats::gaf
