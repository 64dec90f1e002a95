// Files opened without following symbolic links, memory maps and bounded reads (POSIX).
// Refusing links is done on the open handle (O_NOFOLLOW, openat, fstat), never by a check made
// before the open, so there is no window between the check and the use.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <utility>

#include "zarn_base/bytes.hpp"
#include "zarn_base/io_error.hpp"

namespace zarn_base {

// An owned file descriptor, closed when dropped.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Opens the regular file at `relative` below the folder `root`, read-only. The root itself may be
// reached through links (it is the user's own folder); no component below it may be a link, and
// the file must be a regular file. `relative` must be a relative path without "." or ".."
// components; anything else is refused as invalid input. Any thread.
std::expected<UniqueFd, IoError> open_beneath(const std::filesystem::path& root,
                                              const std::filesystem::path& relative);

// The size of the open file, from fstat.
std::expected<std::uint64_t, IoError> file_size(const UniqueFd& file);

// Reads the open file to its end, refusing one larger than `limit_bytes` before reading anything,
// and again when more than `limit_bytes` arrive (the file grew). The refusal is an error of kind
// "other" with `limit_message` as its text.
std::expected<Bytes, IoError> read_to_end_limited(const UniqueFd& file, std::uint64_t limit_bytes,
                                                  std::string_view limit_message);

// A read-only memory map of a whole file. The file handle is closed once mapped; the map stays
// valid until the object is dropped. An empty file maps to an empty view.
class MappedFile {
 public:
  static std::expected<MappedFile, IoError> open(const std::filesystem::path& path);

  MappedFile(MappedFile&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  ByteView bytes() const { return {static_cast<const std::byte*>(data_), size_}; }

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// The running program's own path, or an empty path when the system does not tell.
std::filesystem::path program_path();

}  // namespace zarn_base
