// Test-side writers of the files mod themes bring: small PNG, JPEG and GIF pictures written with
// the system encoders, and outline fonts reduced to the tables the metrics reader looks at.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zarn_base/bytes.hpp"

namespace zarn_data::testing {

enum class PngKind : std::uint8_t { Gray, Rgb, Rgba, Palette };

// A PNG whose pixel (x, y) is a colour made from x and y.
zarn_base::Bytes write_png(std::uint32_t width, std::uint32_t height, PngKind kind = PngKind::Rgba);
// A baseline JPEG, colour or grey.
zarn_base::Bytes write_jpeg(std::uint32_t width, std::uint32_t height, bool gray = false);
// A GIF of one image on a screen of the given size; `transparent` names a palette index drawn as
// transparent. The palette is 4 colours: red, green, blue, white; pixel (x, y) has index (x + y) % 4.
zarn_base::Bytes write_gif(std::uint32_t width, std::uint32_t height, bool interlaced = false,
                           std::optional<int> transparent = std::nullopt);

// The OS/2 table's fields the metrics reader uses.
struct Os2Table {
  std::uint16_t version = 4;
  std::uint16_t fs_selection = 0;
  std::int16_t typo_ascender = 0;
  std::int16_t typo_descender = 0;
  std::int16_t typo_line_gap = 0;
  std::int16_t cap_height = 0;
  std::uint32_t length = 96;  // bytes written for the table (at least 74 to hold the typographic values)
};

struct FontTables {
  std::uint32_t version = 0x00010000;
  std::uint16_t units_per_em = 1000;
  std::int16_t ascender = 800;
  std::int16_t descender = -200;
  std::int16_t line_gap = 90;
  std::optional<Os2Table> os2 = Os2Table{};
  bool with_head = true;
  bool with_hhea = true;
};

// An sfnt holding only "head", "hhea" and (optionally) "OS/2", laid out as if it started at
// `base_offset` in a larger file (for collections).
zarn_base::Bytes write_font_tables(const FontTables& tables, std::uint32_t base_offset = 0);
// A "ttcf" collection of the fonts (each written with `write_font_tables`); `count` overrides the
// font count written in the header.
zarn_base::Bytes write_collection(const std::vector<FontTables>& fonts, std::optional<std::uint32_t> count = {});

}  // namespace zarn_data::testing
