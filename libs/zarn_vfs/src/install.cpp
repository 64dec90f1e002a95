#include "zarn_vfs/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zarn_base/file.hpp"
#include "zarn_base/text.hpp"
#include "zarn_base/unicode.hpp"
#include "debug_text.hpp"

namespace zarn_vfs::install {
namespace {

namespace fs = std::filesystem;

// The variables a search reads; the snapshot of the process environment keeps only these.
constexpr std::string_view kVariables[] = {"HOME", "XDG_CONFIG_HOME", "WINEPREFIX", "ZARN_SOLVANE_GAME_DIR",
                                           "ZARN_VELMORAN_GAME_DIR"};

// A path's components as paths compare them: a doubled or trailing separator and "." pieces after
// the first make no difference, letter case does.
std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> out;
  for (const auto& piece : path) {
    const std::string& name = piece.native();
    if (name.empty() || (name == "." && !out.empty())) {
      continue;
    }
    out.push_back(name);
  }
  return out;
}

bool contains_path(const std::vector<fs::path>& paths, const fs::path& path) {
  const auto key = components(path);
  return std::any_of(paths.begin(), paths.end(), [&](const fs::path& p) { return components(p) == key; });
}

// The last component when it is an ordinary name (not the root, ".", or "..").
std::optional<std::string> plain_name(const std::vector<std::string>& parts) {
  if (parts.empty() || parts.back() == "/" || parts.back() == "." || parts.back() == "..") {
    return std::nullopt;
  }
  return parts.back();
}

bool regular_file_at(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool folder_at(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// The entries of a folder in listing order; nothing when it cannot be listed. Entries whose
// listing fails end the listing there.
std::vector<fs::path> list_dir(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    return out;
  }
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) {
      break;
    }
    out.push_back(it->path());
  }
  return out;
}

// Whether an entry's name on disk matches the name looked for.
bool name_matches(const fs::path& entry, std::string_view wanted) {
  const std::string shown = zarn_base::utf8_lossy(entry.filename().native());
  return shown.size() == wanted.size() && zarn_base::ascii_iequals(shown, wanted);
}

// Reads a store's file whole (links followed) as UTF-8 text. A missing, special, unreadable,
// non-UTF-8 or oversized file gives nothing.
std::optional<std::string> read_store_file(const fs::path& path) {
  int fd = -1;
  do {
    // O_NONBLOCK: a FIFO in the file's place must not hang the search; it is refused below.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return std::nullopt;
  }
  const zarn_base::UniqueFd file(fd);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  auto bytes = zarn_base::read_to_end_limited(file, kMaxStoreFileBytes, "store file too large");
  if (!bytes) {
    return std::nullopt;
  }
  std::string text(zarn_base::as_chars(*bytes));
  if (!zarn_base::is_utf8(text)) {
    return std::nullopt;
  }
  return text;
}

// The lines of a text split at line feeds, a carriage return before a line feed dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    out.push_back(line);
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  return out;
}

std::string undouble_backslashes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      ++i;
    }
  }
  return out;
}

std::string app_manifest_name(std::uint32_t app) { return fmt::format("appmanifest_{}.acf", app); }

// The GOG-style folders looked for on a Windows drive, in order; the publisher folder's entry only
// when its name is known.
std::vector<std::string> drive_folders(const StoreIds& stores) {
  std::vector<std::string> out = {"GOG Games/Kalmurra", "Program Files (x86)/GOG Galaxy/Games/Kalmurra"};
  if (!stores.gog_publisher_folder.empty()) {
    out.push_back("Program Files (x86)/" + stores.gog_publisher_folder + "/Kalmurra");
  }
  for (const char* folder : {"Program Files (x86)/Kalmurra", "Program Files/Kalmurra", "Games/Kalmurra",
                             "Brackmoor/Kalmur"}) {
    out.emplace_back(folder);
  }
  return out;
}

std::vector<fs::path> steam_roots_under(const fs::path& home) {
  return {home / ".local/share/Steam", home / ".steam/steam",
          home / ".var/app" / kSteamFlatpakId / ".local/share/Steam", home / "Library/Application Support/Steam"};
}

// The install folder of one Heroic record file, when the file names one for the product.
std::optional<fs::path> heroic_record(const fs::path& file, std::string_view product) {
  const auto text = read_store_file(file);
  if (!text) {
    return std::nullopt;
  }
  const auto document = nlohmann::json::parse(*text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    return std::nullopt;
  }
  const auto installed = document.find("installed");
  if (installed == document.end()) {
    return std::nullopt;
  }
  std::vector<const nlohmann::json*> elements;
  if (installed->is_array() || installed->is_object()) {
    // An object's members come in ascending key order: the library keeps objects sorted.
    for (const auto& element : *installed) {
      elements.push_back(&element);
    }
  }
  for (const auto* element : elements) {
    if (!element->is_object()) {
      continue;
    }
    const auto app = element->find("appName");
    if (app == element->end()) {
      continue;
    }
    const bool matches = (app->is_string() && app->get_ref<const std::string&>() == product) ||
                         (app->is_number_unsigned() && std::to_string(app->get<std::uint64_t>()) == product) ||
                         (app->is_number_integer() && !app->is_number_unsigned() &&
                          std::to_string(app->get<std::int64_t>()) == product);
    if (!matches) {
      continue;
    }
    const auto path = element->find("install_path");
    if (path != element->end() && path->is_string() && !path->get_ref<const std::string&>().empty()) {
      return fs::path(path->get_ref<const std::string&>());
    }
    return std::nullopt;  // the first matching record decides
  }
  return std::nullopt;
}

}  // namespace

StoreIds StoreIds::known() {
  return StoreIds{.steam_app = kSteamAppId,
                  .gog_product = std::string(kGogProductId),
                  .gog_publisher_folder = std::string(kGogPublisherFolder)};
}

Environment Environment::process() {
  std::map<std::string, std::string> variables;
  for (const auto name : kVariables) {
    if (const char* value = std::getenv(std::string(name).c_str())) {
      variables.emplace(name, value);
    }
  }
  return Environment(std::move(variables));
}

std::optional<std::string> Environment::get(std::string_view name) const {
  const auto it = variables_.find(name);
  if (it == variables_.end()) {
    return std::nullopt;
  }
  return it->second;
}

std::string_view display(InstallSource source) {
  switch (source) {
    case InstallSource::Configured: return "configured path";
    case InstallSource::Environment: return "ZARN_SOLVANE_GAME_DIR";
    case InstallSource::GogRegistry: return "GOG registry";
    case InstallSource::SteamLibrary: return "Steam library";
    case InstallSource::DefaultLocation: return "default location";
  }
  return "";
}

std::string InstallError::message() const {
  if (const auto* not_found = as<NotFound>()) {
    return fmt::format("no Kalmurra installation was found (searched {} locations)", not_found->searched.size());
  }
  const auto& invalid = std::get<Invalid>(kind_);
  return fmt::format("{} is not a usable Kalmurra install: missing {}", zarn_base::utf8_lossy(invalid.path.native()),
                     fmt::join(invalid.missing, ", "));
}

std::string InstallError::debug() const {
  if (const auto* not_found = as<NotFound>()) {
    std::vector<std::string> paths;
    for (const auto& path : not_found->searched) {
      paths.push_back(detail::quoted_path_debug(path));
    }
    return fmt::format("NotFound {{ searched: [{}] }}", fmt::join(paths, ", "));
  }
  const auto& invalid = std::get<Invalid>(kind_);
  std::vector<std::string> names;
  for (const auto& name : invalid.missing) {
    names.push_back(detail::quoted_debug(name));
  }
  return fmt::format("Invalid {{ path: {}, missing: [{}] }}", detail::quoted_path_debug(invalid.path),
                     fmt::join(names, ", "));
}

std::expected<ZarnInstall, InstallError> discover(const std::optional<fs::path>& configured,
                                                  const SearchContext& context) {
  if (configured) {
    auto content = validate(*configured);
    if (!content) {
      return std::unexpected(InstallError::Invalid{.path = *configured, .missing = std::move(content.error())});
    }
    auto [store, build] = identify(*configured, InstallSource::Configured, context.stores);
    return ZarnInstall{.root = *configured, .build = std::move(build), .content = *content, .store = store,
                       .source = InstallSource::Configured};
  }
  // The whole list is built before the first folder is validated.
  const auto all = candidates(std::nullopt, context);
  std::vector<fs::path> searched;
  for (const auto& [folder, source] : all) {
    if (contains_path(searched, folder)) {
      continue;
    }
    auto content = validate(folder);
    if (content) {
      auto [store, build] = identify(folder, source, context.stores);
      return ZarnInstall{.root = folder, .build = std::move(build), .content = *content, .store = store,
                         .source = source};
    }
    searched.push_back(folder);
  }
  return std::unexpected(InstallError::NotFound{.searched = std::move(searched)});
}

std::vector<std::pair<fs::path, InstallSource>> candidates(const std::optional<fs::path>& configured,
                                                           const SearchContext& context) {
  std::vector<std::pair<fs::path, InstallSource>> out;
  if (configured) {
    out.emplace_back(*configured, InstallSource::Configured);
  }
  const Environment& env = context.environment;
  auto game_dir = env.get("ZARN_SOLVANE_GAME_DIR");
  if (!game_dir) {
    game_dir = env.get("ZARN_VELMORAN_GAME_DIR");
  }
  if (game_dir) {
    out.emplace_back(fs::path(*game_dir), InstallSource::Environment);
  }
  const auto home_text = env.get("HOME");
  const auto folders = drive_folders(context.stores);
  if (home_text) {
    const fs::path home(*home_text);
    if (!context.stores.gog_product.empty()) {
      const auto config_home = env.get("XDG_CONFIG_HOME");
      for (auto& folder : heroic_folders(home, config_home ? std::optional<fs::path>(*config_home) : std::nullopt,
                                         context.stores.gog_product)) {
        out.emplace_back(std::move(folder), InstallSource::GogRegistry);
      }
    }
    const auto prefix = env.get("WINEPREFIX");
    for (const auto& drive : wine_drives(home, prefix ? std::optional<fs::path>(*prefix) : std::nullopt)) {
      for (const auto& folder : folders) {
        out.emplace_back(join_ci(drive, folder), InstallSource::GogRegistry);
      }
    }
    out.emplace_back(home / "Games/Heroic/Kalmurra", InstallSource::GogRegistry);
    out.emplace_back(home / "Games/Heroic/Kalmurra Velkhold", InstallSource::GogRegistry);
  }
  if (context.stores.steam_app) {
    for (auto& folder : steam_app_folders(*context.stores.steam_app, kDefaultSteamFolder, env)) {
      out.emplace_back(std::move(folder), InstallSource::SteamLibrary);
    }
  }
  if (home_text) {
    for (const auto& drive : proton_drives(fs::path(*home_text))) {
      for (const auto& folder : folders) {
        auto joined = join_ci(drive, folder);
        if (folder_at(joined)) {
          out.emplace_back(std::move(joined), InstallSource::DefaultLocation);
        }
      }
    }
  }
  return out;
}

std::expected<Content, std::vector<std::string>> validate(const fs::path& folder) {
  std::vector<std::string> missing;
  for (const auto name : kRequiredFiles) {
    if (!find_file_ci(folder, name)) {
      missing.emplace_back(name);
    }
  }
  if (!missing.empty()) {
    return std::unexpected(std::move(missing));
  }
  const auto has = [&](std::string_view name) { return find_file_ci(folder, name).has_value(); };
  Content content{.base = true};
  content.archive4 = has("kalmur4.hpi");
  content.drelmwake = has("dwdata.dwx") && has("dwmaps.dwx");
  content.ulmarch = has("uldata.dwx");
  content.patch31 = has("rev31.gp3");
  if (const auto music = find_dir_ci(folder, "music")) {
    content.music = dir_has_ext(*music, "mp3") || dir_has_ext(*music, "ogg");
  }
  if (const auto data = find_dir_ci(folder, "data")) {
    content.zrb_data = dir_has_ext(*data, "zrb");
  }
  return content;
}

std::pair<Store, std::optional<std::string>> identify(const fs::path& folder, InstallSource source,
                                                      const StoreIds& stores) {
  // A GOG info file: its "buildId" member's quoted value.
  if (!stores.gog_product.empty()) {
    if (const auto info = find_file_ci(folder, "goggame-" + stores.gog_product + ".info")) {
      std::optional<std::string> build;
      if (const auto text = read_store_file(*info)) {
        constexpr std::string_view kBuildKey = "\"buildId\"";
        const auto key = text->find(kBuildKey);
        if (key != std::string::npos) {
          const auto open = text->find('"', key + kBuildKey.size());
          const auto close = open == std::string::npos ? std::string::npos : text->find('"', open + 1);
          if (close != std::string::npos) {
            build = text->substr(open + 1, close - open - 1);
          }
        }
      }
      return {Store::Gog, std::move(build)};
    }
  }
  // The Steam library layout: steamapps/common/N, with the app manifest beside "common".
  if (stores.steam_app) {
    const auto parts = components(folder);
    const auto name = plain_name(parts);
    if (name && parts.size() >= 3 && zarn_base::ascii_iequals(parts[parts.size() - 2], "common") &&
        zarn_base::ascii_iequals(parts[parts.size() - 3], "steamapps")) {
      fs::path steamapps;
      for (std::size_t i = 0; i + 2 < parts.size(); ++i) {
        steamapps /= parts[i];
      }
      if (const auto manifest = find_file_ci(steamapps, app_manifest_name(*stores.steam_app))) {
        if (const auto text = read_store_file(*manifest)) {
          const auto installdir = acf_value(*text, "installdir");
          const std::string shown = zarn_base::utf8_lossy(*name);
          if (!installdir || zarn_base::ascii_iequals(*installdir, shown)) {
            const auto again = read_store_file(*manifest);
            return {Store::Steam, again ? acf_value(*again, "buildid") : std::nullopt};
          }
        }
      }
    }
  }
  if (find_file_ci(folder, "steam_appid.txt")) {
    return {Store::Steam, std::nullopt};
  }
  switch (source) {
    case InstallSource::GogRegistry: return {Store::Gog, std::nullopt};
    case InstallSource::SteamLibrary: return {Store::Steam, std::nullopt};
    default: return {Store::Other, std::nullopt};
  }
}

std::optional<fs::path> find_file_ci(const fs::path& folder, std::string_view name) {
  fs::path exact = folder / name;
  if (regular_file_at(exact)) {
    return exact;
  }
  for (const auto& entry : list_dir(folder)) {
    if (name_matches(entry, name) && regular_file_at(entry)) {
      return folder / entry.filename();
    }
  }
  return std::nullopt;
}

std::optional<fs::path> find_dir_ci(const fs::path& folder, std::string_view name) {
  for (const auto& entry : list_dir(folder)) {
    // A folder by its own type, or (a link or another type) by following it: both are what
    // following the entry gives.
    if (name_matches(entry, name) && folder_at(entry)) {
      return folder / entry.filename();
    }
  }
  return std::nullopt;
}

fs::path join_ci(const fs::path& base, std::string_view relative) {
  fs::path current = base;
  std::size_t start = 0;
  while (start <= relative.size()) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string_view piece = relative.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) {
      continue;
    }
    fs::path plain = current / piece;
    if (folder_at(plain)) {
      current = std::move(plain);
    } else if (auto found = find_dir_ci(current, piece)) {
      current = std::move(*found);
    } else {
      current = std::move(plain);
    }
  }
  return current;
}

bool dir_has_ext(const fs::path& folder, std::string_view extension) {
  for (const auto& entry : list_dir(folder)) {
    const std::string name = entry.filename().native();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
      continue;
    }
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    if (ext.size() == 3 && zarn_base::is_utf8(ext) && zarn_base::ascii_iequals(ext, extension) &&
        regular_file_at(entry)) {
      return true;
    }
  }
  return false;
}

std::optional<std::string> acf_value(std::string_view manifest, std::string_view key) {
  for (const auto line : lines_of(manifest)) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
      const auto quote = line.find('"', start);
      pieces.push_back(line.substr(start, quote == std::string_view::npos ? std::string_view::npos : quote - start));
      if (quote == std::string_view::npos) {
        break;
      }
      start = quote + 1;
    }
    if (pieces.size() >= 4 && zarn_base::ascii_iequals(pieces[1], key)) {
      return undouble_backslashes(pieces[3]);
    }
  }
  return std::nullopt;
}

std::vector<fs::path> steam_roots(const Environment& environment) {
  const auto home = environment.get("HOME");
  if (!home) {
    return {};
  }
  return steam_roots_under(fs::path(*home));
}

std::vector<fs::path> steam_libraries(const fs::path& root) {
  std::vector<fs::path> out = {root};
  const auto text = read_store_file(root / "steamapps" / "libraryfolders.vdf");
  if (!text) {
    return out;
  }
  constexpr std::string_view kPathKey = "\"path\"";
  for (const auto raw : lines_of(*text)) {
    const auto line = zarn_base::unicode_trim(raw);
    if (!line.starts_with(kPathKey)) {
      continue;
    }
    auto value = zarn_base::unicode_trim(line.substr(kPathKey.size()));
    while (value.starts_with('"')) value.remove_prefix(1);
    while (value.ends_with('"')) value.remove_suffix(1);
    auto library = undouble_backslashes(value);
    if (!library.empty()) {
      out.emplace_back(std::move(library));
    }
  }
  return out;
}

fs::path steam_app_dir(const fs::path& library, std::uint32_t app, std::string_view default_name) {
  const fs::path steamapps = library / "steamapps";
  std::string folder(default_name);
  if (const auto manifest = find_file_ci(steamapps, app_manifest_name(app))) {
    if (const auto text = read_store_file(*manifest)) {
      if (auto installdir = acf_value(*text, "installdir")) {
        folder = std::move(*installdir);
      }
    }
  }
  return steamapps / "common" / folder;
}

std::vector<fs::path> steam_app_folders(std::uint32_t app, std::string_view default_name,
                                        const Environment& environment) {
  std::vector<fs::path> out;
  for (const auto& root : steam_roots(environment)) {
    for (const auto& library : steam_libraries(root)) {
      auto folder = steam_app_dir(library, app, default_name);
      if (!contains_path(out, folder)) {
        out.push_back(std::move(folder));
      }
    }
  }
  return out;
}

std::vector<fs::path> wine_drives(const fs::path& home, const std::optional<fs::path>& prefix) {
  std::vector<fs::path> prefixes;
  if (prefix) {
    prefixes.push_back(*prefix);
  }
  prefixes.push_back(home / ".wine");
  const fs::path containers[] = {
      home / "Games",
      home / "Games/Heroic/Prefixes",
      home / ".local/share/bottles/bottles",
      home / ".var/app" / kBottlesFlatpakId / "data/bottles/bottles",
      home / ".var/app" / kHeroicFlatpakId / "config/heroic/Prefixes",
      home / "Library/Application Support/CrossOver/Bottles",
  };
  for (const auto& container : containers) {
    for (auto& entry : list_dir(container)) {
      prefixes.push_back(std::move(entry));
    }
  }
  std::vector<fs::path> drives;
  drives.reserve(prefixes.size());
  for (const auto& each : prefixes) {
    drives.push_back(each / "drive_c");
  }
  return drives;
}

std::vector<fs::path> proton_drives(const fs::path& home) {
  std::vector<fs::path> seen;
  std::vector<fs::path> libraries;
  for (const auto& root : steam_roots_under(home)) {
    for (auto& library : steam_libraries(root)) {
      std::error_code error;
      fs::path canonical = fs::canonical(library, error);
      if (error) {
        canonical = library;
      }
      if (contains_path(seen, canonical)) {
        continue;
      }
      seen.push_back(std::move(canonical));
      libraries.push_back(std::move(library));
    }
  }
  std::vector<fs::path> out;
  for (const auto& library : libraries) {
    std::vector<fs::path> drives;
    for (const auto& entry : list_dir(library / "steamapps" / "compatdata")) {
      fs::path drive = entry / "pfx" / "drive_c";
      if (folder_at(drive)) {
        drives.push_back(std::move(drive));
      }
    }
    std::sort(drives.begin(), drives.end(),
              [](const fs::path& a, const fs::path& b) { return components(a) < components(b); });
    out.insert(out.end(), std::make_move_iterator(drives.begin()), std::make_move_iterator(drives.end()));
  }
  return out;
}

std::vector<fs::path> heroic_folders(const fs::path& home, const std::optional<fs::path>& config_home,
                                     std::string_view product) {
  const fs::path configs[] = {config_home ? *config_home : home / ".config", home / ".var/app" / kHeroicFlatpakId / "config"};
  std::vector<fs::path> out;
  for (const auto& config : configs) {
    auto folder = heroic_record(config / "heroic" / "gog_store" / "installed.json", product);
    if (folder && !contains_path(out, *folder)) {
      out.push_back(std::move(*folder));
    }
  }
  return out;
}

}  // namespace zarn_vfs::install
