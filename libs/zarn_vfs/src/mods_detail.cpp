#include "mods_detail.hpp"

#include <algorithm>
#include <vector>

#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"

namespace zarn_vfs::mods::detail {

bool is_data_folder(std::string_view lower_name) {
  return std::find(kDataFolders.begin(), kDataFolders.end(), lower_name) != kDataFolders.end();
}

bool is_classic_archive(std::string_view lower_name) {
  return std::find(kClassicArchives.begin(), kClassicArchives.end(), lower_name) != kClassicArchives.end();
}

std::vector<std::string> ordinary_pieces(const std::filesystem::path& path) {
  std::vector<std::string> pieces;
  for (const auto& piece : path) {
    const std::string& name = piece.native();
    if (!name.empty() && name != ".") {
      pieces.push_back(name);
    }
  }
  return pieces;
}

std::optional<std::string> last_name(const std::filesystem::path& path) {
  auto pieces = ordinary_pieces(path);
  if (pieces.empty() || pieces.back() == "/" || pieces.back() == "..") {
    return std::nullopt;
  }
  return std::move(pieces.back());
}

std::string last_name_text(const std::filesystem::path& path) {
  const auto name = last_name(path);
  return name ? zarn_base::utf8_lossy(*name) : std::string();
}

std::string stem_text(const std::filesystem::path& path) {
  const auto name = last_name(path);
  if (!name) {
    return {};
  }
  const auto dot = name->rfind('.');
  if (dot == std::string::npos || dot == 0) {
    return zarn_base::utf8_lossy(*name);
  }
  return zarn_base::utf8_lossy(std::string_view(*name).substr(0, dot));
}

std::string shown(const std::filesystem::path& path) { return zarn_base::utf8_lossy(path.native()); }

spdlog::logger& log() {
  static const auto logger = zarn_base::log::logger("zarn_vfs::mods");
  return *logger;
}

}  // namespace zarn_vfs::mods::detail
