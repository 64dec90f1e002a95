#include "zarn_vfs/package.hpp"

#include <gtest/gtest.h>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_formats/testing/hpi_writer.hpp"

namespace zarn_vfs::package {
namespace {

using zarn_base::testing::TempDir;

// The package rule for one name; the archive-entry rule and the skins' rule have tables of their own.
TEST(SafeComponent, AcceptsOnlyOrdinaryNamesEveryPlatformTakes) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", false},          {".", false},          {"..", false},         {"name.", false},
      {"name ", false},     {"a:b", false},        {"a/b", false},        {"a\\b", false},
      {"a\tb", false},      {"a\x7F", false},      {"a\xC2\x85", false},  // U+0085, a C1 control
      {"a<b", false},       {"a>b", false},        {"a\"b", false},       {"a|b", false},
      {"a?b", false},       {"a*b", false},        {"con", false},        {"Con.txt", false},
      {"lpt1.tnt", false},  {"COM\xC2\xB9", false}, {"clock$", false},    {"CONIN$", false},
      {"nul.a.b", false},   {"bad\xFF", false},   {"con1", true},        {"COM10", true},
      {"lpt", true},        {".hidden", true},     {"\xC3\x9Cn\xC3\xAF" "code", true},
      {"co", true},         {"COM\xC2\xB4", true},  // ´ is no superscript digit
      {"my map", true},     {"a.b.c", true},
  };
  for (const auto& [name, safe] : cases) {
    EXPECT_EQ(safe_component(name), safe) << name;
  }
}

TEST(RenameCandidate, FollowsTheTableInOrder) {
  using Want = std::optional<std::pair<std::string_view, std::string_view>>;
  const std::pair<std::string_view, Want> cases[] = {
      {"UnitsNew", std::pair{"units", "fbi"}},   {"unit", std::pair{"units", "fbi"}},
      {"unitpic2", std::pair{"unitpics", "pcx"}}, {"unitpic", std::pair{"unitpics", "pcx"}},
      {"gui", std::pair{"guis", "gui"}},         {"guis2", std::pair{"guis", "gui"}},
      {"Weapons2", std::pair{"weapons", "tdf"}}, {"gamedata2", std::pair{"gamedata", "tdf"}},
      {"downloads", std::pair{"download", "tdf"}}, {"units", std::nullopt},
      {"UNITPICS", std::nullopt},                {"un", std::nullopt},
      {"objects", std::nullopt},                 {"downloa", std::nullopt},
  };
  for (const auto& [name, want] : cases) {
    EXPECT_EQ(rename_candidate(name), want) << name;
  }
  EXPECT_TRUE(rename_matters("units"));
  EXPECT_TRUE(rename_matters("unitsnew"));
  EXPECT_FALSE(rename_matters("Units"));  // callers pass lower case
  EXPECT_FALSE(rename_matters("maps"));
}

TEST(ContentCounts, CountFilesByTopFolderAndKind) {
  ContentCounts counts;
  for (const char* path : {"units/armcom.fbi", "units/corcom.fbi", "readme.txt", "units/readme", "units/a.b/c",
                           "units/sub/x.fbi"}) {
    count_content(counts, path);
  }
  const ContentCounts want = {{"units", {{"", 1}, {"b/c", 1}, {"fbi", 3}}}};
  EXPECT_EQ(counts, want);
}

TEST(ContentCounts, DetectRenamesWhereTheExpectedKindIsTheMajority) {
  const auto detect = [](ContentCounts counts, std::set<std::string> kept = {}) {
    return detected_renames(counts, kept);
  };
  using Renames = std::map<std::string, std::string>;
  EXPECT_EQ(detect({{"unitsnew", {{"fbi", 3}, {"txt", 1}}}}), (Renames{{"unitsnew", "units"}}));
  EXPECT_EQ(detect({{"unitsnew", {{"fbi", 2}, {"txt", 2}}}}), Renames{});  // exactly half is not enough
  EXPECT_EQ(detect({{"unitsnew", {{"fbi", 3}}}, {"units", {{"fbi", 1}}}}), Renames{});
  EXPECT_EQ(detect({{"unitsnew", {{"fbi", 3}}}}, {"unitsnew"}), Renames{});
  EXPECT_EQ(detect({{"unitsnew", {{"tdf", 3}}}}), Renames{});
  EXPECT_EQ(detect({{"gui", {{"gui", 1}}}, {"weap", {{"tdf", 5}, {"fbi", 4}}}, {"maps", {{"tnt", 1}}}}),
            (Renames{{"gui", "guis"}, {"weap", "weapons"}}));
  EXPECT_EQ(detect({{"unitsnew", {{"fbi", UINT64_MAX}, {"txt", UINT64_MAX - 1}}}}),
            (Renames{{"unitsnew", "units"}}));  // large counts do not overflow the comparison
}

TEST(ContentCounts, OfAnArchive) {
  TempDir dir;
  zarn_formats::testing::HpiWriter writer;
  writer.add("UnitsNew/ArmCom.FBI", "x");
  writer.add("UnitsNew/CorCom.fbi", "x");
  writer.add("top.txt", "x");
  dir.write("mod.hpi", writer.build());
  dir.write("broken.hpi", "not an archive");
  const ContentCounts want = {{"unitsnew", {{"fbi", 2}}}};
  EXPECT_EQ(archive_contents(dir / "mod.hpi"), want);
  EXPECT_EQ(archive_contents(dir / "broken.hpi"), std::nullopt);
}

TEST(PackageErrorText, EachVariantShowsItsText) {
  const std::pair<PackageError, std::string_view> cases[] = {
      {PackageError::Unsafe{"../x"}, "unsafe package content: ../x"},
      {PackageError::NoUnpacker{}, "no program to unpack archives was found (install 7-Zip from https://www.7-zip.org/)"},
      {PackageError::Unpack{.tool = "tar", .file = "a.zip", .message = "bad"}, "tar could not unpack a.zip: bad"},
      {PackageError::Incomplete{"a.7z"},
       "only part of a.7z could be unpacked; install 7-Zip (https://www.7-zip.org/) and try again"},
      {PackageError::NoContent{}, "no Kalmurra content was found in the package"},
      {PackageError::Manifest{.path = "x/mod.toml", .message = "m"}, "the package's x/mod.toml does not read: m"},
      {PackageError::Io{.path = "/m/a", .source = zarn_base::IoError::from_errno(ENOENT)},
       "/m/a: No such file or directory"},
      {PackageError::Cancelled{}, "cancelled"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(error.message(), text);
  }
}

}  // namespace
}  // namespace zarn_vfs::package
