// Text helpers shared by the readers: UTF-8 checks and ASCII case folding.
#pragma once

#include <string>
#include <string_view>

namespace zarn_base {

// The text with every invalid UTF-8 sequence replaced by U+FFFD, as paths and names from the
// operating system are shown.
std::string utf8_lossy(std::string_view bytes);

// Whether the bytes are valid UTF-8.
bool is_utf8(std::string_view bytes);

// ASCII letters turned to lower (upper) case; every other byte kept.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A text in its debugging form, as error values print it: inside double quotes, with quotes,
// backslashes and control characters (U+0000-U+001F, U+007F-U+009F) escaped.
std::string debug_quoted(std::string_view text);

// Equality without regard to ASCII letter case.
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace zarn_base
