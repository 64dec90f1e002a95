// Outline font checks: the table directory, FreeType's acceptance and the vertical metrics.
#include "zarn_data/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string_view>

namespace zarn_data::font {
namespace {

constexpr std::uint32_t kCollectionTag = 0x74746366;  // "ttcf"
constexpr std::uint32_t kTrueTypeVersion = 0x00010000;
constexpr std::uint32_t kAppleTrueTypeTag = 0x74727565;  // "true"
constexpr std::uint32_t kOpenTypeTag = 0x4F54544F;       // "OTTO"
constexpr std::size_t kCollectionHeaderBytes = 16;
constexpr std::size_t kDirectoryHeaderBytes = 12;
constexpr std::size_t kTableRecordBytes = 16;
constexpr std::size_t kOs2MetricsBytes = 74;
constexpr std::size_t kOs2CapHeightBytes = 90;
constexpr std::uint16_t kUseTypoMetrics = 0x80;
constexpr float kCapHeightOfAscent = 0.7f;

// Big-endian reads checked against the data's length.
class Reader {
 public:
  explicit Reader(zarn_base::ByteView data) : data_(data) {}

  std::optional<std::uint32_t> u32(std::size_t offset) const {
    if (!fits(offset, 4)) {
      return std::nullopt;
    }
    return (std::uint32_t{byte(offset)} << 24) | (std::uint32_t{byte(offset + 1)} << 16) |
           (std::uint32_t{byte(offset + 2)} << 8) | std::uint32_t{byte(offset + 3)};
  }
  std::optional<std::uint16_t> u16(std::size_t offset) const {
    if (!fits(offset, 2)) {
      return std::nullopt;
    }
    return static_cast<std::uint16_t>((byte(offset) << 8) | byte(offset + 1));
  }
  std::optional<std::int16_t> i16(std::size_t offset) const {
    const auto value = u16(offset);
    return value ? std::optional<std::int16_t>(static_cast<std::int16_t>(*value)) : std::nullopt;
  }
  bool fits(std::size_t offset, std::size_t length) const {
    return offset <= data_.size() && length <= data_.size() - offset;
  }

 private:
  std::uint8_t byte(std::size_t offset) const { return static_cast<std::uint8_t>(data_[offset]); }
  zarn_base::ByteView data_;
};

// Where the table directory of font `index` starts.
std::optional<std::size_t> directory_offset(const Reader& reader, std::uint32_t index) {
  const auto tag = reader.u32(0);
  if (!tag) {
    return std::nullopt;
  }
  if (*tag != kCollectionTag) {
    return index == 0 ? std::optional<std::size_t>(0) : std::nullopt;
  }
  const auto count = reader.u32(8);
  if (!count || index >= *count) {
    return std::nullopt;
  }
  const auto offset = reader.u32(12 + std::size_t{4} * index);
  return offset ? std::optional<std::size_t>(*offset) : std::nullopt;
}

// The offset of the first table record with the tag.
std::optional<std::size_t> table(const Reader& reader, std::size_t directory, std::string_view tag) {
  const auto count = reader.u16(directory + 4);
  if (!count) {
    return std::nullopt;
  }
  const std::uint32_t wanted = (std::uint32_t{static_cast<std::uint8_t>(tag[0])} << 24) |
                               (std::uint32_t{static_cast<std::uint8_t>(tag[1])} << 16) |
                               (std::uint32_t{static_cast<std::uint8_t>(tag[2])} << 8) |
                               std::uint32_t{static_cast<std::uint8_t>(tag[3])};
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t record = directory + kDirectoryHeaderBytes + i * kTableRecordBytes;
    const auto record_tag = reader.u32(record);
    if (!record_tag) {
      return std::nullopt;
    }
    if (*record_tag == wanted) {
      const auto offset = reader.u32(record + 8);
      return offset ? std::optional<std::size_t>(*offset) : std::nullopt;
    }
  }
  return std::nullopt;
}

bool directory_is_sound(zarn_base::ByteView data) {
  const Reader reader(data);
  std::size_t directory = 0;
  if (reader.u32(0) == kCollectionTag) {
    const auto count = reader.u32(8);
    const auto first = reader.u32(12);
    if (data.size() < kCollectionHeaderBytes || !count || *count == 0 || !first) {
      return false;
    }
    directory = *first;
  }
  const auto version = reader.u32(directory);
  const auto tables = reader.u16(directory + 4);
  if (!version || !tables ||
      (*version != kTrueTypeVersion && *version != kAppleTrueTypeTag && *version != kOpenTypeTag)) {
    return false;
  }
  return reader.fits(directory, kDirectoryHeaderBytes + std::size_t{*tables} * kTableRecordBytes);
}

bool freetype_accepts(zarn_base::ByteView data) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    return false;
  }
  FT_Face face = nullptr;
  const bool accepted = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()),
                                           static_cast<FT_Long>(data.size()), 0, &face) == 0;
  if (face != nullptr) {
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return accepted;
}

}  // namespace

std::optional<VerticalMetrics> vmetrics(zarn_base::ByteView data, std::uint32_t index) {
  const Reader reader(data);
  const auto directory = directory_offset(reader, index);
  if (!directory) {
    return std::nullopt;
  }
  const auto head = table(reader, *directory, "head");
  const auto hhea = table(reader, *directory, "hhea");
  if (!head || !hhea) {
    return std::nullopt;
  }
  const auto units_per_em = reader.u16(*head + 18);
  auto ascender = reader.i16(*hhea + 4);
  auto descender = reader.i16(*hhea + 6);
  auto line_gap = reader.i16(*hhea + 8);
  if (!units_per_em || !ascender || !descender || !line_gap) {
    return std::nullopt;
  }
  const bool hhea_empty = *ascender == 0 && *descender == 0;
  bool have_values = !hhea_empty;
  std::optional<std::int16_t> cap_height;
  if (const auto os2 = table(reader, *directory, "OS/2")) {
    if (reader.fits(*os2, kOs2MetricsBytes)) {
      const auto selection = reader.u16(*os2 + 62);
      if (hhea_empty || (*selection & kUseTypoMetrics) != 0) {
        ascender = reader.i16(*os2 + 68);
        descender = reader.i16(*os2 + 70);
        line_gap = reader.i16(*os2 + 72);
        have_values = true;
      }
    }
    const auto version = reader.u16(*os2);
    if (version && *version >= 2 && reader.fits(*os2, kOs2CapHeightBytes)) {
      const auto value = reader.i16(*os2 + 88);
      if (*value > 0) {
        cap_height = value;
      }
    }
  }
  if (!have_values || *units_per_em == 0) {
    return std::nullopt;
  }
  const float em = *units_per_em;
  VerticalMetrics metrics;
  metrics.ascent = static_cast<float>(*ascender) / em;
  metrics.descent = std::fabs(static_cast<float>(*descender) / em);
  metrics.line_gap = std::max(static_cast<float>(*line_gap) / em, 0.0f);
  metrics.cap_height = cap_height ? static_cast<float>(*cap_height) / em : kCapHeightOfAscent * metrics.ascent;
  return metrics;
}

bool reads(zarn_base::ByteView data) {
  return directory_is_sound(data) && freetype_accepts(data) && vmetrics(data, 0).has_value();
}

}  // namespace zarn_data::font
