// Test helper: writes small archives and mod folders for the mod scan, mounting and digest tests
// and the benchmarks.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarn_vfs::testing {

using FileList = std::vector<std::pair<std::string, std::string>>;  // path, content

// Writes an HPI archive holding the files (zlib-compressed), making its parent folders.
void write_archive(const std::filesystem::path& path, const FileList& files);
// Writes a file, making its parent folders.
void write_file(const std::filesystem::path& path, std::string_view content);

}  // namespace zarn_vfs::testing
