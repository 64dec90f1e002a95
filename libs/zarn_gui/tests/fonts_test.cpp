// Fonts with fontTools-written test fonts: variation coordinates, fallback through a family, the
// vertical offset tweak, kerning, and the glyph cache's coverage against FreeType's own bitmap.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <numeric>

#include "zarn_gui/fonts.hpp"
#include "zarn_gui/testing/fixtures.hpp"

namespace zarn_gui {
namespace {

using testing::read_test_font;

constexpr float kUnitsPerEm = 1000.0F;

FontDefinitions test_definitions() {
  const auto variable = read_test_font("variable.ttf");
  const auto fallback = read_test_font("fallback.ttf");
  FontDefinitions definitions;
  definitions.font_data["w400"] = {variable, 0, {{"wght", 400.0F}}, {}};
  definitions.font_data["w700"] = {variable, 0, {{"wght", 700.0F}}, {}};
  definitions.font_data["lowered"] = {variable, 0, {}, {1.0F, 0.1F}};
  definitions.font_data["fallback"] = {fallback, 0, {}, {}};
  definitions.families["regular"] = {"w400", "fallback"};
  definitions.families["bold"] = {"w700", "fallback"};
  definitions.families["lowered"] = {"lowered"};
  definitions.families[std::string(kProportional)] = {"w400"};
  return definitions;
}

std::unique_ptr<Fonts> make_fonts(FontDefinitions definitions = test_definitions()) {
  auto fonts = Fonts::create(std::move(definitions), 1.0F);
  EXPECT_TRUE(fonts) << fonts.error();
  return std::move(*fonts);
}

TextFormat format(std::string family, float size = 20.0F) {
  TextFormat f;
  f.family = std::move(family);
  f.size = size;
  return f;
}

uint64_t ink(Fonts& fonts, const Galley& galley) {
  uint64_t total = 0;
  for (const GalleyRow& row : galley.rows) {
    for (const PlacedGlyph& glyph : row.glyphs) {
      const std::vector<uint8_t> coverage = fonts.glyph_cache().coverage(glyph.key);
      total = std::accumulate(coverage.begin(), coverage.end(), total);
    }
  }
  return total;
}

TEST(Fonts, HeavierVariationHasMoreInk) {
  auto fonts = make_fonts();
  const auto regular = fonts->layout_no_wrap("HAB", format("regular"));
  const auto bold = fonts->layout_no_wrap("HAB", format("bold"));
  EXPECT_GT(ink(*fonts, *bold), ink(*fonts, *regular) * 5 / 4);
}

TEST(Fonts, MissingGlyphComesFromTheNextFaceOfTheFamily) {
  auto fonts = make_fonts();
  const auto galley = fonts->layout_no_wrap("AZ", format("regular"));
  ASSERT_EQ(galley->glyph_count(), 2U);
  const auto& glyphs = galley->rows[0].glyphs;
  EXPECT_EQ(glyphs[0].key.face, fonts->glyph_cache().face_index("w400"));
  EXPECT_EQ(glyphs[1].key.face, fonts->glyph_cache().face_index("fallback"));
  EXPECT_NE(glyphs[1].key.glyph_index, 0U);
  EXPECT_TRUE(glyphs[1].ink.is_positive());
}

TEST(Fonts, KerningMovesTheNextGlyph) {
  auto fonts = make_fonts();
  const float size = 20.0F;
  const auto kerned = fonts->layout_no_wrap("AB", format("regular", size));
  const auto plain = fonts->layout_no_wrap("AH", format("regular", size));
  const float advance = 600.0F * size / kUnitsPerEm;
  EXPECT_NEAR(plain->rows[0].glyphs[1].pos.x, advance, 1e-3);
  EXPECT_NEAR(kerned->rows[0].glyphs[1].pos.x, advance - 100.0F * size / kUnitsPerEm, 1e-3);
}

TEST(Fonts, VerticalOffsetFactorMovesTheInkDown) {
  auto fonts = make_fonts();
  const auto normal = fonts->layout_no_wrap("H", format("regular", 20.0F));
  const auto lowered = fonts->layout_no_wrap("H", format("lowered", 20.0F));
  const Rect a = normal->rows[0].glyphs[0].ink;
  const Rect b = lowered->rows[0].glyphs[0].ink;
  EXPECT_NEAR(b.min.y - a.min.y, 2.0F, 1e-4);  // 0.1 × 20 pt
  EXPECT_NEAR(b.max.y - a.max.y, 2.0F, 1e-4);
  EXPECT_EQ(a.min.x, b.min.x);
}

// The cache keeps exactly what FreeType renders for the glyph at that size.
TEST(Fonts, CachedCoverageEqualsFreeTypesBitmap) {
  struct Case {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    char32_t character;
    float pixels;
  };
  const FontDefinitions defaults = FontDefinitions::defaults();
  const auto sans = defaults.font_data.at("DejaVuSans").bytes;
  const std::vector<Case> cases = {{sans, U'g', 13.5F}, {sans, U'\u0416', 31.0F}, {read_test_font("fallback.ttf"), U'Z', 17.25F}};
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (const Case& c : cases) {
    FontDefinitions definitions;
    definitions.font_data["face"] = {c.bytes, 0, {}, {}};
    definitions.families["only"] = {"face"};
    auto fonts = make_fonts(definitions);
    const auto galley = fonts->layout_no_wrap(std::string(reinterpret_cast<const char*>(u8"x")), format("only", c.pixels));
    (void)galley;
    GlyphCache& cache = fonts->glyph_cache();
    const uint32_t glyph_index = cache.glyph_index(0, c.character);
    ASSERT_NE(glyph_index, 0U);
    const GlyphCacheKey key{0, glyph_index, static_cast<uint32_t>(c.pixels * 64.0F)};

    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, c.bytes->data(), static_cast<FT_Long>(c.bytes->size()), 0, &face), 0);
    ASSERT_EQ(FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(c.pixels * 64.0F), 72, 72), 0);
    ASSERT_EQ(FT_Load_Glyph(face, glyph_index, glyph_load_flags()), 0);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    std::vector<uint8_t> expected;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const uint8_t* start = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
      expected.insert(expected.end(), start, start + bitmap.width);
    }
    const CachedGlyph& cached = cache.glyph(key);
    EXPECT_EQ(cached.width, bitmap.width);
    EXPECT_EQ(cached.height, bitmap.rows);
    EXPECT_EQ(cached.left, face->glyph->bitmap_left);
    EXPECT_EQ(cached.top, face->glyph->bitmap_top);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(cache.coverage(key), expected) << "U+" << std::hex << static_cast<uint32_t>(c.character);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

TEST(Fonts, DefinitionErrorsNameTheProblem) {
  FontDefinitions unknown_face = test_definitions();
  unknown_face.families["broken"] = {"w400", "nowhere"};
  auto made = Fonts::create(unknown_face, 1.0F);
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().find("\"nowhere\""), std::string::npos) << made.error();

  FontDefinitions not_a_font = test_definitions();
  not_a_font.font_data["junk"] = {std::make_shared<const std::vector<uint8_t>>(100, uint8_t{7}), 0, {}, {}};
  made = Fonts::create(not_a_font, 1.0F);
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().find("\"junk\""), std::string::npos) << made.error();

  auto fonts = make_fonts();
  EXPECT_FALSE(fonts->set_definitions(not_a_font));
  EXPECT_EQ(fonts->layout_no_wrap("AZ", format("regular"))->glyph_count(), 2U) << "the old faces stay";
}

}  // namespace
}  // namespace zarn_gui
