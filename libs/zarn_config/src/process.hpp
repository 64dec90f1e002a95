// Running a system program for one short answer, without a shell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarn_config::detail {

// Runs the program at the absolute `path` with `arguments` (no shell, no search path), standard
// input and error closed to /dev/null, and returns its trimmed standard output when it exits with
// status 0 and prints non-empty UTF-8; none otherwise. Blocks the calling thread.
std::optional<std::string> program_answer(const std::string& path, const std::vector<std::string>& arguments);

// The unsigned decimal number of the text (an optional leading "+"), or none.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

}  // namespace zarn_config::detail
