#include "zarn_data/read.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "support.hpp"

namespace zarn_data::read {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ReadParseDecimal, ReadsTheWholeTextOrNothing) {
  struct Case {
    std::string text;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"1.5", 1.5},
      {"+2", 2.0},  // a leading "+" is a sign, unlike std::from_chars
      {"-0.5", -0.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e2", 100.0},
      {"1.5E-1", 0.15},
      {"2e+3", 2000.0},
      {"inf", kInf},
      {"-Infinity", -kInf},
      {"+INF", kInf},
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e-400", 0.0},
      {"1e99999999999999999999", kInf},
      {std::string(400, '9'), kInf},
      {"0." + std::string(400, '0') + "1", 0.0},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"e5", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"100abc", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1,5", std::nullopt},
      {"0x10", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"infinit", std::nullopt},
      {"nan(1)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(parse_decimal(c.text), c.expected);
  }
  for (const char* text : {"nan", "NaN", "-nan", "+NAN"}) {
    SCOPED_TRACE(text);
    const auto value = parse_decimal(text);
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(std::isnan(*value));
  }
}

TEST(ReadToF32, NarrowsWithoutUndefinedBehaviour) {
  constexpr float kFloatMax = std::numeric_limits<float>::max();
  EXPECT_EQ(to_f32(0.1), 0.1f);
  EXPECT_EQ(to_f32(1e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(to_f32(-1e300), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(to_f32(kInf), std::numeric_limits<float>::infinity());
  EXPECT_EQ(to_f32(static_cast<double>(kFloatMax)), kFloatMax);
  // Just above the largest float, still inside its rounding range.
  EXPECT_EQ(to_f32(static_cast<double>(kFloatMax) * (1 + 1e-9)), kFloatMax);
  EXPECT_TRUE(std::isnan(to_f32(std::numeric_limits<double>::quiet_NaN())));
}

TEST(ReadText, TrimsUnicodeWhiteSpaceAndSplits) {
  EXPECT_EQ(trim("\xC2\xA0 a b\t\xE3\x80\x80"), "a b");
  EXPECT_EQ(trim("\xE2\x80\x83\r\n"), "");
  EXPECT_EQ(trim("\xC2\xA1x"), "\xC2\xA1x");  // a non-white character that shares the lead byte
  EXPECT_EQ(split(" ,a,, b\t", kListSeparators), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(split("", kListSeparators), std::vector<std::string_view>{});
  EXPECT_EQ(split_white("a\xC2\xA0" "b\n\nc "), (std::vector<std::string_view>{"a", "b", "c"}));
}

TEST(ReadKinds, ReadKeysByTheirKind) {
  const auto s = test::section_of(
      "[u]{num=300abc;word=abc;i=3.7;neg=-5;big=99999999999;sw=0.5;sw2=2;t= \xC2\xA0Mixed Case ;blank= ;}");
  EXPECT_EQ(number(s, "num"), 300.0);
  EXPECT_EQ(number(s, "word"), std::nullopt);
  EXPECT_EQ(number_or(s, "word", 7.0), 7.0);
  EXPECT_EQ(number_at_least(s, "neg", 0, 1), 1.0);
  EXPECT_EQ((count<std::uint32_t>(s, "i", 9, 0, 10)), 3u);
  EXPECT_EQ((count<std::uint32_t>(s, "neg", 9, 0, 10)), 0u);
  EXPECT_EQ((count<std::uint32_t>(s, "big", 9, 0, UINT32_MAX)), UINT32_MAX);
  EXPECT_EQ((count<std::uint32_t>(s, "word", 9, 0, 10)), 9u);
  EXPECT_FALSE(switch_on(s, "sw"));
  EXPECT_TRUE(switch_on(s, "sw2"));
  EXPECT_FALSE(switch_on(s, "missing"));
  EXPECT_EQ(text(s, "t"), "Mixed Case");
  EXPECT_EQ(upper_text(s, "t"), "MIXED CASE");
  EXPECT_EQ(optional_text(s, "blank"), std::nullopt);
  EXPECT_EQ(text(s, "missing"), "");
  EXPECT_EQ(unit_label(s), "?");
}

}  // namespace
}  // namespace zarn_data::read
