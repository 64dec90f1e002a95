// Mods: the manifest every mod carries (`mod.toml`) with its interface theme, reading it from a
// file under its size limit, and the problems that keep a mod out of a run (`ModError`); scanning
// the mods folders, implicit manifests and renames, legacy mods in the game folder, the load order,
// mounting the install, the built-in layer and the enabled mods, and mod content digests. Used by
// the game's start-up, the map editor and the launcher. Plain values and functions; any thread
// (the two process-wide caches have locks of their own).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zarn_base/io_error.hpp"
#include "zarn_vfs/vfs.hpp"

namespace zarn_vfs::mods {

// The most of a manifest file that is read; a larger file is refused.
inline constexpr std::uint64_t kMaxManifestBytes = 1024 * 1024;

// The mod's pictures: paths inside the mod's folder. Empty means not set.
struct Media {
  std::string banner;
  std::string preview;
  std::string icon;
  std::vector<std::string> screenshots;

  bool is_empty() const { return banner.empty() && preview.empty() && icon.empty() && screenshots.empty(); }
  friend bool operator==(const Media&, const Media&) = default;
};

// An interface look: fourteen colour texts, then the panel and bar texture paths. Values are kept
// exactly as written; the lookups trim them.
struct Look {
  std::string accent;
  std::string accent_bright;
  std::string text;
  std::string text_bright;
  std::string dim;
  std::string panel;
  std::string inset;
  std::string line;
  std::string good;
  std::string bad;
  std::string info;
  std::string button_text;
  std::string metal;
  std::string energy;
  std::string panel_texture;
  std::string bar_texture;

  // The sixteen keys in field order, and the field of each.
  static constexpr std::string_view kKeys[] = {
      "accent", "accent_bright", "text",  "text_bright", "dim",    "panel",         "inset",      "line",
      "good",   "bad",           "info",  "button_text", "metal",  "energy",        "panel_texture", "bar_texture"};
  static constexpr std::size_t kColourKeys = 14;  // the first fourteen keys are colours
  std::string* field(std::string_view key);
  const std::string* field(std::string_view key) const;

  // The trimmed text of the colour field named `key` (one of the fourteen colour keys, exact
  // case), or nothing when that is empty or the key is no colour key. Does not allocate.
  std::optional<std::string_view> colour(std::string_view key) const;

  friend bool operator==(const Look&, const Look&) = default;
};

// The colours used when the interface is in the classic look.
struct ClassicLook {
  std::string text;
  std::string button_text;
  std::string dim;
  std::string pressed;

  static constexpr std::string_view kKeys[] = {"text", "button_text", "dim", "pressed"};
  std::string* field(std::string_view key);
  const std::string* field(std::string_view key) const;

  friend bool operator==(const ClassicLook&, const ClassicLook&) = default;
};

// A mod's interface theme: its own look, a font, the classic colours and a look per side.
struct Theme {
  Look look;
  std::string font;
  ClassicLook classic;
  std::map<std::string, Look> sides;  // side name as written -> its look

  // The trimmed colour text for `key` as seen by `side`: "classic.*" keys name the classic colours;
  // other keys take the side's own colour when set, else the theme's. Does not allocate.
  std::optional<std::string_view> colour(std::string_view side, std::string_view key) const;
  // The trimmed path of the "bar" texture (exactly that name) or otherwise the panel texture, as
  // seen by `side`. Does not allocate.
  std::optional<std::string_view> texture(std::string_view side, std::string_view name) const;
  // Whether every look field, the font and the classic colours are empty and there are no sides.
  bool is_empty() const;

  friend bool operator==(const Theme&, const Theme&) = default;
};

// A mod's manifest, as read from its `mod.toml` or made up for a mod without one.
struct ModManifest {
  std::string id;  // lower case once read
  std::string name;
  std::string version;
  std::string description;
  std::vector<std::string> authors;
  std::vector<std::string> depends;     // mod ids, lower case once read
  std::vector<std::string> load_after;  // mod ids, lower case once read
  std::vector<std::string> conflicts;   // mod ids, lower case once read
  std::string requires_solvane;         // the oldest engine version the mod plays in
  std::string source;
  std::map<std::string, std::string> rename;  // a folder of the mod -> the game's folder it stands for
  std::vector<std::string> replaces;          // archive names of the classic install, lower case once read
  std::vector<std::string> tags;
  Media media;
  std::map<std::string, std::string> links;  // label -> address
  Theme theme;

  // Reads a manifest from the text of a `mod.toml`: TOML, each key by its own rule (unknown keys
  // skipped; presentation values of the wrong kind taken as empty). A syntax error, a strict key
  // of the wrong kind or a missing `id` or `name` fails the whole manifest with a message that names
  // the line, the column and the key.
  static std::expected<ModManifest, std::string> from_toml(std::string_view text);
  // The manifest as a TOML document in field order, leaving out the optional keys that are empty.
  // Read back with `from_toml` it gives an equal manifest when its id and relation lists are in
  // lower case.
  std::string to_toml() const;

  friend bool operator==(const ModManifest&, const ModManifest&) = default;
};

// Reads a manifest file's text: at most kMaxManifestBytes and one byte are read. Bytes that are not
// UTF-8 give "stream did not contain valid UTF-8" (checked first), a larger file "mod manifest
// exceeds 1 MiB", anything but a regular file "not a regular file"; other failures are the system's.
std::expected<std::string, zarn_base::IoError> read_manifest(const std::filesystem::path& path);

// A problem that keeps a mod out: raised by the mod scan, the load order and mounting.
class ModError {
 public:
  struct Missing {
    std::string id;
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  struct MissingDependency {
    std::string module;
    std::string dependency;
    friend bool operator==(const MissingDependency&, const MissingDependency&) = default;
  };
  struct Cycle {
    std::string mods;  // the mods of the cycle joined by " → "
    friend bool operator==(const Cycle&, const Cycle&) = default;
  };
  struct Depth {
    std::string id;
    friend bool operator==(const Depth&, const Depth&) = default;
  };
  struct Manifest {
    std::filesystem::path path;
    std::string message;
    friend bool operator==(const Manifest&, const Manifest&) = default;
  };
  struct Unreadable {
    std::string id;
    std::string message;
    friend bool operator==(const Unreadable&, const Unreadable&) = default;
  };
  struct Duplicate {
    std::string id;
    std::filesystem::path path;
    friend bool operator==(const Duplicate&, const Duplicate&) = default;
  };
  struct Conflict {
    std::string module;
    std::string other;
    friend bool operator==(const Conflict&, const Conflict&) = default;
  };
  struct NeedsNewer {
    std::string module;
    std::string version;
    friend bool operator==(const NeedsNewer&, const NeedsNewer&) = default;
  };
  using Kind = std::variant<Missing, MissingDependency, Cycle, Depth, Manifest, Unreadable, Duplicate, Conflict,
                            NeedsNewer>;

  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, ModError> && std::is_constructible_v<Kind, T>)
  ModError(T&& kind) : kind_(std::forward<T>(kind)) {}  // NOLINT: errors convert implicitly

  const Kind& kind() const { return kind_; }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind_);
  }

  // The text shown to people, paths with invalid UTF-8 replaced by U+FFFD.
  std::string message() const;
  // The variant's name and its field in parentheses, or its named fields in braces:
  // `Missing("a")`, `Manifest { path: "m/mod.toml", message: "x" }`.
  std::string debug() const;

  friend bool operator==(const ModError&, const ModError&) = default;

 private:
  Kind kind_;
};

// The `Manifest` problem among `problems` that explains why the mod `id` has no readable manifest:
// the first whose mod folder (the folder of a `mod.toml`, else the path itself) has a lower-cased
// name equal to `id`; else the only `Manifest` problem when there is exactly one; else null.
const ModError* broken_manifest(std::string_view id, const std::vector<ModError>& problems);


// ---- Implicit manifests, renames and legacy mods in the game folder ----

// A folder of the mod's own -> the game's folder it stands for, in byte order of the keys.
using RenameMap = std::map<std::string, std::string>;

// The most mods the cache of implicit renames remembers; it is emptied whole when full.
inline constexpr std::size_t kMaxKeptRenames = 4096;
// Beyond this many files in its rename folders a mod's renames are computed every time, uncached.
inline constexpr std::size_t kMaxRenameStamps = 200000;

// The manifest made up for a mod without `mod.toml`: the name lower-cased as its id, the name as
// given, the description "Legacy Kalmurra content".
ModManifest implicit_manifest(std::string_view name);
// The implicit manifest of a mod folder: named after the folder's last component (invalid UTF-8
// replaced; empty for a root or a path ending in ".."), with the renames its content calls for.
ModManifest implicit_folder_manifest(const std::filesystem::path& folder);
// Whether a `rename` entry may be used: both sides, trimmed and without trailing separators, are
// ordinary components separated by "/" or "\", and the value starts with one of the game's data
// folders (any ASCII case).
bool valid_rename(std::string_view key, std::string_view value);
// The renames that a mod without a manifest calls for (a lone archive when `is_archive`, else a
// folder), from a process-wide cache while the mod's files keep their sizes and times. Any thread.
RenameMap kept_renames(const std::filesystem::path& path, bool is_archive);
// The same, always computed: from the archives' content and the loose files of the rename folders.
RenameMap implicit_renames(const std::filesystem::path& path, bool is_archive);
// The real subfolders (not links) of a mod folder whose names may stand for a game data folder, sorted.
std::vector<std::filesystem::path> rename_folders(const std::filesystem::path& folder);

// A legacy mod installed straight into the classic game's folder, beside its archives.
struct GameFolderMod {
  std::string id;
  std::string name;
  std::vector<std::filesystem::path> archives;
  RenameMap renames;
  friend bool operator==(const GameFolderMod&, const GameFolderMod&) = default;
};

// The legacy mods of the game folder: its archives that are not the classic game's own and whose
// content needs renames, known mods first, the rest grouped by the folders they share. Remembers
// the last folder asked about while its archives keep their sizes and times. Any thread.
std::vector<GameFolderMod> game_folder_mods(const std::filesystem::path& game_dir);

// ---- Mod scanning and mod records ----

// One scanned mod.
struct ModInfo {
  ModManifest manifest;
  std::filesystem::path path;  // the mod folder or the archive file, as found
  bool is_archive = false;     // a lone archive file rather than a folder
  friend bool operator==(const ModInfo&, const ModInfo&) = default;
};

// One of the standard mods folders, with the label it is shown with.
struct ModFolder {
  std::filesystem::path path;
  std::string_view label;  // "Program folder", "User folder" or "Extra folder"
  friend bool operator==(const ModFolder&, const ModFolder&) = default;
};

// The accepted mods and the problems of a scan.
using ScanResult = std::pair<std::vector<ModInfo>, std::vector<ModError>>;

// The mods folders in scan order: `mods` beside the program (in an application bundle, its
// resources folder), `mods` in the settings folder, then the extra folder as given; a folder that
// is the same as an earlier one (by `folder_key`) is dropped.
std::vector<ModFolder> standard_folders(const std::optional<std::filesystem::path>& program_dir,
                                        const std::filesystem::path& settings_dir,
                                        const std::optional<std::filesystem::path>& extra_dir);
// The text by which two folder paths are the same folder: the canonical path (the path as given
// when that fails) without trailing separators, invalid UTF-8 replaced.
std::string folder_key(const std::filesystem::path& path);
// The mods of the folders in order, and their problems; a mod whose id an earlier one already has
// is dropped and reported as `Duplicate`. Folders that are missing or unlistable give nothing.
ScanResult scan_folders(const std::vector<std::filesystem::path>& folders);
// The mods of one folder in byte order of their names, and their problems; no duplicate check.
ScanResult scan(const std::filesystem::path& folder);
// Whether a folder's name is that of a work folder (".trash-*", ".{name}.installing", ".{name}.old",
// ".{name}.previous"), never read as a mod.
bool install_work_directory(const std::filesystem::path& folder);
// One entry of a mods folder: nothing when it is not a mod, else the mod or the `Manifest` problem
// that keeps it out.
std::expected<std::optional<ModInfo>, ModError> read_mod(const std::filesystem::path& entry);
// The folder's manifest file: "mod.toml", or a name equal to it without regard to ASCII case.
std::filesystem::path manifest_path(const std::filesystem::path& folder);
// Whether the id, trimmed, is "base" or "solvane" in any ASCII case.
bool reserved_id(std::string_view id);
// A regular file inside the mod folder named by a relative path (either separator, any ASCII case
// when the exact name is missing); nothing for an absolute path, a drive, "..", an unsafe name, a
// symbolic link anywhere below the mod folder, or anything but a regular file at the end.
std::optional<std::filesystem::path> media_path(const std::filesystem::path& mod_dir, std::string_view relative);
// A path as shown in messages: its parent's name and its own ("mods/cool"), else the whole path.
std::string shown_path(const std::filesystem::path& path);
// Whether the game reads the mod's file at a normalised virtual path (relative to the mod's root):
// files in the game's data folders or in renamed folders, and archives at the top.
bool read_by_game(std::string_view virtual_path, const RenameMap& renames);

// ---- Load order, replacement and mounting ----

// The engine's version, against which `requires_solvane` is compared.
inline constexpr std::string_view kEngineVersion = "1.1.1";
// The deepest chain of dependencies the load order follows.
inline constexpr std::size_t kMaxLoadDepth = 64;

// What `mount` and `mount_enabled` give.
struct Mounted {
  // The ids of the mounted mods in load order, or the problem that kept every mod out.
  std::expected<std::vector<std::string>, ModError> loaded;
  Vfs vfs;
  // File names, as on disk, of the install's archives left out because enabled mods replace
  // them, in byte order.
  std::vector<std::string> replaced;
  // The legacy mods of the install folder; their archives were left out of the base layer too.
  std::vector<GameFolderMod> game_folder;
  std::optional<VfsError> base_error;
  std::optional<VfsError> builtin_error;
};

// Whether version text `a` is older than `b` ("v1.2-beta" reads as 1.2; missing positions are 0);
// nothing when either cannot be read.
std::optional<bool> version_older(std::string_view a, std::string_view b);
// The enabled mods in load order: each after what it depends on or loads after, otherwise in the
// player's order; or the first problem (missing, dependency, conflict, version, cycle, depth).
// The pointers point into `mods`.
std::expected<std::vector<const ModInfo*>, ModError> resolve_load_order(const std::vector<ModInfo>& mods,
                                                                         const std::vector<std::string>& enabled);
// The archive names (lower case) the mod replaces in the install: its own archives, the names its
// manifest declares and the built-in claims for its id.
std::set<std::string> replaces(const ModInfo& mod);
// The file names of the install's archives that the mods replace, as on disk, in byte order; the
// archives of legacy game-folder mods are not counted.
std::vector<std::string> replaced_archives(const std::filesystem::path& install_dir,
                                           const std::vector<const ModInfo*>& mods);
// Mounts the install as "base" (less the replaced archives and those of legacy game-folder mods),
// the built-in folder as "solvane" and the mods in the given order, each as a layer named by
// `layer_name`. A mod that cannot be read keeps every mod out (`Unreadable`). Main thread.
Mounted mount(const std::optional<std::filesystem::path>& install_dir,
              const std::optional<std::filesystem::path>& builtin,
              const std::vector<const ModInfo*>& mods,
              const std::function<std::string(const ModInfo&)>& layer_name);
// The game's mount: the enabled mods in load order over the install and the built-in folder,
// each layer named by its mod's id; a load-order problem keeps every mod out. Main thread.
Mounted mount_enabled(const std::optional<std::filesystem::path>& install_dir,
                      const std::optional<std::filesystem::path>& builtin, const std::vector<ModInfo>& mods,
                      const std::vector<std::string>& enabled);

// ---- Mod content digests ----

// The first 16 bytes of a SHA-256 digest of a mod's content.
using Digest = std::array<std::uint8_t, 16>;
// What is stored when a mod's digests cannot be computed. It stands for "unknown": it never
// matches anything, not even itself.
inline constexpr Digest kUnknownDigest{};

// The two digests of a mod: `v2` counts only the files the game reads, `v1` every file.
struct ContentDigests {
  Digest v2;
  Digest v1;
  friend bool operator==(const ContentDigests&, const ContentDigests&) = default;
};

// Whether two digests show the same content: equal, and neither unknown.
bool same_content(const Digest& a, const Digest& b);

// One file of a mod.
struct ModFile {
  std::string virtual_path;     // relative to the mod's root, normalised
  std::filesystem::path path;      // the full path
  std::filesystem::path relative;  // the path below the mod's root
};

// The deepest folder level below a mod's root that is listed.
inline constexpr int kMaxModDepth = 64;

// The digests of a mod's renames, claims and files (names, sizes, contents), or the I/O error that
// stopped them, naming the file or folder. Reads every file once; any thread.
std::expected<ContentDigests, zarn_base::IoError> content_digests(const ModInfo& mod);
// Appends the regular files under `folder` (at `depth` below `root`) to `out`; links are skipped,
// the root's own mod.toml is left out. Fails on anything that cannot be listed or examined, naming it.
std::expected<void, zarn_base::IoError> mod_files(const std::filesystem::path& root,
                                                  const std::filesystem::path& folder, int depth,
                                                  std::vector<ModFile>& out);
// The archive names (lower case) the mod claims to replace: declared, built in for its id, and its
// own archives named like one of the classic game's.
std::set<std::string> replaced_claims(const ModInfo& mod);

}  // namespace zarn_vfs::mods
