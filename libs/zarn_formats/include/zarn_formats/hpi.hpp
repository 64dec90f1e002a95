// HPI-family archives: the classic game's own data archives (.hpi, .ufo, .dwx, .gpf, .gp3). The file is
// memory-mapped, its directory unscrambled and walked into one flat file list, and each file decoded
// on request. Used by the virtual file system and by the package content counts.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_base/file.hpp"
#include "zarn_formats/error.hpp"

namespace zarn_formats::hpi {

// The limits every archive is read under.
inline constexpr std::uint64_t kHeaderBytes = 20;
inline constexpr std::uint64_t kMaxDirectoryEnd = 0x4000000;      // 64 MiB of directory block
inline constexpr std::uint64_t kDirectoryBudget = 0x4000000;      // units the directory walk may spend
inline constexpr std::uint32_t kMaxDepth = 32;                     // directory levels below the root
inline constexpr std::size_t kMaxDirectories = 100000;
inline constexpr std::uint32_t kMaxFileBytes = 0x10000000;        // 256 MiB decoded per file
inline constexpr std::uint32_t kChunkBytes = 65536;               // decoded bytes per chunk
inline constexpr std::uint32_t kMinChunkLength = 19;               // a chunk's header
inline constexpr std::uint32_t kMaxChunkLength = 131072;

// The values of a file record's compression byte.
enum Compression : std::uint8_t { kStored = 0, kLz77 = 1, kZlib = 2 };

// One file entry of an archive.
struct HpiFile {
  std::string path;          // the enclosing directories' names and the entry's, joined by "/", case kept
  std::uint32_t offset = 0;  // absolute offset of the file's data in the archive
  std::uint32_t size = 0;    // decoded size in bytes
  std::uint8_t compression = kStored;
  friend bool operator==(const HpiFile&, const HpiFile&) = default;
};

// The archive's bytes: a memory map of the file, or a buffer held in memory (tests, fuzzing).
using Backing = std::variant<zarn_base::MappedFile, zarn_base::Bytes>;

class HpiArchive {
 public:
  // Maps the file read-only and opens it. A file that cannot be opened or mapped gives the Io variant.
  static std::expected<HpiArchive, FormatError> open(const std::filesystem::path& path);
  // Checks the header, reads the directory and returns the archive; releases the backing on failure.
  static std::expected<HpiArchive, FormatError> from_backing(std::filesystem::path path, Backing backing);

  // The archive's path as given; its last component names the archive in chunk errors.
  const std::filesystem::path& path() const { return path_; }
  // Every file entry in directory order (depth first, entries in stored order).
  const std::vector<HpiFile>& files() const { return files_; }
  // The scrambling byte, absent when the archive is not scrambled.
  std::optional<std::uint8_t> key() const { return key_; }

  // Decodes one entry of `files()`. Changes nothing shared: any number of threads may read at once.
  // A failed read returns no partial output and leaves the archive usable.
  std::expected<zarn_base::Bytes, FormatError> read(const HpiFile& entry) const;

 private:
  HpiArchive(std::filesystem::path path, Backing backing, std::vector<HpiFile> files, std::optional<std::uint8_t> key)
      : path_(std::move(path)), backing_(std::move(backing)), files_(std::move(files)), key_(key) {}

  zarn_base::ByteView bytes() const;

  std::filesystem::path path_;
  Backing backing_;
  std::vector<HpiFile> files_;
  std::optional<std::uint8_t> key_;
};

// Whether one stored name (one or more components split at "/" and "\") is safe to use as a path on
// every supported platform: no empty, "." or ".." component, none ending in a space or ".", no
// control or reserved character, no device name (CON, COM1, LPT¹, ...).
bool safe_entry_name(std::string_view name);

}  // namespace zarn_formats::hpi
