// The parts of the GAF layout that the whole-file reader and the streaming reader share.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/bin.hpp"
#include "zarn_formats/error.hpp"

namespace zarn_formats::gaf::layout {

inline constexpr std::string_view kWhat = "GAF";
inline constexpr std::uint64_t kEntryTableOffset = 12;
inline constexpr std::uint64_t kEntryNameOffset = 8;
inline constexpr std::uint64_t kEntryNameBytes = 32;
inline constexpr std::uint64_t kFrameTableOffset = 40;
inline constexpr std::uint64_t kFrameRecordBytes = 8;

// Checks the version and the entry count against the file and the entry limit; returns the count.
std::expected<std::uint32_t, FormatError> entry_count(zarn_base::ByteView data);

// One entry of the entry table: its name and its table of frame records.
struct EntryTable {
  std::string name;
  zarn_base::ByteView records;  // `frame_count` records of kFrameRecordBytes each
  std::uint16_t frame_count = 0;
};

// Reads entry `index` (below `entry_count`), charging its name's bytes and `record_cost` per frame
// record to the budget.
std::expected<EntryTable, FormatError> entry_at(zarn_base::ByteView data, std::uint32_t index, bin::Budget& budget,
                                                std::uint64_t record_cost);

// The fields of a frame header, read in file order so a short file fails at the first one missing.
struct FrameFields {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::int16_t x_offset = 0;
  std::int16_t y_offset = 0;
  std::uint8_t transparent_index = 0;
  std::uint8_t compressed = 0;
  std::uint16_t subframes = 0;
  std::uint32_t data_offset = 0;
};

// Reads the first five fields (`all` false) or every field a decoder needs (`all` true).
std::expected<FrameFields, FormatError> frame_fields(zarn_base::ByteView data, std::uint64_t offset, bool all);

}  // namespace zarn_formats::gaf::layout
