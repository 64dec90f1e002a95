#include "zarn_base/numeric.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace zarn_base {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SaturateCast, RealsToIntegers) {
  struct Case {
    double value;
    std::int32_t as_i32;
    std::int64_t as_i64;
    std::uint8_t as_u8;
  };
  const Case cases[] = {
      {kNan, 0, 0, 0},
      {kInf, INT32_MAX, INT64_MAX, 255},
      {-kInf, INT32_MIN, INT64_MIN, 0},
      {1e30, INT32_MAX, INT64_MAX, 255},
      {-1e30, INT32_MIN, INT64_MIN, 0},
      {2.9, 2, 2, 2},
      {-2.9, -2, -2, 0},
      {255.5, 255, 255, 255},
      {256.0, 256, 256, 255},
      {9.3e18, INT32_MAX, INT64_MAX, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(saturate_cast<std::int32_t>(c.value), c.as_i32);
    EXPECT_EQ(saturate_cast<std::int64_t>(c.value), c.as_i64);
    EXPECT_EQ(saturate_cast<std::uint8_t>(c.value), c.as_u8);
  }
  EXPECT_EQ(saturate_cast<std::int32_t>(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(SaturateCast, IntegersClampToTheTargetRange) {
  EXPECT_EQ(saturate_cast<std::uint8_t>(-1), 0);
  EXPECT_EQ(saturate_cast<std::uint8_t>(300), 255);
  EXPECT_EQ(saturate_cast<std::int32_t>(std::numeric_limits<std::uint64_t>::max()), INT32_MAX);
  EXPECT_EQ(saturate_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min()), 0u);
  EXPECT_EQ(saturate_cast<std::int16_t>(-5), -5);
}

TEST(HalfTruncated, DropsLowMantissaBitsAndSaturates) {
  struct Case {
    float value;
    std::uint16_t bits;
  };
  const Case cases[] = {
      {0.0f, 0x0000},
      {1.0f, 0x3C00},
      {-2.0f, 0xC000},
      {4224.0f, 0x6C20},
      {1.0f + 1.0f / 1024.0f, 0x3C01},
      {1.0f + 1.0f / 2048.0f, 0x3C00},        // the dropped bit would round up; truncation keeps 1
      {1.0f / 16384.0f, 0x0400},              // 2^-14, the smallest normal half
      {0.99999f / 16384.0f, 0x0000},          // just below it
      {0.00001f, 0x0000},
      {-0.00001f, 0x8000},
      {65504.0f, 0x7BFF},
      {65535.0f, 0x7BFF},
      {65536.0f, 0x7BFF},
      {70000.0f, 0x7BFF},
      {-70000.0f, 0xFBFF},
      {std::numeric_limits<float>::infinity(), 0x7BFF},
      {std::numeric_limits<float>::quiet_NaN(), 0x0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(half_truncated(c.value), c.bits);
  }
  static_assert(half_truncated(0.5f) == 0x3800);
}

}  // namespace
}  // namespace zarn_base
