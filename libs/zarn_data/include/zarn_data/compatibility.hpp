// Compatibility digests: SHA-256 based digests of the mounted game data that tell whether two
// installs play the same game. Peers compare the network digest in their hello; battle records
// store and compare the match, battle or simulation digest; the lobby offers maps with their map
// digests. Built once after mounting (and again by the map editor after it publishes a map), then
// read-only and shareable between threads.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zarn_vfs/vfs.hpp"

namespace zarn_data::compatibility {

using Sha256 = std::array<std::uint8_t, 32>;

// The record kept for one file: its length and the SHA-256 of its content.
struct FileDigest {
  std::uint64_t size = 0;
  Sha256 sha256{};

  // What a file that cannot be read gets: every bit of both fields set.
  static FileDigest sentinel();

  friend bool operator==(const FileDigest&, const FileDigest&) = default;
};

// A running SHA-256 over the digests' byte streams.
class Hasher {
 public:
  Hasher();
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  void update(const void* data, std::size_t size);
  void update_u64(std::uint64_t value);  // 8 bytes, little-endian
  void update_byte(std::uint8_t value);
  Sha256 finish();
  // The first 8 bytes of the final digest, read little-endian.
  std::uint64_t finish_u64();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Appends one entry: the label's byte length (8 bytes LE), the label, the size (8 bytes LE), the
// SHA-256 (32 bytes).
void feed(Hasher& hasher, std::string_view label, std::uint64_t size, const Sha256& sha256);

// Whether a normalised path is a sound add-on ("gamedata/sound_<something>.tdf" directly in
// "gamedata"): such files are in no digest.
bool sound_add_on(std::string_view path);

struct Compatibility {
  Sha256 rules_digest{};
  std::uint64_t simulation_digest = 0;
  std::uint64_t network_digest = 0;
  std::map<std::string, FileDigest> map_files;       // paths below "maps/"
  std::map<std::string, FileDigest> use_only_files;  // paths below "camps/useonly/"

  // Reads and digests every included file of the file system on a pool of at most 4 workers.
  // Never fails: a file that cannot be read gets the sentinel record and a warning (target
  // "zarn_data"). The result does not depend on the number of workers.
  static Compatibility load(const zarn_vfs::Vfs& vfs);

  // The match digest: the record rules plus the map's TNT, OTA and features files and the mission
  // file (relative to "maps/"), each with its presence. Reads no file.
  std::uint64_t for_match(std::string_view map_name, std::optional<std::string_view> mission) const;
  // The match digest refined by the use-only list the mission names; the match digest itself when
  // the list name is absent or blank.
  std::uint64_t for_battle(std::string_view map_name, std::optional<std::string_view> mission,
                           std::optional<std::string_view> use_only) const;
  // The digest of a map's own files, independent of its name; nothing when it has no TNT file.
  std::optional<std::uint64_t> map_digest(std::string_view map_name) const;
};

}  // namespace zarn_data::compatibility
