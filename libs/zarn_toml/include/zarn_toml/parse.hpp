// The project's entry point for parsing TOML text: errors come back as values, and input that would
// trip the TOML library (3.3) is refused before the library sees it: raw control characters, and
// non-ASCII characters where the library's white-space test has undefined behaviour (outside strings
// and comments, where they are syntax errors anyway, and in two places of multi-line strings).
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zarn_toml/toml.hpp"

namespace zarn_toml {

// Where and why a text is not TOML.
struct ParseError {
  std::size_t line = 0;
  std::size_t column = 0;
  std::string message;
  // "line {}, column {}: {}".
  std::string located() const;
};

// The parsed table, or the error as "line {}, column {}: {}". Never throws. Any thread.
std::expected<toml::table, std::string> parse(std::string_view text);
// The same, with the position and the message apart (for callers that show the message alone).
std::expected<toml::table, ParseError> parse_located(std::string_view text);

}  // namespace zarn_toml
