// Test helper: reads a TOML file with an independent reader (Python's tomllib) and with ours, in
// the same canonical text form, so tests can check that what we write means the same to both.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "zarn_toml/toml.hpp"

namespace zarn_config::testing {

// The canonical form of the file's values as Python's tomllib reads them; none when Python fails
// to read the file (the error goes to standard error).
std::optional<std::string> python_canonical(const std::filesystem::path& file);

// The same canonical form of a parsed table: keys sorted, values tagged with their type, floats by
// their bit pattern, texts as hexadecimal bytes.
std::string canonical(const toml::table& table);

}  // namespace zarn_config::testing
