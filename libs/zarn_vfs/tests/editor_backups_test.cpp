#include <gtest/gtest.h>

#include <fmt/format.h>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_vfs/package.hpp"
#include "zarn_vfs/testing/mod_files.hpp"

namespace zarn_vfs::package {
namespace {

namespace fs = std::filesystem;
using zarn_base::testing::TempDir;
using testing::write_file;

TEST(EditorModId, NamesMapsByLettersDigitsAndDigest) {
  const std::pair<std::string_view, std::string_view> legacy[] = {
      {"My Map!", "map-my-map"}, {"--A  b--", "map-a-b"}, {"", "map"}, {"Map 2", "map-map-2"},
      {"\xC3\x9C" "ber", "map-ber"},  // Über: the non-ASCII letter is a separator
  };
  for (const auto& [name, id] : legacy) {
    EXPECT_EQ(legacy_editor_mod_id(name), id) << name;
  }
  EXPECT_EQ(editor_mod_id("abc"), "map-abc-ba7816bf8f01cfea");
  // The digest is of the lower-cased name, so letter case does not make another mod.
  EXPECT_EQ(editor_mod_id("ABC"), "map-abc-ba7816bf8f01cfea");
  EXPECT_EQ(editor_backup_name(".editor-12-3", "mymap"), ".editor-12-3-mymap.old");
}

TEST(Discard, MovesAwayAndRemovesOrSucceedsWhenGone) {
  TempDir dir;
  EXPECT_TRUE(discard(dir.path(), dir / "missing").has_value());
  write_file(dir / "victim/a/b.txt", "x");
  fs::create_directory_symlink(dir / "outside", dir / "victim/link");
  write_file(dir / "outside/keep.txt", "kept");
  ASSERT_TRUE(discard(dir.path(), dir / "victim").has_value());
  EXPECT_FALSE(fs::exists(dir / "victim"));
  EXPECT_TRUE(fs::exists(dir / "outside/keep.txt"));  // the link was removed, not followed
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".trash-")) << entry.path();
  }
  // Trash names differ even within one clock tick.
  EXPECT_NE(trash_path(dir.path()), trash_path(dir.path()));
}

// A published map mod: its manifest and its one map file.
void write_map_mod(const fs::path& folder, std::string_view id, std::string_view map) {
  write_file(folder / "mod.toml", fmt::format("id = \"{}\"\nname = \"{}\"\n", id, map));
  write_file(folder / "maps" / fmt::format("{}.tnt", map), "tnt");
}

TEST(RestoreEditorBackups, SettlesEachBackupAndSaysWhy) {
  TempDir mods;
  // Map folder missing: restored.
  write_map_mod(mods / ".editor-12-3-mymap.old", "map-mymap-1", "mymap");
  // No recorded name: the single map decides; the folder is missing, so it is restored.
  write_map_mod(mods / ".editor-12-4.old", "map-solo-1", "Solo");
  // Same mod in place again: the replaced copy is removed.
  write_map_mod(mods / ".editor-12-5-same.old", "map-same-1", "same");
  write_map_mod(mods / "same", "map-same-1", "same");
  // Another mod in the map folder: left.
  write_map_mod(mods / ".editor-12-6-other.old", "map-other-1", "other");
  write_map_mod(mods / "other", "someone-else", "other");
  // Two maps and no recorded name: not known.
  write_map_mod(mods / ".editor-12-7.old", "map-two-1", "one");
  write_file(mods / ".editor-12-7.old/maps/two.tnt", "tnt");
  // Installed under another folder name: left.
  write_map_mod(mods / ".editor-12-8.old", "map-moved-1", "moved");
  write_map_mod(mods / "moved-elsewhere", "map-moved-1", "moved");
  // Not backups: ignored.
  for (const char* name : {".editor-12-.old", ".editor-x-3-m.old", ".editor-12-3-.old"}) {
    write_map_mod(mods / name, "ignored", "ignored");
  }
  write_file(mods / ".editor-12-9-file.old", "a plain file");

  const std::vector<std::string> want = {
      "restored the map mymap (its save had stopped half way) from .editor-12-3-mymap.old",
      "restored the map Solo (its save had stopped half way) from .editor-12-4.old",
      "removed the replaced copy of the map same (.editor-12-5-same.old)",
      "left .editor-12-6-other.old as it is: other holds another mod",
      "left .editor-12-7.old as it is: which map's folder it was is not known",
      "left .editor-12-8.old as it is: the map moved is installed elsewhere",
  };
  EXPECT_EQ(restore_editor_backups(mods.path()), want);
  EXPECT_TRUE(fs::exists(mods / "mymap/maps/mymap.tnt"));
  EXPECT_TRUE(fs::exists(mods / "Solo/maps/Solo.tnt"));
  EXPECT_FALSE(fs::exists(mods / ".editor-12-5-same.old"));
  EXPECT_TRUE(fs::exists(mods / "same/mod.toml"));
  EXPECT_TRUE(fs::exists(mods / ".editor-12-6-other.old"));
  EXPECT_TRUE(fs::exists(mods / ".editor-12-7.old"));
  EXPECT_TRUE(fs::exists(mods / ".editor-12-8.old"));
  EXPECT_TRUE(fs::exists(mods / ".editor-12-3-.old"));
  EXPECT_TRUE(restore_editor_backups(mods / "no-such-folder").empty());
}

TEST(RestoreEditorBackups, ReportsWhatItCannotExamineOrMove) {
  TempDir mods;
  write_map_mod(mods / ".editor-1-2-bad:name.old", "x", "x");
  write_map_mod(mods / ".editor-1-3-link.old", "x", "x");
  fs::create_directory_symlink(mods / "elsewhere", mods / "link");  // a dangling link counts as present
  const auto notes = restore_editor_backups(mods.path());
  ASSERT_EQ(notes.size(), 2U);
  EXPECT_EQ(notes[0], "left .editor-1-2-bad:name.old as it is: which map's folder it was is not known");
  EXPECT_EQ(notes[1], "left .editor-1-3-link.old as it is: link holds another mod");
}

}  // namespace
}  // namespace zarn_vfs::package
