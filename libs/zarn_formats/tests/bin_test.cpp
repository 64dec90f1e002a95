#include "zarn_formats/bin.hpp"

#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace zarn_formats::bin {
namespace {

using zarn_base::as_bytes;

TEST(Table, HandsOutOnlyRangesInsideTheInput) {
  const std::string data(10, 'x');
  const auto input = as_bytes(data);
  struct Case {
    const char* name;
    std::uint64_t offset, count, size;
    std::string expected;  // "ok:<length>" or the error's debugging form
  };
  const Case cases[] = {
      {"whole", 0, 5, 2, "ok:10"},
      {"empty at the end", 10, 0, 4, "ok:0"},
      {"empty past the end", 11, 0, 4, "Eof { offset: 11, needed: 0 }"},
      {"one byte past", 3, 8, 1, "Eof { offset: 3, needed: 8 }"},
      {"overflowing product", 0, std::numeric_limits<std::uint64_t>::max(), 2,
       "Invalid { what: \"table\", detail: \"size overflow\" }"},
      {"overflowing end", std::numeric_limits<std::uint64_t>::max(), 1, 1,
       "Eof { offset: 18446744073709551615, needed: 1 }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = table(input, c.offset, c.count, c.size);
    EXPECT_EQ(got ? "ok:" + std::to_string(got->size()) : got.error().debug(), c.expected);
  }
}

TEST(Budget, TakesWhatRemainsAndFailsWithoutSpending) {
  Budget budget(10);
  EXPECT_TRUE(budget.take(0, "GAF"));
  EXPECT_TRUE(budget.take(10, "GAF"));
  EXPECT_EQ(budget.remaining(), 0u);
  auto refused = budget.take(1, "GAF");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "invalid GAF: decoded content exceeds resource limit");
  EXPECT_EQ(budget.remaining(), 0u);
  EXPECT_TRUE(budget.take(0, "GAF"));
}

TEST(CstrAt, ReadsBoundedNames) {
  std::string at_limit(4096, 'a');
  at_limit += '\0';
  EXPECT_EQ(cstr_at(as_bytes(at_limit), 0).value().size(), 4096u);

  const std::string over_limit(4097, 'a');
  EXPECT_EQ(cstr_at(as_bytes(over_limit + '\0'), 0).error().message(), "invalid string: name exceeds 4096 bytes");
  EXPECT_EQ(cstr_at(as_bytes(over_limit + std::string(100000, 'b')), 0).error().message(),
            "invalid string: name exceeds 4096 bytes");

  const std::string unterminated = "xx0123456789";
  EXPECT_EQ(cstr_at(as_bytes(unterminated), 2).value(), "0123456789");
  EXPECT_EQ(cstr_at(as_bytes(unterminated), 12).value(), "");
  EXPECT_EQ(cstr_at(as_bytes(unterminated), 13).error().debug(), "Eof { offset: 13, needed: 1 }");
  EXPECT_EQ(cstr_at(as_bytes(std::string("ab\0cd", 5)), 0).value(), "ab");
}

TEST(FixedStr, StopsAtTheFirstNulAndDecodesSingleBytes) {
  EXPECT_EQ(fixed_str(as_bytes(std::string("abc\0zz", 6)), 0, 6).value(), "abc");
  EXPECT_EQ(fixed_str(as_bytes("abcdef"), 1, 5).value(), "bcdef");
  EXPECT_EQ(fixed_str(as_bytes("caf\xE9"), 0, 4).value(), "caf\xC3\xA9");
  EXPECT_EQ(fixed_str(as_bytes("abc"), 1, 3).error().debug(), "Eof { offset: 1, needed: 3 }");
}

TEST(Latin1, EveryByteBecomesItsCharacter) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) {
    all.push_back(static_cast<char>(byte));
  }
  const std::string text = latin1(all);
  EXPECT_EQ(text.size(), 128u + 2 * 128u);
  EXPECT_EQ(text.substr(0x41, 1), "A");
  EXPECT_EQ(text.substr(text.size() - 2), "\xC3\xBF");
  EXPECT_EQ(latin1(std::string_view("\x80")), "\xC2\x80");
}

TEST(FormatErrorText, MatchesEachVariant) {
  EXPECT_EQ(FormatError::eof(7, 4).message(), "unexpected end of data at offset 7 (needed 4 bytes)");
  EXPECT_EQ(FormatError::invalid("HPI header", "file too small").message(), "invalid HPI header: file too small");
  const FormatError io = zarn_base::IoError::invalid_input("corrupt deflate stream");
  EXPECT_EQ(io.message(), "corrupt deflate stream");
  EXPECT_EQ(io.debug(), "Io(Custom { kind: InvalidInput, error: \"corrupt deflate stream\" })");
}

}  // namespace
}  // namespace zarn_formats::bin
