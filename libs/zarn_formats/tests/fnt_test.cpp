#include "zarn_formats/fnt.hpp"

#include <gtest/gtest.h>

#include "zarn_formats/testing/map_font_writers.hpp"

namespace zarn_formats::fnt {
namespace {

using zarn_base::Bytes;

Bytes font_file(std::uint16_t height) {
  Bytes file(516, std::byte{0});
  file[0] = std::byte(height & 0xFF);
  file[1] = std::byte(height >> 8);
  return file;
}

void set_offset(Bytes& file, std::size_t code, std::uint16_t offset) {
  file[4 + 2 * code] = std::byte(offset & 0xFF);
  file[5 + 2 * code] = std::byte(offset >> 8);
}

TEST(Font, ReadsWhatTheWriterWrites) {
  Font font = testing::sample_font(7, 32, 255);
  font.glyphs[36]->pixels.clear();
  font.glyphs[36]->width = 0;  // present, no pixels
  const auto back = Font::parse(testing::write_fnt(font));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, font);
  EXPECT_FALSE(back->glyphs[31]);
  EXPECT_TRUE(back->glyphs[36]);

  const auto flat = Font::parse(testing::write_fnt(testing::sample_font(0, 65, 70)));
  ASSERT_TRUE(flat) << flat.error();
  EXPECT_EQ(flat->glyphs[66]->width, 66 % 9);
  EXPECT_TRUE(flat->glyphs[66]->pixels.empty());
}

TEST(Font, UnpacksOneContinuousBitStream) {
  // A 3 x 3 glyph: 9 bits over two bytes, rows not padded to bytes.
  Bytes file = font_file(3);
  set_offset(file, 'A', 516);
  for (const int byte : {3, 0b1010'1101, 0b1000'0000}) {
    file.push_back(std::byte(byte));
  }
  // Another code shares the bitmap; one points into the offset table itself.
  set_offset(file, 'B', 516);
  set_offset(file, 'C', 4 + 2 * 'C');
  const auto font = Font::parse(file);
  ASSERT_TRUE(font) << font.error();
  EXPECT_EQ(font->glyphs['A']->pixels, (std::vector<std::uint8_t>{1, 0, 1, 0, 1, 1, 0, 1, 1}));
  EXPECT_EQ(font->glyphs['B'], font->glyphs['A']);
  // The low byte of C's own offset (4 + 134 = 138) is its width.
  EXPECT_EQ(font->glyphs['C']->width, 138);
}

TEST(Font, RefusesBadFiles) {
  const auto with_glyph = [](std::uint16_t height, std::uint16_t offset, std::initializer_list<int> tail) {
    Bytes file = font_file(height);
    set_offset(file, 'x', offset);
    for (const int byte : tail) {
      file.push_back(std::byte(byte));
    }
    return file;
  };
  // Two glyphs of 65,535 x 255 pixels sharing one bitmap: the second is over the allowance.
  Bytes huge = with_glyph(65535, 516, {255});
  huge.resize(huge.size() + (65535ull * 255 + 7) / 8, std::byte{0xFF});
  set_offset(huge, 'y', 516);
  struct Case {
    const char* name;
    Bytes file;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", {}, "Eof { offset: 0, needed: 2 }"},
      {"one byte", Bytes(1), "Eof { offset: 0, needed: 2 }"},
      {"offset table cut", Bytes(515), "Eof { offset: 4, needed: 512 }"},
      {"glyph at the end", with_glyph(8, 516, {}), "Eof { offset: 516, needed: 1 }"},
      {"glyph beyond the end", with_glyph(8, 9000, {}), "Eof { offset: 9000, needed: 1 }"},
      {"bitmap cut", with_glyph(8, 516, {3, 0, 0}), "Eof { offset: 517, needed: 3 }"},
      {"pixel allowance", huge, "Invalid { what: \"FNT\", detail: \"decoded content exceeds resource limit\" }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = Font::parse(c.file);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().debug(), c.expected);
  }
}

TEST(Font, MeasuresTextByCodePoint) {
  const Font font = testing::sample_font(5, 0, 255);
  EXPECT_EQ(font.width(""), 0u);
  EXPECT_EQ(font.width("ab"), 97u % 9 + 98u % 9);
  EXPECT_EQ(font.width("\xC3\xA9"), 233u % 9);         // é is glyph 233
  EXPECT_EQ(font.width("a\xE2\x82\xAC"), 97u % 9);     // the euro sign is beyond 255
  Font sparse = testing::sample_font(5, 'a', 'a');
  EXPECT_EQ(sparse.width("aba"), 2u * (97 % 9));       // no glyph for b
}

}  // namespace
}  // namespace zarn_formats::fnt
