// Outline fonts that mods and the interface bring: whether the interface can use a TrueType or
// OpenType font (or the first font of a collection), and its vertical metrics read straight from
// its tables. Pure functions on bytes, every read checked against their length: any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "zarn_base/bytes.hpp"

namespace zarn_data::font {

// In units of the font's em; `descent` is given as a positive size, `line_gap` is never below 0.
struct VerticalMetrics {
  float ascent = 0;
  float descent = 0;
  float line_gap = 0;
  float cap_height = 0;

  friend bool operator==(const VerticalMetrics&, const VerticalMetrics&) = default;
};

// Whether the interface can use the font: a sound table directory (of the first font of a
// collection), accepted by the outline-font reader (FreeType) and with vertical metrics.
bool reads(zarn_base::ByteView data);

// The vertical metrics of font `index` (0 for a single font), from its "head", "hhea" and "OS/2"
// tables; nothing when a table is missing, a read falls outside the data or the metrics are empty.
std::optional<VerticalMetrics> vmetrics(zarn_base::ByteView data, std::uint32_t index);

}  // namespace zarn_data::font
