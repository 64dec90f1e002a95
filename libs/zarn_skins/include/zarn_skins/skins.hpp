// Unit skins: the built-in skins, skin folders under the skins root (`skin.toml` and the PNG
// pictures it names, every limit checked and no link followed), and which picture paints a unit's
// texture. Used by the game's preparation step, the model library and the launcher's skin
// library. Free functions without state; any thread, several loads at once.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_base/io_error.hpp"
#include "zarn_skins/livery.hpp"

namespace zarn_skins {

// Limits, all inclusive.
inline constexpr std::uint64_t kMaxManifestBytes = 1024 * 1024;
inline constexpr std::size_t kMaxMappings = 16384;
inline constexpr std::size_t kMaxUnits = 4096;
inline constexpr std::size_t kMaxImages = 512;
inline constexpr std::uint64_t kMaxPngBytes = 8 * 1024 * 1024;
inline constexpr std::uint64_t kMaxPackPngBytes = 284164096;  // 271 MiB
inline constexpr std::uint32_t kMinSide = 64;
inline constexpr std::uint32_t kMaxSide = 1024;
inline constexpr std::uint64_t kMaxDecodedBytes = 256ULL * 1024 * 1024;
inline constexpr std::uint64_t kMaxTexels = 64ULL * 1024 * 1024;
// What the PNG decoder may allocate for one picture.
inline constexpr std::uint64_t kDecoderMemoryBytes = 32ULL * 1024 * 1024;
inline constexpr std::uint32_t kFormat = 2;
inline constexpr std::string_view kWildcard = "*";

// The mappings of one unit: texture name -> picture path.
struct UnitSkin {
  std::map<std::string, std::string> textures;
  friend bool operator==(const UnitSkin&, const UnitSkin&) = default;
};

// A checked skin manifest: always format 2; texture and unit names in ASCII lower case; picture
// paths as written.
struct Manifest {
  std::uint32_t format = kFormat;
  std::string id;
  std::string name;
  std::string author;
  std::string description;
  std::optional<livery::Livery> livery;
  std::map<std::string, std::string> textures;  // for every unit
  std::map<std::string, UnitSkin> units;

  // Every picture path named by the top-level and the units' mappings, each once.
  std::set<std::string> image_names() const;
  // The picture that paints `texture` on `unit` (names in any ASCII case): the unit's mapping for
  // it, the unit's "*", the top-level mapping, the top-level "*"; else null.
  const std::string* texture_for(std::string_view unit, std::string_view texture) const;

  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// A decoded picture: square, 8-bit RGBA, rows top to bottom.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  friend bool operator==(const Image&, const Image&) = default;
};

// A loaded skin: its manifest and every picture it names (none for a built-in skin).
struct Pack {
  Manifest manifest;
  std::map<std::string, Image> images;  // picture path as written -> picture
};

// One built-in skin.
struct Builtin {
  std::string_view id;
  std::string_view name;
  std::string_view description;

  // Format 2, the entry's texts, author "Zarn Solvane", the preset livery, no mappings.
  Manifest manifest() const;
};

// The built-in skins, the default look ("solvane") first.
extern const std::array<Builtin, 19> kBuiltins;
// The built-in entry whose id equals `id` exactly, or null.
const Builtin* builtin(std::string_view id);

// Why a skin cannot be loaded (or, in the launcher, installed).
class Error {
 public:
  struct Invalid {
    std::string message;
    friend bool operator==(const Invalid&, const Invalid&) = default;
  };
  struct AlreadyInstalled {
    std::string id;
    friend bool operator==(const AlreadyInstalled&, const AlreadyInstalled&) = default;
  };
  struct Exists {
    std::filesystem::path path;
    friend bool operator==(const Exists&, const Exists&) = default;
  };
  struct Io {
    std::filesystem::path path;
    zarn_base::IoError source;
    friend bool operator==(const Io&, const Io&) = default;
  };
  using Kind = std::variant<Invalid, AlreadyInstalled, Exists, Io>;

  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Error> && std::is_constructible_v<Kind, T>)
  Error(T&& kind) : kind_(std::forward<T>(kind)) {}  // NOLINT: errors convert implicitly

  const Kind& kind() const { return kind_; }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind_);
  }
  // "invalid skin pack: {}", "a skin with id '{}' is already installed", "destination already
  // exists: {}", or "{path}: {system error}".
  std::string message() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  Kind kind_;
};

// The skin `id`: a built-in skin's pack (nothing read), else the folder of that name in `root`,
// which must say the same id.
std::expected<Pack, Error> load(std::string_view id, const std::filesystem::path& root);
// One skin folder, checked whole: manifest, names, limits, every picture decoded. The first
// failure ends it; nothing is written.
std::expected<Pack, Error> load_folder(const std::filesystem::path& folder);

// Whether the text is a texture name (`wildcard`: "*" allowed) or a unit name: 1 to 96 bytes of
// ASCII letters, digits, space, '-', '.', '_', no space at either end, not "." or "..".
bool valid_key(std::string_view text, bool wildcard);
// Whether the text is one safe path component of a skin: ASCII letters, digits, '-', '.', '_'
// only, not beginning or ending with '.', and no device name (CON, PRN, AUX, NUL, COM0-9,
// LPT0-9 in any case) before its first '.'.
bool safe_component(std::string_view text);
// Whether the text is a picture path: 4 to 180 bytes ending in ".png", at most 8 safe components
// split at '/', the first none of skin.toml, creator-guide.md, unit-textures.toml (any case).
bool safe_image_path(std::string_view text);
// Succeeds when the path is itself a folder, not a link.
std::expected<void, Error> ordinary_dir(const std::filesystem::path& path);
// The path of an ordinary file at `relative` ('/'-separated safe components) inside `folder`,
// no component a link.
std::expected<std::filesystem::path, Error> child_file(const std::filesystem::path& folder, std::string_view relative);
// The whole content of the ordinary file at `path` (a link is refused on the open handle), at
// most `limit` bytes; a file that grows past the limit while read is refused.
std::expected<zarn_base::Bytes, Error> read_limited(const std::filesystem::path& path, std::uint64_t limit);
// Nothing when the text fits the field `key`: at most `most` characters, not blank unless
// `may_be_empty`, no control characters (tab and line feed allowed when `lines`).
std::expected<void, Error> text_field(std::string_view text, std::string_view key, std::size_t most, bool may_be_empty,
                                      bool lines);
// Checks a texture map and rewrites its keys in ASCII lower case.
std::expected<void, Error> normalize_textures(std::map<std::string, std::string>& textures);
// The short form of a path in messages: its last component when that is an ordinary name, else
// the whole path (invalid UTF-8 replaced).
std::string shown(const std::filesystem::path& path);

}  // namespace zarn_skins
