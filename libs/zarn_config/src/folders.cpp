#include "zarn_config/folders.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "zarn_base/text.hpp"
#include "zarn_config/profiles.hpp"

namespace zarn_config {
namespace {

using zarn_base::IoError;
using zarn_base::UniqueFd;

constexpr std::string_view kCurrentFolderName = "zarn-solvane";
constexpr std::string_view kEarlierFolderName = "zarn-velmoran";
constexpr std::string_view kNoFileName = "settings path has no file name";
constexpr std::string_view kLockNotOrdinary = "settings lock must be an ordinary file";
constexpr std::string_view kNotRegular = "settings path is not a regular file";
constexpr mode_t kNewFileMode = 0666;

// The earlier folder, once moving it failed; set at most once per process.
std::mutex old_in_use_mutex;
std::optional<std::filesystem::path> old_in_use;

// Taken and incremented for every attempt to create a temporary file.
std::atomic<std::uint64_t> next_temp{0};

std::string shown(const std::filesystem::path& path) { return zarn_base::utf8_lossy(path.native()); }

bool has_file_name(const std::filesystem::path& path) {
  const auto name = path.filename();
  return !name.empty() && name != "." && name != "..";
}

std::expected<void, IoError> create_parent(const std::filesystem::path& path) {
  const auto parent = path.parent_path();
  if (parent.empty()) {
    return {};
  }
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) {
    return std::unexpected(IoError{error, {}});
  }
  return {};
}

std::expected<void, IoError> check_settings_file(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(IoError::invalid_data(std::string(kNotRegular)));
  }
  if (static_cast<std::uint64_t>(info.st_size) > kSettingsLimitBytes) {
    return std::unexpected(IoError::invalid_data(std::string(kSettingsTooLarge)));
  }
  return {};
}

std::expected<void, IoError> write_all(int fd, zarn_base::ByteView bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(IoError::last_os_error());
    }
    if (count == 0) {
      return std::unexpected(IoError::other("failed to write whole buffer"));
    }
    written += static_cast<std::size_t>(count);
  }
  return {};
}

std::expected<void, IoError> sync_file(int fd) {
  for (;;) {
#if defined(__APPLE__)
    // fsync alone leaves the data in the drive's cache on macOS.
    const int result = ::fcntl(fd, F_FULLFSYNC);
#else
    const int result = ::fsync(fd);
#endif
    if (result == 0) {
      return {};
    }
    if (errno != EINTR) {
      return std::unexpected(IoError::last_os_error());
    }
  }
}

// Makes the rename itself durable. File systems that cannot synchronise a folder say so with
// EINVAL; there is nothing more to do on them.
std::expected<void, IoError> sync_folder(const std::filesystem::path& folder) {
  const UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    return std::unexpected(IoError::last_os_error());
  }
  auto synced = sync_file(fd.get());
  if (!synced && synced.error().code == std::errc::invalid_argument) {
    return {};
  }
  return synced;
}

}  // namespace

std::pair<std::filesystem::path, std::optional<std::filesystem::path>> config_dirs() {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME")) {
    base = std::filesystem::path(home) / ".config";
  } else {
    return {".", std::nullopt};
  }
  return {base / kCurrentFolderName, base / kEarlierFolderName};
}

std::filesystem::path config_dir() {
  if (auto root = profiles::context_root()) {
    return *root;
  }
  {
    std::lock_guard lock(old_in_use_mutex);
    if (old_in_use) {
      return *old_in_use;
    }
  }
  return config_dirs().first;
}

std::optional<std::string> adopt_old_folder() {
  const auto [current, earlier] = config_dirs();
  if (!earlier) {
    return std::nullopt;
  }
  struct stat info {};
  if (::stat(current.c_str(), &info) == 0) {
    return std::nullopt;
  }
  if (::stat(earlier->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return std::nullopt;
  }
  if (::rename(earlier->c_str(), current.c_str()) == 0) {
    return fmt::format("moved {} to {}", shown(*earlier), shown(current));
  }
  const auto error = IoError::last_os_error();
  {
    std::lock_guard lock(old_in_use_mutex);
    if (!old_in_use) {
      old_in_use = *earlier;
    }
  }
  return fmt::format("could not move {} to {} ({}); using it where it is", shown(*earlier), shown(current),
                     error.message());
}

std::expected<UniqueFd, IoError> lock_settings(const std::filesystem::path& path) {
  if (!has_file_name(path)) {
    return std::unexpected(IoError::invalid_input(std::string(kNoFileName)));
  }
  if (auto made = create_parent(path); !made) {
    return std::unexpected(made.error());
  }
  auto lock_path = path;
  lock_path += ".lock";
  struct stat info {};
  if (::lstat(lock_path.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      return std::unexpected(IoError::last_os_error());
    }
  } else if (!S_ISREG(info.st_mode)) {
    return std::unexpected(IoError::other(std::string(kLockNotOrdinary)));
  }
  // No-follow and the check of the open file close the window between the look above and the open.
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kNewFileMode));
  if (!lock.valid()) {
    if (errno == ELOOP) {
      return std::unexpected(IoError::other(std::string(kLockNotOrdinary)));
    }
    return std::unexpected(IoError::last_os_error());
  }
  if (::fstat(lock.get(), &info) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(IoError::other(std::string(kLockNotOrdinary)));
  }
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      return std::unexpected(IoError::last_os_error());
    }
  }
  return lock;
}

std::expected<std::string, IoError> read_settings(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  if (auto ok = check_settings_file(info); !ok) {
    return std::unexpected(ok.error());
  }
  // Non-blocking, so a pipe put in the file's place cannot stall the open; the check below refuses it.
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.valid()) {
    return std::unexpected(IoError::last_os_error());
  }
  if (::fstat(file.get(), &info) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  if (auto ok = check_settings_file(info); !ok) {
    return std::unexpected(ok.error());
  }
  auto bytes = zarn_base::read_to_end_limited(file, kSettingsLimitBytes, kSettingsTooLarge);
  if (!bytes) {
    if (bytes.error().text == kSettingsTooLarge) {
      return std::unexpected(IoError::invalid_data(std::string(kSettingsTooLarge)));
    }
    return std::unexpected(bytes.error());
  }
  std::string text(zarn_base::as_chars(*bytes));
  if (!zarn_base::is_utf8(text)) {
    return std::unexpected(IoError::invalid_data("stream did not contain valid UTF-8"));
  }
  return text;
}

std::expected<void, IoError> write_atomic_bytes(const std::filesystem::path& path, zarn_base::ByteView bytes) {
  if (auto made = create_parent(path); !made) {
    return std::unexpected(made.error());
  }
  if (!has_file_name(path)) {
    return std::unexpected(IoError::invalid_input(std::string(kNoFileName)));
  }
  const auto folder = path.parent_path();
  std::filesystem::path temp;
  UniqueFd file;
  for (;;) {
    temp = path;
    temp += fmt::format(".{}-{}.tmp", ::getpid(), next_temp.fetch_add(1));
    file = UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kNewFileMode));
    if (file.valid()) {
      break;
    }
    if (errno != EEXIST) {
      return std::unexpected(IoError::last_os_error());
    }
  }
  auto finish = [&]() -> std::expected<void, IoError> {
    if (auto written = write_all(file.get(), bytes); !written) {
      return written;
    }
    if (auto synced = sync_file(file.get()); !synced) {
      return synced;
    }
    // Data and metadata are on the device already, so closing has nothing left to report.
    file = UniqueFd();
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      return std::unexpected(IoError::last_os_error());
    }
    return {};
  };
  if (auto done = finish(); !done) {
    ::unlink(temp.c_str());
    return done;
  }
  return sync_folder(folder);
}

}  // namespace zarn_config
