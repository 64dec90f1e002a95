// The layered, read-only virtual file system through which every reader of game content takes its
// files: the classic install's archives and loose files, the built-in `solvane` folder and the
// mods, merged so that a later layer wins. Paths are normalised (see `normalize`), so lookups are
// case-insensitive. Built on one thread at start-up, then shared read-only by every thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zarn_audio/sound_source.hpp"
#include "zarn_base/bytes.hpp"
#include "zarn_base/io_error.hpp"
#include "zarn_formats/error.hpp"
#include "zarn_formats/hpi.hpp"

namespace zarn_vfs {

// The most a single read returns, for archive members and loose files alike.
inline constexpr std::uint64_t kMaxReadBytes = 0x10000000;  // 256 MiB
// How deep below a layer's folder loose files are looked for.
inline constexpr int kMaxLooseDepth = 64;

// The failures of the virtual file system.
class VfsError {
 public:
  struct NotFound {
    std::string path;  // as the caller gave it
  };
  struct Format {
    std::string path;
    zarn_formats::FormatError source;
  };
  struct Io {
    std::string path;
    zarn_base::IoError source;
  };
  using Kind = std::variant<NotFound, Format, Io>;

  VfsError(NotFound e) : kind_(std::move(e)) {}  // NOLINT: errors convert implicitly
  VfsError(Format e) : kind_(std::move(e)) {}    // NOLINT
  VfsError(Io e) : kind_(std::move(e)) {}        // NOLINT

  const Kind& kind() const { return kind_; }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind_);
  }
  bool is_not_found() const { return std::holds_alternative<NotFound>(kind_); }

  // "file not found in VFS: {path}", or "{path}: {source}".
  std::string message() const;
  // `NotFound("x")`, `Format { path: "x", source: ... }`, `Io { path: "x", source: ... }`.
  std::string debug() const;

 private:
  Kind kind_;
};

// The key of a path in the file system: "\" and "/" become one "/" (leading and doubled
// separators vanish, a trailing one stays), A-Z become a-z, leading "./" are removed. "." and ".."
// inside a path are kept as they are, so such a path is never found.
std::string normalize(std::string_view path);

// Whether the file name has one of the archive extensions hpi, ufo, dwx, gpf, gp3 (any case).
bool is_archive_name(const std::filesystem::path& path);

// The built-in asset folder: `ZARN_SOLVANE_ASSETS` as it is when set; else the first of the
// bundle's resources and the program's folder and four of its ancestors that holds
// "assets/solvane" with a "maps" folder inside; else nothing.
std::optional<std::filesystem::path> builtin_dir();

// The "Resources" folder of an application bundle whose "Contents/MacOS" folder is `program_dir`.
std::optional<std::filesystem::path> bundle_resource_dir(const std::filesystem::path& program_dir);

// The regular files directly in `dir` whose names are archive names, in directory order.
std::expected<std::vector<std::filesystem::path>, VfsError> archive_files(const std::filesystem::path& dir);

// Appends to `out` the paths, relative to `root`, of the loose files under `dir` (a folder at or
// below `root`). Symbolic links are skipped, never followed. At the root itself every file is
// skipped when `skip_root_files` is set, else only archives (they are mounted as archives).
std::expected<void, zarn_base::IoError> collect_files(const std::filesystem::path& root,
                                                      const std::filesystem::path& dir, bool skip_root_files,
                                                      std::vector<std::filesystem::path>& out);

// The folder renames of one mod's layer: each (from, to) pair of folder prefixes is normalised
// and ends with exactly one "/".
class Renames {
 public:
  Renames() = default;
  // From a mod's renames, taken in ascending order of `from`. A pair whose sides are equal, or
  // either of which is shorter than 2 bytes once treated, is dropped.
  explicit Renames(const std::map<std::string, std::string>& folders);

  // For the first pair whose `from` is a prefix of the normalised path: `to` and the rest of the
  // path; else the path unchanged.
  std::string apply(std::string_view normalized) const;

  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }
  bool empty() const { return pairs_.empty(); }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// One archive or loose folder that was mounted.
struct Source {
  using LooseFiles = std::vector<std::filesystem::path>;  // relative to `path`, sorted

  std::string name;             // the layer: "base", "solvane" or the mod's layer name
  std::filesystem::path path;   // the archive file or the loose folder
  std::variant<zarn_formats::hpi::HpiArchive, LooseFiles> data;

  bool is_archive() const { return std::holds_alternative<zarn_formats::hpi::HpiArchive>(data); }
};

class Layer;

class Vfs {
 public:
  Vfs() = default;
  Vfs(Vfs&& other) noexcept : sources_(std::move(other.sources_)), files_(std::move(other.files_)) {}
  Vfs& operator=(Vfs&& other) noexcept;
  Vfs(const Vfs&) = delete;
  Vfs& operator=(const Vfs&) = delete;

  // Mounting: main thread, before the file system is shared. A failure keeps what was mounted before.

  // The classic install: its loose files below the top folder, then its archives (leaving out the
  // archives named in `replaced`, compared without regard to case), so an archive's file wins over
  // a loose file of the same path.
  std::expected<void, VfsError> mount_install(const std::filesystem::path& game_dir, std::string_view name,
                                              const std::vector<std::string>& replaced);
  // A folder of archives and loose files (the built-in folder) as one layer.
  std::expected<void, VfsError> mount_mod_dir(const std::filesystem::path& dir, std::string_view name);
  // Adds a layer built apart: hides every earlier file under the folders it renames into, then
  // enters its files over the earlier ones.
  void mount_layer(Layer layer);
  // One archive, its paths passed through `renames`.
  std::expected<void, VfsError> mount_one_archive(const std::filesystem::path& archive_path, std::string_view name,
                                                  const Renames& renames);
  // The loose files under a folder, their paths passed through `renames`; a top-level "mod.toml"
  // is left out. A folder without loose files adds no source.
  std::expected<void, VfsError> mount_loose_renamed(const std::filesystem::path& dir, std::string_view name,
                                                    bool skip_root_files, const Renames& renames);
  // The archives of a folder in archive order (extension rank, then upper-cased name descending),
  // leaving out `replaced`. An archive that fails to open is skipped with a warning.
  std::expected<void, VfsError> mount_archives_without(const std::filesystem::path& dir, std::string_view name,
                                                       const Renames& renames,
                                                       const std::vector<std::string>& replaced);
  // The classic game's folder as it was shipped: its loose files below the top folder, then its
  // archives, leaving out those named in `left_out` (any case) and those of the legacy mods
  // installed straight into the folder. An archive that fails to open is skipped with a warning; a
  // folder whose archives cannot be listed fails, with the loose files already mounted.
  std::expected<void, VfsError> mount_game_dir_without(const std::filesystem::path& game_dir, std::string_view name,
                                                       const std::vector<std::string>& left_out);
  // One archive as a layer of its own on top (a dropped or imported archive). On failure the file
  // system is unchanged.
  std::expected<void, VfsError> mount_archive(const std::filesystem::path& archive_path, std::string_view name);

  // Reading: any thread once mounted. Reads keep no shared state.

  // The file's bytes, or NotFound / Format / Io.
  std::expected<zarn_base::Bytes, VfsError> read(std::string_view path) const;
  // The file's bytes, or nothing: absence is silent, every other failure is logged as a warning.
  std::optional<zarn_base::Bytes> read_opt(std::string_view path) const;
  // The full keys under `folder` in ascending byte order: only files directly in it unless
  // `recursive`, only those ending in "." and `extension` (any case) when one is given.
  std::vector<std::string> list(std::string_view folder, std::optional<std::string_view> extension,
                                bool recursive) const;
  // The source that provides the path, or null.
  const Source* origin(std::string_view path) const;
  // Whether some layer provides the path. Reads nothing: a loose file deleted after mounting still
  // exists.
  bool exists(std::string_view path) const;
  // The file's size without reading it: an archive member's recorded size, a loose file's size on
  // disk now; nothing when unknown or unreadable.
  std::optional<std::uint64_t> size(std::string_view path) const;

  // Every source mounted, in mount order (a later source wins).
  const std::vector<Source>& sources() const { return sources_; }
  // How many distinct paths the file system holds.
  std::size_t file_count() const { return files_.size(); }

  // This file system as the audio engine's sound source: shares ownership with `vfs`, so a weak
  // reference to it expires with the file system.
  static std::shared_ptr<const zarn_audio::bank::SoundSource> sound_source(const std::shared_ptr<const Vfs>& vfs);

 private:
  friend class Layer;

  struct FileRef {
    std::uint32_t source = 0;
    std::uint32_t entry = 0;
  };

  class Sounds final : public zarn_audio::bank::SoundSource {
   public:
    explicit Sounds(const Vfs* vfs) : vfs_(vfs) {}
    std::optional<zarn_base::Bytes> read(std::string_view path) const override { return vfs_->read_opt(path); }
    std::vector<std::string> list(std::string_view folder) const override {
      return vfs_->list(folder, std::nullopt, false);
    }

   private:
    const Vfs* vfs_;
  };

  const FileRef* find(std::string_view path) const;

  std::vector<Source> sources_;
  std::map<std::string, FileRef, std::less<>> files_;
  Sounds sounds_{this};
};

// A private set of sources and their file map, built apart from the file system and consumed by
// `Vfs::mount_layer`, with the renames applied to its paths.
class Layer {
 public:
  // One archive as a layer; an archive that does not open is an error.
  static std::expected<Layer, VfsError> archive(const std::filesystem::path& archive_path, std::string_view name,
                                                Renames renames);
  // A mod folder: its archives, then its loose files, so a mod's loose files win over its archives.
  static std::expected<Layer, VfsError> mod_dir(const std::filesystem::path& dir, std::string_view name,
                                                Renames renames);

  const Renames& renames() const { return renames_; }
  const Vfs& content() const { return content_; }

 private:
  friend class Vfs;
  Layer(Vfs content, Renames renames) : content_(std::move(content)), renames_(std::move(renames)) {}

  Vfs content_;
  Renames renames_;
};

}  // namespace zarn_vfs
