// The project's entry point for parsing TOML text. Bytes no TOML document may hold raw (control
// characters other than tab and line ends) are refused before the TOML library sees them: they can
// only make the document invalid, and some of them trip the library's own consistency checks.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zarn_toml/toml.hpp"

namespace zarn_toml {

// The parsed table, or the error as "line {}, column {}: {}". Any thread.
std::expected<toml::table, std::string> parse(std::string_view text);

}  // namespace zarn_toml
