// Text layout: letter spacing, wrapping that keeps no-break spaces, cutting rows with "…", centred
// rows and the shared galley cache.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zarn_gui/fonts.hpp"

namespace zarn_gui {
namespace {

std::unique_ptr<Fonts> default_fonts(float ppp = 1.0F) {
  auto fonts = Fonts::create(FontDefinitions::defaults(), ppp);
  EXPECT_TRUE(fonts) << fonts.error();
  return std::move(*fonts);
}

std::u32string row_text(const GalleyRow& row) {
  std::u32string text;
  for (const PlacedGlyph& glyph : row.glyphs) text += glyph.chr;
  return text;
}

TEST(TextLayout, LetterSpacingWidensARowBySpacingTimesGaps) {
  auto fonts = default_fonts();
  const std::string text = "Zarn W";
  const auto plain = fonts->layout_no_wrap(text, {});
  for (const float spacing : {1.5F, 4.0F, -0.5F}) {
    TextFormat spaced;
    spaced.letter_spacing = spacing;
    const auto galley = fonts->layout_no_wrap(text, spaced);
    const float gaps = static_cast<float>(galley->glyph_count() - 1);
    EXPECT_NEAR(galley->size().x - plain->size().x, spacing * gaps, 1e-3) << spacing;
  }
}

TEST(TextLayout, WrappingNeverBreaksAtANoBreakSpace) {
  auto fonts = default_fonts();
  const std::string text = "one two\u00A0three four\u00A0five";
  const auto whole = fonts->layout_no_wrap(text, {});
  // Narrow enough that most rows would break at the no-break spaces if they could.
  for (const float fraction : {0.3F, 0.45F, 0.6F}) {
    const auto galley = fonts->layout(LayoutJob::simple(text, {}, whole->size().x * fraction));
    ASSERT_GT(galley->rows.size(), 1U) << fraction;
    for (size_t i = 0; i + 1 < galley->rows.size(); ++i) {
      const std::u32string row = row_text(galley->rows[i]);
      EXPECT_NE(row.back(), U'\u00A0') << fraction;
      EXPECT_NE(row_text(galley->rows[i + 1]).front(), U'\u00A0') << fraction;
    }
    std::u32string joined;
    for (const GalleyRow& row : galley->rows) joined += row_text(row);
    EXPECT_EQ(joined, U"one two\u00A0three four\u00A0five") << "nothing lost or added";
  }
}

TEST(TextLayout, OneRowCutWithEllipsisFitsTheLimit) {
  auto fonts = default_fonts(1.5F);
  for (const float limit : {40.0F, 100.0F, 163.5F}) {
    LayoutJob job = LayoutJob::simple("A sentence far too long for the room it is given here", {}, limit);
    job.wrap.max_rows = 1;
    job.wrap.break_anywhere = true;
    const auto galley = fonts->layout(job);
    ASSERT_EQ(galley->rows.size(), 1U);
    EXPECT_TRUE(galley->elided);
    EXPECT_LE(galley->size().x, limit) << limit;
    EXPECT_GT(galley->size().x, limit - 20.0F) << "cut near the limit, not far before it";
    EXPECT_EQ(galley->rows[0].glyphs.back().chr, U'\u2026');
  }
}

TEST(TextLayout, RowsAndCentring) {
  auto fonts = default_fonts();
  LayoutJob job = LayoutJob::simple("wide wide wide\nab", {});
  job.halign = HAlign::Center;
  const auto galley = fonts->layout(job);
  ASSERT_EQ(galley->rows.size(), 2U);
  EXPECT_TRUE(galley->rows[0].ends_with_newline);
  const GalleyRow& narrow = galley->rows[1];
  EXPECT_NEAR(narrow.rect.min.x, 0.5F * (galley->size().x - narrow.rect.width()), 1e-3);
  EXPECT_NEAR(narrow.glyphs[0].pos.x, narrow.rect.min.x, 1e-3);
  EXPECT_GT(narrow.rect.min.y, galley->rows[0].rect.min.y);
  EXPECT_EQ(galley->size().y, galley->rows[1].rect.max.y);
}

TEST(TextLayout, EqualJobsShareOneGalley) {
  auto fonts = default_fonts();
  const LayoutJob job = LayoutJob::simple("shared", {});
  const auto first = fonts->layout(job);
  EXPECT_EQ(fonts->layout(job), first);
  LayoutJob other = job;
  other.sections[0].format.color = Color32::black();
  EXPECT_NE(fonts->layout(other), first);

  fonts->end_pass();
  EXPECT_EQ(fonts->layout(job), first) << "kept while asked for in each pass";
  fonts->end_pass();
  fonts->end_pass();
  EXPECT_NE(fonts->layout(job), first) << "dropped after a pass without it";
  fonts->set_pixels_per_point(2.0F);
  EXPECT_EQ(fonts->layout(job)->pixels_per_point, 2.0F);
}

// Sizes, spacing and tweaks may come from mods' themes.
TEST(TextLayout, SizesFromOutsideAreChecked) {
  FontDefinitions definitions = FontDefinitions::defaults();
  definitions.font_data["DejaVuSans"].tweak = {std::numeric_limits<float>::infinity(),
                                               std::numeric_limits<float>::quiet_NaN()};
  auto fonts = Fonts::create(definitions, 1.0F);
  ASSERT_TRUE(fonts) << fonts.error();
  auto plain = default_fonts();
  for (const float size : {std::numeric_limits<float>::quiet_NaN(), -5.0F, std::numeric_limits<float>::infinity()}) {
    TextFormat format;
    format.size = size;
    format.letter_spacing = std::numeric_limits<float>::quiet_NaN();
    const auto galley = plain->layout_no_wrap("Ab", format);
    EXPECT_EQ(galley->glyph_count(), 2U);
    EXPECT_TRUE(std::isfinite(galley->size().x)) << size;
    EXPECT_EQ(galley->size().x, 0.0F) << size;
  }
  const auto tweaked = (*fonts)->layout_no_wrap("Ab", {});
  EXPECT_TRUE(std::isfinite(tweaked->size().x));
  EXPECT_TRUE(std::isfinite(tweaked->rows[0].glyphs[0].ink.min.y));
}

}  // namespace
}  // namespace zarn_gui
