#include "zarn_toml/parse.hpp"

#include <gtest/gtest.h>

namespace zarn_toml {
namespace {

TEST(TomlParse, RefusesRawControlCharactersWithTheirPosition) {
  struct Case {
    std::string_view text;
    std::string_view error;  // empty: parses
  };
  const Case cases[] = {
      {"a = \"tab\there\"\r\nb = 1\n", ""},
      {"[\x01" "5gameplay]\n", "line 1, column 2: control character U+0001 is not allowed here"},
      {"a = 1\n# comment \x7f\n", "line 2, column 11: control character U+007F is not allowed here"},
      {"a = \"é\x1b\"", "line 1, column 7: control character U+001B is not allowed here"},
      {"a = 1\rb = 2", "line 1, column 6: control character U+000D is not allowed here"},
      {"a = \"\\u0001\"", ""},
      {"a = [1,", "line 1"},
      // Non-ASCII text is fine in strings, keys in quotes and comments.
      {"\"ключ\" = \"é\" # ü\nb = 'ß'\nc = '''ü'''\nd = \"\"\"\nü\\\"\"\"\"", ""},
      {"e = \"\"\"a \\\n  b ü\"\"\"", ""},
      {"a = 1\nwhen = 1979-505-2\xc9\x96T07", "line 2, column 18: unexpected character outside a string"},
      {"a = é", "line 1, column 5: unexpected character outside a string"},
      {"a = \"x\"é", "line 1, column 8: unexpected character outside a string"},
      {"a = \"\"\"x\"\"\"\"\"é", "line 1, column 14: unexpected character outside a string"},
      {"a = \"\"\"\\é\"\"\"", "line 1, column 9: unexpected character after a backslash"},
      {"a = \"\"\"x \\\n   é\"\"\"", "line 2, column 4: a non-ASCII character right after a line-ending"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(parsed.has_value()) << parsed.error();
    } else {
      ASSERT_FALSE(parsed.has_value());
      EXPECT_TRUE(parsed.error().starts_with(c.error)) << parsed.error();
    }
  }
}

}  // namespace
}  // namespace zarn_toml
