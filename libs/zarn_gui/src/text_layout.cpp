#include "zarn_gui/text_layout.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "zarn_gui/fonts.hpp"
#include "zarn_gui/glyph_cache.hpp"

namespace zarn_gui {

LayoutJob LayoutJob::simple(std::string text, TextFormat format, float wrap_width) {
  LayoutJob job;
  job.append(text, std::move(format));
  job.wrap.max_width = wrap_width;
  return job;
}

void LayoutJob::append(std::string_view added, TextFormat format) {
  const auto begin = static_cast<uint32_t>(text.size());
  text.append(added);
  sections.push_back({begin, static_cast<uint32_t>(text.size()), std::move(format)});
}

size_t Galley::glyph_count() const {
  size_t count = 0;
  for (const GalleyRow& row : rows) count += row.glyphs.size();
  return count;
}

namespace {

constexpr char32_t kReplacement = U'\uFFFD';

// The next character of UTF-8 text at `at` (advanced past it); invalid bytes give U+FFFD.
char32_t next_char(std::string_view text, size_t& at) {
  const auto lead = static_cast<uint8_t>(text[at++]);
  if (lead < 0x80) return lead;
  size_t extra = 0;
  char32_t value = 0;
  if ((lead & 0xE0U) == 0xC0U) {
    extra = 1;
    value = lead & 0x1FU;
  } else if ((lead & 0xF0U) == 0xE0U) {
    extra = 2;
    value = lead & 0x0FU;
  } else if ((lead & 0xF8U) == 0xF0U) {
    extra = 3;
    value = lead & 0x07U;
  } else {
    return kReplacement;
  }
  for (size_t i = 0; i < extra; ++i) {
    if (at >= text.size() || (static_cast<uint8_t>(text[at]) & 0xC0U) != 0x80U) return kReplacement;
    value = (value << 6U) | (static_cast<uint8_t>(text[at++]) & 0x3FU);
  }
  return value;
}

// Ordinary spaces allow a row break after them; no-break spaces (U+00A0, U+2007, U+202F) do not.
bool breaks_after(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u3000' || c == U'\u200B'; }

// Ideographs and kana may break on either side.
bool is_cjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

bool is_space(char32_t c) { return breaks_after(c) || c == U'\u00A0' || c == U'\u2007' || c == U'\u202F'; }

struct Atom {
  char32_t chr = 0;
  GlyphCacheKey key;
  uint32_t section = 0;
  float advance = 0.0F;  // points
  float kern = 0.0F;     // points, before this glyph
  float spacing = 0.0F;  // points, after this glyph when another follows on its row
  Rect ink;              // points, relative to the pen on the baseline
  Rect atlas;
  float ascent = 0.0F;
  float descent = 0.0F;
  float line_height = 0.0F;
};

class Shaper {
 public:
  Shaper(GlyphCache& cache, const FontDefinitions& definitions, float ppp)
      : cache_(cache), definitions_(definitions), ppp_(ppp) {}

  Atom atom(char32_t c, const TextFormat& format, uint32_t section) {
    const std::vector<std::string>* family = find_family(format.family);
    uint32_t face = 0;
    uint32_t glyph = 0;
    const FontData* data = nullptr;
    bool found = false;
    if (family != nullptr) {
      for (const std::string& name : *family) {
        const auto index = cache_.face_index(name);
        if (!index) continue;
        if (data == nullptr) {
          face = *index;
          data = &definitions_.font_data.at(name);
        }
        if (const uint32_t g = cache_.glyph_index(*index, c); g != 0) {
          face = *index;
          glyph = g;
          data = &definitions_.font_data.at(name);
          found = true;
          break;
        }
      }
      if (!found && data != nullptr && c != kReplacement) {
        // Nothing in the family has the character: U+FFFD of the first face, else its missing glyph.
        glyph = cache_.glyph_index(face, kReplacement);
      }
    }
    const FontTweak tweak = data != nullptr ? data->tweak : FontTweak{};
    // Sizes and scales may come from mods: anything but a finite, positive size draws nothing.
    const auto finite_or_zero = [](float v) { return std::isfinite(v) ? std::max(v, 0.0F) : 0.0F; };
    const float size_points = finite_or_zero(format.size) * finite_or_zero(tweak.scale);
    const float size_pixels = size_points * ppp_;
    Atom atom;
    atom.chr = c;
    atom.section = section;
    atom.key = {face, glyph, static_cast<uint32_t>(std::lround(std::clamp(size_pixels, 0.0F, 4096.0F) * 64.0F))};
    const CachedGlyph& cached = cache_.glyph(atom.key);
    const float to_points = 1.0F / ppp_;
    atom.advance = cached.advance * to_points;
    atom.spacing = std::isfinite(format.letter_spacing) ? format.letter_spacing : 0.0F;
    const float y_offset = std::isfinite(tweak.y_offset_factor) ? tweak.y_offset_factor * size_points : 0.0F;
    if (cached.width > 0) {
      const float left = static_cast<float>(cached.left) * to_points;
      const float top = -static_cast<float>(cached.top) * to_points + y_offset;
      atom.ink = {{left, top},
                  {left + static_cast<float>(cached.width) * to_points, top + static_cast<float>(cached.height) * to_points}};
      atom.atlas = {{static_cast<float>(cached.atlas_x), static_cast<float>(cached.atlas_y)},
                    {static_cast<float>(cached.atlas_x + cached.width), static_cast<float>(cached.atlas_y + cached.height)}};
    } else {
      atom.ink = Rect{};
    }
    const FaceMetrics metrics = cache_.metrics(face, atom.key.size_64ths);
    atom.ascent = metrics.ascent * to_points;
    atom.descent = metrics.descent * to_points;
    atom.line_height = metrics.line_height * to_points;
    return atom;
  }

  float kerning(const Atom& left, const Atom& right) {
    if (left.key.face != right.key.face || left.key.size_64ths != right.key.size_64ths) return 0.0F;
    return cache_.kerning(left.key.face, left.key.glyph_index, right.key.glyph_index, left.key.size_64ths) / ppp_;
  }

 private:
  const std::vector<std::string>* find_family(const std::string& name) const {
    if (auto found = definitions_.families.find(name); found != definitions_.families.end()) return &found->second;
    if (auto found = definitions_.families.find(std::string(kProportional)); found != definitions_.families.end()) {
      return &found->second;
    }
    return definitions_.families.empty() ? nullptr : &definitions_.families.begin()->second;
  }

  GlyphCache& cache_;
  const FontDefinitions& definitions_;
  float ppp_;
};

struct Line {
  std::vector<Atom> atoms;
  bool ends_with_newline = false;
  float empty_ascent = 0.0F;  // metrics of an empty row
  float empty_descent = 0.0F;
  float empty_height = 0.0F;
};

// Pen positions of a row's atoms and the row's width (no spacing after the last glyph).
std::vector<float> pen_positions(const std::vector<Atom>& atoms, float& width) {
  std::vector<float> xs(atoms.size());
  float x = 0.0F;
  width = 0.0F;
  for (size_t i = 0; i < atoms.size(); ++i) {
    if (i > 0) x += atoms[i - 1].advance + atoms[i - 1].spacing + atoms[i].kern;
    xs[i] = x;
    width = x + atoms[i].advance;
  }
  return xs;
}

// Splits a paragraph into rows no wider than max_width: after the last ordinary space (or next to an
// ideograph) that keeps the row within the width, else inside the word when it is longer than a row or
// breaking anywhere is allowed.
std::vector<std::vector<Atom>> wrap(std::vector<Atom> atoms, const TextWrapping& wrapping) {
  std::vector<std::vector<Atom>> rows;
  if (!std::isfinite(wrapping.max_width)) {
    rows.push_back(std::move(atoms));
    return rows;
  }
  constexpr size_t kNoBreak = SIZE_MAX;
  std::vector<Atom> row;
  float pen = 0.0F;               // where the next glyph would start, kerning aside
  size_t last_break = kNoBreak;   // the row may end after this index
  const auto restart = [&](std::vector<Atom> rest) {
    row = std::move(rest);
    pen = 0.0F;
    last_break = kNoBreak;
    for (size_t i = 0; i < row.size(); ++i) {
      if (i == 0) row[i].kern = 0.0F;
      pen += row[i].kern + row[i].advance + row[i].spacing;
      if (breaks_after(row[i].chr) || is_cjk(row[i].chr)) last_break = i;
    }
  };
  for (Atom& atom : atoms) {
    const bool overflows =
        !row.empty() && !is_space(atom.chr) && pen + atom.kern + atom.advance > wrapping.max_width;
    if (overflows) {
      const bool before_ideograph = is_cjk(atom.chr);
      size_t keep = row.size();
      if (!wrapping.break_anywhere && !before_ideograph && last_break != kNoBreak) keep = last_break + 1;
      std::vector<Atom> rest(row.begin() + static_cast<ptrdiff_t>(keep), row.end());
      row.resize(keep);
      rows.push_back(std::move(row));
      restart(std::move(rest));
    }
    if (row.empty()) atom.kern = 0.0F;
    pen += atom.kern + atom.advance + atom.spacing;
    row.push_back(atom);
    if (breaks_after(atom.chr) || is_cjk(atom.chr)) last_break = row.size() - 1;
  }
  rows.push_back(std::move(row));
  return rows;
}

}  // namespace

Galley lay_out(GlyphCache& cache, const FontDefinitions& definitions, LayoutJob job, float pixels_per_point) {
  Galley galley;
  galley.pixels_per_point = pixels_per_point > 0.0F ? pixels_per_point : 1.0F;
  Shaper shaper(cache, definitions, galley.pixels_per_point);

  // Paragraphs of shaped characters.
  std::vector<Line> paragraphs(1);
  const TextFormat fallback_format = job.sections.empty() ? TextFormat{} : job.sections.front().format;
  for (uint32_t s = 0; s < job.sections.size(); ++s) {
    const LayoutSection& section = job.sections[s];
    const size_t end = std::min<size_t>(section.end, job.text.size());
    size_t at = std::min<size_t>(section.begin, end);
    const std::string_view text(job.text.data(), end);
    while (at < end) {
      const char32_t c = next_char(text, at);
      if (c == U'\n') {
        const Atom probe = shaper.atom(U' ', section.format, s);
        paragraphs.back().ends_with_newline = true;
        paragraphs.back().empty_ascent = probe.ascent;
        paragraphs.back().empty_descent = probe.descent;
        paragraphs.back().empty_height = probe.line_height;
        paragraphs.emplace_back();
        continue;
      }
      Atom atom = shaper.atom(c, section.format, s);
      auto& atoms = paragraphs.back().atoms;
      if (!atoms.empty()) atom.kern = shaper.kerning(atoms.back(), atom);
      atoms.push_back(atom);
    }
  }
  const Atom blank = shaper.atom(U' ', fallback_format, 0);

  // Rows.
  std::vector<Line> rows;
  for (Line& paragraph : paragraphs) {
    auto wrapped = wrap(std::move(paragraph.atoms), job.wrap);
    for (size_t i = 0; i < wrapped.size(); ++i) {
      Line row;
      row.atoms = std::move(wrapped[i]);
      row.ends_with_newline = i + 1 == wrapped.size() && paragraph.ends_with_newline;
      row.empty_ascent = paragraph.empty_height > 0.0F ? paragraph.empty_ascent : blank.ascent;
      row.empty_descent = paragraph.empty_height > 0.0F ? paragraph.empty_descent : blank.descent;
      row.empty_height = paragraph.empty_height > 0.0F ? paragraph.empty_height : blank.line_height;
      rows.push_back(std::move(row));
    }
  }

  // The row limit, with the overflow character at the end of the last row kept.
  if (rows.size() > job.wrap.max_rows) {
    rows.resize(job.wrap.max_rows);
    galley.elided = true;
    if (!rows.empty()) {
      Line& last = rows.back();
      last.ends_with_newline = false;
      if (job.wrap.overflow_character != 0) {
        const uint32_t section = last.atoms.empty() ? 0 : last.atoms.back().section;
        const TextFormat& format = section < job.sections.size() ? job.sections[section].format : fallback_format;
        Atom mark = shaper.atom(job.wrap.overflow_character, format, section);
        while (!last.atoms.empty()) {
          float width = 0.0F;
          (void)pen_positions(last.atoms, width);
          const bool trailing_space = is_space(last.atoms.back().chr);
          if (!trailing_space && width + last.atoms.back().spacing + mark.advance <= job.wrap.max_width) break;
          last.atoms.pop_back();
        }
        if (!last.atoms.empty()) mark.kern = shaper.kerning(last.atoms.back(), mark);
        last.atoms.push_back(mark);
      }
    }
  }

  // Placement.
  float y = 0.0F;
  float widest = 0.0F;
  for (Line& line : rows) {
    GalleyRow row;
    float ascent = 0.0F;
    float height = 0.0F;
    float descent = 0.0F;
    for (const Atom& atom : line.atoms) {
      ascent = std::max(ascent, atom.ascent);
      descent = std::max(descent, atom.descent);
      height = std::max(height, atom.line_height);
    }
    if (line.atoms.empty()) {
      ascent = line.empty_ascent;
      descent = line.empty_descent;
      height = line.empty_height;
    }
    height = std::max(height, ascent + descent);
    const float baseline = y + ascent + 0.5F * (height - ascent - descent);
    float width = 0.0F;
    const std::vector<float> xs = pen_positions(line.atoms, width);
    for (size_t i = 0; i < line.atoms.size(); ++i) {
      const Atom& atom = line.atoms[i];
      PlacedGlyph glyph;
      glyph.chr = atom.chr;
      glyph.pos = {xs[i], baseline};
      glyph.advance = atom.advance;
      glyph.ink = atom.ink.is_positive() ? atom.ink.translate(glyph.pos) : Rect{glyph.pos, glyph.pos};
      glyph.atlas = atom.atlas;
      glyph.key = atom.key;
      glyph.section = atom.section;
      row.glyphs.push_back(glyph);
    }
    row.rect = {{0.0F, y}, {width, y + height}};
    row.ends_with_newline = line.ends_with_newline;
    widest = std::max(widest, width);
    y += height;
    galley.rows.push_back(std::move(row));
  }
  if (job.halign == HAlign::Center) {
    for (GalleyRow& row : galley.rows) {
      const float shift = 0.5F * (widest - row.rect.width());
      row.rect = row.rect.translate({shift, 0.0F});
      for (PlacedGlyph& glyph : row.glyphs) {
        glyph.pos.x += shift;
        glyph.ink = glyph.ink.translate({shift, 0.0F});
      }
    }
  }
  galley.rect = {{0.0F, 0.0F}, {widest, y}};
  galley.job = std::move(job);
  return galley;
}

}  // namespace zarn_gui
