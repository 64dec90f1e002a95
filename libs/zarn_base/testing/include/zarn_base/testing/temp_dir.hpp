// Test helper: a fresh temporary folder, removed with everything in it when dropped.
#pragma once

#include <filesystem>
#include <string_view>

#include "zarn_base/bytes.hpp"

namespace zarn_base::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

  // Writes a file below the folder, making its parent folders; returns its full path.
  std::filesystem::path write(const std::filesystem::path& relative, ByteView content) const;
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

}  // namespace zarn_base::testing
