// The map editor's side of the mods folder: the ids of published maps, the backups an editor save
// keeps while it replaces a map folder, and discarding folders through a trash name.
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <tuple>

#include <fmt/format.h>

#include "zarn_base/text.hpp"
#include "zarn_base/unicode.hpp"
#include "zarn_vfs/install.hpp"
#include "zarn_vfs/mods.hpp"
#include "zarn_vfs/package.hpp"

namespace fs = std::filesystem;

namespace zarn_vfs::package {
namespace {

constexpr std::string_view kEditorPrefix = ".editor-";
constexpr std::string_view kBackupSuffix = ".old";
// ".editor-" + one digit + "-" + one digit + ".old"
constexpr std::size_t kShortestBackupName = 12;
// The bytes of the name's digest that the id carries.
constexpr std::size_t kIdDigestBytes = 8;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the run of ASCII digits at the start of the text.
std::size_t digit_run(std::string_view text) {
  std::size_t length = 0;
  while (length < text.size() && is_digit(text[length])) {
    ++length;
  }
  return length;
}

struct Backup {
  std::string name;
  fs::path path;
  std::optional<std::string> recorded;  // the map folder's name, when the backup's name carries it
};

// The backup named `name`, or nothing when the name is not that of an editor backup.
std::optional<std::optional<std::string>> backup_name_parts(std::string_view name) {
  if (!zarn_base::is_utf8(name) || name.size() < kShortestBackupName || !name.starts_with(kEditorPrefix) ||
      !name.ends_with(kBackupSuffix)) {
    return std::nullopt;
  }
  std::string_view middle = name.substr(kEditorPrefix.size(), name.size() - kEditorPrefix.size() - kBackupSuffix.size());
  const std::size_t process = digit_run(middle);
  if (process == 0 || process >= middle.size() || middle[process] != '-') {
    return std::nullopt;
  }
  middle.remove_prefix(process + 1);
  const std::size_t counter = digit_run(middle);
  if (counter == 0) {
    return std::nullopt;
  }
  middle.remove_prefix(counter);
  if (middle.empty()) {
    return std::optional<std::string>();
  }
  if (middle.size() < 2 || middle[0] != '-') {
    return std::nullopt;
  }
  return std::optional<std::string>(std::string(middle.substr(1)));
}

std::vector<Backup> editor_backups(const fs::path& mods_dir) {
  std::vector<Backup> out;
  std::error_code error;
  fs::directory_iterator listing(mods_dir, error);
  if (error) {
    return out;
  }
  for (; listing != fs::directory_iterator(); listing.increment(error)) {
    if (error) {
      break;
    }
    std::error_code status_error;
    if (!listing->is_directory(status_error) || listing->is_symlink(status_error)) {
      continue;
    }
    const std::string name = listing->path().filename().string();
    if (auto recorded = backup_name_parts(name)) {
      out.push_back(Backup{.name = name, .path = listing->path(), .recorded = std::move(*recorded)});
    }
  }
  std::sort(out.begin(), out.end(), [](const Backup& a, const Backup& b) {
    return std::tie(a.name, a.path, a.recorded) < std::tie(b.name, b.path, b.recorded);
  });
  return out;
}

// The map a backup without a recorded name held: the stem of the one ".tnt" file of its maps folder.
std::optional<std::string> single_map(const fs::path& backup) {
  const auto maps = install::find_dir_ci(backup, "maps");
  if (!maps) {
    return std::nullopt;
  }
  std::error_code error;
  fs::directory_iterator listing(*maps, error);
  if (error) {
    return std::nullopt;
  }
  std::vector<std::string> found;
  for (; listing != fs::directory_iterator(); listing.increment(error)) {
    if (error) {
      return std::nullopt;
    }
    std::error_code status_error;
    if (!listing->is_regular_file(status_error) || listing->is_symlink(status_error)) {
      continue;
    }
    const std::string name = listing->path().filename().string();
    constexpr std::string_view kMapExtension = ".tnt";
    if (zarn_base::is_utf8(name) && name.size() >= kMapExtension.size() &&
        zarn_base::ascii_iequals(std::string_view(name).substr(name.size() - kMapExtension.size()), kMapExtension)) {
      found.push_back(name.substr(0, name.size() - kMapExtension.size()));
    }
  }
  if (found.size() != 1) {
    return std::nullopt;
  }
  return found.front();
}

std::optional<std::string> mod_id(const fs::path& folder) {
  auto read = mods::read_mod(folder);
  if (!read || !*read) {
    return std::nullopt;
  }
  return (*read)->manifest.id;
}

// What to do with one backup; returns its note.
std::string settle(const fs::path& mods_dir, const Backup& backup) {
  const std::string& b = backup.name;
  const std::optional<std::string> map = backup.recorded ? backup.recorded : single_map(backup.path);
  if (!map || !safe_component(*map)) {
    return fmt::format("left {} as it is: which map's folder it was is not known", b);
  }
  const std::string& m = *map;
  const fs::path target = mods_dir / m;
  const std::optional<std::string> id = mod_id(backup.path);
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0) {
    const int error = errno;
    if (error != ENOENT) {
      return fmt::format("left {} as it is: {}: {}", b, m, zarn_base::IoError::from_errno(error).message());
    }
    if (!backup.recorded && id) {
      const auto [mods, problems] = mods::scan(mods_dir);
      const bool elsewhere = std::any_of(mods.begin(), mods.end(),
                                         [&](const mods::ModInfo& mod) { return mod.manifest.id == *id; });
      if (elsewhere) {
        return fmt::format("left {} as it is: the map {} is installed elsewhere", b, m);
      }
    }
    if (auto renamed = rename_patiently(backup.path, target); !renamed) {
      return fmt::format("could not restore the map {} from {}: {}", m, b, renamed.error().message());
    }
    return fmt::format("restored the map {} (its save had stopped half way) from {}", m, b);
  }
  if (id && mod_id(target) == id) {
    if (auto discarded = discard(mods_dir, backup.path); !discarded) {
      return fmt::format("could not remove the replaced copy of the map {} ({}): {}", m, b,
                         discarded.error().message());
    }
    return fmt::format("removed the replaced copy of the map {} ({})", m, b);
  }
  return fmt::format("left {} as it is: {} holds another mod", b, m);
}

}  // namespace

std::string legacy_editor_mod_id(std::string_view name) {
  std::string id = "map-";
  for (const char c : name) {
    const char lower = zarn_base::ascii_lower(c);
    if ((lower >= 'a' && lower <= 'z') || is_digit(c)) {
      id.push_back(lower);
    } else if (id.back() != '-') {
      id.push_back('-');
    }
  }
  while (id.back() == '-') {
    id.pop_back();
  }
  return id;
}

std::string editor_mod_id(std::string_view name) {
  const std::string lower = zarn_base::unicode_lower(name);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(lower.data()), lower.size(), digest);
  std::string id = legacy_editor_mod_id(name) + '-';
  for (std::size_t i = 0; i < kIdDigestBytes; ++i) {
    id += fmt::format("{:02x}", digest[i]);
  }
  return id;
}

std::string editor_backup_name(std::string_view staging, std::string_view map_folder) {
  return fmt::format("{}-{}.old", staging, map_folder);
}

std::expected<void, zarn_base::IoError> rename_patiently(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return std::unexpected(zarn_base::IoError::last_os_error());
  }
  return {};
}

fs::path trash_path(const fs::path& parent) {
  static std::atomic<std::uint64_t> NEXT{0};
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const std::uint64_t stamp = nanoseconds < 0 ? 0 : static_cast<std::uint64_t>(nanoseconds);
  return parent / fmt::format(".trash-{}-{}-{}", ::getpid(), stamp, NEXT.fetch_add(1));
}

std::expected<void, PackageError> discard(const fs::path& parent, const fs::path& target) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0) {
    return {};
  }
  const fs::path trash = trash_path(parent);
  if (auto renamed = rename_patiently(target, trash); !renamed) {
    return std::unexpected(PackageError::Io{.path = zarn_base::utf8_lossy(target.string()), .source = renamed.error()});
  }
  std::error_code ignored;
  fs::remove_all(trash, ignored);
  return {};
}

std::vector<std::string> restore_editor_backups(const fs::path& mods_dir) {
  std::vector<std::string> notes;
  for (const auto& backup : editor_backups(mods_dir)) {
    notes.push_back(settle(mods_dir, backup));
  }
  return notes;
}

}  // namespace zarn_vfs::package
