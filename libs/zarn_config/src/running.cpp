#include "zarn_config/running.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "zarn_base/io_error.hpp"
#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"
#include "zarn_config/folders.hpp"

namespace zarn_config::running {
namespace {

using zarn_base::IoError;

constexpr std::string_view kLogTarget = "zarn_config::running";
constexpr std::string_view kLockName = "game.lock";
constexpr std::string_view kRestartName = "game.restart";
constexpr mode_t kNewFileMode = 0666;

void warn(const std::filesystem::path& path, const IoError& error) {
  zarn_base::log::logger(kLogTarget)->warn("{}: {}", zarn_base::utf8_lossy(path.native()), error.message());
}

// The body of the "game lock" thread.
void take_game_lock(const std::filesystem::path& path) {
  // A link planted in the profile root must not make the game create or lock another file.
  // The descriptor is left open on success on purpose: the lock lasts until the process exits.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kNewFileMode);
  if (fd < 0) {
    warn(path, IoError::last_os_error());
    return;
  }
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const auto error = IoError::last_os_error();
      ::close(fd);
      warn(path, error);
      return;
    }
  }
}

}  // namespace

std::filesystem::path profile_root() {
  if (const char* root = std::getenv("ZARN_PROFILE_ROOT")) {
    return root;
  }
  return config_dir();
}

void hold(const std::filesystem::path& root) {
  try {
    std::thread thread([path = root / kLockName] {
#if defined(__APPLE__)
      ::pthread_setname_np("game lock");
#else
      ::pthread_setname_np(::pthread_self(), "game lock");
#endif
      try {
        take_game_lock(path);
      } catch (...) {
        // Only logging can throw here; the game runs on without the lock either way.
      }
    });
    // It touches nothing but its own path and the process-wide loggers, which outlive it.
    thread.detach();
  } catch (const std::system_error&) {
    // No thread, no lock: the game starts all the same.
  }
}

void mark_restart(const std::filesystem::path& root) {
  const auto path = root / kRestartName;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kNewFileMode);
  if (fd < 0) {
    warn(path, IoError::last_os_error());
    return;
  }
  // Truncating an empty file does not move its time on every system; set it explicitly.
  if (::futimens(fd, nullptr) != 0) {
    warn(path, IoError::last_os_error());
  }
  ::close(fd);
}

bool take_restart(const std::filesystem::path& root) {
  const auto path = root / kRestartName;
  bool fresh = false;
  std::error_code error;
  const auto modified = std::filesystem::last_write_time(path, error);
  if (!error) {
    const auto age = std::chrono::system_clock::now() - std::chrono::file_clock::to_sys(modified);
    fresh = age >= std::chrono::system_clock::duration::zero() && age < kRestartWindow;
  }
  std::filesystem::remove(path, error);
  return fresh;
}

}  // namespace zarn_config::running
