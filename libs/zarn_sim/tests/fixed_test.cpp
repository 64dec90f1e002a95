#include "zarn_sim/fixed.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace zarn_sim::fixed {
namespace {

constexpr std::int64_t kOne = 65536;
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

Fx raw(std::int64_t value) { return Fx::from_raw(value); }

struct FxCase {
  const char* name;
  std::int64_t got;
  std::int64_t want;
};

TEST(FixedTest, ArithmeticEdgeCases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<FxCase> cases = {
      {"1.5 x 1.5", (raw(98304) * raw(98304)).raw(), 147456},
      {"-1 x 1.5", (raw(-kOne) * raw(98304)).raw(), -98304},
      {"-1 raw x 1 raw rounds down", (raw(-1) * raw(1)).raw(), -1},
      {"product clamps high", (raw(kI64Max) * raw(kI64Max)).raw(), kFxClampMax},
      {"product clamps low", (raw(kI64Min) * raw(kI64Max)).raw(), kFxClampMin},
      {"x integer", (raw(3) * std::int64_t{-5}).raw(), -15},
      {"x integer clamps", (raw(kOne) * (std::int64_t{1} << 50)).raw(), kFxClampMax},
      {"1 / 0", (raw(kOne) / raw(0)).raw(), 0},
      {"-1 raw / 2 truncates", (raw(-1) / raw(131072)).raw(), 0},
      {"2^60 raw / 1 raw clamps", (raw(std::int64_t{1} << 60) / raw(1)).raw(), kFxClampMax},
      {"7 / -2", (Fx::from_int(7) / Fx::from_int(-2)).raw(), -229376},
      {"min / -1 raw", (raw(kI64Min) / raw(-1)).raw(), kFxClampMax},
      {"sum saturates high", (raw(kI64Max) + raw(1)).raw(), kI64Max},
      {"sum saturates low", (raw(kI64Min) + raw(-1)).raw(), kI64Min},
      {"difference saturates", (raw(kI64Min) - raw(1)).raw(), kI64Min},
      {"difference saturates high", (raw(kI64Max) - raw(-1)).raw(), kI64Max},
      {"sum beyond the clamp range", (raw(kFxClampMax) + raw(kFxClampMax)).raw(), 2 * kFxClampMax},
      {"negation of min", (-raw(kI64Min)).raw(), kI64Max},
      {"from_int 2^45", Fx::from_int(std::int64_t{1} << 45).raw(), kFxClampMax},
      {"from_int -2^45", Fx::from_int(-(std::int64_t{1} << 45)).raw(), kFxClampMin},
      {"from_int -2^45 - 1", Fx::from_int(-(std::int64_t{1} << 45) - 1).raw(), kFxClampMin},
      {"from_int 3", Fx::from_int(3).raw(), 3 * kOne},
      {"from_real half raw", Fx::from_real(0.5 / 65536).raw(), 1},
      {"from_real minus half raw", Fx::from_real(-0.5 / 65536).raw(), -1},
      {"from_real 1.25", Fx::from_real(1.25).raw(), 81920},
      {"from_real just below half raw", Fx::from_real(0.49 / 65536).raw(), 0},
      {"from_real 1e30", Fx::from_real(1e30).raw(), kFxClampMax},
      {"from_real -1e30", Fx::from_real(-1e30).raw(), kFxClampMin},
      {"from_real NaN", Fx::from_real(nan).raw(), 0},
      {"from_real infinity", Fx::from_real(inf).raw(), kFxClampMax},
      {"from_real -infinity", Fx::from_real(-inf).raw(), kFxClampMin},
      {"floor -0.5", raw(-32768).floor(), -1},
      {"floor 1.99", raw(130000).floor(), 1},
      {"round 1.5", raw(98304).round(), 2},
      {"round -1.5", raw(-98304).round(), -1},
      {"round 2.4999", Fx::from_real(2.4999).round(), 2},
      {"round max saturates", raw(kI64Max).round(), kI64Max >> 16},
      {"mul_div", raw(kOne).mul_div(3, 2).raw(), 98304},
      {"mul_div truncates toward zero", raw(-5).mul_div(1, 2).raw(), -2},
      {"mul_div clamps", raw(kI64Max).mul_div(kI64Max, 1).raw(), kFxClampMax},
      {"mul_div by zero", raw(kOne).mul_div(3, 0).raw(), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got, c.want) << c.name;
  }
}

TEST(FixedTest, DebugFormShowsTheValue) {
  EXPECT_EQ(raw(98304).debug(), "1.5");
  EXPECT_EQ(raw(-1).debug(), "-1.52587890625e-05");
  EXPECT_EQ((FxVec3{Fx::from_int(1), raw(0), Fx::from_int(-2)}).debug(), "(1, 0, -2)");
}

TEST(FixedTest, VectorsAndLengths) {
  const FxVec3 v{Fx::from_int(3), Fx(), Fx::from_int(4)};
  EXPECT_EQ(v.length().raw(), 5 * kOne);
  EXPECT_EQ(v.length_xz().raw(), 5 * kOne);
  EXPECT_EQ((FxVec3{Fx::from_int(2), Fx::from_int(3), Fx::from_int(6)}).length().raw(), 7 * kOne);
  EXPECT_EQ(FxVec3{}.length().raw(), 0);
  EXPECT_EQ(FxVec3{}.normalize(), FxVec3{});
  EXPECT_EQ(v.normalize(), (FxVec3{raw(39321), raw(0), raw(52428)}));
  EXPECT_EQ((FxVec3{raw(kI64Min), raw(0), raw(0)}).length().raw(), kFxClampMax);
  EXPECT_EQ((FxVec3{raw(kI64Min), raw(kI64Min), raw(kI64Min)}).length().raw(), kFxClampMax);
  EXPECT_EQ(FxVec3::distance_xz(FxVec3{Fx::from_int(4), Fx::from_int(100), Fx::from_int(6)},
                                FxVec3{Fx::from_int(1), Fx(), Fx::from_int(2)})
                .raw(),
            5 * kOne);
  EXPECT_EQ((FxVec3{raw(kI64Max), raw(1), raw(2)} + FxVec3{raw(1), raw(2), raw(3)}),
            (FxVec3{raw(kI64Max), raw(3), raw(5)}));
  // The dot product shifts the 128-bit sum once: two products of -1/2 raw each add up to -1 raw,
  // where shifting each product first would give -2.
  EXPECT_EQ(FxVec3::dot_xz(FxVec3{raw(-1), Fx(), raw(1)}, FxVec3{raw(32768), Fx(), raw(-32768)}).raw(), -1);
  EXPECT_EQ(FxVec3::dot_xz(FxVec3{raw(kI64Min), Fx(), raw(kI64Min)}, FxVec3{raw(kI64Min), Fx(), raw(kI64Min)}).raw(),
            kFxClampMax);
}

TEST(FixedTest, IntegerSquareRoot) {
  const unsigned __int128 all = ~static_cast<unsigned __int128>(0);
  EXPECT_EQ(isqrt(0), 0u);
  EXPECT_EQ(isqrt(15), 3u);
  EXPECT_EQ(isqrt(16), 4u);
  EXPECT_EQ(isqrt(all), std::numeric_limits<std::uint64_t>::max());
  const unsigned __int128 big = static_cast<unsigned __int128>(4294967295u) * 4294967295u;
  EXPECT_EQ(isqrt(big), 4294967295u);
  EXPECT_EQ(isqrt(big - 1), 4294967294u);
}

TEST(FixedTest, SineAndCosine) {
  const std::vector<std::pair<std::uint32_t, std::int64_t>> cases = {
      {0, 0}, {16384, 65536}, {32768, 0}, {49152, -65536}, {65535, -6}, {1, 6}, {32769, -6},
      {16383, 65536}, {65536 + 16384, 65536},  // higher bits are ignored
  };
  for (const auto& [angle, want] : cases) {
    EXPECT_EQ(sin(angle).raw(), want) << "sin " << angle;
  }
  EXPECT_EQ(cos(0).raw(), 65536);
  EXPECT_EQ(cos(49152).raw(), 0);
  for (std::uint32_t a = 0; a < 65536; a += 97) {
    EXPECT_EQ(sin(a).raw(), -sin(65536 - a).raw()) << "odd at " << a;
  }
}

TEST(FixedTest, ArcTangent) {
  const std::vector<std::tuple<std::int64_t, std::int64_t, std::int16_t>> cases = {
      {0, 0, 0},
      {0, kOne, 0},
      {kOne, 0, 16384},
      {0, -kOne, -32768},
      {-kOne, 0, -16384},
      {kOne, kOne, 8192},
      {-kOne, -kOne, -24576},
      {kOne, -kOne, 24576},
      {kI64Min, kI64Min, -24576},
      {kI64Min, 0, -16384},
      {1, kI64Max, 0},
      {kOne, 2 * kOne, 4836},  // entry 2048
      {3, 24576, 1},  // q = 2048: half of entry 1
  };
  for (const auto& [s, c, want] : cases) {
    EXPECT_EQ(atan2(raw(s), raw(c)), want) << "atan2(" << s << ", " << c << ")";
  }
  // Between two entries the result interpolates: q = 2^24 / 3 lies a third of the way from entry
  // 1365 to entry 1366.
  const std::int64_t e0 = atan_entry(1365);
  const std::int64_t e1 = atan_entry(1366);
  const std::int64_t q = (std::int64_t{1} << 24) / 3;
  EXPECT_EQ(atan2(raw(1), raw(3)), e0 + (e1 - e0) * (q % 4096) / 4096);
}

TEST(FixedTest, Rotations) {
  const FxVec3 forward{Fx(), Fx(), Fx::from_int(1)};
  EXPECT_EQ(rotate_y(forward, 16384), (FxVec3{Fx::from_int(1), Fx(), Fx()}));
  EXPECT_EQ(rotate_y(forward, 0), forward);
  EXPECT_EQ(rotate_y(forward, 32768), (FxVec3{Fx(), Fx(), Fx::from_int(-1)}));
  EXPECT_EQ(rotate_x(FxVec3{Fx::from_int(7), Fx::from_int(1), Fx()}, 16384),
            (FxVec3{Fx::from_int(7), Fx(), Fx::from_int(1)}));
  // With a whole number of turns the rotated components are only clamped.
  EXPECT_EQ(rotate_y(FxVec3{raw(kI64Max), raw(5), raw(kI64Min)}, 65536),
            (FxVec3{raw(kFxClampMax), raw(5), raw(kFxClampMin)}));
}

TEST(FixedTest, TablesEqualTheExactReference) {
  std::ifstream reference(ZARN_SIM_TRIG_REFERENCE);
  ASSERT_TRUE(reference) << "missing " << ZARN_SIM_TRIG_REFERENCE;
  std::vector<std::int64_t> values;
  for (std::int64_t value = 0; reference >> value;) {
    values.push_back(value);
  }
  ASSERT_EQ(values.size(), kSineEntries + kAtanEntries);
  int mismatches = 0;
  for (std::size_t i = 0; i < kSineEntries; ++i) {
    if (sine_entry(i) != values[i] && ++mismatches < 10) {
      ADD_FAILURE() << "sine entry " << i << ": " << sine_entry(i) << " != " << values[i];
    }
  }
  for (std::size_t i = 0; i < kAtanEntries; ++i) {
    if (atan_entry(i) != values[kSineEntries + i] && ++mismatches < 10) {
      ADD_FAILURE() << "arc-tangent entry " << i << ": " << atan_entry(i) << " != " << values[kSineEntries + i];
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(FixedTest, TelltaleEntries) {
  const std::vector<std::pair<std::size_t, std::int64_t>> sine = {
      {1, 6}, {2, 13}, {100, 628}, {4096, 25080}, {8192, 46341}, {12288, 60547}, {16383, 65536}, {16384, 65536}};
  for (const auto& [i, want] : sine) {
    EXPECT_EQ(sine_entry(i), want) << "sine " << i;
  }
  const std::vector<std::pair<std::size_t, std::uint32_t>> atan = {
      {1, 3}, {2, 5}, {100, 255}, {1024, 2555}, {2048, 4836}, {3072, 6712}, {4095, 8191}, {4096, 8192}};
  for (const auto& [i, want] : atan) {
    EXPECT_EQ(atan_entry(i), want) << "atan " << i;
  }
}

}  // namespace
}  // namespace zarn_sim::fixed
