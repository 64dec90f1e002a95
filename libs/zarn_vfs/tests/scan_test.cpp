#include <gtest/gtest.h>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_vfs/mods.hpp"
#include "zarn_vfs/testing/mod_files.hpp"

namespace zarn_vfs::mods {
namespace {

namespace fs = std::filesystem;
using zarn_base::testing::TempDir;
using zarn_vfs::testing::write_archive;
using zarn_vfs::testing::write_file;

std::vector<std::string> ids_of(const std::vector<ModInfo>& mods) {
  std::vector<std::string> ids;
  for (const auto& mod : mods) ids.push_back(mod.manifest.id);
  return ids;
}

std::vector<std::string> texts_of(const std::vector<ModError>& problems) {
  std::vector<std::string> texts;
  for (const auto& problem : problems) texts.push_back(problem.message());
  return texts;
}

TEST(Scan, ReadsFoldersAndArchivesInNameOrder) {
  TempDir mods;
  write_file(mods / "Notes.txt", "not a mod");
  write_archive(mods / "Pack.UFO", {{"units/x.fbi", "x"}});
  write_file(mods / "cool/mod.toml", "id = \"Cool\"\nname = \"Cool Mod\"\n");
  write_file(mods / "old/units/x.fbi", "x");
  write_file(mods / "a.b.HPI", "an archive mod, even unreadable");
  write_file(mods / ".hpi", "no extension");
  write_file(mods / ".other.old", "a file with no archive extension");
  write_file(mods / "upper/MOD.TOML", "id = \"upper\"\nname = \"Upper\"\n");
  for (const char* work : {".trash-12-5-0", ".cool.installing", ".cool.old", ".editor-12-3-map.old"}) {
    write_file(mods / work / "mod.toml", "id = \"work\"\nname = \"Work\"\n");
  }
  fs::create_directories(mods / ".old");

  const auto [found, problems] = scan(mods.path());
  EXPECT_EQ(ids_of(found), (std::vector<std::string>{".old", "pack", "a.b", "cool", "old", "upper"}));
  EXPECT_TRUE(problems.empty()) << texts_of(problems).front();
  const ModInfo& pack = found[1];
  EXPECT_TRUE(pack.is_archive);
  EXPECT_EQ(pack.path, mods / "Pack.UFO");
  EXPECT_EQ(pack.manifest.name, "Pack");
  EXPECT_EQ(pack.manifest.description, "Legacy Kalmurra content");
  EXPECT_EQ(found[3].manifest.name, "Cool Mod");
  EXPECT_FALSE(found[3].is_archive);
  EXPECT_EQ(found[4].manifest.name, "old");
  EXPECT_EQ(scan(mods / "missing"), ScanResult{});
}

TEST(Scan, RefusesBadManifestsWithTheirProblem) {
  TempDir mods;
  write_file(mods / "base1/mod.toml", "id = \"Base\"\nname = \"x\"\n");
  fs::create_directories(mods / "Solvane");
  write_archive(mods / "solvane.hpi", {});
  write_file(mods / "slash/mod.toml", "id = \"a/b\"\nname = \"x\"\n");
  write_file(mods / "dot/mod.toml", "id = \"a.\"\nname = \"x\"\n");
  write_file(mods / "rename/mod.toml", "id = \"r\"\nname = \"x\"\n[rename]\nmine = \"docs\"\n");
  write_file(mods / "syntax/mod.toml", "id = ");
  write_file(mods / "good/mod.toml", "id = \"good\"\nname = \"x\"\n[rename]\nmine = \"Units/extra\"\n");

  const auto [found, problems] = scan(mods.path());
  EXPECT_EQ(ids_of(found), std::vector<std::string>{"good"});
  const std::string reserved = ": give the mod another (rename its folder, or set id in its mod.toml)";
  const std::vector<std::string> expected = {
      "invalid manifest " + (mods / "Solvane").string() +
          ": the id solvane is that of the original game's or Zarn Solvane's own content" + reserved,
      "invalid manifest " + (mods / "base1").string() +
          ": the id base is that of the original game's or Zarn Solvane's own content" + reserved,
      "invalid manifest " + (mods / "dot/mod.toml").string() + ": mod id must be a single ordinary directory name",
      "invalid manifest " + (mods / "rename/mod.toml").string() +
          ": rename mine = docs: a folder of the mod's own may stand only for one of Zarn's (units, guis, objects3d...)",
      "invalid manifest " + (mods / "slash/mod.toml").string() + ": mod id must be a single ordinary directory name",
      "invalid manifest " + (mods / "solvane.hpi").string() +
          ": the id solvane is that of the original game's or Zarn Solvane's own content" + reserved,
  };
  auto texts = texts_of(problems);
  ASSERT_EQ(texts.size(), expected.size() + 1);
  EXPECT_NE(texts.back().find(".toml"), std::string::npos);  // the syntax error names its manifest
  EXPECT_TRUE(texts.back().starts_with("invalid manifest " + (mods / "syntax/mod.toml").string() + ": "));
  texts.pop_back();
  EXPECT_EQ(texts, expected);
}

TEST(ScanFolders, KeepsTheFirstOfEqualIdsAndReportsTheRest) {
  TempDir settings;
  TempDir program;
  write_file(program / "mods/shared/mod.toml", "id = \"shared\"\nname = \"Program's\"\n");
  write_file(settings / "mods/shared/mod.toml", "id = \"shared\"\nname = \"User's\"\n");
  write_file(settings / "mods/Shared.hpi", "implicit id shared");
  write_file(settings / "mods/own/mod.toml", "id = \"own\"\nname = \"Own\"\n");
  write_file(settings / "mods/bad/mod.toml", "name = \"no id\"\n");

  const auto folders = standard_folders(program.path(), settings.path(), settings / "mods/");
  ASSERT_EQ(folders.size(), 2u);  // the extra folder is the user's, written with a trailing slash
  EXPECT_EQ(folders[0], (ModFolder{program / "mods", "Program folder"}));
  EXPECT_EQ(folders[1], (ModFolder{settings / "mods", "User folder"}));

  std::vector<fs::path> paths;
  for (const auto& folder : folders) paths.push_back(folder.path);
  paths.push_back(settings / "not-there");
  const auto [found, problems] = scan_folders(paths);
  EXPECT_EQ(ids_of(found), (std::vector<std::string>{"shared", "own"}));
  EXPECT_EQ(found[0].manifest.name, "Program's");
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_TRUE(problems[0].as<ModError::Manifest>());  // the folder's reading problems first
  EXPECT_EQ(problems[1], (ModError::Duplicate{.id = "shared", .path = settings / "mods/Shared.hpi"}));
  EXPECT_EQ(problems[2], (ModError::Duplicate{.id = "shared", .path = settings / "mods/shared"}));
}

TEST(StandardFolders, LookInTheBundleAndTakeTheExtraFolderAsGiven) {
  TempDir dir;
  const auto folders = standard_folders(dir / "Zarn.app/Contents/MacOS", dir / "settings", dir / "extra");
  const std::vector<ModFolder> expected = {{dir / "Zarn.app/Contents/Resources/mods", "Program folder"},
                                           {dir / "settings/mods", "User folder"},
                                           {dir / "extra", "Extra folder"}};
  EXPECT_EQ(folders, expected);
  EXPECT_EQ(standard_folders(std::nullopt, "/s", std::nullopt), (std::vector<ModFolder>{{"/s/mods", "User folder"}}));
  EXPECT_EQ(folder_key("/no/such/folder//"), "/no/such/folder");
  EXPECT_EQ(folder_key(dir.path() / "."), fs::canonical(dir.path()).string());
}

TEST(InstallWorkDirectory, KnowsTheWorkFolderNames) {
  const std::pair<const char*, bool> cases[] = {
      {".trash-12-5-0", true}, {".trash-", true},       {".cool.installing", true}, {".cool.old", true},
      {".cool.previous", true}, {".editor-1-map.old", true}, {".old", false},        {"..old", false},
      {".installing", false},  {"cool.old", false},      {".con.old", false},        {"/m/.x.old/", true},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(install_work_directory(name), expected) << name;
  }
}

TEST(ManifestPath, FindsTheManifestInAnyCase) {
  TempDir dir;
  write_file(dir / "upper/MOD.TOML", "");
  write_file(dir / "both/Mod.toml", "");
  write_file(dir / "both/mod.toml", "");
  fs::create_directories(dir / "none");
  EXPECT_EQ(manifest_path(dir / "upper"), dir / "upper/MOD.TOML");
  EXPECT_EQ(manifest_path(dir / "both"), dir / "both/mod.toml");
  EXPECT_EQ(manifest_path(dir / "none"), dir / "none/mod.toml");
  EXPECT_EQ(manifest_path(dir / "missing"), dir / "missing/mod.toml");
}

TEST(ReservedId, IsBaseOrSolvaneTrimmedInAnyCase) {
  for (const char* id : {"base", "BASE", " Solvane\t", "solvane"}) EXPECT_TRUE(reserved_id(id)) << id;
  for (const char* id : {"bases", "solvane2", "", "ba se"}) EXPECT_FALSE(reserved_id(id)) << id;
}

TEST(MediaPath, ResolvesOnlyRegularFilesInsideTheMod) {
  TempDir dir;
  const fs::path mod = dir / "mod";
  write_file(mod / "media/banner.png", "png");
  write_file(mod / "outside.png", "png");
  write_file(dir / "secret.png", "outside the mod");
  fs::create_symlink(dir / "secret.png", mod / "media/link.png");
  fs::create_directory_symlink(dir.path(), mod / "linked");
  const std::optional<fs::path> banner = mod / "media/banner.png";
  struct Case {
    std::string_view relative;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"media/banner.png", banner},
      {"media\\banner.png", banner},
      {"  media/./banner.png ", banner},
      {"media//banner.png", banner},
      {"MEDIA/Banner.PNG", banner},  // found through the listing
      {"../secret.png", std::nullopt},
      {"media/../outside.png", std::nullopt},
      {"/x.png", std::nullopt},
      {"C:/x.png", std::nullopt},
      {"", std::nullopt},
      {"./", std::nullopt},
      {"media/link.png", std::nullopt},    // a link to a file
      {"linked/secret.png", std::nullopt},  // a link to a folder
      {"media", std::nullopt},              // a folder at the end
      {"media/missing.png", std::nullopt},
      {"media/con.png", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(media_path(mod, c.relative), c.expected) << c.relative;
  }
}

TEST(ShownPath, GivesTheParentAndTheName) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/mods/cool", "mods/cool"}, {"/home/u/mods/cool/mod.toml", "cool/mod.toml"},
      {"/home/u/mods/cool/", "mods/cool"}, {"cool", "cool"}, {"/cool", "/cool"}, {"/", "/"},
      {"mods/..", "mods/.."}, {"m/b\xFF", "m/b\xEF\xBF\xBD"},
  };
  for (const auto& [path, shown] : cases) {
    EXPECT_EQ(shown_path(path), shown) << path;
  }
}

TEST(ReadByGame, CountsGameFoldersRenamedFoldersAndTopArchives) {
  const RenameMap renames = {{"UnitsE\\", "units"}};
  const std::pair<const char*, bool> cases[] = {
      {"units/armcom.fbi", true},   {"docs/readme.txt", false},  {"mymod.hpi", true},
      {"docs/mymod.hpi", false},    {"units/thumbs.db", false},  {"unitse/armcom.fbi", true},
      {"unitsextra/armcom.fbi", false}, {"readme.txt", false},   {"desktop.ini", false},
      {"maps/.ds_store", false},    {"noextension", false},      {"unitse", false},
  };
  for (const auto& [path, read] : cases) {
    EXPECT_EQ(read_by_game(path, renames), read) << path;
  }
}

}  // namespace
}  // namespace zarn_vfs::mods
