// Mods: the manifest every mod carries (`mod.toml`) with its interface theme, reading it from a
// file under its size limit, and the problems that keep a mod out of a run (`ModError`). Used by
// the mod scan, the load order and mounting, the map editor and the launcher. Plain values and
// functions; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zarn_base/io_error.hpp"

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

}  // namespace zarn_vfs::mods
