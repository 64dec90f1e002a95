// Package names and content: whether a name from outside is one ordinary file-name component,
// which folders of a mod stand for the classic game's data folders (judged by their content), and
// the error type of package handling. Used by the mod scan and its renames, the map editor's save
// and the launcher's package installer. Plain functions; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zarn_base/io_error.hpp"

namespace zarn_vfs::package {

// 7-Zip's web page, named where a package needs it to unpack.
inline constexpr std::string_view kSevenZipPage = "https://www.7-zip.org/";

// Why a package cannot be handled.
class PackageError {
 public:
  struct Unsafe {
    std::string detail;
    friend bool operator==(const Unsafe&, const Unsafe&) = default;
  };
  struct NoUnpacker {
    friend bool operator==(const NoUnpacker&, const NoUnpacker&) = default;
  };
  struct Unpack {
    std::string tool;
    std::string file;
    std::string message;
    friend bool operator==(const Unpack&, const Unpack&) = default;
  };
  struct Incomplete {
    std::string file;
    friend bool operator==(const Incomplete&, const Incomplete&) = default;
  };
  struct NoContent {
    friend bool operator==(const NoContent&, const NoContent&) = default;
  };
  struct Manifest {
    std::string path;
    std::string message;
    friend bool operator==(const Manifest&, const Manifest&) = default;
  };
  struct Io {
    std::string path;
    zarn_base::IoError source;
    friend bool operator==(const Io&, const Io&) = default;
  };
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  using Kind = std::variant<Unsafe, NoUnpacker, Unpack, Incomplete, NoContent, Manifest, Io, Cancelled>;

  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, PackageError> && std::is_constructible_v<Kind, T>)
  PackageError(T&& kind) : kind_(std::forward<T>(kind)) {}  // NOLINT: errors convert implicitly

  const Kind& kind() const { return kind_; }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind_);
  }

  // The text shown to people, as the launcher's notices show it.
  std::string message() const;

  friend bool operator==(const PackageError&, const PackageError&) = default;

 private:
  Kind kind_;
};

// Whether the text is one ordinary file or folder name that every supported platform accepts: not
// empty, ".", or "..", not ending in a space or ".", no control character and none of < > : " / \ | ? *,
// and no reserved device name as its stem (CON, PRN, AUX, NUL, CONIN$, CONOUT$, CLOCK$, COM0-9,
// LPT0-9, COM¹²³, LPT¹²³, in any ASCII case). Text that is not valid UTF-8 is refused.
bool safe_component(std::string_view name);

// The classic game's folder and the content kind expected in it, for a folder name that may stand
// for it (units2 -> units, fbi); nothing for the game's own folder names and for other names.
std::optional<std::pair<std::string_view, std::string_view>> rename_candidate(std::string_view name);
// Whether a (lower-case) folder name is one of the renamed data folders or may stand for one.
bool rename_matters(std::string_view name);

// Top-level folder -> content kind (a file's extension, possibly empty) -> number of files. Keys
// come from normalised paths, so they are in lower case.
using ContentCounts = std::map<std::string, std::map<std::string, std::uint64_t>>;

// Counts one file given by its normalised virtual path under its top-level folder; a file at the
// top level counts nothing.
void count_content(ContentCounts& counts, std::string_view path);
// The content counts of an archive's files; nothing when the archive does not open.
std::optional<ContentCounts> archive_contents(const std::filesystem::path& archive);
// The folders whose files are mostly of the kind their rename candidate expects, mapped to that
// candidate's folder, unless the counts already hold that folder or the folder is among `kept`.
std::map<std::string, std::string> detected_renames(const ContentCounts& counts, const std::set<std::string>& kept);

// ---- Map editor: mod ids, backups and discarded folders ----

// The id of the mod that holds the map `name` as the editor published it before ids carried a
// digest: "map-" and the name's ASCII letters (lower-cased) and digits, every other run of
// characters one '-', trailing '-' removed ("My Map!" -> "map-my-map"; no letters or digits -> "map").
std::string legacy_editor_mod_id(std::string_view name);
// The id of the mod that holds the map `name`: the legacy id, '-', and the first 8 bytes of the
// SHA-256 of the Unicode-lower-cased name in hex ("abc" -> "map-abc-ba7816bf8f01cfea").
std::string editor_mod_id(std::string_view name);
// The name of an editor save's backup of a replaced map folder: "{staging}-{map folder}.old".
std::string editor_backup_name(std::string_view staging, std::string_view map_folder);
// One rename, its outcome unchanged: no retry, no wait.
std::expected<void, zarn_base::IoError> rename_patiently(const std::filesystem::path& from,
                                                         const std::filesystem::path& to);
// A fresh name in `parent` for a folder being discarded: ".trash-{pid}-{unix nanoseconds}-{counter}".
std::filesystem::path trash_path(const std::filesystem::path& parent);
// Removes `target` (inside `parent`): first renamed to a trash name in one attempt, then removed
// with everything in it (links themselves, never followed). A target that is already gone is
// success; a failed rename is `Io` and leaves the target in place; a failed removal is ignored.
std::expected<void, PackageError> discard(const std::filesystem::path& parent, const std::filesystem::path& target);
// Settles the backups that interrupted editor saves left in the mods folder (".editor-{pid}-{n}[-{map}].old"):
// restores a backup whose map folder is missing, removes one whose map folder holds the same mod
// again, leaves the rest; returns a note on each, in name order. Never fails. Run under the
// editor's save lock.
std::vector<std::string> restore_editor_backups(const std::filesystem::path& mods_dir);

}  // namespace zarn_vfs::package
