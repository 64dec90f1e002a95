#include "zarn_base/unicode.hpp"

#include <gtest/gtest.h>

namespace zarn_base {
namespace {

TEST(UnicodeLower, UsesTheFullRules) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Core_Pack", "core_pack"},
      {"\xC3\x9C" "BER", "\xC3\xBC" "ber"},                   // ÜBER
      {"\xC4\xB0", "i\xCC\x87"},                               // İ grows to i + combining dot
      {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},                // ΟΣ: a final sigma
      {"\xCE\xA3\xCE\x9F", "\xCF\x83\xCE\xBF"},                // ΣΟ: a sigma inside a word
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(unicode_lower(in), out) << in;
  }
}

TEST(UnicodeTrim, RemovesUnicodeWhiteSpaceOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"  #ff8800 \t\n", "#ff8800"},
      {"\xE3\x80\x80" "a b" "\xC2\xA0", "a b"},                // ideographic space, no-break space
      {"   ", ""},
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},                 // zero-width space is not white space
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(unicode_trim(in), out) << in;
  }
}

}  // namespace
}  // namespace zarn_base
