#include "zarn_data/presentation.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_data/font.hpp"
#include "zarn_data/testing/presentation_writers.hpp"

namespace zarn_data::presentation {
namespace {

namespace fs = std::filesystem;
using testing::FontTables;
using testing::Os2Table;

constexpr std::uint64_t kMiB = 1024 * 1024;

// A file of `size` zero bytes, sparse on disk.
fs::path sized_file(const zarn_base::testing::TempDir& dir, const std::string& name, std::uint64_t size) {
  const auto path = dir.write(name, "");
  fs::resize_file(path, size);
  return path;
}

TEST(PresentationRead, SizeLimitsAreCheckedBeforeReading) {
  const zarn_base::testing::TempDir dir;
  // Exactly the limit is read (and then refused as a font), one byte more is refused by size.
  EXPECT_EQ(read_theme_font(sized_file(dir, "exact.ttf", 16 * kMiB)),
            std::unexpected(std::string("not a TrueType or OpenType font the interface reads")));
  EXPECT_EQ(read_theme_font(sized_file(dir, "over.ttf", 16 * kMiB + 1)),
            std::unexpected(std::string("it weighs 16.0 MB (the most is 16.0 MB)")));
  EXPECT_EQ(read_theme_picture(sized_file(dir, "big.png", 20 * kMiB)),
            std::unexpected(std::string("it weighs 20.0 MB (the most is 16.0 MB)")));
  const auto bounded = read_bounded(dir.write("small.bin", "12345"), 5);
  ASSERT_TRUE(bounded.has_value());
  EXPECT_EQ(bounded->size(), 5u);
  EXPECT_EQ(read_bounded(dir / "missing.bin", 5), std::unexpected(std::string("No such file or directory")));
  // A file whose size does not tell (here endless) is cut off one byte past the limit.
  EXPECT_EQ(read_bounded("/dev/zero", 3 * kMiB),
            std::unexpected(std::string("it weighs 3.0 MB (the most is 3.0 MB)")));
}

TEST(PresentationDecode, ReadsPngJpegAndGifInTheirOwnFormat) {
  struct Row {
    const char* name;
    zarn_base::Bytes data;
    std::uint32_t width;
    std::uint32_t height;
    PixelFormat format;
  };
  const Row rows[] = {
      {"png gray", testing::write_png(5, 3, testing::PngKind::Gray), 5, 3, PixelFormat::Gray},
      {"png rgb", testing::write_png(5, 3, testing::PngKind::Rgb), 5, 3, PixelFormat::Rgb},
      {"png rgba", testing::write_png(2048, 2, testing::PngKind::Rgba), 2048, 2, PixelFormat::Rgba},
      {"png palette", testing::write_png(4, 4, testing::PngKind::Palette), 4, 4, PixelFormat::Rgb},
      {"jpeg colour", testing::write_jpeg(17, 9), 17, 9, PixelFormat::Rgb},
      {"jpeg gray", testing::write_jpeg(8, 8, true), 8, 8, PixelFormat::Gray},
      {"gif", testing::write_gif(6, 5), 6, 5, PixelFormat::Rgba},
      {"gif interlaced", testing::write_gif(3, 11, true), 3, 11, PixelFormat::Rgba},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto picture = decode(row.data, kMaxPictureSide, kMaxDecoderBytes);
    ASSERT_TRUE(picture.has_value()) << picture.error();
    EXPECT_EQ(picture->width, row.width);
    EXPECT_EQ(picture->height, row.height);
    EXPECT_EQ(picture->format, row.format);
    const std::size_t channels = row.format == PixelFormat::Gray ? 1 : row.format == PixelFormat::Rgb ? 3 : 4;
    EXPECT_EQ(picture->pixels.size(), std::size_t{row.width} * row.height * channels);
  }
}

TEST(PresentationDecode, PalettePicturesGiveTheirColours) {
  // Pixel (x, y) has palette index (x + y) % 4 of red, green, blue, white.
  const std::uint8_t expected[][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  const auto png = decode(testing::write_png(4, 4, testing::PngKind::Palette), 64, kMiB)->to_rgba();
  const auto gif = decode(testing::write_gif(4, 9, true), 64, kMiB);
  ASSERT_TRUE(gif.has_value());
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      const std::size_t at = (y * 4 + x) * 4;
      const auto* want = expected[(x + y) % 4];
      EXPECT_EQ(std::vector<std::uint8_t>(png.pixels.begin() + at, png.pixels.begin() + at + 4),
                std::vector<std::uint8_t>(want, want + 4));
      EXPECT_EQ(std::vector<std::uint8_t>(gif->pixels.begin() + at, gif->pixels.begin() + at + 4),
                std::vector<std::uint8_t>(want, want + 4));
    }
  }
  // The transparent index is left transparent.
  const auto clear = decode(testing::write_gif(2, 2, false, 1), 64, kMiB);
  ASSERT_TRUE(clear.has_value());
  EXPECT_EQ(clear->pixels[3], 255);  // (0, 0): index 0
  EXPECT_EQ(clear->pixels[7], 0);    // (1, 0): index 1
}

TEST(PresentationDecode, RefusesOtherFormatsAndPicturesBeyondTheLimits) {
  const std::string not_a_picture = "not a PNG, JPEG or GIF picture";
  const auto refuse = [&](std::string_view bytes) { return decode(zarn_base::as_bytes(bytes), 2048, kMaxDecoderBytes); };
  EXPECT_EQ(refuse("RIFF\x10\0\0\0WEBPVP8 "), std::unexpected(not_a_picture));
  EXPECT_EQ(refuse("BM\x36\0\0\0\0\0\0\0\x36\0\0\0"), std::unexpected(not_a_picture));
  EXPECT_EQ(refuse("just some text"), std::unexpected(not_a_picture));
  EXPECT_EQ(refuse(""), std::unexpected(not_a_picture));

  struct Row {
    const char* name;
    zarn_base::Bytes data;
    std::uint64_t max_alloc = kMaxDecoderBytes;
  };
  auto truncated_png = testing::write_png(32, 32);
  truncated_png.resize(truncated_png.size() / 2);
  auto truncated_gif = testing::write_gif(32, 32);
  truncated_gif.resize(truncated_gif.size() / 2);
  const Row rows[] = {
      {"png too wide", testing::write_png(4096, 16)},
      {"jpeg too wide", testing::write_jpeg(4096, 16)},
      {"gif too wide", testing::write_gif(4096, 16)},
      {"gif too tall", testing::write_gif(16, 2049)},
      {"png above the allocation", testing::write_png(100, 100), 1000},
      {"jpeg above the allocation", testing::write_jpeg(512, 512), 10000},
      {"gif above the allocation", testing::write_gif(100, 100), 1000},
      {"png cut short", truncated_png},
      {"gif cut short", truncated_gif},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto picture = decode(row.data, kMaxPictureSide, row.max_alloc);
    ASSERT_FALSE(picture.has_value());
    EXPECT_FALSE(picture.error().empty());
    EXPECT_NE(picture.error(), not_a_picture);
  }
  EXPECT_EQ(decode(testing::write_png(4096, 16), 2048, kMaxDecoderBytes).error(),
            "Invalid IHDR data (Image width exceeds user limit in IHDR)");
}

TEST(PresentationRead, ThemePictureComesAsRgba) {
  const zarn_base::testing::TempDir dir;
  const auto path = dir.write("hud.jpg", testing::write_jpeg(10, 4, true));
  const auto picture = read_theme_picture(path);
  ASSERT_TRUE(picture.has_value()) << picture.error();
  EXPECT_EQ(picture->format, PixelFormat::Rgba);
  EXPECT_EQ(picture->pixels.size(), 10u * 4u * 4u);
  EXPECT_EQ(picture->pixels[3], 255);
  EXPECT_EQ(read_theme_picture(dir.write("notes.txt", "hello")),
            std::unexpected(std::string("not a PNG, JPEG or GIF picture")));
}

// ---- Font metrics -----------------------------------------------------------------------------

TEST(FontMetrics, FromTheTablesByTheirRules) {
  struct Row {
    const char* name;
    FontTables font;
    std::optional<font::VerticalMetrics> expected;
  };
  const Row rows[] = {
      {"hhea values, cap height from OS/2",
       {.os2 = Os2Table{.typo_ascender = 700, .typo_descender = -300, .cap_height = 650}},
       font::VerticalMetrics{0.8f, 0.2f, 0.09f, 0.65f}},
      {"typographic metrics bit",
       {.os2 = Os2Table{.fs_selection = 0x80, .typo_ascender = 700, .typo_descender = -300, .typo_line_gap = -10}},
       font::VerticalMetrics{0.7f, 0.3f, 0.0f, 0.7f * 0.7f}},
      {"empty hhea takes the typographic values",
       {.ascender = 0, .descender = 0, .os2 = Os2Table{.typo_ascender = 600, .typo_descender = -100}},
       font::VerticalMetrics{0.6f, 0.1f, 0.0f, 0.7f * 0.6f}},
      {"empty hhea and no OS/2", {.ascender = 0, .descender = 0, .os2 = std::nullopt}, std::nullopt},
      {"empty hhea and a short OS/2", {.ascender = 0, .descender = 0, .os2 = Os2Table{.length = 70}}, std::nullopt},
      {"OS/2 version 1 has no cap height",
       {.units_per_em = 2048, .ascender = 1024, .descender = -512, .line_gap = 0,
        .os2 = Os2Table{.version = 1, .cap_height = 900}},
       font::VerticalMetrics{0.5f, 0.25f, 0.0f, 0.35f}},
      {"OS/2 too short for the cap height",
       {.os2 = Os2Table{.cap_height = 650, .length = 88}}, font::VerticalMetrics{0.8f, 0.2f, 0.09f, 0.56f}},
      {"no OS/2", {.os2 = std::nullopt}, font::VerticalMetrics{0.8f, 0.2f, 0.09f, 0.56f}},
      {"zero units per em", {.units_per_em = 0}, std::nullopt},
      {"no head", {.with_head = false}, std::nullopt},
      {"no hhea", {.with_hhea = false}, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto metrics = font::vmetrics(testing::write_font_tables(row.font), 0);
    ASSERT_EQ(metrics.has_value(), row.expected.has_value());
    if (metrics) {
      EXPECT_FLOAT_EQ(metrics->ascent, row.expected->ascent);
      EXPECT_FLOAT_EQ(metrics->descent, row.expected->descent);
      EXPECT_FLOAT_EQ(metrics->line_gap, row.expected->line_gap);
      EXPECT_FLOAT_EQ(metrics->cap_height, row.expected->cap_height);
    }
  }
}

TEST(FontMetrics, CollectionsAndDamagedData) {
  const FontTables first{.ascender = 500};
  const FontTables second{.ascender = 900};
  const auto collection = testing::write_collection({first, second});
  EXPECT_FLOAT_EQ(font::vmetrics(collection, 0)->ascent, 0.5f);
  EXPECT_FLOAT_EQ(font::vmetrics(collection, 1)->ascent, 0.9f);
  EXPECT_EQ(font::vmetrics(collection, 2), std::nullopt);
  EXPECT_EQ(font::vmetrics(testing::write_font_tables({}), 1), std::nullopt);
  EXPECT_EQ(font::vmetrics(testing::write_collection({first}, 0), 0), std::nullopt);
  EXPECT_FALSE(font::reads(testing::write_collection({first}, 0)));
  // Every cut of a font reads nothing beyond the data.
  const auto whole = testing::write_font_tables({});
  for (std::size_t size = 0; size < whole.size(); ++size) {
    (void)font::vmetrics(zarn_base::ByteView(whole).first(size), 0);
    EXPECT_FALSE(font::reads(zarn_base::ByteView(whole).first(size)));
  }
}

}  // namespace
}  // namespace zarn_data::presentation
