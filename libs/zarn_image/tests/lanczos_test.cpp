#include "zarn_image/lanczos.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

// An independent reference: each output pixel is the 2-D sum over every source pixel of the product
// of the two axis weights, each axis normalised on its own, with sinc written out in full.
double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x); }
double kernel(double x) { return std::abs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0; }

std::vector<double> axis_weights(uint32_t in, uint32_t out, uint32_t o) {
  const double ratio = static_cast<double>(in) / out;
  const double widen = ratio > 1.0 ? ratio : 1.0;
  const double centre = (o + 0.5) * ratio;
  std::vector<double> w(in);
  double sum = 0;
  for (uint32_t i = 0; i < in; ++i) {
    w[i] = kernel((i + 0.5 - centre) / widen);
    sum += w[i];
  }
  for (double& v : w) v /= sum;
  return w;
}

std::vector<uint8_t> reference(const std::vector<uint8_t>& src, uint32_t w, uint32_t h, uint32_t ow, uint32_t oh) {
  std::vector<uint8_t> out(static_cast<size_t>(ow) * oh * 4);
  for (uint32_t y = 0; y < oh; ++y) {
    const auto wy = axis_weights(h, oh, y);
    for (uint32_t x = 0; x < ow; ++x) {
      const auto wx = axis_weights(w, ow, x);
      for (int c = 0; c < 4; ++c) {
        double v = 0;
        for (uint32_t sy = 0; sy < h; ++sy)
          for (uint32_t sx = 0; sx < w; ++sx) v += wy[sy] * wx[sx] * src[(sy * w + sx) * 4 + c];
        out[(y * ow + x) * 4 + c] = static_cast<uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
      }
    }
  }
  return out;
}

std::vector<uint8_t> pattern(uint32_t w, uint32_t h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (uint32_t i = 0; i < w * h; ++i) {
    const uint32_t x = i % w;
    const uint32_t y = i / w;
    p[i * 4 + 0] = static_cast<uint8_t>((x * 37 + y * 11) % 256);
    p[i * 4 + 1] = static_cast<uint8_t>(((x / 3 + y / 2) % 2) * 255);
    p[i * 4 + 2] = static_cast<uint8_t>(x * 255 / (w - 1));
    p[i * 4 + 3] = static_cast<uint8_t>(y < h / 2 ? 255 : 60);
  }
  return p;
}

TEST(Lanczos, KernelLobes) {
  EXPECT_DOUBLE_EQ(zarn_image::lanczos3(0.0), 1.0);
  for (double x : {1.0, 2.0, 3.0, -3.0, 4.5}) EXPECT_NEAR(zarn_image::lanczos3(x), 0.0, 1e-12) << x;
  EXPECT_NEAR(zarn_image::lanczos3(0.5), kernel(0.5), 1e-12);
  EXPECT_NEAR(zarn_image::lanczos3(-1.7), kernel(1.7), 1e-12);
  EXPECT_LT(zarn_image::lanczos3(1.5), 0.0);
}

TEST(Lanczos, MatchesTheReferenceWhenReducingAndEnlarging) {
  struct Case {
    uint32_t w, h, ow, oh;
  };
  for (const Case c : {Case{20, 20, 17, 17}, Case{24, 16, 7, 5}, Case{9, 9, 31, 31}, Case{16, 16, 1, 1}, Case{5, 12, 5, 3}}) {
    const auto src = pattern(c.w, c.h);
    const auto got = zarn_image::resize_rgba(src, c.w, c.h, c.ow, c.oh);
    ASSERT_TRUE(got.has_value());
    const auto want = reference(src, c.w, c.h, c.ow, c.oh);
    ASSERT_EQ(got->size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_NEAR((*got)[i], want[i], 1) << c.w << "x" << c.h << " -> " << c.ow << "x" << c.oh << " byte " << i;
    }
  }
}

TEST(Lanczos, SameSizeAndFlatPicturesStayUnchanged) {
  const auto src = pattern(12, 8);
  EXPECT_EQ(zarn_image::resize_rgba(src, 12, 8, 12, 8).value(), src);
  const std::vector<uint8_t> flat(10 * 10 * 4, 173);
  for (const auto& out : {zarn_image::resize_rgba(flat, 10, 10, 3, 3), zarn_image::resize_rgba(flat, 10, 10, 27, 27)}) {
    ASSERT_TRUE(out.has_value());
    for (uint8_t v : *out) ASSERT_EQ(v, 173);
  }
}

TEST(Lanczos, RejectsEmptySidesAndShortBuffers) {
  const std::vector<uint8_t> four(4 * 4 * 4, 0);
  EXPECT_FALSE(zarn_image::resize_rgba(four, 0, 4, 2, 2).has_value());
  EXPECT_FALSE(zarn_image::resize_rgba(four, 4, 4, 0, 2).has_value());
  EXPECT_FALSE(zarn_image::resize_rgba(four, 5, 4, 2, 2).has_value());
}

}  // namespace
