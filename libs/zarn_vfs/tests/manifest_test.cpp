#include <sys/stat.h>

#include <functional>
#include <sstream>
#include <variant>

#include <gtest/gtest.h>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_vfs/testing/manifests.hpp"
#include "zarn_vfs/mods.hpp"
#include "zarn_vfs/mods/manifest.hpp"

namespace zarn_vfs::mods {
namespace {

using zarn_base::testing::TempDir;

constexpr std::string_view kHead = "id = \"x\"\nname = \"n\"\n";

ModManifest base_with(const std::function<void(ModManifest&)>& change = {}) {
  ModManifest m;
  m.id = "x";
  m.name = "n";
  if (change) {
    change(m);
  }
  return m;
}

// A manifest text padded with a comment to exactly `size` bytes.
std::string padded(std::size_t size) {
  std::string text = std::string(kHead) + "#";
  text.resize(size, 'a');
  return text;
}

// Reads a file the way the mod scan does: its text, then the manifest.
std::expected<ModManifest, std::string> read_file(const std::filesystem::path& path) {
  auto text = read_manifest(path);
  if (!text) {
    return std::unexpected(text.error().message());
  }
  return ModManifest::from_toml(*text);
}

TEST(ModManifestReading, EachKeyByItsRuleWithTheSizeLimitAndUtf8First) {
  struct Case {
    std::string_view name;
    std::string bytes;
    // The manifest read, or a fragment of the error's message.
    std::variant<ModManifest, std::string> want;
  };
  std::string cut_inside_character = padded(kMaxManifestBytes);
  cut_inside_character += "\xC3\xA9 more";  // é begins at the 1,048,577th byte
  const Case cases[] = {
      // Size and text.
      {"exactly 1 MiB", padded(kMaxManifestBytes), base_with()},
      {"one byte more", padded(kMaxManifestBytes + 1), std::string("mod manifest exceeds 1 MiB")},
      {"the UTF-8 check comes first", cut_inside_character, std::string("stream did not contain valid UTF-8")},
      {"not UTF-8", std::string(kHead) + "version = \"\xFF\"\n", std::string("stream did not contain valid UTF-8")},
      {"syntax error", std::string(kHead) + "id = \"again\"\n", std::string("line 3")},
      // Required keys.
      {"id lower-cased by Unicode rules", "id = \"My_\xC3\x9C\"\nname = \"N\"",
       base_with([](auto& m) { m.id = "my_\xC3\xBC"; m.name = "N"; })},
      {"id not trimmed", "id = \" x \"\nname = \"n\"", base_with([](auto& m) { m.id = " x "; })},
      {"id as a number", "id = 5\nname = \"n\"", std::string("invalid type: integer `5`, expected a string for key `id` at line 1 column")},
      {"no id and no name", "version = \"1\"", std::string("missing field `id`")},
      {"no name", "id = \"x\"", std::string("missing field `name`")},
      {"requires_solvane strict", std::string(kHead) + "requires_solvane = 1.0", std::string("expected a string for key `requires_solvane`")},
      {"requires_solvane kept as written", std::string(kHead) + "requires_solvane = \" 1.0.7\"",
       base_with([](auto& m) { m.requires_solvane = " 1.0.7"; })},
      // Loose texts and lists.
      {"version as a number", std::string(kHead) + "version = 1.0", base_with()},
      {"description as an array", std::string(kHead) + "description = [\"a\"]", base_with()},
      {"source as written", std::string(kHead) + "source = \" s \"", base_with([](auto& m) { m.source = " s "; })},
      {"tags as one string", std::string(kHead) + "tags = \"Big\"", base_with([](auto& m) { m.tags = {"Big"}; })},
      {"tags keep strings only", std::string(kHead) + "tags = [\"s\", 1, \"\"]", base_with([](auto& m) { m.tags = {"s", ""}; })},
      {"authors as a table", std::string(kHead) + "authors = { a = \"b\" }", base_with()},
      // Lower-cased lists.
      {"depends as one string", std::string(kHead) + "depends = \"Core_Pack\"", base_with([](auto& m) { m.depends = {"core_pack"}; })},
      {"depends as an array", std::string(kHead) + "depends = [\"A\", \"b\"]", base_with([](auto& m) { m.depends = {"a", "b"}; })},
      {"depends with a number", std::string(kHead) + "depends = [\"a\", 2]", std::string("expected a string for key `depends` at line 3 column")},
      {"depends as a number", std::string(kHead) + "depends = 2", std::string("expected a list of strings, or one string")},
      {"the other lists", std::string(kHead) + "load_after = \"L\"\nconflicts = [\"C\"]\nreplaces = [\"KALMUR1.HPI\", \" Sp \"]",
       base_with([](auto& m) { m.load_after = {"l"}; m.conflicts = {"c"}; m.replaces = {"kalmur1.hpi", " sp "}; })},
      {"the first bad key in the file is reported", std::string(kHead) + "replaces = 1\nconflicts = 2",
       std::string("for key `replaces`")},
      // Tables.
      {"rename kept as written", std::string(kHead) + "[rename]\nMyUnits = \"Units\"",
       base_with([](auto& m) { m.rename = {{"MyUnits", "Units"}}; })},
      {"rename with a number", std::string(kHead) + "[rename]\na = 1", std::string("expected a string for key `rename.a`")},
      {"rename as a string", std::string(kHead) + "rename = \"a\"", std::string("expected a table of strings for key `rename`")},
      {"links keep strings", std::string(kHead) + "[links]\nsite = \"https://x\"\nn = 3",
       base_with([](auto& m) { m.links = {{"site", "https://x"}}; })},
      {"links as a string", std::string(kHead) + "links = \"x\"", base_with()},
      {"media read key by key", std::string(kHead) + "[media]\nbanner = 1\nicon = \"i.png\"\nscreenshots = \"s.png\"\nother = 2",
       base_with([](auto& m) { m.media = {.icon = "i.png", .screenshots = {"s.png"}}; })},
      {"media as a number", std::string(kHead) + "media = 3", base_with()},
      {"theme as a string", std::string(kHead) + "theme = \"dark\"", base_with()},
      {"theme read key by key",
       std::string(kHead) + "[theme]\naccent = \"#f00\"\ntext = 3\nfont = \"f.ttf\"\nclassic = 1\nother = \"x\"\n"
                            "[theme.sides]\nbad = 1\n[theme.sides.Arm]\ndim = \" #111 \"\nfont = \"ignored\"",
       base_with([](auto& m) {
         m.theme.look.accent = "#f00";
         m.theme.font = "f.ttf";
         m.theme.sides["Arm"].dim = " #111 ";
       })},
      {"classic colours", std::string(kHead) + "[theme.classic]\ntext = \"#fff\"\npressed = 2\nextra = \"x\"",
       base_with([](auto& m) { m.theme.classic.text = "#fff"; })},
      {"unknown keys and tables skipped", std::string(kHead) + "future = [1, \"x\"]\n[unknown]\na = 1", base_with()},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const auto path = dir.write(std::string(c.name) + ".toml", c.bytes);
    const auto got = read_file(path);
    if (const auto* manifest = std::get_if<ModManifest>(&c.want)) {
      ASSERT_TRUE(got) << c.name << ": " << got.error();
      EXPECT_EQ(*got, *manifest) << c.name;
    } else {
      const auto& fragment = std::get<std::string>(c.want);
      ASSERT_FALSE(got) << c.name;
      EXPECT_NE(got.error().find(fragment), std::string::npos) << c.name << ": " << got.error();
    }
  }
}

TEST(ReadManifest, RefusesWhatIsNoRegularFile) {
  TempDir dir;
  const auto fifo = dir / "mod.toml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto from_fifo = read_manifest(fifo);  // returns at once instead of waiting for a writer
  ASSERT_FALSE(from_fifo);
  EXPECT_EQ(from_fifo.error().message(), "not a regular file");

  const auto missing = read_manifest(dir / "none.toml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
  EXPECT_EQ(read_manifest(dir.path()).error().code, std::errc::is_a_directory);

  const auto bad = read_manifest(dir.write("bad.toml", "\xFF"));
  EXPECT_EQ(bad.error().debug(), "Custom { kind: InvalidData, error: \"stream did not contain valid UTF-8\" }");
}

TEST(ModManifestWriting, WhatIsWrittenReadsBackEqual) {
  for (const auto& [name, m] : testing::sample_manifests()) {
    const auto text = m.to_toml();
    const auto back = ModManifest::from_toml(text);
    ASSERT_TRUE(back) << name << ": " << back.error() << "\n" << text;
    EXPECT_EQ(*back, m) << name << "\n" << text;

    // The table form, formatted by the TOML library, reads back equal too.
    std::ostringstream table_text;
    table_text << toml::toml_formatter(manifest::to_table(m));
    const auto from_table = ModManifest::from_toml(table_text.str());
    ASSERT_TRUE(from_table) << name << ": " << from_table.error();
    EXPECT_EQ(*from_table, m) << name << "\n" << table_text.str();
  }
}

TEST(ModManifestWriting, KeysComeInFieldOrderAndEmptyOptionalOnesAreLeftOut) {
  EXPECT_EQ(base_with().to_toml(),
            "id = \"x\"\nname = \"n\"\nversion = \"\"\ndescription = \"\"\nauthors = []\ndepends = []\nload_after = []\n");
  // A theme given as a string reads as the empty theme, and is then not written.
  const auto themed = ModManifest::from_toml(std::string(kHead) + "theme = \"dark\"");
  ASSERT_TRUE(themed);
  EXPECT_EQ(themed->to_toml().find("theme"), std::string::npos);

  const auto text = testing::full_manifest().to_toml();
  std::vector<std::size_t> at;
  for (const char* key : {"\nid =", "\nname =", "\nversion =", "\ndescription =", "\nauthors =", "\ndepends =",
                          "\nload_after =", "\nconflicts =", "\nrequires_solvane =", "\nsource =", "\nreplaces =",
                          "\ntags =", "\n[rename]", "\n[media]", "\n[links]", "\n[theme]", "\naccent =",
                          "\nbar_texture =", "\nfont =", "\n[theme.classic]", "\n[theme.sides.Arm]",
                          "\n[theme.sides.\"Core Side\"]", "\n[theme.sides.empty]"}) {
    at.push_back(("\n" + text).find(key));
    EXPECT_NE(at.back(), std::string::npos) << key << "\n" << text;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << text;
  EXPECT_EQ(text.find("preview"), std::string::npos);
}

TEST(ThemeLookups, TrimAndFallBackFromSideToTheme) {
  Theme theme;
  theme.look.accent = "  #ff8800 ";
  theme.look.text = "   ";
  theme.look.dim = "#222";
  theme.look.panel_texture = "panel.png";
  theme.look.bar_texture = " bar.png ";
  theme.classic.text = " #fff ";
  theme.sides["Arm"].accent = "#00f";
  theme.sides["Arm"].bar_texture = "arm-bar.png";
  theme.sides["arm"].accent = "#0f0";  // later in key order: "Arm" is found first
  theme.sides["Core"].panel_texture = " ";

  struct Case {
    std::string_view side;
    std::string_view key;
    std::optional<std::string_view> want;
  };
  const Case colours[] = {
      {"  arm ", "accent", "#00f"},  {"ARM", "dim", "#222"},     {"nobody", "accent", "#ff8800"},
      {"", "text", std::nullopt},    {"Arm", "Accent", std::nullopt},  // keys match exactly
      {"arm", "panel_texture", std::nullopt},                    {"arm", "classic.text", "#fff"},
      {"arm", "classic.dim", std::nullopt},                      {"arm", "classic.accent", std::nullopt},
  };
  for (const auto& c : colours) {
    EXPECT_EQ(theme.colour(c.side, c.key), c.want) << c.side << " " << c.key;
  }
  const Case textures[] = {
      {"arm", "bar", "arm-bar.png"}, {"core", "bar", "bar.png"},  {"Core", "panel", "panel.png"},
      {"arm", "BAR", "panel.png"},   {"arm", "anything", "panel.png"},
  };
  for (const auto& c : textures) {
    EXPECT_EQ(theme.texture(c.side, c.key), c.want) << c.side << " " << c.key;
  }
  EXPECT_EQ(Theme{}.texture("x", "bar"), std::nullopt);
}

TEST(ThemeLookups, EmptinessCountsSidesEvenWithoutColours) {
  Theme theme;
  EXPECT_TRUE(theme.is_empty());
  theme.sides["s"];
  EXPECT_FALSE(theme.is_empty());
  Theme with_classic;
  with_classic.classic.pressed = "#000";
  EXPECT_FALSE(with_classic.is_empty());
}

}  // namespace
}  // namespace zarn_vfs::mods
