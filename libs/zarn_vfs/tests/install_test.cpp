#include "zarn_vfs/install.hpp"

#include <gtest/gtest.h>

#include "zarn_base/testing/temp_dir.hpp"

namespace zarn_vfs::install {
namespace {

namespace fs = std::filesystem;
using zarn_base::testing::TempDir;
using Candidates = std::vector<std::pair<fs::path, InstallSource>>;

constexpr std::uint32_t kApp = 4242;
const StoreIds kStores{.steam_app = kApp, .gog_product = "1207", .gog_publisher_folder = "GOG.example"};

// The seven GOG-style folders of a drive, as the stores above name them.
const std::vector<std::string> kDriveFolders = {
    "GOG Games/Kalmurra",          "Program Files (x86)/GOG Galaxy/Games/Kalmurra",
    "Program Files (x86)/GOG.example/Kalmurra", "Program Files (x86)/Kalmurra",
    "Program Files/Kalmurra",      "Games/Kalmurra",
    "Brackmoor/Kalmur"};

void make_dir(const fs::path& path) { fs::create_directories(path); }

// A folder holding the two base archives (their content does not matter to discovery).
void write_install(const TempDir& dir, const fs::path& relative) {
  dir.write(relative / "kalmur1.hpi", "HAPI");
  dir.write(relative / "kalmur2.hpi", "HAPI");
}

SearchContext context_for(std::map<std::string, std::string> variables) {
  return SearchContext{.environment = Environment(variables), .stores = kStores};
}

std::string source_name(InstallSource source) { return std::string(display(source)); }

// Candidate lists compare as paths; failures print them readably.
void expect_candidates(const Candidates& got, const Candidates& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i].first) << "candidate " << i;
    EXPECT_EQ(source_name(got[i].second), source_name(want[i].second)) << "candidate " << i << " " << got[i].first;
  }
}

// A home folder with every kind of place the search looks in.
class FakeHome : public ::testing::Test {
 protected:
  void SetUp() override {
    home = dir / "home";
    // Heroic: the first record list in array form (a numeric appName), the Flatpak one as an object.
    dir.write("home/cfg/heroic/gog_store/installed.json",
              R"({"installed": [{"appName": "99", "install_path": "/elsewhere"},
                                {"appName": 1207, "install_path": ")" +
                  (home / "HeroicGame").string() + R"("}]})");
    dir.write("home/.var/app/com.heroicgameslauncher.hgl/config/heroic/gog_store/installed.json",
              R"({"installed": {"b": {"appName": "1207", "install_path": ")" + (home / "FlatGame").string() +
                  R"("}, "a": {"appName": "1", "install_path": "/a"}}})");
    // Wine-style prefixes, one entry in each container so the listing order is known.
    make_dir(home / "pfx");
    make_dir(home / ".wine/drive_c/gog games/KALMURRA");  // letter case as a Windows program left it
    make_dir(home / "Games/Heroic/Prefixes/hp1/drive_c");
    make_dir(home / ".local/share/bottles/bottles/b1/drive_c");
    make_dir(home / "Library/Application Support/CrossOver/Bottles/cx1/drive_c");
    // Steam: the root lists itself again and a second library; only the root has an app manifest.
    steam = home / ".local/share/Steam";
    library2 = dir / "lib2";
    dir.write("home/.local/share/Steam/steamapps/libraryfolders.vdf",
              "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.string() +
                  "\"\n\t}\n\t\"1\"\r\n\t{\r\n\t\t\"path\"\t\t\"" + library2.string() + "\"\r\n\t}\n}\n");
    dir.write("home/.local/share/Steam/steamapps/appmanifest_4242.acf",
              "\"AppState\"\n{\n\t\"appid\"\t\t\"4242\"\n\t\"installdir\"\t\t\"Kalmurra Steam\"\n\t\"buildid\"\t\t\"777\"\n}\n");
    // Proton: one prefix of the second library has the game's folder on its drive.
    make_dir(library2 / "steamapps/compatdata/4242/pfx/drive_c/GAMES/Kalmurra");
    make_dir(library2 / "steamapps/compatdata/17/pfx/drive_c");
  }

  std::map<std::string, std::string> variables() const {
    return {{"HOME", home.string()},
            {"XDG_CONFIG_HOME", (home / "cfg").string()},
            {"WINEPREFIX", (home / "pfx").string()},
            {"ZARN_SOLVANE_GAME_DIR", (dir / "env-game").string()},
            {"ZARN_VELMORAN_GAME_DIR", (dir / "older-env-game").string()}};
  }

  TempDir dir;
  fs::path home;
  fs::path steam;
  fs::path library2;
};

TEST_F(FakeHome, CandidatesComeInSearchOrderWithTheirSources) {
  Candidates want = {{dir / "conf", InstallSource::Configured},
                     {dir / "env-game", InstallSource::Environment},
                     {home / "HeroicGame", InstallSource::GogRegistry},
                     {home / "FlatGame", InstallSource::GogRegistry}};
  const fs::path drives[] = {home / "pfx/drive_c", home / ".wine/drive_c", home / "Games/Heroic/drive_c",
                             home / "Games/Heroic/Prefixes/hp1/drive_c", home / ".local/share/bottles/bottles/b1/drive_c",
                             home / "Library/Application Support/CrossOver/Bottles/cx1/drive_c"};
  for (const auto& drive : drives) {
    for (const auto& folder : kDriveFolders) {
      fs::path joined = drive / folder;
      if (drive == home / ".wine/drive_c" && folder == "GOG Games/Kalmurra") {
        joined = drive / "gog games/KALMURRA";  // found on disk under its own spelling
      }
      want.emplace_back(joined, InstallSource::GogRegistry);
    }
  }
  want.emplace_back(home / "Games/Heroic/Kalmurra", InstallSource::GogRegistry);
  want.emplace_back(home / "Games/Heroic/Kalmurra Velkhold", InstallSource::GogRegistry);
  // Every Steam root gives its own app folder, existing or not; the root listed again gives none.
  want.emplace_back(steam / "steamapps/common/Kalmurra Steam", InstallSource::SteamLibrary);
  want.emplace_back(library2 / "steamapps/common/Kalmurra", InstallSource::SteamLibrary);
  want.emplace_back(home / ".steam/steam/steamapps/common/Kalmurra", InstallSource::SteamLibrary);
  want.emplace_back(home / ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/Kalmurra",
                    InstallSource::SteamLibrary);
  want.emplace_back(home / "Library/Application Support/Steam/steamapps/common/Kalmurra", InstallSource::SteamLibrary);
  // Proton drives give only the folders that exist.
  want.emplace_back(library2 / "steamapps/compatdata/4242/pfx/drive_c/GAMES/Kalmurra", InstallSource::DefaultLocation);

  expect_candidates(candidates(dir / "conf", context_for(variables())), want);
}

TEST_F(FakeHome, TheOlderVariableCountsOnlyWhenTheNewerIsUnsetAndUnknownStoresAreSkipped) {
  auto vars = variables();
  vars.erase("ZARN_SOLVANE_GAME_DIR");
  SearchContext context{.environment = Environment(vars), .stores = {}};  // no store identifier known
  const auto got = candidates(std::nullopt, context);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].first, dir / "older-env-game");
  EXPECT_EQ(got[0].second, InstallSource::Environment);
  // No Heroic records, six drive folders per drive, no Steam-library folders.
  EXPECT_EQ(got[1].first, home / "pfx/drive_c/GOG Games/Kalmurra");
  EXPECT_EQ(got.size(), 1 + 6 * 6 + 2 + 1);
  for (const auto& [folder, source] : got) {
    EXPECT_NE(source, InstallSource::SteamLibrary) << folder;
  }

  // An empty variable is still a candidate.
  vars["ZARN_SOLVANE_GAME_DIR"] = "";
  EXPECT_EQ(candidates(std::nullopt, SearchContext{.environment = Environment(vars), .stores = {}})[0].first, "");
}

TEST_F(FakeHome, WithoutHomeOnlyTheEnvironmentFolderIsTried) {
  auto vars = variables();
  vars.erase("HOME");
  expect_candidates(candidates(std::nullopt, context_for(vars)), {{dir / "env-game", InstallSource::Environment}});
  EXPECT_TRUE(steam_roots(Environment(vars)).empty());
}

TEST_F(FakeHome, TheWineInstallWinsOverTheSteamOne) {
  write_install(dir, "home/.wine/drive_c/gog games/KALMURRA");
  write_install(dir, "home/.local/share/Steam/steamapps/common/Kalmurra Steam");
  dir.write("home/.wine/drive_c/gog games/KALMURRA/music/Theme.OGG", "ogg");
  const auto found = discover(std::nullopt, context_for(variables()));
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(found->root, home / ".wine/drive_c/gog games/KALMURRA");
  EXPECT_EQ(found->source, InstallSource::GogRegistry);
  EXPECT_EQ(found->store, Store::Gog);  // by its source: there is no GOG info file
  EXPECT_EQ(found->build, std::nullopt);
  EXPECT_EQ(found->content, (Content{.base = true, .music = true}));
}

TEST_F(FakeHome, TheSteamInstallIsIdentifiedByItsLayout) {
  write_install(dir, "home/.local/share/Steam/steamapps/common/Kalmurra Steam");
  const auto found = discover(std::nullopt, context_for(variables()));
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(found->root, steam / "steamapps/common/Kalmurra Steam");
  EXPECT_EQ(found->source, InstallSource::SteamLibrary);
  EXPECT_EQ(found->store, Store::Steam);
  EXPECT_EQ(found->build, "777");
}

TEST_F(FakeHome, AHeroicRecordComesFirstAndItsGogInfoFileGivesTheBuild) {
  write_install(dir, "home/.wine/drive_c/gog games/KALMURRA");
  write_install(dir, "home/FlatGame");
  dir.write("home/FlatGame/goggame-1207.info", "{\n  \"buildId\": \"55512\",\n  \"gameId\": \"1207\"\n}");
  const auto found = discover(std::nullopt, context_for(variables()));
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(found->root, home / "FlatGame");
  EXPECT_EQ(found->source, InstallSource::GogRegistry);
  EXPECT_EQ(found->store, Store::Gog);
  EXPECT_EQ(found->build, "55512");
}

TEST_F(FakeHome, NotFoundListsEachFolderTriedOnce) {
  // The same folder reached by a Heroic record and by a Wine drive is tried once.
  dir.write("home/cfg/heroic/gog_store/installed.json",
            R"({"installed": [{"appName": "1207", "install_path": ")" + (home / "pfx/drive_c/GOG Games/Kalmurra/").string() +
                R"("}]})");
  // The environment folder lacks an archive: it does not stop the search.
  dir.write("env-game/kalmur1.hpi", "HAPI");
  const auto context = context_for(variables());
  const auto all = candidates(std::nullopt, context);
  const auto found = discover(std::nullopt, context);
  ASSERT_FALSE(found);
  const auto* not_found = found.error().as<InstallError::NotFound>();
  ASSERT_NE(not_found, nullptr);
  ASSERT_FALSE(not_found->searched.empty());
  EXPECT_EQ(not_found->searched[0], dir / "env-game");
  EXPECT_EQ(not_found->searched[1], home / "pfx/drive_c/GOG Games/Kalmurra/");
  EXPECT_EQ(not_found->searched.size(), all.size() - 1);  // only the repeated folder is dropped
  EXPECT_EQ(found.error().message(),
            "no Kalmurra installation was found (searched " + std::to_string(all.size() - 1) + " locations)");
}

TEST_F(FakeHome, AConfiguredFolderIsTheOnlyOneTried) {
  write_install(dir, "env-game");
  const auto found = discover(dir / "missing", context_for(variables()));
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), InstallError(InstallError::Invalid{.path = dir / "missing",
                                                              .missing = {"kalmur1.hpi", "kalmur2.hpi"}}));
  EXPECT_EQ(found.error().message(),
            (dir / "missing").string() + " is not a usable Kalmurra install: missing kalmur1.hpi, kalmur2.hpi");
  EXPECT_EQ(found.error().debug(), "Invalid { path: \"" + (dir / "missing").string() +
                                       "\", missing: [\"kalmur1.hpi\", \"kalmur2.hpi\"] }");

  // The same folder found by the environment is identified by its source; configured it is Other.
  const auto configured = discover(dir / "env-game", context_for(variables()));
  ASSERT_TRUE(configured);
  EXPECT_EQ(configured->source, InstallSource::Configured);
  EXPECT_EQ(configured->store, Store::Other);
}

TEST(InstallError, DebugFormOfNotFound) {
  EXPECT_EQ(InstallError(InstallError::NotFound{.searched = {"/a", "b\"c"}}).debug(),
            R"(NotFound { searched: ["/a", "b\"c"] })");
  EXPECT_EQ(InstallError(InstallError::NotFound{}).message(),
            "no Kalmurra installation was found (searched 0 locations)");
}

TEST(InstallSourceDisplay, NamesEachWay) {
  EXPECT_EQ(display(InstallSource::Configured), "configured path");
  EXPECT_EQ(display(InstallSource::Environment), "ZARN_SOLVANE_GAME_DIR");
  EXPECT_EQ(display(InstallSource::GogRegistry), "GOG registry");
  EXPECT_EQ(display(InstallSource::SteamLibrary), "Steam library");
  EXPECT_EQ(display(InstallSource::DefaultLocation), "default location");
}

TEST(Validate, FindsArchivesInAnyCaseAndReadsTheContentFlags) {
  TempDir dir;
  dir.write("a/KALMUR1.HPI", "x");
  dir.write("a/Kalmur2.Hpi", "x");
  dir.write("a/kalmur4.hpi", "x");
  dir.write("a/DWDATA.dwx", "x");  // without dwmaps.dwx: no Drelmwake
  dir.write("a/uldata.dwx", "x");
  dir.write("a/Rev31.GP3", "x");
  dir.write("a/Music/track.OGG", "x");
  make_dir(dir / "a/DATA/movies.zrb");  // a folder with the extension does not count
  EXPECT_EQ(validate(dir / "a"), (Content{.base = true, .archive4 = true, .ulmarch = true, .patch31 = true,
                                          .music = true}));

  dir.write("a/dwmaps.DWX", "x");
  dir.write("a/DATA/intro.zrb", "x");
  const auto full = validate(dir / "a");
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->drelmwake);
  EXPECT_TRUE(full->zrb_data);

  dir.write("b/kalmur1.hpi", "x");
  make_dir(dir / "b/kalmur2.hpi");  // a folder is no archive
  EXPECT_EQ(validate(dir / "b"), std::unexpected(std::vector<std::string>{"kalmur2.hpi"}));
}

TEST(Identify, TakesTheFirstRuleThatApplies) {
  TempDir dir;
  dir.write("gog/goggame-1207.info", R"({"gameId": "1207", "buildId": "55512", "x": "y"})");
  dir.write("gog-nobuild/GOGGAME-1207.INFO", R"({"buildId": 55512})");
  dir.write("lib/SteamApps/appmanifest_4242.acf", "\"installdir\"\t\"KALMURRA\"\n\"BuildId\"\t\"901\"\n");
  make_dir(dir / "lib/SteamApps/Common/Kalmurra");
  make_dir(dir / "lib/SteamApps/Common/Other");
  dir.write("lib/SteamApps/Common/Marked/steam_appid.txt", "4242");
  make_dir(dir / "plain");

  struct Case {
    fs::path folder;
    InstallSource source;
    Store store;
    std::optional<std::string> build;
  };
  const Case cases[] = {
      {dir / "gog", InstallSource::SteamLibrary, Store::Gog, "55512"},
      {dir / "gog-nobuild", InstallSource::Configured, Store::Gog, std::nullopt},  // no quoted value after it
      {dir / "lib/SteamApps/Common/Kalmurra/", InstallSource::Configured, Store::Steam, "901"},
      {dir / "lib/SteamApps/Common/Other", InstallSource::Configured, Store::Other, std::nullopt},  // installdir differs
      {dir / "lib/SteamApps/Common/Other", InstallSource::SteamLibrary, Store::Steam, std::nullopt},
      {dir / "lib/SteamApps/Common/Marked", InstallSource::Configured, Store::Steam, std::nullopt},
      {dir / "plain", InstallSource::GogRegistry, Store::Gog, std::nullopt},
      {dir / "plain", InstallSource::Environment, Store::Other, std::nullopt},
      {dir / "plain", InstallSource::DefaultLocation, Store::Other, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto [store, build] = identify(c.folder, c.source, kStores);
    EXPECT_EQ(store, c.store) << c.folder;
    EXPECT_EQ(build, c.build) << c.folder;
  }
  // Without a GOG product number the info file is not looked for.
  EXPECT_EQ(identify(dir / "gog", InstallSource::Configured, StoreIds{}).first, Store::Other);
}

TEST(SteamLibraries, ReadsPathLinesOfTheLibraryList) {
  TempDir dir;
  dir.write("root/steamapps/libraryfolders.vdf",
            "\"libraryfolders\"\r\n{\r\n"
            "  \"path\"   \"D:\\\\Games\\\\Steam\"\r\n"
            "  \"path\"   \"\"\r\n"                      // empty: no library
            "  \"Path\"   \"/not/matched\"\n"            // the key's letter case counts
            "  \"paths\"  \"/no/key\"\n"                 // the first six bytes must be the quoted key
            "\"path\"\"/tight\"\n"
            "\t\"path\"\t\"\"/mnt/games\"\"  \n}\n");
  const std::vector<fs::path> want = {dir / "root", "D:\\Games\\Steam", "/tight", "/mnt/games"};
  EXPECT_EQ(steam_libraries(dir / "root"), want);

  // A list that is not UTF-8, or larger than the store-file limit, leaves the root alone.
  dir.write("bad/steamapps/libraryfolders.vdf", "\"path\" \"/x\xff\"\n");
  EXPECT_EQ(steam_libraries(dir / "bad"), std::vector<fs::path>{dir / "bad"});
  std::string huge = "\"path\" \"/big\"\n";
  huge.resize(kMaxStoreFileBytes + 1, ' ');
  dir.write("huge/steamapps/libraryfolders.vdf", huge);
  EXPECT_EQ(steam_libraries(dir / "huge"), std::vector<fs::path>{dir / "huge"});
}

TEST(AcfValue, FindsTheFirstLineWithTheKey) {
  const std::string_view manifest =
      "\"AppState\"\n{\n\t\"InstallDir\"\n\t\"installdir\"\t\t\"C:\\\\Games\\\\Kalmurra\"\r\n\t\"installdir\" \"later\"\n}";
  EXPECT_EQ(acf_value(manifest, "INSTALLDIR"), "C:\\Games\\Kalmurra");  // a key line without a value is passed over
  EXPECT_EQ(acf_value(manifest, "buildid"), std::nullopt);
  EXPECT_EQ(acf_value("\"k\" \"\"", "k"), "");
  EXPECT_EQ(acf_value("\"k\" \"v", "k"), "v");  // three quotes are enough
}

TEST(SteamAppDir, UsesTheManifestsFolderOrTheDefault) {
  TempDir dir;
  dir.write("a/steamapps/APPMANIFEST_4242.ACF", "\"installdir\" \"Named\"");
  dir.write("b/steamapps/appmanifest_4242.acf", "\"name\" \"x\"");
  EXPECT_EQ(steam_app_dir(dir / "a", kApp, "Kalmurra"), dir / "a/steamapps/common/Named");
  EXPECT_EQ(steam_app_dir(dir / "b", kApp, "Kalmurra"), dir / "b/steamapps/common/Kalmurra");
  EXPECT_EQ(steam_app_dir(dir / "c", kApp, "Kalmurra"), dir / "c/steamapps/common/Kalmurra");
}

TEST(HeroicFolders, TheFirstMatchingRecordDecides) {
  TempDir dir;
  const fs::path home = dir / "home";
  const auto records = [&](std::string_view json) {
    dir.write("home/.config/heroic/gog_store/installed.json", json);
    return heroic_folders(home, std::nullopt, "1207");
  };
  using Paths = std::vector<fs::path>;
  EXPECT_EQ(records(R"({"installed": [{"appName": "1207", "install_path": ""},
                                      {"appName": "1207", "install_path": "/later"}]})"),
            Paths{});
  EXPECT_EQ(records(R"({"installed": [1, {"appName": "1207", "install_path": "/game"}]})"), Paths{"/game"});
  EXPECT_EQ(records(R"({"installed": {"z": {"appName": "1207", "install_path": "/z"},
                                      "m": {"appName": 1207, "install_path": "/m"}}})"),
            Paths{"/m"});
  EXPECT_EQ(records(R"({"installed": [{"appName": 1207.0, "install_path": "/float"}]})"), Paths{});
  EXPECT_EQ(records(R"({"installed": "1207"})"), Paths{});
  EXPECT_EQ(records(R"([{"appName": "1207", "install_path": "/x"}])"), Paths{});
  EXPECT_EQ(records("{not json"), Paths{});
  std::string huge = R"({"installed": [{"appName": "1207", "install_path": "/big"}]})";
  huge.resize(kMaxStoreFileBytes + 1, ' ');  // valid JSON, but larger than a store file may be
  EXPECT_EQ(records(huge), Paths{});

  // The same folder in both configuration folders comes once; XDG_CONFIG_HOME replaces ~/.config.
  dir.write("xdg/heroic/gog_store/installed.json", R"({"installed": [{"appName": "1207", "install_path": "/same/"}]})");
  dir.write("home/.var/app/com.heroicgameslauncher.hgl/config/heroic/gog_store/installed.json",
            R"({"installed": [{"appName": "1207", "install_path": "/same"}]})");
  EXPECT_EQ(heroic_folders(home, dir / "xdg", "1207"), Paths{"/same/"});
}

TEST(WineDrives, ListsThePrefixesInOrderWithoutTestingThem) {
  TempDir dir;
  const fs::path home = dir / "home";
  dir.write("home/Games/not-a-prefix.txt", "files are not filtered out");
  make_dir(home / ".var/app/com.usebottles.bottles/data/bottles/bottles/fb");
  const std::vector<fs::path> want = {"/custom/prefix/drive_c", home / ".wine/drive_c",
                                      home / "Games/not-a-prefix.txt/drive_c",
                                      home / ".var/app/com.usebottles.bottles/data/bottles/bottles/fb/drive_c"};
  EXPECT_EQ(wine_drives(home, fs::path("/custom/prefix")), want);
}

TEST(ProtonDrives, SortsEachLibraryAndSkipsLibrariesSeenBefore) {
  TempDir dir;
  const fs::path home = dir / "home";
  const fs::path library = dir / "library";
  for (const char* prefix : {"b", "a", "c"}) {
    make_dir(library / "steamapps/compatdata" / prefix / "pfx/drive_c");
  }
  make_dir(library / "steamapps/compatdata/nopfx");
  // The second root is a link to the library: the same library reached twice.
  make_dir(home / ".local/share");
  fs::create_directory_symlink(library, home / ".local/share/Steam");
  make_dir(home / ".steam");
  fs::create_directory_symlink(library, home / ".steam/steam");
  const std::vector<fs::path> want = {home / ".local/share/Steam/steamapps/compatdata/a/pfx/drive_c",
                                      home / ".local/share/Steam/steamapps/compatdata/b/pfx/drive_c",
                                      home / ".local/share/Steam/steamapps/compatdata/c/pfx/drive_c"};
  EXPECT_EQ(proton_drives(home), want);
}

TEST(CaseInsensitiveLookups, MatchAsciiCaseOnly) {
  TempDir dir;
  dir.write("f/Readme.TXT", "x");
  dir.write("f/\xC3\x9C.txt", "x");          // Ü.txt
  dir.write("f/bad\xFF.txt", "x");           // not UTF-8: never matches an ASCII name
  make_dir(dir / "f/Sub");
  fs::create_directory_symlink(dir / "f/Sub", dir / "f/Linked");
  dir.write("f/file-named-dir", "x");

  EXPECT_EQ(find_file_ci(dir / "f", "readme.txt"), dir / "f/Readme.TXT");
  EXPECT_EQ(find_file_ci(dir / "f", "\xC3\xBC.txt"), std::nullopt);  // ü is not folded
  EXPECT_EQ(find_file_ci(dir / "f", "bad_.txt"), std::nullopt);
  EXPECT_EQ(find_file_ci(dir / "f", "sub"), std::nullopt);  // a folder is no file
  EXPECT_EQ(find_file_ci(dir / "nowhere", "x"), std::nullopt);

  EXPECT_EQ(find_dir_ci(dir / "f", "SUB"), dir / "f/Sub");
  EXPECT_EQ(find_dir_ci(dir / "f", "linked"), dir / "f/Linked");  // a link to a folder counts
  EXPECT_EQ(find_dir_ci(dir / "f", "FILE-NAMED-DIR"), std::nullopt);

  EXPECT_EQ(join_ci(dir.path(), "F/sub/Deeper/x"), dir / "f/Sub/Deeper/x");

  dir.write("m/a.Mp3x", "x");
  dir.write("m/.mp3", "x");  // a leading dot starts no extension
  make_dir(dir / "m/folder.mp3");
  EXPECT_FALSE(dir_has_ext(dir / "m", "mp3"));
  dir.write("m/song.MP3", "x");
  EXPECT_TRUE(dir_has_ext(dir / "m", "mp3"));
  EXPECT_FALSE(dir_has_ext(dir / "none", "mp3"));
}

}  // namespace
}  // namespace zarn_vfs::install
