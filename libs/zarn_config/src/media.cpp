#include "zarn_config/media.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

#include "zarn_base/text.hpp"
#include "zarn_base/unicode.hpp"
#include "zarn_config/folders.hpp"
#include "zarn_config/profiles.hpp"

namespace zarn_config {
namespace {

constexpr std::string_view kProductFolder = "Zarn Solvane";
constexpr std::string_view kDefaultPictureName = "Zarn Solvane";
constexpr std::string_view kFileNameForbidden = "<>:\"/\\|?*";
constexpr std::array<std::string_view, 6> kMusicExtensions = {"flac", "mp3", "ogg", "aac", "m4a", "wav"};
// The music folder itself is depth 0; folders down to this depth are walked.
constexpr int kMusicWalkDepth = 4;
constexpr mode_t kNewFileMode = 0666;

// The value of a variable that is set and not empty.
const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// XDG_<kind>_DIR when set, else `home_folder` in HOME when set, else ".".
std::filesystem::path media_base(const char* xdg_variable, std::string_view home_folder) {
  if (const char* xdg = std::getenv(xdg_variable)) {
    return xdg;
  }
  if (const char* home = std::getenv("HOME")) {
    return std::filesystem::path(home) / home_folder;
  }
  return ".";
}

// Control characters (C0, DEL and C1) and the characters file systems refuse become "_"; the
// rest, non-ASCII included, stays. Then white space is trimmed.
std::string clean_picture_name(std::string_view base) {
  std::string out;
  for (std::size_t i = 0; i < base.size(); ++i) {
    const auto byte = static_cast<unsigned char>(base[i]);
    const bool c0_or_del = byte < 0x20 || byte == 0x7F;
    // U+0080 to U+009F are encoded as C2 80 to C2 9F.
    const bool c1 = byte == 0xC2 && i + 1 < base.size() && static_cast<unsigned char>(base[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(base[i + 1]) <= 0x9F;
    if (c1) {
      out += '_';
      ++i;
    } else if (c0_or_del || kFileNameForbidden.find(base[i]) != std::string_view::npos) {
      out += '_';
    } else {
      out += base[i];
    }
  }
  const std::string_view trimmed = zarn_base::unicode_trim(out);
  return trimmed.empty() ? std::string(kDefaultPictureName) : std::string(trimmed);
}

std::filesystem::path picture_candidate(const std::filesystem::path& folder, std::string_view name,
                                        std::uint64_t number) {
  return folder / fmt::format("{} {:03}.png", name, number);
}

bool is_music_file(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  // No dot, or only a leading one (".flac" is a hidden file without an extension).
  if (dot == std::string::npos || dot == 0) {
    return false;
  }
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  return std::ranges::any_of(kMusicExtensions,
                             [&](std::string_view known) { return zarn_base::ascii_iequals(extension, known); });
}

void walk_music(const std::filesystem::path& folder, int depth, std::vector<std::filesystem::path>& out) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) {
    return;
  }
  for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) {
      return;
    }
    const auto path = folder / entries->path().filename();
    std::error_code type_error;
    if (std::filesystem::is_directory(path, type_error)) {
      if (depth < kMusicWalkDepth) {
        walk_music(path, depth + 1, out);
      }
      continue;
    }
    if (is_music_file(path)) {
      out.push_back(path);
    }
  }
}

}  // namespace

std::filesystem::path pictures_dir() {
  const auto product = media_base("XDG_PICTURES_DIR", "Pictures") / kProductFolder;
  if (const char* chosen = non_empty_env("ZARN_PICTURES")) {
    return chosen;
  }
  if (auto profile = profiles::current_profile_id()) {
    return product / "profiles" / *profile;
  }
  return product;
}

std::filesystem::path videos_dir() {
  if (const char* chosen = non_empty_env("ZARN_VIDEOS")) {
    return chosen;
  }
  return media_base("XDG_VIDEOS_DIR", "Videos") / kProductFolder;
}

std::filesystem::path next_picture(const std::filesystem::path& folder, std::string_view base) {
  const std::string name = clean_picture_name(base);
  for (std::uint64_t number = 1;; ++number) {
    auto candidate = picture_candidate(folder, name, number);
    struct stat info {};
    if (::lstat(candidate.c_str(), &info) != 0) {
      return candidate;
    }
  }
}

std::expected<std::filesystem::path, zarn_base::IoError> reserve_picture(const std::filesystem::path& folder,
                                                                         std::string_view base) {
  const std::string name = clean_picture_name(base);
  for (std::uint64_t number = 1;; ++number) {
    auto candidate = picture_candidate(folder, name, number);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kNewFileMode);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) {
      return std::unexpected(zarn_base::IoError::last_os_error());
    }
  }
}

std::vector<std::filesystem::path> music_folders(const Audio& audio) {
  std::vector<std::filesystem::path> folders{config_dir() / "music"};
  if (audio.music_folder) {
    std::filesystem::path chosen(*audio.music_folder);
    if (chosen != folders.front()) {
      folders.push_back(std::move(chosen));
    }
  }
  return folders;
}

std::vector<std::filesystem::path> music_files(const Audio& audio) {
  std::vector<std::filesystem::path> files;
  for (const auto& folder : music_folders(audio)) {
    walk_music(folder, 0, files);
  }
  std::ranges::sort(files);
  const auto duplicates = std::ranges::unique(files);
  files.erase(duplicates.begin(), duplicates.end());
  return files;
}

}  // namespace zarn_config
