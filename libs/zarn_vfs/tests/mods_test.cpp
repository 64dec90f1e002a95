#include <gtest/gtest.h>

#include "zarn_vfs/mods.hpp"

namespace zarn_vfs::mods {
namespace {

TEST(ModErrorText, EachVariantShowsItsTextAndDebugForm) {
  struct Case {
    ModError error;
    std::string_view text;
    std::string_view debug;
  };
  const Case cases[] = {
      {ModError::Missing{"a"}, "mod 'a' is enabled but was not found", R"(Missing("a"))"},
      {ModError::MissingDependency{.module = "a", .dependency = "b"}, "mod 'a' depends on 'b', which is not enabled",
       R"(MissingDependency { module: "a", dependency: "b" })"},
      {ModError::Cycle{"a \xE2\x86\x92 b \xE2\x86\x92 a"}, "mod dependency cycle involving: a \xE2\x86\x92 b \xE2\x86\x92 a",
       "Cycle(\"a \xE2\x86\x92 b \xE2\x86\x92 a\")"},
      {ModError::Depth{"deep"}, "mod dependency nesting exceeds 64 levels at: deep", R"(Depth("deep"))"},
      {ModError::Manifest{.path = "mods/x/mod.toml", .message = "missing field `id`"},
       "invalid manifest mods/x/mod.toml: missing field `id`",
       R"(Manifest { path: "mods/x/mod.toml", message: "missing field `id`" })"},
      {ModError::Manifest{.path = "mods/b\xFFr", .message = "m"}, "invalid manifest mods/b\xEF\xBF\xBDr: m",
       "Manifest { path: \"mods/b\xEF\xBF\xBDr\", message: \"m\" }"},
      {ModError::Unreadable{.id = "a", .message = "gone"}, "mod 'a' could not be read: gone",
       R"(Unreadable { id: "a", message: "gone" })"},
      {ModError::Duplicate{.id = "a", .path = "/m/a2"}, "duplicate mod id 'a' in /m/a2: ignored",
       R"(Duplicate { id: "a", path: "/m/a2" })"},
      {ModError::Conflict{.module = "a", .other = "b"}, "mod 'a' cannot be on with 'b'",
       R"(Conflict { module: "a", other: "b" })"},
      {ModError::NeedsNewer{.module = "a", .version = "2.0"}, "mod 'a' needs Zarn Solvane 2.0 or later",
       R"(NeedsNewer { module: "a", version: "2.0" })"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.text);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

TEST(BrokenManifest, PairsTheProblemWithTheModItsFolderNames) {
  const ModError foo = ModError::Manifest{.path = "/mods/Foo/MOD.TOML", .message = "bad"};
  const ModError bar = ModError::Manifest{.path = "/mods/bar/mod.toml", .message = "bad"};
  const ModError archive = ModError::Manifest{.path = "/mods/\xC3\x9C" "ber", .message = "reserved"};
  const ModError other = ModError::Duplicate{.id = "foo", .path = "/mods/foo"};
  const ModError bare = ModError::Manifest{.path = "mod.toml", .message = "no parent folder name"};
  const ModError root = ModError::Manifest{.path = "/", .message = "no name"};

  // The index of the problem returned, or -1 for none.
  const auto pick = [](std::string_view id, const std::vector<ModError>& problems) {
    const ModError* found = broken_manifest(id, problems);
    return found == nullptr ? -1 : static_cast<int>(found - problems.data());
  };
  EXPECT_EQ(pick("foo", {other, foo, bar}), 1);
  EXPECT_EQ(pick("foo", {other, bar}), 1);  // the only manifest problem
  EXPECT_EQ(pick("foo", {bar, bare}), -1);  // two that do not match
  EXPECT_EQ(pick("bar", {foo, bar}), 1);
  EXPECT_EQ(pick("\xC3\xBC" "ber", {foo, archive}), 1);  // a lone archive's path, lower-cased by Unicode rules
  EXPECT_EQ(pick("mod.toml", {bare, root}), -1);  // a manifest without a folder names nothing
  EXPECT_EQ(pick("x", {other}), -1);
}

}  // namespace
}  // namespace zarn_vfs::mods
