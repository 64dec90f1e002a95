#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <thread>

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

// Rewrites a file with new content of the same size, keeping its modification time, so that only
// reading the content could tell the change.
void replace_keeping_stamp(const fs::path& path, const std::function<void()>& rewrite) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  rewrite();
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  ASSERT_EQ(before.st_size, after.st_size) << "the fixture must keep the size";
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(ImplicitManifest, IsNamedAfterTheModWithALegacyDescription) {
  const ModManifest made = implicit_manifest("Cool Mod");
  EXPECT_EQ(made.id, "cool mod");
  EXPECT_EQ(made.name, "Cool Mod");
  EXPECT_EQ(made.description, "Legacy Kalmurra content");
  EXPECT_TRUE(made.depends.empty() && made.rename.empty() && made.version.empty());
  EXPECT_EQ(implicit_manifest("\xC3\x9C" "BER").id, "\xC3\xBC" "ber");  // full Unicode lower-casing

  TempDir dir;
  fs::create_directories(dir / "Cool Mod");
  EXPECT_EQ(implicit_folder_manifest(dir.path() / "Cool Mod/").name, "Cool Mod");
  EXPECT_EQ(implicit_folder_manifest(dir.path() / "bad\xFFname").name, "bad\xEF\xBF\xBDname");
  EXPECT_EQ(implicit_folder_manifest("/").name, "");
  EXPECT_EQ(implicit_folder_manifest(dir.path() / "..").name, "");
}

TEST(ValidRename, AcceptsOnlyOrdinaryFoldersStandingForGameFolders) {
  struct Case {
    std::string_view key;
    std::string_view value;
    bool valid;
  };
  const Case cases[] = {
      {"unitsE", "units", true},
      {" data\\unitsE\\", "Units/extra", true},  // trimmed, trailing separator dropped, any case
      {"x", "GUIS", true},
      {"unitsE", "unitsE", false},  // not a game data folder
      {"/unitsE", "units", false},  // a leading separator gives an empty component
      {"a//b", "units", false},
      {"..", "units", false},
      {"", "units", false},
      {"a", "", false},
      {"a", "units/..", false},
      {"a", "/units", false},
      {"con", "units", false},  // a reserved device name
      {"a:b", "units", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid_rename(c.key, c.value), c.valid) << "'" << c.key << "' = '" << c.value << "'";
  }
}

// A mod folder without a manifest: a renamed units folder of loose files and an archive whose
// content uses a renamed weapons folder.
class KeptRenames : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(mod / "UnitsNew/a.fbi", "a");
    write_file(mod / "UnitsNew/b.fbi", "b");
    write_file(mod / "UnitsNew/sub/c.fbi", "c");
    write_file(mod / "UnitsNew/readme.txt", "r");
    write_file(mod / "docs/x.fbi", "not a rename folder");
    write_archive(mod / "weapons.hpi", {{"weapnew/x.tdf", "x"}});
  }

  TempDir dir;
  fs::path mod = dir / "mod";
  RenameMap expected = {{"unitsnew", "units"}, {"weapnew", "weapons"}};
};

TEST_F(KeptRenames, ComeFromArchivesAndRenameFolders) {
  EXPECT_EQ(implicit_renames(mod, false), expected);
  EXPECT_EQ(rename_folders(mod), std::vector<fs::path>{mod / "UnitsNew"});
  EXPECT_EQ(implicit_renames(mod / "weapons.hpi", true), (RenameMap{{"weapnew", "weapons"}}));
  EXPECT_EQ(implicit_renames(dir / "missing.hpi", true), RenameMap{});
  EXPECT_EQ(implicit_folder_manifest(mod).rename, expected);
}

TEST_F(KeptRenames, HitWhileStampsAreUnchangedAndComputeAgainOnChange) {
  ASSERT_EQ(kept_renames(mod, false), expected);
  // Same size, same time, other content: only a computation would see it, and the cache does not.
  replace_keeping_stamp(mod / "weapons.hpi", [&] { write_archive(mod / "weapons.hpi", {{"gamenew/x.tdf", "x"}}); });
  EXPECT_EQ(kept_renames(mod, false), expected);
  const RenameMap changed = {{"gamenew", "gamedata"}, {"unitsnew", "units"}};
  EXPECT_EQ(implicit_renames(mod, false), changed);

  // A new file in a rename folder changes the stamps.
  write_file(mod / "UnitsNew/d.fbi", "d");
  EXPECT_EQ(kept_renames(mod, false), changed);

  // A lone archive is stamped by its own size and time.
  const fs::path lone = dir / "lone.ufo";
  write_archive(lone, {{"weapnew/x.tdf", "x"}});
  ASSERT_EQ(kept_renames(lone, true), (RenameMap{{"weapnew", "weapons"}}));
  replace_keeping_stamp(lone, [&] { write_archive(lone, {{"gamenew/x.tdf", "x"}}); });
  EXPECT_EQ(kept_renames(lone, true), (RenameMap{{"weapnew", "weapons"}}));
  write_archive(lone, {{"gamenew/x.tdf", "xy"}});
  EXPECT_EQ(kept_renames(lone, true), (RenameMap{{"gamenew", "gamedata"}}));
}

TEST_F(KeptRenames, LooseContentTooDeepLeavesTheArchivesAlone) {
  fs::path deep = mod / "UnitsNew";
  for (int level = 0; level < 66; ++level) deep /= "d";
  write_file(deep / "e.fbi", "e");
  EXPECT_EQ(implicit_renames(mod, false), (RenameMap{{"weapnew", "weapons"}}));
  EXPECT_EQ(kept_renames(mod, false), (RenameMap{{"weapnew", "weapons"}}));
}

TEST_F(KeptRenames, LinksDoNotCountAsRenameFolders) {
  fs::create_directory_symlink(mod / "UnitsNew", mod / "UnitsLinked");
  write_file(mod / "unitsfile", "a file, not a folder");
  EXPECT_EQ(rename_folders(mod), std::vector<fs::path>{mod / "UnitsNew"});
}

// Writes an archive in the game folder whose content calls for renames of the given folders.
void legacy_archive(const fs::path& path, std::initializer_list<std::string_view> folders, std::size_t padding = 0) {
  zarn_vfs::testing::FileList files;
  for (const auto folder : folders) {
    const std::string kind = std::string(folder).starts_with("unit") ? "fbi" : "tdf";
    files.emplace_back(std::string(folder) + "/x." + kind, std::string(padding, 'p'));
  }
  write_archive(path, files);
}

TEST(GameFolderMods, GroupsArchivesByTheFoldersTheyShare) {
  TempDir game;
  legacy_archive(game / "KALMUR1.HPI", {"unitsa"});  // the classic game's own, whatever it holds
  legacy_archive(game / "rev31.gp3", {"unitsa"});
  legacy_archive(game / "alpha.hpi", {"unitsa"});
  legacy_archive(game / "Beta.ufo", {"unitsa", "weapb"}, 5000);  // the largest names the group
  legacy_archive(game / "gamma.hpi", {"weapb"});
  legacy_archive(game / "delta.hpi", {"gamed"});
  write_archive(game / "plain.hpi", {{"units/x.fbi", "needs no renames"}});
  write_file(game / "broken.hpi", "not an archive");

  // Groups come in the order they were completed: gamma joins alpha and Beta last.
  const auto found = game_folder_mods(game.path());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].id, "delta");
  EXPECT_EQ(found[0].archives, std::vector<fs::path>{game / "delta.hpi"});
  EXPECT_EQ(found[0].renames, (RenameMap{{"gamed", "gamedata"}}));
  EXPECT_EQ(found[1].id, "beta");
  EXPECT_EQ(found[1].name, "Beta");
  EXPECT_EQ(found[1].archives, (std::vector<fs::path>{game / "alpha.hpi", game / "Beta.ufo", game / "gamma.hpi"}));
  EXPECT_EQ(found[1].renames, (RenameMap{{"unitsa", "units"}, {"weapb", "weapons"}}));
}

TEST(GameFolderMods, KnownModsFirstThenIdsMadeUnique) {
  struct Case {
    std::string_view what;
    std::vector<std::pair<std::string, std::vector<std::string_view>>> archives;  // name, renamed folders
    std::vector<std::pair<std::string, std::string>> expected;                    // id, name
  };
  const std::string long_stem(70, 'L');
  const Case cases[] = {
      {"a known mod takes its members, renamed or not",
       {{"ironreach.hpi", {"unitsr"}}, {"irmaps.hpi", {}}, {"other.hpi", {"weapo"}}},
       {{"iron_reach", "Iron Reach"}, {"other", "other"}}},
      {"a marker that needs no renames is no known mod",
       {{"ashtide.ufo", {}}, {"ashunits.ufo", {"unitsa"}}},
       {{"ashunits", "ashunits"}}},
      {"equal stems get -2", {{"Dup.hpi", {"unitsd"}}, {"dup.ufo", {"weapd"}}}, {{"dup", "Dup"}, {"dup-2", "dup"}}},
      {"60 characters at most", {{long_stem + ".hpi", {"unitsl"}}}, {{std::string(60, 'l'), long_stem}}},
      {"trailing dots go", {{"mod..hpi", {"unitsm"}}}, {{"mod", "mod."}}},
      {"a device name is refused", {{"con.hpi", {"unitsc"}}}, {{"game-folder-mod", "con"}}},
  };
  for (const auto& c : cases) {
    TempDir game;
    for (const auto& [name, folders] : c.archives) {
      legacy_archive(game / name, {});
      if (!folders.empty()) legacy_archive(game / name, {folders.front()});
    }
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& mod : game_folder_mods(game.path())) got.emplace_back(mod.id, mod.name);
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(GameFolderMods, CacheHitsWhileStampsAreUnchanged) {
  TempDir game;
  legacy_archive(game / "alpha.hpi", {"unitsa"});
  const auto first = game_folder_mods(game.path());
  ASSERT_EQ(first.size(), 1u);
  replace_keeping_stamp(game / "alpha.hpi", [&] { legacy_archive(game / "alpha.hpi", {"unitsb"}); });
  EXPECT_EQ(game_folder_mods(game.path()), first);
  EXPECT_EQ(game_folder_mods(game.path() / ""), first);  // the same folder written another way
  legacy_archive(game / "beta.hpi", {"weapb"});
  const auto second = game_folder_mods(game.path());
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].renames, (RenameMap{{"unitsb", "units"}}));
}

TEST(ModCaches, AreSafeAcrossThreads) {
  TempDir dir;
  std::vector<fs::path> mods;
  for (int i = 0; i < 4; ++i) {
    const fs::path mod = dir / ("mod" + std::to_string(i));
    write_file(mod / "unitsx/a.fbi", "a");
    write_archive(mod / "w.hpi", {{"weapx/x.tdf", "x"}});
    mods.push_back(mod);
  }
  TempDir game_a;
  TempDir game_b;
  legacy_archive(game_a / "a.hpi", {"unitsa"});
  legacy_archive(game_b / "b.hpi", {"unitsb"});
  const RenameMap expected = {{"unitsx", "units"}, {"weapx", "weapons"}};

  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        if (kept_renames(mods[static_cast<std::size_t>((t + round) % 4)], false) != expected) ++wrong;
        const auto& game = (t + round) % 2 == 0 ? game_a : game_b;
        const auto found = game_folder_mods(game.path());
        if (found.size() != 1 || found[0].archives.front().parent_path() != game.path()) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace zarn_vfs::mods
