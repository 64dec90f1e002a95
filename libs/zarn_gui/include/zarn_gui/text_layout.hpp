// What text layout takes and gives: a `LayoutJob` (text in sections, each with its family, size,
// letter spacing and colour, and the wrapping rules) and the `Galley` it becomes (rows of placed
// glyphs with their ink rectangles and glyph-cache rectangles). `Fonts::layout` makes galleys.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "zarn_gui/color.hpp"
#include "zarn_gui/geometry.hpp"

namespace zarn_gui {

struct TextFormat {
  std::string family = "proportional";
  float size = 14.0F;
  // Extra space between neighbouring glyphs, in points.
  float letter_spacing = 0.0F;
  Color32 color = Color32::white();
  friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

struct LayoutSection {
  // Byte range of the job's text.
  uint32_t begin = 0;
  uint32_t end = 0;
  TextFormat format;
  friend bool operator==(const LayoutSection&, const LayoutSection&) = default;
};

enum class HAlign : uint8_t { Left, Center };

struct TextWrapping {
  float max_width = std::numeric_limits<float>::infinity();
  uint32_t max_rows = std::numeric_limits<uint32_t>::max();
  // Rows may break between any two characters, not only at spaces.
  bool break_anywhere = false;
  // Put where rows are cut off by max_rows (none: cut without a mark).
  char32_t overflow_character = U'\u2026';
  friend bool operator==(const TextWrapping&, const TextWrapping&) = default;
};

struct LayoutJob {
  std::string text;
  std::vector<LayoutSection> sections;
  TextWrapping wrap;
  HAlign halign = HAlign::Left;
  friend bool operator==(const LayoutJob&, const LayoutJob&) = default;

  // A job of one section over the whole text.
  static LayoutJob simple(std::string text, TextFormat format, float wrap_width = std::numeric_limits<float>::infinity());
  void append(std::string_view text, TextFormat format);
};

struct GlyphCacheKey {
  uint32_t face = 0;
  uint32_t glyph_index = 0;
  uint32_t size_64ths = 0;  // pixel size in 1/64 pixel
  friend bool operator==(const GlyphCacheKey&, const GlyphCacheKey&) = default;
  friend auto operator<=>(const GlyphCacheKey&, const GlyphCacheKey&) = default;
};

struct PlacedGlyph {
  char32_t chr = 0;
  // Left end of the glyph on its baseline, relative to the galley's top-left corner.
  Vec2 pos;
  float advance = 0.0F;
  // Where the glyph puts ink (empty for spaces), relative to the galley's top-left corner.
  Rect ink;
  // The glyph's rectangle in the glyph cache's atlas, in atlas pixels (empty for spaces).
  Rect atlas;
  GlyphCacheKey key;
  uint32_t section = 0;
  friend bool operator==(const PlacedGlyph&, const PlacedGlyph&) = default;
};

struct GalleyRow {
  std::vector<PlacedGlyph> glyphs;
  Rect rect;
  bool ends_with_newline = false;
  friend bool operator==(const GalleyRow&, const GalleyRow&) = default;
};

struct Galley {
  LayoutJob job;
  std::vector<GalleyRow> rows;
  // The laid-out text's bounding rectangle, from (0, 0).
  Rect rect;
  // Whether rows were cut by the row limit.
  bool elided = false;
  // The pixels per point it was laid out at (glyph atlas rectangles are at that scale).
  float pixels_per_point = 1.0F;
  friend bool operator==(const Galley&, const Galley&) = default;

  Vec2 size() const { return rect.size(); }
  size_t glyph_count() const;
};

}  // namespace zarn_gui
