// Text rules shared by the readers of map and mission files: Unicode white space, whole numbers,
// first letters in upper case, and the values of their sections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn_formats/tdf.hpp"

namespace zarn_data::detail {

// The code point at `at` and its length in bytes; an invalid sequence reads as U+FFFD of length 1.
std::pair<char32_t, std::size_t> decode_utf8(std::string_view text, std::size_t at);

// Unicode White_Space.
bool is_white(char32_t c);
// Unicode letters (Alphabetic) and digits (Numeric).
bool is_letter_or_digit(char32_t c);

// The text without leading and trailing Unicode white space.
std::string_view trim(std::string_view text);

// Whether the text starts (ends) with `affix`, ASCII letters compared without regard to case.
bool starts_with_ascii_ci(std::string_view text, std::string_view affix);
bool ends_with_ascii_ci(std::string_view text, std::string_view affix);

// The whole text as an unsigned 32-bit decimal number: an optional "+", then only digits, at most
// 4294967295.
std::optional<std::uint32_t> parse_whole_u32(std::string_view text);

// The whole text as a decimal number (optional sign, digits with at most one ".", an optional
// exponent) rounded to 32 bits; beyond the 32-bit range it is an infinity. Nothing for any other
// text, for words such as "inf" and for numbers beyond even the 64-bit range.
std::optional<float> parse_whole_f32(std::string_view text);

// The text with its first character given its full Unicode upper-case mapping (which may be
// several characters) and the rest kept.
std::string upper_first(std::string_view text);

// The first section of that name, without regard to ASCII case; null when there is none.
const zarn_formats::tdf::TdfSection* first_section(const std::vector<zarn_formats::tdf::TdfSection>& sections,
                                                   std::string_view name);
// The key's value as written, or `fallback` when absent.
std::string read_raw(const zarn_formats::tdf::TdfSection& section, std::string_view key,
                     std::string_view fallback = {});
// The key's value without white space at its ends; empty when absent.
std::string read_text(const zarn_formats::tdf::TdfSection& section, std::string_view key);
// The key's value as a decimal number, or `fallback` when absent or unreadable.
double read_number(const zarn_formats::tdf::TdfSection& section, std::string_view key, double fallback);
// Whether the key reads as a nonzero integer (absent: off).
bool read_switch(const zarn_formats::tdf::TdfSection& section, std::string_view key);

}  // namespace zarn_data::detail
