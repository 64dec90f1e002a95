#include "zarn_skins/skins.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

#include <fmt/format.h>

#include "zarn_image/png.hpp"
#include "toml_read.hpp"
#include "zarn_base/file.hpp"
#include "zarn_base/text.hpp"
#include "zarn_base/unicode.hpp"
#include "zarn_toml/parse.hpp"

namespace fs = std::filesystem;

namespace zarn_skins {

const std::array<Builtin, 19> kBuiltins = {{
    {"solvane", "Solvane", "Zarn Solvane's original unit materials and detail."},
    {"builtin:heritage", "Heritage", "Zarn's own colours, battle-worn: chipped edges and grime in every crease."},
    {"christmas", "Christmas", "Evergreen and festive red with snowflakes and gold trim."},
    {"builtin:halloween", "Halloween", "Witching purple and black splinters, trimmed in pumpkin orange."},
    {"builtin:desert", "Desert", "Sand, ochre and earth blotches for desert operations."},
    {"builtin:winter", "Winter", "Worn whitewash over grey for winter operations."},
    {"builtin:woodlands", "Woodlands", "Hard-edged green, brown and black for woodland operations."},
    {"builtin:navy", "Navy", "Splinters of haze and ocean grey, as a warship's dazzle paint."},
    {"builtin:urban", "Urban", "Pixelated greys for fighting among the buildings."},
    {"builtin:midnight", "Midnight", "Dark gunmetal hex plating that disappears at night."},
    {"builtin:tiger", "Tiger", "Burnt orange slashed with black stripes."},
    {"builtin:ceremonial", "Ceremonial", "Parade white with polished gold edges."},
    {"builtin:uk", "United Kingdom", "Navy blue crossed with white and red, as the Union flag."},
    {"builtin:usa", "United States", "Stars and stripes in red, white and blue."},
    {"builtin:australia", "Australia", "Green and gold, with stars of the Southern Cross."},
    {"builtin:new-zealand", "New Zealand", "All black, trimmed in silver."},
    {"builtin:italy", "Italy", "Il Tricolore: bands of green, white and red."},
    {"builtin:france", "France", "Le Tricolore: bands of blue, white and red."},
    {"builtin:germany", "Germany", "Bands of black, red and gold."},
}};

namespace {

constexpr std::size_t kMaxIdBytes = 64;
constexpr std::size_t kMaxKeyBytes = 96;
constexpr std::size_t kMinImagePathBytes = 4;
constexpr std::size_t kMaxImagePathBytes = 180;
constexpr std::size_t kMaxImagePathComponents = 8;
constexpr std::size_t kMaxNameChars = 80;
constexpr std::size_t kMaxAuthorChars = 120;
constexpr std::size_t kMaxDescriptionChars = 2000;
constexpr std::string_view kManifestFile = "skin.toml";
constexpr std::string_view kHeritageDetail = "_heritage_detail";
constexpr std::string_view kIdMessage =
    "skin id must be 1\u201364 lowercase letters, digits or hyphens, beginning with a letter or digit";
constexpr std::string_view kTopKeys =
    "`format`, `id`, `name`, `author`, `description`, `base`, `livery`, `textures`, `units`";
constexpr std::array<std::string_view, 3> kReservedFirstComponents = {"skin.toml", "creator-guide.md",
                                                                      "unit-textures.toml"};
constexpr std::array<std::string_view, 4> kDeviceNames = {"CON", "PRN", "AUX", "NUL"};

Error invalid(std::string message) { return Error::Invalid{std::move(message)}; }

bool is_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_alnum(char c) { return is_lower_or_digit(zarn_base::ascii_lower(c)); }

bool valid_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdBytes || !is_lower_or_digit(id.front())) {
    return false;
  }
  return std::all_of(id.begin(), id.end(), [](char c) { return is_lower_or_digit(c) || c == '-'; }) &&
         safe_component(id);
}

// The format-1 starting look.
enum class Base { solvane, christmas, heritage };

// `skin.toml` as written, before its format is settled and its names checked.
struct Stored {
  std::optional<std::uint32_t> format;
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::string author;
  std::string description;
  std::optional<Base> base;
  bool has_base = false;
  std::optional<livery::Livery> livery;
  std::map<std::string, std::string> textures;
  std::map<std::string, UnitSkin> units;
};

std::expected<std::map<std::string, std::string>, std::string> read_textures(const toml::node& node,
                                                                             std::string_view key) {
  const auto* table = node.as_table();
  if (table == nullptr) {
    return std::unexpected(detail::wrong_type(node, key, "a table of picture paths"));
  }
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : *table) {
    auto path = detail::text(value, fmt::format("{}.{}", key, name.str()));
    if (!path) {
      return std::unexpected(std::move(path.error()));
    }
    out.emplace(name.str(), std::move(*path));
  }
  return out;
}

std::expected<std::map<std::string, UnitSkin>, std::string> read_units(const toml::node& node) {
  const auto* table = node.as_table();
  if (table == nullptr) {
    return std::unexpected(detail::wrong_type(node, "units", "a table of units"));
  }
  std::map<std::string, UnitSkin> out;
  for (const auto& [unit, value] : *table) {
    const std::string key = fmt::format("units.{}", unit.str());
    const auto* unit_table = value.as_table();
    if (unit_table == nullptr) {
      return std::unexpected(detail::wrong_type(value, key, "a table"));
    }
    UnitSkin skin;
    for (const auto& [name, entry_ptr] : detail::in_written_order(*unit_table)) {
      if (name != "textures") {
        return std::unexpected(detail::unknown_key(*entry_ptr, name, "`textures`"));
      }
      auto textures = read_textures(*entry_ptr, key + ".textures");
      if (!textures) {
        return std::unexpected(std::move(textures.error()));
      }
      skin.textures = std::move(*textures);
    }
    out.emplace(unit.str(), std::move(skin));
  }
  return out;
}

std::expected<Stored, std::string> read_stored(std::string_view text) {
  auto parsed = zarn_toml::parse(text);
  if (!parsed) {
    return std::unexpected(std::move(parsed.error()));
  }
  Stored stored;
  for (const auto& [key, node_ptr] : detail::in_written_order(*parsed)) {
    const toml::node& node = *node_ptr;
    std::expected<void, std::string> ok;
    const auto take_text = [&](auto& field) {
      if (auto value = detail::text(node, key)) {
        field = std::move(*value);
      } else {
        ok = std::unexpected(std::move(value.error()));
      }
    };
    if (key == "format") {
      if (auto format = detail::unsigned32(node, key)) {
        stored.format = *format;
      } else {
        ok = std::unexpected(std::move(format.error()));
      }
    } else if (key == "id") {
      take_text(stored.id);
    } else if (key == "name") {
      take_text(stored.name);
    } else if (key == "author") {
      take_text(stored.author);
    } else if (key == "description") {
      take_text(stored.description);
    } else if (key == "base") {
      std::string base;
      take_text(base);
      if (ok) {
        stored.has_base = true;
        if (base == "solvane") {
          stored.base = Base::solvane;
        } else if (base == "christmas") {
          stored.base = Base::christmas;
        } else if (base == "heritage") {
          stored.base = Base::heritage;
        } else {
          ok = std::unexpected(
              detail::at(node, fmt::format("unknown base `{}`, expected one of solvane, christmas, heritage", base)));
        }
      }
    } else if (key == "livery") {
      if (const auto* table = node.as_table()) {
        auto read = livery::read(*table);
        if (read) {
          stored.livery = std::move(*read);
        } else {
          ok = std::unexpected(std::move(read.error()));
        }
      } else {
        ok = std::unexpected(detail::wrong_type(node, key, "a table"));
      }
    } else if (key == "textures") {
      if (auto textures = read_textures(node, key)) {
        stored.textures = std::move(*textures);
      } else {
        ok = std::unexpected(std::move(textures.error()));
      }
    } else if (key == "units") {
      if (auto units = read_units(node)) {
        stored.units = std::move(*units);
      } else {
        ok = std::unexpected(std::move(units.error()));
      }
    } else {
      return std::unexpected(detail::unknown_key(node, key, kTopKeys));
    }
    if (!ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }
  for (const auto& [field, present] : {std::pair<std::string_view, bool>{"format", stored.format.has_value()},
                                       {"id", stored.id.has_value()},
                                       {"name", stored.name.has_value()}}) {
    if (!present) {
      return std::unexpected(fmt::format("missing key `{}`", field));
    }
  }
  return stored;
}

// The stored manifest as format 2, or the message of a format rule it breaks.
std::expected<Manifest, Error> convert(Stored stored) {
  Manifest manifest;
  if (*stored.format == 1) {
    if (stored.livery) {
      return std::unexpected(invalid("[livery] needs format = 2"));
    }
    const auto detail_key = std::find_if(stored.textures.begin(), stored.textures.end(), [](const auto& entry) {
      return zarn_base::ascii_iequals(entry.first, kHeritageDetail);
    });
    if (detail_key != stored.textures.end()) {
      stored.textures.erase(detail_key);
    }
    if (stored.base == Base::christmas) {
      manifest.livery = livery::builtin("christmas");
    } else if (stored.base == Base::heritage) {
      manifest.livery = livery::builtin("builtin:heritage");
    }
  } else if (*stored.format == kFormat) {
    if (stored.has_base) {
      return std::unexpected(invalid("format 2 replaces base with a [livery] table"));
    }
    manifest.livery = std::move(stored.livery);
  } else {
    return std::unexpected(invalid(fmt::format("unsupported format {}; expected {}", *stored.format, kFormat)));
  }
  manifest.format = kFormat;
  manifest.id = std::move(*stored.id);
  manifest.name = std::move(*stored.name);
  manifest.author = std::move(stored.author);
  manifest.description = std::move(stored.description);
  manifest.textures = std::move(stored.textures);
  manifest.units = std::move(stored.units);
  return manifest;
}

// The checks of a format-2 manifest, in order; names are lower-cased on the way.
std::expected<void, Error> check(Manifest& manifest) {
  if (!valid_id(manifest.id)) {
    return std::unexpected(invalid(std::string(kIdMessage)));
  }
  if (manifest.livery) {
    if (auto checked = manifest.livery->check(); !checked) {
      return std::unexpected(invalid(std::move(checked.error())));
    }
  }
  if (builtin(manifest.id) != nullptr) {
    return std::unexpected(invalid(fmt::format("{} is a reserved built-in skin id", manifest.id)));
  }
  for (const auto& [text, key, most, may_be_empty, lines] :
       {std::tuple<const std::string&, std::string_view, std::size_t, bool, bool>{manifest.name, "name",
                                                                                  kMaxNameChars, false, false},
        {manifest.author, "author", kMaxAuthorChars, true, false},
        {manifest.description, "description", kMaxDescriptionChars, true, true}}) {
    if (auto fits = text_field(text, key, most, may_be_empty, lines); !fits) {
      return std::unexpected(std::move(fits.error()));
    }
  }
  if (manifest.units.size() > kMaxUnits) {
    return std::unexpected(invalid(fmt::format("more than {} unit overrides", kMaxUnits)));
  }
  if (auto normalized = normalize_textures(manifest.textures); !normalized) {
    return std::unexpected(std::move(normalized.error()));
  }
  std::size_t mappings = manifest.textures.size();
  std::map<std::string, UnitSkin> units;
  for (auto& [unit, skin] : manifest.units) {
    if (!valid_key(unit, false)) {
      return std::unexpected(invalid(fmt::format("invalid unit name '{}'", unit)));
    }
    if (auto normalized = normalize_textures(skin.textures); !normalized) {
      return std::unexpected(std::move(normalized.error()));
    }
    mappings += skin.textures.size();
    if (mappings > kMaxMappings) {
      return std::unexpected(invalid(fmt::format("more than {} texture mappings", kMaxMappings)));
    }
    if (!units.emplace(zarn_base::ascii_lower(unit), std::move(skin)).second) {
      return std::unexpected(invalid(fmt::format("duplicate unit name ignoring case: {}", unit)));
    }
  }
  manifest.units = std::move(units);

  const std::set<std::string> images = manifest.image_names();
  if (images.size() > kMaxImages) {
    return std::unexpected(invalid(fmt::format("more than {} PNG images", kMaxImages)));
  }
  std::set<std::string> lowered;
  for (const auto& path : images) {
    if (!safe_image_path(path)) {
      return std::unexpected(invalid(fmt::format("unsafe PNG path '{}'", path)));
    }
    if (!lowered.insert(zarn_base::ascii_lower(path)).second) {
      return std::unexpected(invalid("PNG paths must not differ only by case"));
    }
  }
  for (const auto& path : lowered) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      if (lowered.contains(path.substr(0, slash))) {
        return std::unexpected(invalid("a PNG path cannot also be another image's parent directory"));
      }
    }
  }
  return {};
}

Error io_error(const fs::path& path, zarn_base::IoError error) { return Error::Io{.path = path, .source = error}; }

// Reads an open regular file of at most `limit` bytes; `path` names it in errors.
std::expected<zarn_base::Bytes, Error> read_open(const zarn_base::UniqueFd& file, const fs::path& path,
                                                 std::uint64_t limit) {
  constexpr std::string_view kGrew = "file grew beyond its byte limit while reading";
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    return std::unexpected(io_error(path, zarn_base::IoError::last_os_error()));
  }
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > limit) {
    return std::unexpected(
        invalid(fmt::format("{} is linked, not a file or exceeds its byte limit", shown(path))));
  }
  auto bytes = zarn_base::read_to_end_limited(file, limit, kGrew);
  if (!bytes) {
    if (bytes.error().text == kGrew) {
      return std::unexpected(invalid(std::string(kGrew)));
    }
    return std::unexpected(io_error(path, bytes.error()));
  }
  return std::move(*bytes);
}

// A file inside the folder, every component opened without following links (the checks of
// `child_file` were made before, for their messages; this holds them on the open handles).
std::expected<zarn_base::Bytes, Error> read_inside(const fs::path& folder, std::string_view relative,
                                                   std::uint64_t limit) {
  const fs::path path = folder / relative;
  auto file = zarn_base::open_beneath(folder, fs::path(relative));
  if (!file) {
    if (file.error().code == std::errc::too_many_symbolic_link_levels ||
        file.error().code == std::errc::not_a_directory || file.error().text == "not a regular file") {
      return std::unexpected(
          invalid(fmt::format("{} is linked, not a file or exceeds its byte limit", shown(path))));
    }
    return std::unexpected(io_error(path, file.error()));
  }
  return read_open(*file, path, limit);
}

bool power_of_two(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

std::expected<std::map<std::string, Image>, Error> decode_images(const std::map<std::string, zarn_base::Bytes>& files) {
  const zarn_image::PngLimits limits{.max_width = kMaxSide, .max_height = kMaxSide, .max_memory_bytes = kDecoderMemoryBytes};
  std::map<std::string, Image> images;
  std::uint64_t decoded_bytes = 0;
  std::uint64_t largest_side = 0;
  const std::uint64_t count = files.size();
  for (const auto& [path, bytes] : files) {
    if (bytes.size() > kMaxPngBytes) {
      return std::unexpected(invalid(fmt::format("{} exceeds 8 MiB", path)));
    }
    const auto size = zarn_image::png_size(bytes, limits);
    if (!size) {
      return std::unexpected(invalid(fmt::format("{}: {}", path, size.error())));
    }
    const std::uint32_t side = size->width;
    if (size->width != size->height || side < kMinSide || side > kMaxSide || !power_of_two(side)) {
      return std::unexpected(
          invalid(fmt::format("{} must be a square power-of-two PNG from {} to {} pixels", path, kMinSide, kMaxSide)));
    }
    decoded_bytes += std::uint64_t{side} * side * 4;
    largest_side = std::max<std::uint64_t>(largest_side, side);
    if (decoded_bytes > kMaxDecodedBytes || (count + 1) * largest_side * largest_side > kMaxTexels) {
      return std::unexpected(
          invalid("skin exceeds the decoded image or GPU texture budget; reduce image count or resolution"));
    }
    auto pixels = zarn_image::png_rgba(bytes, limits);
    if (!pixels) {
      return std::unexpected(invalid(fmt::format("{}: {}", path, pixels.error())));
    }
    for (std::size_t alpha = 3; alpha < pixels->size(); alpha += 4) {
      if ((*pixels)[alpha] != 0xFF) {
        return std::unexpected(
            invalid(fmt::format("{} contains transparency; unit skins must be fully opaque", path)));
      }
    }
    images.emplace(path, Image{.width = side, .height = side, .rgba = std::move(*pixels)});
  }
  return images;
}

}  // namespace

std::string Error::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, Invalid>) {
          return fmt::format("invalid skin pack: {}", e.message);
        } else if constexpr (std::is_same_v<T, AlreadyInstalled>) {
          return fmt::format("a skin with id '{}' is already installed", e.id);
        } else if constexpr (std::is_same_v<T, Exists>) {
          return fmt::format("destination already exists: {}", zarn_base::utf8_lossy(e.path.string()));
        } else {
          return fmt::format("{}: {}", zarn_base::utf8_lossy(e.path.string()), e.source.message());
        }
      },
      kind_);
}

std::set<std::string> Manifest::image_names() const {
  std::set<std::string> names;
  for (const auto& [texture, path] : textures) {
    names.insert(path);
  }
  for (const auto& [unit, skin] : units) {
    for (const auto& [texture, path] : skin.textures) {
      names.insert(path);
    }
  }
  return names;
}

const std::string* Manifest::texture_for(std::string_view unit, std::string_view texture) const {
  const std::string texture_key = zarn_base::ascii_lower(texture);
  const auto lookup = [&](const std::map<std::string, std::string>& map) -> const std::string* {
    if (const auto found = map.find(texture_key); found != map.end()) {
      return &found->second;
    }
    if (const auto found = map.find(std::string(kWildcard)); found != map.end()) {
      return &found->second;
    }
    return nullptr;
  };
  if (const auto skin = units.find(zarn_base::ascii_lower(unit)); skin != units.end()) {
    if (const std::string* path = lookup(skin->second.textures)) {
      return path;
    }
  }
  return lookup(textures);
}

Manifest Builtin::manifest() const {
  Manifest out;
  out.id = std::string(id);
  out.name = std::string(name);
  out.description = std::string(description);
  out.author = "Zarn Solvane";
  out.livery = livery::builtin(id);
  return out;
}

const Builtin* builtin(std::string_view id) {
  const auto found = std::find_if(kBuiltins.begin(), kBuiltins.end(), [&](const Builtin& b) { return b.id == id; });
  return found == kBuiltins.end() ? nullptr : &*found;
}

bool valid_key(std::string_view text, bool wildcard) {
  if (text == kWildcard) {
    return wildcard;
  }
  if (text.empty() || text.size() > kMaxKeyBytes || text.front() == ' ' || text.back() == ' ' || text == "." ||
      text == "..") {
    return false;
  }
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return is_alnum(c) || c == ' ' || c == '-' || c == '.' || c == '_'; });
}

bool safe_component(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') {
    return false;
  }
  if (!std::all_of(text.begin(), text.end(), [](char c) { return is_alnum(c) || c == '-' || c == '.' || c == '_'; })) {
    return false;
  }
  const std::string stem = zarn_base::ascii_upper(text.substr(0, text.find('.')));
  if (std::find(kDeviceNames.begin(), kDeviceNames.end(), stem) != kDeviceNames.end()) {
    return false;
  }
  const bool numbered_device = stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
                               stem[3] >= '0' && stem[3] <= '9';
  return !numbered_device;
}

bool safe_image_path(std::string_view text) {
  if (text.size() < kMinImagePathBytes || text.size() > kMaxImagePathBytes || !text.ends_with(".png")) {
    return false;
  }
  std::size_t components = 0;
  std::string_view rest = text;
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    if (++components > kMaxImagePathComponents || !safe_component(component)) {
      return false;
    }
    if (components == 1 && std::any_of(kReservedFirstComponents.begin(), kReservedFirstComponents.end(),
                                       [&](std::string_view name) { return zarn_base::ascii_iequals(component, name); })) {
      return false;
    }
    if (slash == std::string_view::npos) {
      return true;
    }
    rest.remove_prefix(slash + 1);
  }
}

std::expected<void, Error> ordinary_dir(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return std::unexpected(io_error(path, zarn_base::IoError::last_os_error()));
  }
  if (!S_ISDIR(info.st_mode)) {
    return std::unexpected(invalid(fmt::format("{} is not an ordinary directory", shown(path))));
  }
  return {};
}

std::expected<fs::path, Error> child_file(const fs::path& folder, std::string_view relative) {
  fs::path path = folder;
  std::string read_so_far;
  std::string_view rest = relative;
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    const bool last = slash == std::string_view::npos;
    if (!safe_component(component)) {
      return std::unexpected(invalid("unsafe file path"));
    }
    path /= component;
    read_so_far += read_so_far.empty() ? "" : "/";
    read_so_far += component;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      return std::unexpected(io_error(path, zarn_base::IoError::last_os_error()));
    }
    const bool fits = last ? S_ISREG(info.st_mode) : S_ISDIR(info.st_mode);
    if (!fits) {
      return std::unexpected(invalid(fmt::format("{} is linked or not an ordinary file/directory", read_so_far)));
    }
    if (last) {
      return path;
    }
    rest.remove_prefix(slash + 1);
  }
}

std::expected<zarn_base::Bytes, Error> read_limited(const fs::path& path, std::uint64_t limit) {
  // O_NONBLOCK: a FIFO in a file's place must not hang the reader; it is refused by fstat.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) {
      return std::unexpected(
          invalid(fmt::format("{} is linked, not a file or exceeds its byte limit", shown(path))));
    }
    return std::unexpected(io_error(path, zarn_base::IoError::last_os_error()));
  }
  const zarn_base::UniqueFd file(fd);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) {
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return read_open(file, path, limit);
}

std::expected<void, Error> text_field(std::string_view text, std::string_view key, std::size_t most, bool may_be_empty,
                                      bool lines) {
  const auto bad = [&] { return std::unexpected(invalid(fmt::format("{} is empty, too long or contains control characters", key))); };
  if (!may_be_empty && zarn_base::unicode_trim(text).empty()) {
    return bad();
  }
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte & 0xC0) != 0x80) {
      ++characters;
    }
    const bool line_character = byte == '\t' || byte == '\n';
    if ((byte < 0x20 && !(lines && line_character)) || byte == 0x7F) {
      return bad();
    }
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
      return bad();
    }
  }
  if (characters > most) {
    return bad();
  }
  return {};
}

std::expected<void, Error> normalize_textures(std::map<std::string, std::string>& textures) {
  if (textures.size() > kMaxMappings) {
    return std::unexpected(invalid(fmt::format("more than {} texture mappings", kMaxMappings)));
  }
  std::map<std::string, std::string> lowered;
  for (auto& [key, path] : textures) {
    if (!valid_key(key, true)) {
      return std::unexpected(invalid(fmt::format("invalid texture name '{}'", key)));
    }
    if (!lowered.emplace(zarn_base::ascii_lower(key), path).second) {
      return std::unexpected(invalid(fmt::format("duplicate texture name ignoring case: {}", key)));
    }
  }
  textures = std::move(lowered);
  return {};
}

std::string shown(const fs::path& path) {
  fs::path name = path.filename();
  if (name.empty()) {
    name = path.parent_path().filename();
  }
  const std::string text = name.string();
  if (text.empty() || text == "." || text == "..") {
    return zarn_base::utf8_lossy(path.string());
  }
  return zarn_base::utf8_lossy(text);
}

std::expected<Pack, Error> load_folder(const fs::path& folder) {
  if (auto is_dir = ordinary_dir(folder); !is_dir) {
    return std::unexpected(std::move(is_dir.error()));
  }
  if (auto manifest_file = child_file(folder, kManifestFile); !manifest_file) {
    return std::unexpected(std::move(manifest_file.error()));
  }
  auto bytes = read_inside(folder, kManifestFile, kMaxManifestBytes);
  if (!bytes) {
    return std::unexpected(std::move(bytes.error()));
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (text.size() > kMaxManifestBytes) {
    return std::unexpected(invalid("skin.toml exceeds 1 MiB"));
  }
  if (!zarn_base::is_utf8(text)) {
    return std::unexpected(invalid("skin.toml must be UTF-8"));
  }
  auto stored = read_stored(text);
  if (!stored) {
    return std::unexpected(invalid(fmt::format("skin.toml: {}", stored.error())));
  }
  auto manifest = convert(std::move(*stored));
  if (!manifest) {
    return std::unexpected(std::move(manifest.error()));
  }
  if (auto checked = check(*manifest); !checked) {
    return std::unexpected(std::move(checked.error()));
  }

  std::map<std::string, zarn_base::Bytes> files;
  std::uint64_t total_bytes = 0;
  for (const auto& path : manifest->image_names()) {
    if (auto found = child_file(folder, path); !found) {
      return std::unexpected(std::move(found.error()));
    }
    auto png = read_inside(folder, path, kMaxPngBytes);
    if (!png) {
      return std::unexpected(std::move(png.error()));
    }
    total_bytes += png->size();
    if (total_bytes > kMaxPackPngBytes) {
      return std::unexpected(invalid("PNG files exceed the package byte budget"));
    }
    files.emplace(path, std::move(*png));
  }
  if (files.size() != manifest->image_names().size()) {
    return std::unexpected(invalid("package PNGs do not exactly match skin.toml references"));
  }
  auto images = decode_images(files);
  if (!images) {
    return std::unexpected(std::move(images.error()));
  }
  return Pack{.manifest = std::move(*manifest), .images = std::move(*images)};
}

std::expected<Pack, Error> load(std::string_view id, const fs::path& root) {
  if (const Builtin* entry = builtin(id)) {
    return Pack{.manifest = entry->manifest()};
  }
  if (!valid_id(id)) {
    return std::unexpected(invalid(std::string(kIdMessage)));
  }
  if (auto is_dir = ordinary_dir(root); !is_dir) {
    return std::unexpected(std::move(is_dir.error()));
  }
  auto pack = load_folder(root / id);
  if (!pack) {
    return pack;
  }
  if (pack->manifest.id != id) {
    return std::unexpected(invalid("folder name must match the skin id"));
  }
  return pack;
}

}  // namespace zarn_skins
