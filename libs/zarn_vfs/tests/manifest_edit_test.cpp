#include <gtest/gtest.h>

#include "zarn_vfs/mods/manifest.hpp"
#include "zarn_vfs/testing/manifests.hpp"

namespace zarn_vfs::mods::manifest {
namespace {

ModManifest read(std::string_view text) {
  auto manifest = ModManifest::from_toml(text);
  EXPECT_TRUE(manifest.has_value()) << (manifest ? "" : manifest.error());
  return manifest ? *manifest : ModManifest{};
}

std::string rewrite(std::string_view existing, const ModManifest& manifest) {
  auto text = write_manifest(existing, manifest);
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error());
  if (text) {
    // Whatever was written reads back as the manifest written.
    EXPECT_EQ(read(*text), manifest) << *text;
  }
  return text.value_or("");
}

constexpr std::string_view kHandWritten =
    "# My mod\n"
    "id = \"cool\"   # never change this\n"
    "name = \"Cool Mod\"\n"
    "\n"
    "# bumped on each release\n"
    "version = \"1.0\"  # current\n"
    "depends = \"Core\"\n"
    "homepage_note = \"kept\"\n"
    "\n"
    "[media]\n"
    "banner = \"media/banner.png\"\n"
    "trailer = \"kept too\"\n"
    "\n"
    "[theme]\n"
    "accent = \"#ff8800\"\n"
    "\n"
    "[theme.sides.Arm]\n"
    "accent = \"#00ff00\"  # arm\n";

TEST(WriteManifest, KeepsAnUnchangedFileByteForByte) {
  EXPECT_EQ(rewrite(kHandWritten, read(kHandWritten)), kHandWritten);
  for (const auto& [name, sample] : testing::sample_manifests()) {
    const std::string text = sample.to_toml();
    EXPECT_EQ(rewrite(text, sample), text) << name;
  }
}

TEST(WriteManifest, RewritesOnlyTheChangedValue) {
  ModManifest manifest = read(kHandWritten);
  manifest.version = "1.1";
  std::string want(kHandWritten);
  want.replace(want.find("\"1.0\""), 5, "\"1.1\"");
  EXPECT_EQ(rewrite(kHandWritten, manifest), want);
}

TEST(WriteManifest, RemovesManagedTablesLeftEmptyAndKeepsOthers) {
  ModManifest manifest = read(kHandWritten);
  manifest.media = {};
  const std::string kept = rewrite(kHandWritten, manifest);
  EXPECT_NE(kept.find("[media]\ntrailer = \"kept too\"\n"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("banner"), std::string::npos) << kept;

  const std::string without_unknown = "id = \"a\"\nname = \"b\"\n\n[media]\nbanner = \"x.png\"\n\n[links]\nhome = \"https://a\"\n";
  ModManifest bare = read(without_unknown);
  bare.media = {};
  bare.links = {};
  EXPECT_EQ(rewrite(without_unknown, bare), "id = \"a\"\nname = \"b\"\n\n\n");  // blank lines stay
}

TEST(WriteManifest, AddsKeysWhereTheirTablesAre) {
  ModManifest manifest = read(kHandWritten);
  manifest.theme.look.dim = "#222222";
  manifest.theme.sides["Core"].accent = "#0000ff";
  manifest.links = {{"site", "https://b"}, {"forum", "https://a"}};
  manifest.tags = {"maps"};
  const std::string text = rewrite(kHandWritten, manifest);
  EXPECT_NE(text.find("homepage_note = \"kept\"\ntags = [\"maps\"]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[theme]\naccent = \"#ff8800\"\ndim = \"#222222\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[links]\nforum = \"https://a\"\nsite = \"https://b\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("accent = \"#00ff00\"  # arm\n"), std::string::npos) << text;

  const std::string inline_theme = "id = \"a\"\nname = \"b\"\ntheme = { accent = \"#fff\" }\n";
  ModManifest themed = read(inline_theme);
  themed.theme.look.dim = "#000";
  EXPECT_EQ(rewrite(inline_theme, themed), "id = \"a\"\nname = \"b\"\ntheme = { accent = \"#fff\", dim = \"#000\" }\n");
}

TEST(WriteManifest, LeavesEqualValuesAsWrittenAndRefusesBrokenFiles) {
  // `depends` as one text reads equal to the one-element list, so the line stays.
  const std::string single = "id = \"a\"\nname = \"b\"\ndepends = 'core'\n";
  ModManifest manifest = read(single);
  manifest.depends = {"core"};
  EXPECT_EQ(rewrite(single, manifest), single);

  EXPECT_FALSE(write_manifest(std::string_view("id = \n"), manifest).has_value());
  // A Latin-1 letter outside a string is refused before the TOML library sees it.
  EXPECT_FALSE(write_manifest(std::string_view("id = 'a'\nname = 'b'\n\xE9 = 1\n"), manifest).has_value());
  EXPECT_FALSE(ModManifest::from_toml("id = 'a'\nname = 'b'\n\xC3\xA9 = 1\n").has_value());

  // A TOML file that is no manifest is still edited.
  const auto fixed = write_manifest(std::string_view("title = 'x' # a comment\n"), manifest);
  ASSERT_TRUE(fixed.has_value());
  EXPECT_TRUE(fixed->starts_with("title = 'x' # a comment\nid = \"a\"\n")) << *fixed;
  EXPECT_EQ(read(*fixed), manifest);

  // Without a file, the pretty form.
  EXPECT_EQ(write_manifest(std::nullopt, manifest), manifest.to_toml());
}

TEST(WriteManifest, KeepsTablesThatOnlyImpliedThemselvesAndLastLinesWithoutBreaks) {
  // The side Arm is only implied by its sub-table `line`, a look key of the wrong kind that the
  // new manifest drops: Arm stays as an empty side.
  const std::string implied = "id = 'a'\nname = 'b'\n[theme.sides.Arm.line.x]\ny = 1\n";
  ModManifest manifest = read(implied);
  ASSERT_TRUE(manifest.theme.sides.contains("Arm"));
  manifest.theme.look.accent = "#123456";
  const std::string text = rewrite(implied, manifest);
  EXPECT_EQ(text.find("line"), std::string::npos) << text;

  // The last value ends the file without a line break and is replaced after a key was added.
  const std::string unended = "id = 'a'\nname = 'b'\ntags = \"\"\"x\"\"\"";
  ModManifest tagged = read(unended);
  tagged.version = "2";
  tagged.tags = {"y"};
  rewrite(unended, tagged);
}

TEST(ManifestNotes, SayWhatTheReadersLeftOutOrChanged) {
  const auto document = toml::parse(
      "screenshots = 'one.png'\n"
      "[sides]\naccent = '#fff'\nlost = 3\n"
      "[links]\nname = 'not an address'\nsite = 'not one either'\nversion = 'https://ok'\nbad = 1\n"
      "[media]\nicon = 5\ntheme = 1\nnothing = 1\n");
  Notes notes = Notes::on();
  EXPECT_EQ(texts(*document.get("screenshots"), {Part{"screenshots"}}, notes), std::vector<std::string>{"one.png"});
  toml::table theme_table;
  theme_table.insert("sides", *document.get("sides")->as_table());
  theme(theme_table, {Part{"theme"}}, notes);
  const auto kept = links(*document.get("links"), {Part{"links"}}, notes);
  media(*document.get("media"), {Part{"media"}}, notes);

  using K = ManifestNoteKind;
  const std::vector<std::pair<Path, ManifestNoteKind>> want = {
      {{Part{"screenshots"}}, {K::SingleText{}}},
      {{Part{"theme"}, Part{"sides"}, Part{"accent"}}, {K::Misplaced{"theme"}}},
      {{Part{"theme"}, Part{"sides"}, Part{"lost"}}, {K::WrongKind{ValueKind::Table, ValueKind::Integer}}},
      {{Part{"links"}, Part{"bad"}}, {K::WrongKind{ValueKind::Text, ValueKind::Integer}}},
      {{Part{"links"}, Part{"name"}}, {K::Misplaced{""}}},
      {{Part{"media"}, Part{"icon"}}, {K::WrongKind{ValueKind::Text, ValueKind::Integer}}},
      {{Part{"media"}, Part{"nothing"}}, {K::Unknown{}}},
      {{Part{"media"}, Part{"theme"}}, {K::Misplaced{""}}},
  };
  EXPECT_EQ(notes.list(), want);
  EXPECT_EQ(kept, (std::map<std::string, std::string>{
                      {"name", "not an address"}, {"site", "not one either"}, {"version", "https://ok"}}));

  Notes off = Notes::off();
  texts(*document.get("screenshots"), {}, off);
  EXPECT_TRUE(off.list().empty());
  const auto list = toml::parse("a = ['x', 2, '']");
  EXPECT_EQ(texts(*list.get("a"), {}, notes), (std::vector<std::string>{"x", ""}));
  EXPECT_EQ(notes.list().back().first, (Path{Part{std::uint64_t{1}}}));
}

TEST(WebAddress, AcceptsOnlyPlainHttpAddresses) {
  const std::pair<std::string_view, bool> cases[] = {
      {"  HTTPS://example.org/x  ", true}, {"http://a", true},          {"https://exa mple.org", false},
      {"https://", false},                 {"ftp://example.org", false}, {"", false},
      {"https://a\x7F", false},            {"https://a\xC2\xA0" "b", false}, {"https://\xC3\xA9t\xC3\xA9", true},
      {"https://a\xE3\x80\x80" "b", false},  // U+3000, an ideographic space
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(web_address(text), want) << text;
  }
}

}  // namespace
}  // namespace zarn_vfs::mods::manifest
