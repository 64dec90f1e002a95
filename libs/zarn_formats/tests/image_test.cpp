#include "zarn_formats/image.hpp"

#include <gtest/gtest.h>

#include "zarn_formats/testing/image_writers.hpp"

namespace zarn_formats::image {
namespace {

TEST(Palette, ReadsThreeOrFourByteEntriesByLength) {
  const Palette expected = testing::sample_palette();
  struct Case {
    const char* name;
    std::size_t stride, extra;
  };
  const Case cases[] = {
      {"768 bytes", 3, 0},
      {"1023 bytes, still three apart", 3, 255},
      {"1024 bytes, the classic file", 4, 0},
      {"longer files ignore the rest", 4, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = testing::write_palette(expected, c.stride, c.extra);
    const auto palette = Palette::parse(file);
    ASSERT_TRUE(palette) << palette.error();
    EXPECT_EQ(*palette, expected);
  }
  const zarn_base::Bytes short_file(767);
  EXPECT_EQ(Palette::parse(short_file).error().message(), "invalid palette: 767 bytes is too short");
  EXPECT_EQ(Palette::parse({}).error().message(), "invalid palette: 0 bytes is too short");
}

TEST(IndexedImage, ConvertsOnlyDrawnPixels) {
  IndexedImage image(3, 2, 7);
  EXPECT_EQ(image.pixels, std::vector<std::uint8_t>(6, 7));
  EXPECT_EQ(image.opaque, std::vector<std::uint8_t>(6, 0));
  EXPECT_EQ(image.to_rgba(testing::sample_palette()), std::vector<std::uint8_t>(24, 0));

  image.opaque[1] = 1;
  image.pixels[1] = 200;
  const auto rgba = image.to_rgba(testing::sample_palette());
  EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin(), rgba.begin() + 8), (std::vector<std::uint8_t>{0, 0, 0, 0, 200, 55, 100, 255}));
  EXPECT_EQ(IndexedImage(0, 5, 1).pixels.size(), 0u);
}

}  // namespace
}  // namespace zarn_formats::image
