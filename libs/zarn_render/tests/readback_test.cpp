#include <gtest/gtest.h>

#include "zarn_render/readback.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render {
namespace {

TEST(Readback, BytesPerRowArePaddedTo256) {
  const struct {
    uint32_t width;
    uint32_t bytes;
  } cases[] = {{1, 256}, {63, 256}, {64, 256}, {65, 512}, {128, 512}, {129, 768}, {640, 2560}};
  for (const auto& c : cases) {
    EXPECT_EQ(readback_bytes_per_row(c.width), c.bytes) << "width " << c.width;
  }
}

// Padding bytes hold a marker that must never reach the picture; the fourth byte is never read.
TEST(Readback, UnpadsRowsAndSwapsBgra) {
  constexpr uint32_t kWidth = 2;
  constexpr uint32_t kHeight = 2;
  constexpr uint32_t kRow = 256;
  std::vector<uint8_t> padded(kRow * kHeight, 0xEE);
  const uint8_t pixels[kHeight][kWidth][4] = {{{1, 2, 3, 0}, {4, 5, 6, 9}}, {{7, 8, 9, 17}, {10, 11, 12, 200}}};
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      std::copy(pixels[y][x], pixels[y][x] + 4, padded.begin() + y * kRow + x * 4);
    }
  }
  EXPECT_EQ(unpad_rows(padded, kWidth, kHeight, kRow, false),
            (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
  EXPECT_EQ(unpad_rows(padded, kWidth, kHeight, kRow, true),
            (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255}));
}

// Through the card: widths on both sides of a row's alignment, in both byte orders.
TEST(Readback, CardFramesOfWidths1_64_65) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  for (const WGPUTextureFormat format : {WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_BGRA8Unorm}) {
    const testing::PatternScene scene(gpu, format);
    for (const uint32_t width : {1U, 64U, 65U}) {
      constexpr uint32_t kHeight = 3;
      const testing::Target target = testing::make_target(gpu, width, kHeight, format);
      const auto encoder = testing::make_encoder(gpu, "readback");
      scene.encode(encoder, target.view);
      PendingReadback pending = encode_readback(gpu.device(), encoder, target.texture);
      EXPECT_EQ(pending.bytes_per_row, readback_bytes_per_row(width));
      testing::submit(gpu, encoder);
      // The byte order follows the surface configuration's format, which is RGBA for a headless
      // context (the window test reads a BGRA surface back).
      const auto picture = finish_readback(gpu, std::move(pending));
      ASSERT_TRUE(picture) << "width " << width;
      std::vector<uint8_t> expected = testing::PatternScene::expected(width, kHeight);
      if (format == WGPUTextureFormat_BGRA8Unorm) {
        // Read as RGBA from a BGRA texture: red and blue trade places.
        for (size_t i = 0; i < expected.size(); i += 4) {
          std::swap(expected[i], expected[i + 2]);
        }
      }
      EXPECT_EQ(picture->rgba, expected) << "width " << width << " format " << format;
    }
  }
}

}  // namespace
}  // namespace zarn_render
