#include "zarn_formats/pcx.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "zarn_formats/testing/image_writers.hpp"

namespace zarn_formats::pcx {
namespace {

using testing::PcxFixture;
using testing::write_pcx;
using zarn_base::Bytes;

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return zarn_base::to_bytes(text);
}

// The RGBA pixels of a binary PPM ("P6", maximum 255) with alpha 255.
std::vector<std::uint8_t> ppm_rgba(const Bytes& file, std::uint32_t& width, std::uint32_t& height) {
  const std::string text(zarn_base::as_chars(file));
  int header_bytes = 0;
  unsigned maximum = 0;
  EXPECT_EQ(std::sscanf(text.c_str(), "P6 %u %u %u%n", &width, &height, &maximum, &header_bytes), 3);
  const std::size_t start = static_cast<std::size_t>(header_bytes) + 1;  // one white-space byte follows
  std::vector<std::uint8_t> rgba;
  for (std::size_t i = start; i + 3 <= file.size(); i += 3) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
      rgba.push_back(static_cast<std::uint8_t>(file[i + channel]));
    }
    rgba.push_back(255);
  }
  return rgba;
}

const std::filesystem::path kData = ZARN_FORMATS_TEST_DATA;

TEST(PcxImage, ReadsPicturesMadeByAnIndependentEncoder) {
  struct Case {
    const char* name;
    bool indexed;
  };
  for (const Case c : {Case{"indexed", true}, Case{"rgb", false}}) {
    SCOPED_TRACE(c.name);
    const Bytes pcx_file = read_file(kData / "pcx" / (std::string(c.name) + ".pcx"));
    std::uint32_t width = 0, height = 0;
    const auto expected = ppm_rgba(read_file(kData / "pcx" / (std::string(c.name) + ".ppm")), width, height);
    const auto picture = PcxImage::parse(pcx_file);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->width, width);
    EXPECT_EQ(picture->height, height);
    EXPECT_EQ(std::holds_alternative<Indexed>(picture->pixels), c.indexed);
    EXPECT_EQ(picture->to_rgba(), expected);
  }
}

TEST(PcxImage, DecodesRunsStoredDataAndPlanes) {
  // 3 x 2 pixels with 4 bytes per line: the fourth byte of each row is decoded and dropped.
  const std::vector<std::uint8_t> rows = {1, 0xC5, 0xC5, 9, /**/ 4, 4, 4, 9};
  for (const bool run_length : {true, false}) {
    SCOPED_TRACE(run_length ? "run-length" : "stored");
    const auto picture =
        PcxImage::parse(write_pcx({.width = 3, .height = 2, .bytes_per_line = 4, .run_length = run_length, .decoded = rows}));
    ASSERT_TRUE(picture) << picture.error();
    const auto& indexed = std::get<Indexed>(picture->pixels);
    EXPECT_EQ(indexed.image.pixels, (std::vector<std::uint8_t>{1, 0xC5, 0xC5, 4, 4, 4}));
    EXPECT_EQ(indexed.image.opaque, std::vector<std::uint8_t>(6, 1));
    EXPECT_EQ(indexed.palette.colours[0xC5], (image::Rgb{0xC5, 0xC5, 0xC5}));  // the grey ramp
  }

  // Three planes: each row holds red, green and blue lines; a run may cross lines and rows.
  Bytes rgb = write_pcx({.width = 2, .height = 2, .planes = 3, .decoded = {}});
  rgb.resize(128);
  for (const int byte : {0xC3, 10, 11, 0xC4, 20, 0xC4, 30}) {  // decoded: 10 10 10 11 20 20 20 20 30 30 30 30
    rgb.push_back(std::byte(byte));
  }
  const auto picture = PcxImage::parse(rgb);
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ(std::get<Rgb>(picture->pixels).rgb,
            (std::vector<std::uint8_t>{10, 10, 20, 10, 11, 20, /**/ 20, 30, 30, 20, 30, 30}));
}

TEST(PcxImage, FindsATrailingPaletteOnlyWhereTheRuleSaysSo) {
  const image::Palette palette = testing::sample_palette();
  const auto palette_of = [](const Bytes& file) {
    const auto picture = PcxImage::parse(file);
    EXPECT_TRUE(picture) << picture.error();
    return picture ? std::get<Indexed>(picture->pixels).palette : image::Palette{};
  };
  // 1 x 1 stored: 128 header bytes, the pixel, the marker and 768 colours.
  Bytes small = write_pcx({.width = 1, .height = 1, .bytes_per_line = 1, .run_length = false, .decoded = {7}, .palette = palette});
  ASSERT_EQ(small.size(), 898u);
  EXPECT_EQ(palette_of(small), palette);
  // 896 bytes (header and 768 bytes of data): a 12 at n - 769 is just a header byte, and the
  // palette is the grey ramp.
  Bytes short_file = small;
  short_file.erase(short_file.begin() + 128, short_file.begin() + 130);
  short_file[896 - 769] = std::byte{12};
  ASSERT_EQ(short_file.size(), 896u);
  const auto grey = palette_of(short_file);
  EXPECT_EQ(grey.colours[200], (image::Rgb{200, 200, 200}));
  // 897 bytes with the marker right after the header: the palette is taken, which leaves no
  // picture data at all.
  Bytes no_pixels = small;
  no_pixels.erase(no_pixels.begin() + 128);
  ASSERT_EQ(no_pixels.size(), 897u);
  EXPECT_EQ(PcxImage::parse(no_pixels).error().message(),
            "invalid PCX: image exceeds decode limit or cannot fit in the encoded data");
  // Without the marker the last 768 bytes are not a palette.
  Bytes unmarked = small;
  unmarked[small.size() - 769] = std::byte{13};
  EXPECT_EQ(palette_of(unmarked).colours[200], (image::Rgb{200, 200, 200}));

  // Three planes never look for one: the bytes only lengthen the data.
  Bytes rgb = write_pcx({.width = 1, .height = 1, .planes = 3, .bytes_per_line = 1, .decoded = {1, 2, 3}, .palette = palette});
  const auto picture = PcxImage::parse(rgb);
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ(std::get<Rgb>(picture->pixels).rgb, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(PcxImage, RefusesBadFiles) {
  const auto with_data = [](PcxFixture fixture, std::initializer_list<int> data) {
    Bytes file = testing::pcx_header(fixture);
    for (const int byte : data) {
      file.push_back(std::byte(byte));
    }
    return file;
  };
  // Enough runs of 63 to yield `decoded` bytes, so only the limit under test can refuse the file.
  const auto with_runs = [](PcxFixture fixture, std::uint64_t decoded) {
    Bytes file = testing::pcx_header(fixture);
    for (std::uint64_t made = 0; made < decoded; made += 63) {
      file.push_back(std::byte{0xFF});
      file.push_back(std::byte{0});
    }
    return file;
  };
  const auto patched = [](Bytes file, std::size_t at, std::initializer_list<int> bytes) {
    for (const int byte : bytes) {
      file[at++] = std::byte(byte);
    }
    return file;
  };
  const Bytes good = write_pcx({.width = 4, .height = 2, .decoded = {}});
  const auto prefix = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)); };
  const auto unsupported = [](int bits, int planes, int encoding) {
    return "Invalid { what: \"PCX\", detail: \"unsupported: " + std::to_string(bits) + " bpp, " +
           std::to_string(planes) + " planes, encoding " + std::to_string(encoding) + "\" }";
  };
  const std::string too_big =
      "Invalid { what: \"PCX\", detail: \"image exceeds decode limit or cannot fit in the encoded data\" }";
  const std::string bad_run = "Invalid { what: \"PCX\", detail: \"invalid pixel run length\" }";
  struct Case {
    const char* name;
    Bytes file;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", {}, "Eof { offset: 0, needed: 1 }"},
      {"manufacturer", patched(good, 0, {11}), "Invalid { what: \"PCX\", detail: \"bad manufacturer byte\" }"},
      {"manufacturer before length", Bytes{std::byte{0}}, "Invalid { what: \"PCX\", detail: \"bad manufacturer byte\" }"},
      {"no encoding", prefix(2), "Eof { offset: 2, needed: 1 }"},
      {"half an xmin", prefix(5), "Eof { offset: 4, needed: 2 }"},
      {"no planes", prefix(65), "Eof { offset: 65, needed: 1 }"},
      {"half a line width", prefix(67), "Eof { offset: 66, needed: 2 }"},
      {"bits", patched(good, 3, {4}), unsupported(4, 1, 1)},
      {"xmax below xmin", patched(good, 4, {9}), unsupported(8, 1, 1)},
      {"ymax below ymin", patched(good, 6, {9}), unsupported(8, 1, 1)},
      {"encoding", patched(good, 2, {2}), unsupported(8, 1, 2)},
      {"planes", patched(good, 65, {2}), unsupported(8, 2, 1)},
      {"short scanline", patched(good, 66, {3, 0}),
       "Invalid { what: \"PCX\", detail: \"scanline has 3 bytes for 4 pixels\" }"},
      {"decode limit", with_runs({.width = 1, .height = 1025, .bytes_per_line = 65535}, 65535ull * 1025), too_big},
      {"too many pixels", with_runs({.width = 4097, .height = 4096, .bytes_per_line = 4097}, 4097ull * 4096), too_big},
      {"stored data too short", with_data({.width = 4, .height = 2, .run_length = false}, {1, 2, 3, 4, 5, 6, 7}), too_big},
      {"runs cannot yield enough", with_data({.width = 64, .height = 1, .bytes_per_line = 64}, {0xFF}), too_big},
      {"run of zero", with_data({.width = 4, .height = 2}, {0xC0, 1, 0xC8, 1}), bad_run},
      {"run past the end", with_data({.width = 4, .height = 2}, {0xC7, 1, 0xC2, 1}), bad_run},
      {"run value missing", with_data({.width = 4, .height = 2}, {0xC7, 1, 0xC1}), "Eof { offset: 131, needed: 1 }"},
      {"data ends", with_data({.width = 4, .height = 2}, {0xC7, 1}), "Eof { offset: 130, needed: 1 }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = PcxImage::parse(c.file);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().debug(), c.expected);
  }
}

TEST(PcxImage, IgnoresTheVersionByteAndTrailingBytes) {
  Bytes file = write_pcx({.width = 2, .height = 1, .decoded = {5, 6}});
  file[1] = std::byte{0xAB};
  file.push_back(std::byte{0xC0});  // after the picture: never read
  const auto picture = PcxImage::parse(file);
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ(std::get<Indexed>(picture->pixels).image.pixels, (std::vector<std::uint8_t>{5, 6}));
}

}  // namespace
}  // namespace zarn_formats::pcx
