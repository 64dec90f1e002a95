// Finding the mods folders, reading their entries into mod records, and the small path rules that
// other parts apply to mods (manifest file, reserved ids, media paths, shown paths, files the game
// reads).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "mods_detail.hpp"
#include "zarn_base/file.hpp"
#include "zarn_base/text.hpp"
#include "zarn_base/unicode.hpp"
#include "zarn_vfs/mods.hpp"
#include "zarn_vfs/package.hpp"

namespace zarn_vfs::mods {
namespace {

namespace fs = std::filesystem;
using zarn_base::UniqueFd;

constexpr std::string_view kModsFolder = "mods";
constexpr std::string_view kManifestName = "mod.toml";
constexpr std::string_view kTrashPrefix = ".trash-";
constexpr std::string_view kWorkEndings[] = {".installing", ".old", ".previous"};
constexpr std::string_view kNeverRead[] = {"desktop.ini", "thumbs.db", ".ds_store"};
constexpr std::string_view kArchiveExtensions[] = {"hpi", "ufo", "dwx", "gpf", "gp3"};

bool is_archive_extension(std::string_view lower) {
  return std::find(std::begin(kArchiveExtensions), std::end(kArchiveExtensions), lower) !=
         std::end(kArchiveExtensions);
}

// The extension of a mod entry's file name, lower-cased: nothing without a ".", when the only "."
// is the first character, for ".." and for names that are not text.
std::optional<std::string> entry_extension(const fs::path& entry) {
  const auto name = detail::last_name(entry);
  if (!name) {
    return std::nullopt;
  }
  const auto dot = name->rfind('.');
  if (dot == std::string::npos || dot == 0) {
    return std::nullopt;
  }
  const std::string_view extension = std::string_view(*name).substr(dot + 1);
  if (!zarn_base::is_utf8(extension)) {
    return std::nullopt;
  }
  return zarn_base::ascii_lower(extension);
}

bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);  // links followed
}

// The first entry of the folder whose name is text equal to `wanted` without regard to ASCII
// case, read through an open handle.
std::optional<std::string> find_ci(int dir_fd, std::string_view wanted) {
  const int listing_fd = ::dup(dir_fd);
  if (listing_fd < 0) {
    return std::nullopt;
  }
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return std::nullopt;
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, &::closedir);
  ::rewinddir(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    if (zarn_base::is_utf8(name) && zarn_base::ascii_iequals(name, wanted)) {
      return std::string(name);
    }
  }
  return std::nullopt;
}

std::optional<UniqueFd> open_at(int dir_fd, const std::string& name, int flags) {
  int fd = -1;
  do {
    fd = ::openat(dir_fd, name.c_str(), flags | O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return std::nullopt;
  }
  return UniqueFd(fd);
}

}  // namespace

std::vector<ModFolder> standard_folders(const std::optional<fs::path>& program_dir, const fs::path& settings_dir,
                                        const std::optional<fs::path>& extra_dir) {
  std::vector<ModFolder> listed;
  if (program_dir) {
    const fs::path base = bundle_resource_dir(*program_dir).value_or(*program_dir);
    listed.push_back(ModFolder{base / kModsFolder, "Program folder"});
  }
  listed.push_back(ModFolder{settings_dir / kModsFolder, "User folder"});
  if (extra_dir) {
    listed.push_back(ModFolder{*extra_dir, "Extra folder"});
  }
  std::vector<ModFolder> out;
  std::vector<std::string> keys;
  for (auto& folder : listed) {
    std::string key = folder_key(folder.path);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
      continue;
    }
    keys.push_back(std::move(key));
    out.push_back(std::move(folder));
  }
  return out;
}

std::string folder_key(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  std::string key = zarn_base::utf8_lossy((error ? path : canonical).native());
  while (!key.empty() && (key.back() == '/' || key.back() == '\\')) {
    key.pop_back();
  }
  return key;
}

ScanResult scan_folders(const std::vector<fs::path>& folders) {
  ScanResult result;
  auto& [mods, problems] = result;
  for (const auto& folder : folders) {
    if (!is_folder(folder)) {
      continue;
    }
    auto [found, found_problems] = scan(folder);
    problems.insert(problems.end(), std::make_move_iterator(found_problems.begin()),
                    std::make_move_iterator(found_problems.end()));
    for (auto& mod : found) {
      const bool taken = std::any_of(mods.begin(), mods.end(),
                                     [&](const ModInfo& kept) { return kept.manifest.id == mod.manifest.id; });
      if (taken) {
        problems.push_back(ModError::Duplicate{.id = mod.manifest.id, .path = mod.path});
        continue;
      }
      mods.push_back(std::move(mod));
    }
  }
  return result;
}

ScanResult scan(const fs::path& folder) {
  ScanResult result;
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) {
    return result;
  }
  std::vector<fs::path> entries;
  for (; listing != fs::directory_iterator(); listing.increment(error)) {
    if (error) {
      break;
    }
    entries.push_back(listing->path());
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& entry : entries) {
    if (is_folder(entry) && install_work_directory(entry)) {
      continue;
    }
    auto read = read_mod(entry);
    if (!read) {
      result.second.push_back(std::move(read.error()));
    } else if (*read) {
      result.first.push_back(std::move(**read));
    }
  }
  return result;
}

bool install_work_directory(const fs::path& folder) {
  const auto name = detail::last_name(folder);
  if (!name || !zarn_base::is_utf8(*name)) {
    return false;
  }
  const std::string_view text = *name;
  if (text.size() > kTrashPrefix.size() - 1 && text.starts_with(kTrashPrefix)) {
    return true;
  }
  if (!text.starts_with('.')) {
    return false;
  }
  const std::string_view rest = text.substr(1);
  for (const auto ending : kWorkEndings) {
    if (rest.size() >= ending.size() && rest.ends_with(ending)) {
      return package::safe_component(rest.substr(0, rest.size() - ending.size()));
    }
  }
  return false;
}

std::expected<std::optional<ModInfo>, ModError> read_mod(const fs::path& entry) {
  const auto reserved_problem = [&](const ModManifest& manifest) {
    return ModError::Manifest{
        .path = entry,
        .message = fmt::format("the id {} is that of the original game's or Zarn Solvane's own content: give the mod "
                               "another (rename its folder, or set id in its mod.toml)",
                               manifest.id)};
  };
  if (is_folder(entry)) {
    const fs::path manifest_file = manifest_path(entry);
    ModManifest manifest;
    struct stat info {};
    if (::lstat(manifest_file.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        return std::unexpected(
            ModError::Manifest{.path = manifest_file, .message = zarn_base::IoError::last_os_error().message()});
      }
      manifest = implicit_folder_manifest(entry);
    } else {
      auto text = read_manifest(manifest_file);
      if (!text) {
        return std::unexpected(ModError::Manifest{.path = manifest_file, .message = text.error().message()});
      }
      auto read = ModManifest::from_toml(*text);
      if (!read) {
        return std::unexpected(ModError::Manifest{.path = manifest_file, .message = std::move(read.error())});
      }
      manifest = std::move(*read);
      if (!package::safe_component(manifest.id)) {
        return std::unexpected(
            ModError::Manifest{.path = manifest_file, .message = "mod id must be a single ordinary directory name"});
      }
      for (const auto& [key, value] : manifest.rename) {
        if (!valid_rename(key, value)) {
          return std::unexpected(ModError::Manifest{
              .path = manifest_file,
              .message = fmt::format("rename {} = {}: a folder of the mod's own may stand only for one of Zarn's "
                                     "(units, guis, objects3d...)",
                                     key, value)});
        }
      }
    }
    if (reserved_id(manifest.id)) {
      return std::unexpected(reserved_problem(manifest));
    }
    return ModInfo{.manifest = std::move(manifest), .path = entry, .is_archive = false};
  }

  const auto extension = entry_extension(entry);
  if (!extension || !is_archive_extension(*extension)) {
    return std::optional<ModInfo>();
  }
  ModManifest manifest = implicit_manifest(detail::stem_text(entry));
  manifest.rename = kept_renames(entry, true);
  if (reserved_id(manifest.id)) {
    return std::unexpected(reserved_problem(manifest));
  }
  return ModInfo{.manifest = std::move(manifest), .path = entry, .is_archive = true};
}

fs::path manifest_path(const fs::path& folder) {
  fs::path exact = folder / kManifestName;
  struct stat info {};
  if (::lstat(exact.c_str(), &info) == 0) {
    return exact;
  }
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) {
    return exact;
  }
  for (; listing != fs::directory_iterator(); listing.increment(error)) {
    if (error) {
      break;
    }
    const std::string name = listing->path().filename().native();
    if (zarn_base::is_utf8(name) && zarn_base::ascii_iequals(name, kManifestName)) {
      return listing->path();
    }
  }
  return exact;
}

bool reserved_id(std::string_view id) {
  const std::string_view trimmed = zarn_base::unicode_trim(id);
  return zarn_base::ascii_iequals(trimmed, "base") || zarn_base::ascii_iequals(trimmed, "solvane");
}

std::optional<fs::path> media_path(const fs::path& mod_dir, std::string_view relative) {
  std::string text(zarn_base::unicode_trim(relative));
  if (text.empty()) {
    return std::nullopt;
  }
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.starts_with('/') || text.find(':') != std::string::npos) {
    return std::nullopt;
  }
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at == text.size() || text[at] == '/') {
      std::string piece = text.substr(start, at - start);
      if (!piece.empty() && piece != ".") {
        pieces.push_back(std::move(piece));
      }
      start = at + 1;
    }
  }
  if (pieces.empty()) {
    return std::nullopt;
  }
  // Each step is taken on an open handle without following links, so no link below the mod folder
  // can lead outside it between a check and the use.
  UniqueFd dir(::open(mod_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) {
    return std::nullopt;
  }
  fs::path result = mod_dir;
  for (std::size_t index = 0; index < pieces.size(); ++index) {
    const std::string& piece = pieces[index];
    if (piece == ".." || !package::safe_component(piece)) {
      return std::nullopt;
    }
    struct stat info {};
    std::string name = piece;
    if (::fstatat(dir.get(), piece.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      auto found = find_ci(dir.get(), piece);
      if (!found) {
        return std::nullopt;
      }
      name = std::move(*found);
    }
    const bool last = index + 1 == pieces.size();
    // O_NONBLOCK: a pipe in a picture's place opens at once and is refused as no regular file.
    auto opened = open_at(dir.get(), name, last ? O_NONBLOCK : O_DIRECTORY);
    if (!opened || ::fstat(opened->get(), &info) != 0) {
      return std::nullopt;
    }
    if (last ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode)) {
      return std::nullopt;
    }
    dir = std::move(*opened);
    result /= name;
  }
  return result;
}

std::string shown_path(const fs::path& path) {
  const auto pieces = detail::ordinary_pieces(path);
  const auto ordinary = [](const std::string& piece) { return piece != "/" && piece != ".."; };
  if (pieces.size() >= 2 && ordinary(pieces.back()) && ordinary(pieces[pieces.size() - 2])) {
    return zarn_base::utf8_lossy(pieces[pieces.size() - 2] + "/" + pieces.back());
  }
  return detail::shown(path);
}

bool read_by_game(std::string_view virtual_path, const RenameMap& renames) {
  const auto last_slash = virtual_path.rfind('/');
  const std::string_view file_name =
      last_slash == std::string_view::npos ? virtual_path : virtual_path.substr(last_slash + 1);
  if (std::find(std::begin(kNeverRead), std::end(kNeverRead), file_name) != std::end(kNeverRead)) {
    return false;
  }
  const auto first_slash = virtual_path.find('/');
  if (first_slash != std::string_view::npos) {
    if (detail::is_data_folder(virtual_path.substr(0, first_slash))) {
      return true;
    }
    for (const auto& [key, value] : renames) {
      std::string folder = normalize(key);
      while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
      }
      if (!folder.empty() && virtual_path.size() > folder.size() && virtual_path.starts_with(folder) &&
          virtual_path[folder.size()] == '/') {
        return true;
      }
    }
    return false;
  }
  const auto dot = virtual_path.rfind('.');
  return dot != std::string_view::npos && is_archive_extension(virtual_path.substr(dot + 1));
}

}  // namespace zarn_vfs::mods
