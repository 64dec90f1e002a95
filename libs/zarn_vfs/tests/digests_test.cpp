#include <gtest/gtest.h>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_vfs/mods.hpp"
#include "zarn_vfs/testing/mod_files.hpp"

namespace zarn_vfs::mods {
namespace {

namespace fs = std::filesystem;
using zarn_base::testing::TempDir;
using zarn_vfs::testing::FileList;
using zarn_vfs::testing::write_file;

const FileList kBase = {{"mod.toml", "id = \"m\""},
                        {"units/armcom.fbi", "commander"},
                        {"myunits/corcom.fbi", "renamed"},
                        {"readme.txt", "read me"}};

ContentDigests digests_of(const FileList& files, const RenameMap& renames = {{"myunits", "units"}},
                          const std::vector<std::string>& replaces = {}) {
  TempDir dir;
  for (const auto& [path, content] : files) write_file(dir / path, content);
  ModInfo mod{.path = dir.path()};
  mod.manifest.id = "m";
  mod.manifest.rename = renames;
  mod.manifest.replaces = replaces;
  auto digests = content_digests(mod);
  EXPECT_TRUE(digests) << digests.error().message();
  return digests.value_or(ContentDigests{});
}

FileList with(FileList files, const std::string& path, const std::string& content) {
  std::erase_if(files, [&](const auto& file) { return file.first == path; });
  if (!content.empty()) files.emplace_back(path, content);
  return files;
}

FileList without(FileList files, const std::string& path) { return with(std::move(files), path, ""); }

TEST(ContentDigests, ChangeExactlyWithWhatEachVersionCounts) {
  const ContentDigests base = digests_of(kBase);
  EXPECT_NE(base.v2, base.v1);
  EXPECT_EQ(digests_of(kBase), base);  // the same content gives the same digests

  struct Case {
    std::string_view what;
    ContentDigests changed;
    bool v2_changes;
    bool v1_changes;
  };
  const Case cases[] = {
      {"a readme at the root", digests_of(with(kBase, "readme.txt", "other")), false, true},
      {"a file the game reads", digests_of(with(kBase, "units/armcom.fbi", "other")), true, true},
      {"a file in a renamed folder", digests_of(with(kBase, "myunits/corcom.fbi", "other")), true, true},
      {"a counted file renamed", digests_of(with(without(kBase, "units/armcom.fbi"), "units/armcom2.fbi", "commander")),
       true, true},
      {"letter case of a name", digests_of(with(without(kBase, "units/armcom.fbi"), "Units/ARMCOM.fbi", "commander")),
       false, false},
      {"the root manifest", digests_of(with(kBase, "mod.toml", "id = \"other\"")), false, false},
      {"the root manifest in capitals", digests_of(with(kBase, "MOD.TOML", "x")), false, false},
      {"a manifest in a subfolder", digests_of(with(kBase, "docs/mod.toml", "x")), false, true},
      {"a picture for the launcher", digests_of(with(kBase, "media/banner.png", "png")), false, true},
      {"desktop.ini in a game folder", digests_of(with(kBase, "units/desktop.ini", "x")), false, true},
      {"the renames", digests_of(kBase, {}), true, true},
      {"a claim", digests_of(kBase, {{"myunits", "units"}}, {"kalmur1.hpi"}), true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.changed.v2 != base.v2, c.v2_changes) << c.what;
    EXPECT_EQ(c.changed.v1 != base.v1, c.v1_changes) << c.what;
  }
}

TEST(ContentDigests, LeaveLinksOutAndFailOnWhatCannotBeRead) {
  TempDir dir;
  for (const auto& [path, content] : kBase) write_file(dir / "mod" / path, content);
  ModInfo mod{.path = dir / "mod"};
  mod.manifest.rename = {{"myunits", "units"}};
  const auto before = content_digests(mod);
  ASSERT_TRUE(before);
  fs::create_symlink(dir / "mod/readme.txt", dir / "mod/units/link.fbi");
  fs::create_directory_symlink(dir / "mod/units", dir / "mod/weapons");
  EXPECT_EQ(content_digests(mod), before);

  ModInfo missing{.path = dir / "gone.hpi", .is_archive = true};
  const auto unopened = content_digests(missing);
  ASSERT_FALSE(unopened);
  EXPECT_EQ(unopened.error().message(), (dir / "gone.hpi").string() + ": No such file or directory");
  ModInfo missing_folder{.path = dir / "gone"};
  EXPECT_FALSE(content_digests(missing_folder));

  fs::path deep = dir / "deep";
  for (int level = 0; level < 65; ++level) deep /= "d";
  write_file(deep / "x", "x");
  ModInfo nested{.path = dir / "deep"};
  const auto too_deep = content_digests(nested);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().message(), "mod content nesting exceeds 64 levels");
}

TEST(ContentDigests, ALoneArchiveCountsForBothVersions) {
  TempDir dir;
  write_file(dir / "Pack.hpi", "archive bytes");
  ModInfo lone{.path = dir / "Pack.hpi", .is_archive = true};
  const auto first = content_digests(lone);
  ASSERT_TRUE(first);
  write_file(dir / "Pack.hpi", "other bytes");
  const auto second = content_digests(lone);
  ASSERT_TRUE(second);
  EXPECT_NE(first->v2, second->v2);
  EXPECT_NE(first->v1, second->v1);
}

TEST(ReplacedClaims, OwnArchivesCountOnlyWhenNamedLikeTheInstalls) {
  TempDir dir;
  write_file(dir / "mod/KALMUR2.HPI", "named like an install archive");
  write_file(dir / "mod/mine.hpi", "its own name");
  ModInfo mod{.path = dir / "mod"};
  mod.manifest.replaces = {" Custom.UFO", "a/b.hpi"};
  EXPECT_EQ(replaced_claims(mod), (std::set<std::string>{"custom.ufo", "kalmur2.hpi"}));
  mod.manifest.id = "ulmarch_restored";
  EXPECT_EQ(replaced_claims(mod).size(), 12u);
}

TEST(SameContent, AnUnknownDigestMatchesNothing) {
  const Digest some = {1, 2, 3};
  EXPECT_TRUE(same_content(some, some));
  EXPECT_FALSE(same_content(some, Digest{1, 2, 4}));
  EXPECT_FALSE(same_content(kUnknownDigest, kUnknownDigest));
  EXPECT_FALSE(same_content(kUnknownDigest, some));
  EXPECT_FALSE(same_content(some, kUnknownDigest));
}

}  // namespace
}  // namespace zarn_vfs::mods
