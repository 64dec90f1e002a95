// Finding the player's own Kalmurra install: the configured folder, the game-folder environment
// variables, GOG-style folders inside Wine, Bottles, CrossOver and Heroic prefixes, Heroic's
// records, Steam libraries and Proton prefixes. Used by the game's start-up, the map editor's
// publish step and the launcher. Plain functions over the file system and an environment snapshot:
// no state, nothing written, no threads; any thread may call them.
//
// Every name looked up inside an install folder or a Windows drive is matched without regard to
// ASCII letter case. Files of outside programs (Steam's library list and app manifests, the GOG info
// file, Heroic's records) are read whole up to kMaxStoreFileBytes; a larger one counts as unreadable.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zarn_vfs::install {

// ---- Store identifiers -------------------------------------------------------------------------
// The stores' public identifiers of the game. An empty value means "not known": a lookup that
// needs an unknown identifier is skipped (no Steam-library candidates without the Steam number, no
// Heroic records or GOG info file without the GOG number, no publisher folder without its name).

// The game's application number in the Steam store.
inline constexpr std::optional<std::uint32_t> kSteamAppId{};
// The game's product number in the GOG store (decimal digits, used as text).
inline constexpr std::string_view kGogProductId = "";
// The GOG store's older publisher folder below "Program Files (x86)", named after its web domain.
inline constexpr std::string_view kGogPublisherFolder = "";
// The two stores' web pages of the game's edition, named in the start-up's message.
inline constexpr std::string_view kGogStorePage = "";
inline constexpr std::string_view kSteamStorePage = "";

// The Flatpak application identifiers that form the Flatpak folders searched.
inline constexpr std::string_view kSteamFlatpakId = "com.valvesoftware.Steam";
inline constexpr std::string_view kBottlesFlatpakId = "com.usebottles.bottles";
inline constexpr std::string_view kHeroicFlatpakId = "com.heroicgameslauncher.hgl";

// The folder name used when a Steam app manifest gives none.
inline constexpr std::string_view kDefaultSteamFolder = "Kalmurra";
// The files every install holds, in the order they are reported missing.
inline constexpr std::string_view kRequiredFiles[] = {"kalmur1.hpi", "kalmur2.hpi"};
// The most read of any store file (Steam library list, app manifest, GOG info file, Heroic records).
inline constexpr std::uint64_t kMaxStoreFileBytes = 4 * 1024 * 1024;

// The identifiers a search uses; `known()` gives the constants above. Tests pass their own.
struct StoreIds {
  std::optional<std::uint32_t> steam_app;
  std::string gog_product;
  std::string gog_publisher_folder;

  static StoreIds known();
};

// A snapshot of the environment variables the search reads (HOME, XDG_CONFIG_HOME, WINEPREFIX and
// the two game-folder variables). A variable that is set but empty is still set.
class Environment {
 public:
  Environment() = default;
  explicit Environment(const std::map<std::string, std::string>& variables)
      : variables_(variables.begin(), variables.end()) {}
  // The process's own environment now.
  static Environment process();

  std::optional<std::string> get(std::string_view name) const;

 private:
  std::map<std::string, std::string, std::less<>> variables_;
};

// What a search looks at: the environment and the store identifiers.
struct SearchContext {
  Environment environment = Environment::process();
  StoreIds stores = StoreIds::known();
};

// ---- Results -----------------------------------------------------------------------------------

// What an install folder holds. Each file is looked up in the folder itself; `music` and
// `zrb_data` look one level down, into the folders named "music" and "data".
struct Content {
  bool base = false;       // both base archives (always set in a `Content` that `validate` returns)
  bool archive4 = false;   // kalmur4.hpi
  bool drelmwake = false;  // dwdata.dwx and dwmaps.dwx, the first expansion
  bool ulmarch = false;    // uldata.dwx, the second expansion
  bool patch31 = false;    // rev31.gp3
  bool music = false;      // a regular .mp3 file, or failing that an .ogg file, in "music"
  bool zrb_data = false;   // a regular .zrb file in "data"
  friend bool operator==(const Content&, const Content&) = default;
};

enum class Store : std::uint8_t { Gog = 0, Steam = 1, Other = 2 };

// How a folder was found.
enum class InstallSource : std::uint8_t {
  Configured = 0,
  Environment = 1,
  GogRegistry = 2,
  SteamLibrary = 3,
  DefaultLocation = 4,
};

// "configured path", "ZARN_SOLVANE_GAME_DIR", "GOG registry", "Steam library", "default location".
std::string_view display(InstallSource source);

// The found install, owned by the caller.
struct ZarnInstall {
  std::filesystem::path root;        // exactly as its candidate gave it
  std::optional<std::string> build;  // the store's build identifier
  Content content;
  Store store = Store::Other;
  InstallSource source = InstallSource::Configured;
  friend bool operator==(const ZarnInstall&, const ZarnInstall&) = default;
};

class InstallError {
 public:
  // No candidate folder validated; `searched` holds each folder tried once, in the order tried.
  struct NotFound {
    std::vector<std::filesystem::path> searched;
    friend bool operator==(const NotFound&, const NotFound&) = default;
  };
  // The configured folder lacks required files.
  struct Invalid {
    std::filesystem::path path;
    std::vector<std::string> missing;
    friend bool operator==(const Invalid&, const Invalid&) = default;
  };
  using Kind = std::variant<NotFound, Invalid>;

  InstallError(NotFound e) : kind_(std::move(e)) {}  // NOLINT: errors convert implicitly
  InstallError(Invalid e) : kind_(std::move(e)) {}   // NOLINT

  const Kind& kind() const { return kind_; }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind_);
  }

  // "no Kalmurra installation was found (searched {n} locations)", or
  // "{path} is not a usable Kalmurra install: missing {names joined by ", "}".
  std::string message() const;
  // `NotFound { searched: ["a", "b"] }`, `Invalid { path: "x", missing: ["kalmur1.hpi"] }`.
  std::string debug() const;

  friend bool operator==(const InstallError&, const InstallError&) = default;

 private:
  Kind kind_;
};

// ---- Discovery ---------------------------------------------------------------------------------

// With a configured folder: that folder only (source `Configured`), or `Invalid` with its missing
// names. Without one: the first candidate that validates, each distinct folder tried once, or
// `NotFound` with every folder tried.
std::expected<ZarnInstall, InstallError> discover(const std::optional<std::filesystem::path>& configured,
                                                  const SearchContext& context = {});

// The folders to try in search order, each with how it was found; the same folder may come twice.
std::vector<std::pair<std::filesystem::path, InstallSource>> candidates(
    const std::optional<std::filesystem::path>& configured, const SearchContext& context = {});

// The folder's content, or the names of the missing required files in the order of kRequiredFiles.
std::expected<Content, std::vector<std::string>> validate(const std::filesystem::path& folder);

// The folder's store and the store's build identifier: a GOG info file, then the Steam library
// layout with its app manifest, then a Steam marker file, then the source decides.
std::pair<Store, std::optional<std::string>> identify(const std::filesystem::path& folder, InstallSource source,
                                                      const StoreIds& stores = StoreIds::known());

// ---- Case-insensitive lookups ------------------------------------------------------------------
// Names are compared after folding A-Z to a-z; names on disk are decoded as UTF-8 with invalid
// sequences replaced and must have the same length in bytes as the name looked for.

// The folder joined with the name when that is a regular file (links followed); else the first
// listed entry that matches and is a regular file; else nothing (also when the folder cannot be listed).
std::optional<std::filesystem::path> find_file_ci(const std::filesystem::path& folder, std::string_view name);
// The first listed entry that matches and is a folder (links followed); the exact name is not tried first.
std::optional<std::filesystem::path> find_dir_ci(const std::filesystem::path& folder, std::string_view name);
// The base joined with each "/"-separated piece: the piece as written when that is an existing
// folder, else the folder `find_dir_ci` finds, else the piece as written. Never fails; the result
// may name folders that do not exist.
std::filesystem::path join_ci(const std::filesystem::path& base, std::string_view relative);
// Whether the folder holds a regular file (links followed) whose extension is exactly the three
// bytes `extension`, compared without case.
bool dir_has_ext(const std::filesystem::path& folder, std::string_view extension);

// ---- Steam, Wine, Proton and Heroic ------------------------------------------------------------

// The value of the first line of a Steam manifest (".acf", ".vdf") whose key equals `key`
// without regard to ASCII case, doubled backslashes made single; nothing when none has a value.
std::optional<std::string> acf_value(std::string_view manifest, std::string_view key);
// The four Steam roots under HOME, whether they exist or not; none without HOME.
std::vector<std::filesystem::path> steam_roots(const Environment& environment = Environment::process());
// The root itself, then every library its "steamapps/libraryfolders.vdf" names, in file order.
std::vector<std::filesystem::path> steam_libraries(const std::filesystem::path& root);
// "steamapps/common/" and the app manifest's install folder (or `default_name`) in the library;
// not tested for existence.
std::filesystem::path steam_app_dir(const std::filesystem::path& library, std::uint32_t app,
                                    std::string_view default_name);
// `steam_app_dir` of every library of every Steam root, each distinct folder once.
std::vector<std::filesystem::path> steam_app_folders(std::uint32_t app, std::string_view default_name,
                                                     const Environment& environment = Environment::process());
// The "drive_c" folders of the Wine prefix given, of ~/.wine and of every entry of the prefix
// container folders (Games, Heroic, Bottles, CrossOver), in that order; not tested for existence.
std::vector<std::filesystem::path> wine_drives(const std::filesystem::path& home,
                                               const std::optional<std::filesystem::path>& prefix);
// The existing "pfx/drive_c" folders of every Proton prefix in every distinct Steam library under
// the home folder, sorted within each library.
std::vector<std::filesystem::path> proton_drives(const std::filesystem::path& home);
// The install folders Heroic recorded for the GOG product: at most one per configuration folder
// (`config_home`, else ~/.config; then Heroic's Flatpak configuration), each distinct folder once.
std::vector<std::filesystem::path> heroic_folders(const std::filesystem::path& home,
                                                  const std::optional<std::filesystem::path>& config_home,
                                                  std::string_view product);

}  // namespace zarn_vfs::install
