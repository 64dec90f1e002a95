// Unicode-aware text helpers for names and values that people write (mod ids, manifest values):
// full lower-casing and trimming of Unicode white space. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace zarn_base {

// The text lower-cased by the full Unicode rules, independent of any locale: characters may
// change their length in bytes (İ becomes i̇) and a final capital sigma becomes ς. Invalid UTF-8
// sequences become U+FFFD.
std::string unicode_lower(std::string_view utf8);

// The text without leading and trailing characters of the Unicode White_Space property. Works on
// valid UTF-8; an invalid sequence ends the trimming on its side.
std::string_view unicode_trim(std::string_view utf8);

}  // namespace zarn_base
