#include "zarn_toml/writer.hpp"

#include "zarn_toml/parse.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zarn_toml {
namespace {

toml::table parse_ok(std::string_view text) {
  auto parsed = parse(text);
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error()) << "\n" << text;
  return parsed ? std::move(*parsed) : toml::table{};
}

// A document with every kind of value and every shape of table the writer has to lay out.
constexpr std::string_view kTricky = R"(
title = "quote \" backslash \\ tab \t newline \n bell \u0007 delete \u007F ü €"
"" = "empty key"
"a.b" = "dotted key"
"ü" = 1
min = -9223372036854775808
max = 9223372036854775807
floats = [0.1, 1.0, -0.0, 1e300, 5e-324, 1.5e-7, 123456789.0, inf, -inf]
day = 1979-05-27
clock = 07:32:00.999999
local = 1979-05-27T07:32:00
zoned = 1979-05-27T00:32:00.5-07:30
utc = 1979-05-27T07:32:00Z
empty_array = []
nested = [[1, 2], ["a", [true]], []]
mixed = [1, { x = 1, y = [2, 3] }, "s"]
long = ["aaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbb", "cccccccccccccccccccc", "dddddddddddddddddddd", "eeeeeeeeeeeeeeeeeeee"]

[empty]

[outer.inner]
value = 1

[[fleet]]
name = "first"
[fleet.engine]
power = 3
[[fleet.crew]]
rank = "captain"

[[fleet]]
name = "second"
)";

TEST(TomlWriter, WritesWhatTheReaderReadsBack) {
  const toml::table original = parse_ok(kTricky);
  const std::string written = write(from_toml(original));
  const toml::table again = parse_ok(written);
  EXPECT_EQ(original, again) << written;
  // Writing the re-read tree gives the same text: the layout is stable.
  EXPECT_EQ(written, write(from_toml(again)));
}

TEST(TomlWriter, KeepsTheGivenOrderWithPlainKeysBeforeTables) {
  const Table document{
      {"zeta", std::int64_t{1}},
      {"sub", Table{{"b", true}, {"a", "x"}}},
      {"alpha", 2.5},
      {"list", Array{Table{{"k", std::int64_t{1}}}, Table{}}},
  };
  EXPECT_EQ(write(document),
            "zeta = 1\n"
            "alpha = 2.5\n"
            "\n[sub]\n"
            "b = true\n"
            "a = \"x\"\n"
            "\n[[list]]\n"
            "k = 1\n"
            "\n[[list]]\n");
}

TEST(TomlWriter, WritesNumbersInTheirShortestForm) {
  struct Case {
    double value;
    std::string_view text;
  };
  const Case cases[] = {
      {widen_shortest(0.1f), "0.1"},
      {widen_shortest(0.45f), "0.45"},
      {widen_shortest(0.18f), "0.18"},
      {1.0, "1.0"},
      {-0.0, "-0.0"},
      {1e20, "1e+20"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(write(Table{{"x", c.value}}), "x = " + std::string(c.text) + "\n");
  }
  EXPECT_TRUE(std::isnan(widen_shortest(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_EQ(static_cast<float>(widen_shortest(0.1f)), 0.1f);
}

TEST(TomlWriter, ReplacesInvalidUtf8InTexts) {
  const std::string written = write(Table{{"name", std::string("a\xff" "b")}});
  const toml::table again = parse_ok(written);
  EXPECT_EQ(again["name"].value_or(std::string()), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace zarn_toml
