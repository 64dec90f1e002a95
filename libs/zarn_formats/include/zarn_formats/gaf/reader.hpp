// Streaming GAF reader for the effects loader: opens a file by its headers only, then decodes one
// frame at a time row by row and reduces it on the fly into an RGBA picture, never holding the
// full-size frame. A shared allowance bounds the decoding work of one file; `reduced` and
// `charge_layers` may run on several threads at once for frames of one reader.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/error.hpp"
#include "zarn_formats/image.hpp"

namespace zarn_formats::gaf::reader {

// The most layers (subframes, counted over the whole tree) one frame may be made of.
inline constexpr std::uint64_t kMaxLayers = 65535;
// The longest side of a reduced frame.
inline constexpr std::uint32_t kMaxReducedSide = 2048;
// Scratch levels below a frame: one per level of subframe nesting, and one to spare.
inline constexpr std::size_t kScratchLevels = 5;

// One frame-table record of an entry with the first fields of its frame header.
struct FrameHeader {
  std::uint64_t offset = 0;  // of the frame header in the file
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x_offset = 0;
  std::int32_t y_offset = 0;
  std::uint32_t table_word = 0;
  std::uint8_t transparent_index = 0;
  friend bool operator==(const FrameHeader&, const FrameHeader&) = default;
};

struct EntryHeader {
  std::string name;
  std::vector<FrameHeader> frames;
  friend bool operator==(const EntryHeader&, const EntryHeader&) = default;
};

// Every field of one frame header.
struct Header {
  std::uint32_t subframes = 0;
  std::uint32_t data_offset = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x_offset = 0;
  std::int32_t y_offset = 0;
  std::uint8_t transparent_index = 0;
  bool compressed = false;

  // Fails with Eof at the first field that does not fit in the file.
  static std::expected<Header, FormatError> read(zarn_base::ByteView data, std::uint64_t offset);
};

// A pixel row and its drawn flags, used as scratch space for one level of subframes.
struct ScratchRow {
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> opaque;
};

// The row decoder of one frame: produces its rows strictly in order, each once.
class Rows {
 public:
  struct Blank {};
  struct Raw {
    std::uint64_t offset = 0;
  };
  struct Compressed {
    std::uint64_t offset = 0;  // of the next row record
  };
  struct Subframes {
    std::vector<Rows> children;
  };
  using Kind = std::variant<Blank, Raw, Compressed, Subframes>;

  // Opens the frame at `offset` and, below it, its subframes. Fails with Invalid "GAF" "subframe
  // nesting too deep" past four levels and with Eof for headers, tables or data beyond the file.
  static std::expected<Rows, FormatError> open_at(zarn_base::ByteView data, std::uint64_t offset,
                                                  std::uint32_t depth);

  // Writes the next row into `pixels` and `opaque` (each `width()` long), using `deeper` (one entry
  // per level left, each at least as long as that level's widest subframe) for subframe rows.
  // Fails with Invalid "GAF" "a frame read past its last row" after the last row, and with the
  // errors of the row's data.
  std::expected<void, FormatError> row(std::span<std::uint8_t> pixels, std::span<std::uint8_t> opaque,
                                       std::span<ScratchRow> deeper);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t next_row() const { return next_row_; }
  // The widest subframe at each level below this frame (index 0: direct subframes); 0 where none.
  const std::array<std::uint32_t, kScratchLevels>& level_widths() const { return level_widths_; }

 private:
  Kind kind_;
  zarn_base::ByteView data_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t next_row_ = 0;
  std::array<std::uint32_t, kScratchLevels> level_widths_{};
  std::int32_t x_offset_ = 0;
  std::int32_t y_offset_ = 0;
  std::uint8_t transparent_index_ = 0;
};

struct ReducedFrame {
  std::vector<std::uint8_t> rgba;  // 4 bytes per pixel (sRGB colour, alpha), row-major
  double factor = 1;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t source_width = 0;
  std::uint32_t source_height = 0;
  std::int32_t x_offset = 0;
  std::int32_t y_offset = 0;
  std::uint32_t table_word = 0;
  friend bool operator==(const ReducedFrame&, const ReducedFrame&) = default;
};

class GafReader {
 public:
  // Reads the file's entry and frame headers, no pixel data. The reader refers to `data`: the
  // caller keeps those bytes alive and unchanged while the reader is used. Fails with the errors
  // of Gaf::parse for the headers.
  static std::expected<GafReader, FormatError> open(zarn_base::ByteView data);

  GafReader(GafReader&& other) noexcept;
  GafReader& operator=(GafReader&&) = delete;
  GafReader(const GafReader&) = delete;
  GafReader& operator=(const GafReader&) = delete;

  const std::vector<EntryHeader>& entries() const { return entries_; }
  // Decoding work still permitted for this file.
  std::uint64_t allowance() const { return allowance_.load(); }

  // Charges the frame at `offset` and all its subframes to the allowance and to `layers` (0 at
  // the start of each frame). Fails with Invalid "GAF" when the allowance is spent ("frames to
  // decode exceed what the file's size allows"), when a frame has more than 65535 layers, or when
  // subframes nest too deep, and with Eof for headers or tables beyond the file. What a failed call
  // took is not given back. Any thread.
  std::expected<void, FormatError> charge_layers(std::uint64_t offset, std::uint32_t depth,
                                                 std::uint64_t& layers) const;

  // Decodes the frame of `header` and reduces it by `factor` (at least 1), averaging in linear
  // light with fractional edge weights. Fails for a factor below 1 or not finite, for a result over
  // 2048 pixels a side, for a spent allowance and for the frame's own errors; the reader stays
  // usable. Any thread.
  std::expected<ReducedFrame, FormatError> reduced(const FrameHeader& header, const image::Palette& palette,
                                                   double factor) const;

 private:
  GafReader(std::vector<EntryHeader> entries, zarn_base::ByteView data, std::uint64_t allowance);

  std::vector<EntryHeader> entries_;
  zarn_base::ByteView data_;
  mutable std::atomic<std::uint64_t> allowance_;
};

// Writes output row `row` of `rgba` from one row of accumulators (red, green, blue in linear light,
// coverage; four floats per pixel): colour divided by coverage, back to sRGB; alpha is coverage
// divided by `alpha_divisor`.
void emit(std::span<std::uint8_t> rgba, std::uint32_t row, std::span<const float> accumulators, double alpha_divisor);

}  // namespace zarn_formats::gaf::reader
