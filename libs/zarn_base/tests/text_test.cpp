#include "zarn_base/text.hpp"

#include <gtest/gtest.h>

namespace zarn_base {
namespace {

TEST(Utf8Lossy, KeepsValidTextAndReplacesEachBadByte) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"bad\xE9", "bad\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong form of "/"
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(utf8_lossy(c.in), c.out);
    EXPECT_EQ(is_utf8(c.in), c.in == c.out);
  }
}

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("Units\\ArmCom.FBI \xC3\x89"), "units\\armcom.fbi \xC3\x89");
  EXPECT_EQ(ascii_upper("kalmur1.hpi"), "KALMUR1.HPI");
  EXPECT_TRUE(ascii_iequals("TOTALA1.HPI", "totala1.hpi"));
  EXPECT_FALSE(ascii_iequals("\xC3\x89", "\xC3\xA9"));
}

}  // namespace
}  // namespace zarn_base
