#include "zarn_base/file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zarn_base {
namespace {

std::expected<UniqueFd, IoError> open_at(int dir_fd, const char* name, int flags) {
  int fd = -1;
  do {
    fd = ::openat(dir_fd, name, flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return std::unexpected(IoError::last_os_error());
  }
  return UniqueFd(fd);
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

std::expected<UniqueFd, IoError> open_beneath(const std::filesystem::path& root,
                                              const std::filesystem::path& relative) {
  if (relative.empty() || relative.is_absolute()) {
    return std::unexpected(IoError::invalid_input("path is not relative to its folder"));
  }
  auto dir = open_at(AT_FDCWD, root.c_str(), O_RDONLY | O_DIRECTORY);
  if (!dir) {
    return std::unexpected(dir.error());
  }
  const auto last = std::prev(relative.end());
  for (auto it = relative.begin(); it != relative.end(); ++it) {
    const std::string& name = it->native();
    if (name.empty() || name == "." || name == "..") {
      return std::unexpected(IoError::invalid_input("path leaves its folder"));
    }
    if (it == last) {
      // O_NONBLOCK: a FIFO put in a file's place must not hang the reader; it is refused below.
      auto file = open_at(dir->get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
      if (!file) {
        return std::unexpected(file.error());
      }
      struct stat info {};
      if (::fstat(file->get(), &info) != 0) {
        return std::unexpected(IoError::last_os_error());
      }
      if (!S_ISREG(info.st_mode)) {
        return std::unexpected(IoError::other("not a regular file"));
      }
      const int flags = ::fcntl(file->get(), F_GETFL);
      if (flags >= 0) {
        ::fcntl(file->get(), F_SETFL, flags & ~O_NONBLOCK);
      }
      return file;
    }
    auto next = open_at(dir->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!next) {
      return std::unexpected(next.error());
    }
    dir = std::move(next);
  }
  return std::unexpected(IoError::invalid_input("path is not relative to its folder"));
}

std::expected<std::uint64_t, IoError> file_size(const UniqueFd& file) {
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  return static_cast<std::uint64_t>(info.st_size);
}

std::expected<Bytes, IoError> read_to_end_limited(const UniqueFd& file, std::uint64_t limit_bytes,
                                                  std::string_view limit_message) {
  auto size = file_size(file);
  if (!size) {
    return std::unexpected(size.error());
  }
  if (*size > limit_bytes) {
    return std::unexpected(IoError::other(std::string(limit_message)));
  }
  // Read at most one byte past the limit, so a file that grew since fstat is noticed.
  const std::uint64_t cap = limit_bytes + 1;
  Bytes out(static_cast<std::size_t>(*size));
  std::size_t filled = 0;
  for (;;) {
    if (filled == out.size()) {
      if (out.size() >= cap) {
        break;
      }
      const std::uint64_t grown = std::min<std::uint64_t>(cap, std::max<std::uint64_t>(out.size() * 2, 4096));
      out.resize(static_cast<std::size_t>(grown));
    }
    const ssize_t got = ::read(file.get(), out.data() + filled, out.size() - filled);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(IoError::last_os_error());
    }
    if (got == 0) {
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  if (filled > limit_bytes) {
    return std::unexpected(IoError::other(std::string(limit_message)));
  }
  out.resize(filled);
  return out;
}

std::expected<MappedFile, IoError> MappedFile::open(const std::filesystem::path& path) {
  auto file = open_at(AT_FDCWD, path.c_str(), O_RDONLY);
  if (!file) {
    return std::unexpected(file.error());
  }
  auto size = file_size(*file);
  if (!size) {
    return std::unexpected(size.error());
  }
  if (*size == 0) {
    return MappedFile(nullptr, 0);
  }
  void* data = ::mmap(nullptr, static_cast<std::size_t>(*size), PROT_READ, MAP_PRIVATE, file->get(), 0);
  if (data == MAP_FAILED) {
    return std::unexpected(IoError::last_os_error());
  }
  return MappedFile(data, static_cast<std::size_t>(*size));
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) {
      ::munmap(data_, size_);
    }
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) {
    ::munmap(data_, size_);
  }
}

std::filesystem::path program_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace zarn_base
