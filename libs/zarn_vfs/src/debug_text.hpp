// Debugging forms of texts and paths, as the error types print them: a quoted text with quotes,
// backslashes and control characters escaped.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zarn_vfs::detail {

std::string quoted_debug(std::string_view text);
// The path as text (invalid UTF-8 replaced by U+FFFD), quoted.
std::string quoted_path_debug(const std::filesystem::path& path);

}  // namespace zarn_vfs::detail
