#include "zarn_skins/skins.hpp"

#include <png.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_skins/testing/skin_files.hpp"

namespace zarn_skins {
namespace {

namespace fs = std::filesystem;
using testing::opaque_png;
using testing::write_file;
using zarn_base::testing::TempDir;

constexpr std::string_view kHead = "format = 2\nid = \"camo\"\nname = \"Camo\"\n";

std::string error_text(const std::expected<Pack, Error>& loaded) {
  return loaded ? std::string("loaded") : loaded.error().message();
}

TEST(Builtins, ServeTheirPacksWithoutTouchingDisk) {
  ASSERT_EQ(kBuiltins.size(), 19U);
  EXPECT_EQ(kBuiltins.front().id, "solvane");
  const auto christmas = load("christmas", "/no/such/root");
  ASSERT_TRUE(christmas.has_value()) << christmas.error().message();
  EXPECT_EQ(christmas->manifest.name, "Christmas");
  EXPECT_EQ(christmas->manifest.author, "Zarn Solvane");
  EXPECT_EQ(christmas->manifest.livery, livery::builtin("christmas"));
  EXPECT_TRUE(christmas->images.empty());
  const auto solvane = load("solvane", "/no/such/root");
  ASSERT_TRUE(solvane.has_value());
  EXPECT_EQ(solvane->manifest.livery, std::nullopt);
  EXPECT_EQ(builtin("builtin:uk")->manifest().name, "United Kingdom");
  const std::string id_message =
      "invalid skin pack: skin id must be 1\u201364 lowercase letters, digits or hyphens, beginning with a letter or "
      "digit";
  for (const char* id : {"Christmas", "aux", "com1", "-camo", "", "camo.x"}) {
    EXPECT_EQ(error_text(load(id, "/no/such/root")), id_message) << id;
  }
}

TEST(Names, FollowTheKeyComponentAndPathRules) {
  const std::pair<std::string, bool> keys[] = {
      {"arm_hull", true}, {"Hull 2.b-x", true}, {" hull", false}, {"hull ", false}, {".", false}, {"..", false},
      {"", false}, {std::string(96, 'a'), true}, {std::string(97, 'a'), false}, {"a/b", false}, {"h\xC3\xBC", false},
  };
  for (const auto& [key, valid] : keys) {
    EXPECT_EQ(valid_key(key, false), valid) << key;
  }
  EXPECT_TRUE(valid_key("*", true));
  EXPECT_FALSE(valid_key("*", false));

  const std::pair<std::string_view, bool> components[] = {
      {"paint.png", true}, {".hidden", false}, {"dot.", false}, {"con", false}, {"Com3.png", false},
      {"com10", true},     {"lpt", true},      {"a b", false},  {"\xC3\x9C", false}, {"nul.x.y", false},
  };
  for (const auto& [text, safe] : components) {
    EXPECT_EQ(safe_component(text), safe) << text;
  }

  const std::pair<std::string, bool> paths[] = {
      {"a.png", true},          {".png", false},          {"a.PNG", false},
      {"a/b/c.png", true},      {"a//b.png", false},      {"../a.png", false},
      {"skin.toml/a.png", false}, {"Creator-Guide.md/a.png", false}, {"x/skin.toml/a.png", true},
      {"1/2/3/4/5/6/7/8.png", true}, {"1/2/3/4/5/6/7/8/9.png", false}, {std::string(176, 'a') + ".png", true},
      {std::string(177, 'a') + ".png", false},
  };
  for (const auto& [path, safe] : paths) {
    EXPECT_EQ(safe_image_path(path), safe) << path;
  }
}

TEST(TextField, CountsCharactersAndRefusesControls) {
  EXPECT_TRUE(text_field("Camo", "name", 80, false, false).has_value());
  EXPECT_TRUE(text_field("", "author", 120, true, false).has_value());
  EXPECT_TRUE(text_field("one\n\ttwo", "description", 2000, true, true).has_value());
  std::string eighty_umlauts;
  for (int i = 0; i < 80; ++i) eighty_umlauts += "\xC3\xBC";
  EXPECT_TRUE(text_field(eighty_umlauts, "name", 80, false, false).has_value());
  const std::pair<std::string, std::string_view> bad[] = {
      {"   ", "name"}, {"a\nb", "name"}, {"a\rb", "description"}, {"a\xC2\x85", "author"}, {eighty_umlauts + "x", "name"},
  };
  for (const auto& [text, key] : bad) {
    const bool lines = key == "description";
    const auto result = text_field(text, key, 80, false, lines);
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_EQ(result.error().message(),
              fmt::format("invalid skin pack: {} is empty, too long or contains control characters", key));
  }
}

TEST(TextureFor, FallsBackFromUnitToWildcardToTopLevel) {
  Manifest manifest;
  manifest.textures = {{"hull", "top-hull.png"}, {"*", "top-any.png"}};
  manifest.units["armcom"].textures = {{"*", "com-any.png"}};
  manifest.units["corak"].textures = {{"legs", "ak-legs.png"}};
  EXPECT_EQ(*manifest.texture_for("ARMCOM", "Hull"), "com-any.png");
  EXPECT_EQ(*manifest.texture_for("corak", "LEGS"), "ak-legs.png");
  EXPECT_EQ(*manifest.texture_for("corak", "hull"), "top-hull.png");
  EXPECT_EQ(*manifest.texture_for("other", "_untextured"), "top-any.png");
  manifest.textures.erase("*");
  EXPECT_EQ(manifest.texture_for("other", "skin"), nullptr);
  EXPECT_EQ(manifest.image_names(), (std::set<std::string>{"ak-legs.png", "com-any.png", "top-hull.png"}));
}

// A skin folder `camo` in a fresh skins root.
class SkinFolder : public ::testing::Test {
 protected:
  fs::path folder() const { return root_ / "camo"; }
  void manifest(std::string_view text) const { write_file(folder() / "skin.toml", text); }
  void picture(std::string_view path, const zarn_base::Bytes& png) const { write_file(folder() / path, png); }
  std::string load_text() const { return error_text(load("camo", root_.path())); }

  TempDir root_;
};

TEST_F(SkinFolder, LoadsManifestAndPictures) {
  manifest(std::string(kHead) +
           "author = \"Me\"\ndescription = \"Lines\\n\\tand tabs\"\n[livery]\ncolours = [\"#4f5d34\"]\n"
           "pattern = \"blotch\"\n[textures]\nHull = \"paint/hull.png\"\n\"*\" = \"paint/any.png\"\n"
           "[units.ArmCom.textures]\n\"*\" = \"com.png\"\n");
  picture("paint/hull.png", opaque_png(1024));
  picture("paint/any.png", testing::png(64, 64, PNG_COLOR_TYPE_GRAY, 8, {128}));
  picture("com.png", testing::png(128, 128, PNG_COLOR_TYPE_PALETTE, 8, {10, 20, 30}));
  picture("unused.txt", zarn_base::to_bytes("ignored"));
  const auto pack = load("camo", root_.path());
  ASSERT_TRUE(pack.has_value()) << pack.error().message();
  EXPECT_EQ(pack->manifest.format, 2U);
  EXPECT_EQ(pack->manifest.livery->pattern, livery::Pattern::blotch);
  EXPECT_EQ(pack->manifest.textures, (std::map<std::string, std::string>{{"*", "paint/any.png"}, {"hull", "paint/hull.png"}}));
  EXPECT_TRUE(pack->manifest.units.contains("armcom"));
  ASSERT_EQ(pack->images.size(), 3U);
  const Image& grey = pack->images.at("paint/any.png");
  EXPECT_EQ(grey.width, 64U);
  EXPECT_EQ(grey.rgba.size(), 64U * 64 * 4);
  EXPECT_EQ((std::vector<std::uint8_t>(grey.rgba.begin(), grey.rgba.begin() + 4)), (std::vector<std::uint8_t>{128, 128, 128, 255}));
  const Image& palette = pack->images.at("com.png");
  EXPECT_EQ((std::vector<std::uint8_t>(palette.rgba.begin(), palette.rgba.begin() + 4)), (std::vector<std::uint8_t>{10, 20, 30, 255}));
  EXPECT_EQ(pack->images.at("paint/hull.png").width, 1024U);
}

TEST_F(SkinFolder, ConvertsFormatOne) {
  manifest("format = 1\nid = \"camo\"\nname = \"Camo\"\nbase = \"heritage\"\n[textures]\n_Heritage_Detail = \"d.png\"\n");
  const auto pack = load("camo", root_.path());
  ASSERT_TRUE(pack.has_value()) << pack.error().message();
  EXPECT_EQ(pack->manifest.format, 2U);
  EXPECT_EQ(pack->manifest.livery, livery::builtin("builtin:heritage"));
  EXPECT_TRUE(pack->manifest.textures.empty());  // the detail key is dropped, so d.png need not exist
}

TEST_F(SkinFolder, RefusesBadManifestsWithTheirMessages) {
  const std::pair<std::string, std::string> cases[] = {
      {"format = 1\nid = \"camo\"\nname = \"C\"\n[livery]\ncolours = [\"#000000\"]\n", "[livery] needs format = 2"},
      {std::string(kHead) + "base = \"solvane\"\n", "format 2 replaces base with a [livery] table"},
      {"format = 3\nid = \"camo\"\nname = \"C\"\n", "unsupported format 3; expected 2"},
      {"format = 2\nid = \"Camo\"\nname = \"C\"\n",
       "skin id must be 1\u201364 lowercase letters, digits or hyphens, beginning with a letter or digit"},
      {"format = 2\nid = \"christmas\"\nname = \"C\"\n", "christmas is a reserved built-in skin id"},
      {"format = 2\nid = \"camo\"\nname = \"   \"\n", "name is empty, too long or contains control characters"},
      {"format = 2\nid = \"camo\"\nname = \"a\\nb\"\n", "name is empty, too long or contains control characters"},
      {std::string(kHead) + "[livery]\ncolours = [\"#000000\"]\nscale = 0.2\n", "livery scale 0.2 is outside 0.25 to 4"},
      {std::string(kHead) + "[textures]\nHull = \"a.png\"\nhull = \"b.png\"\n", "duplicate texture name ignoring case: hull"},
      {std::string(kHead) + "[textures]\n\"bad/name\" = \"a.png\"\n", "invalid texture name 'bad/name'"},
      {std::string(kHead) + "[units.\"*\"]\n", "invalid unit name '*'"},
      {std::string(kHead) + "[units.Arm]\n[units.arm]\n", "duplicate unit name ignoring case: arm"},
      {std::string(kHead) + "[textures]\na = \"Paint.png\"\nb = \"paint.png\"\n", "PNG paths must not differ only by case"},
      {std::string(kHead) + "[textures]\na = \"a.png\"\nb = \"a.png/c.png\"\n",
       "a PNG path cannot also be another image's parent directory"},
      {std::string(kHead) + "[textures]\na = \"../a.png\"\n", "unsafe PNG path '../a.png'"},
      {std::string(kHead) + "colour = 1\n", "skin.toml: line 4, column 10: unknown key `colour`"},
      {"id = \"camo\"\nname = \"C\"\n", "skin.toml: missing key `format`"},
      {std::string(kHead) + "base = \"winter\"\n", "skin.toml: line 4, column 8: unknown base `winter`"},
      {std::string(kHead) + "[livery]\ncolours = [\"red\"]\n",
       "skin.toml: line 5, column 12: 'red' is not a colour: write it as \"#rrggbb\""},
      {std::string(kHead) + "[units.arm]\nskin = {}\n", "skin.toml: line 5, column 8: unknown key `skin`"},
      {"format = 2\nformat = 2\n", "skin.toml: line 2"},
      {"format = 2\nid = \"other\"\nname = \"C\"\n", "folder name must match the skin id"},
  };
  for (const auto& [text, message] : cases) {
    manifest(text);
    const std::string got = load_text();
    EXPECT_TRUE(got.starts_with("invalid skin pack: " + message)) << text << "\n gave: " << got;
  }
}

TEST_F(SkinFolder, RefusesBadPictures) {
  const auto grey_alpha = testing::png(64, 64, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 254});
  const auto keyed_palette = testing::png(64, 64, PNG_COLOR_TYPE_PALETTE, 8, {1, 2, 3}, 0);
  const std::pair<zarn_base::Bytes, std::string> cases[] = {
      {opaque_png(96), "a.png must be a square power-of-two PNG from 64 to 1024 pixels"},
      {opaque_png(32), "a.png must be a square power-of-two PNG from 64 to 1024 pixels"},
      {testing::png(64, 128, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}), "a.png must be a square power-of-two PNG from 64 to 1024 pixels"},
      {opaque_png(2048), "a.png: "},
      {testing::png(1024, 2048, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}), "a.png: "},
      {grey_alpha, "a.png contains transparency; unit skins must be fully opaque"},
      {keyed_palette, "a.png contains transparency; unit skins must be fully opaque"},
      {zarn_base::to_bytes("not a png at all"), "a.png: "},
  };
  manifest(std::string(kHead) + "[textures]\nhull = \"a.png\"\n");
  for (const auto& [png, message] : cases) {
    picture("a.png", png);
    const std::string got = load_text();
    EXPECT_TRUE(got.starts_with("invalid skin pack: " + message)) << message << "\n gave: " << got;
  }
  // A 16-bit grey picture without transparency passes after conversion.
  picture("a.png", testing::png(64, 64, PNG_COLOR_TYPE_GRAY, 16, {0x1234}));
  EXPECT_EQ(load_text(), "loaded");
  fs::remove(folder() / "a.png");
  EXPECT_TRUE(load_text().starts_with((folder() / "a.png").string() + ": ")) << load_text();
}

TEST_F(SkinFolder, RefusesLinksAnywhere) {
  TempDir elsewhere;
  write_file(elsewhere / "real/skin.toml", std::string(kHead) + "[textures]\nhull = \"sub/a.png\"\n");
  write_file(elsewhere / "real/sub/a.png", opaque_png(64));
  fs::create_directory_symlink(elsewhere / "real", folder());
  EXPECT_EQ(load_text(), "invalid skin pack: camo is not an ordinary directory");
  fs::remove(folder());

  fs::create_directory(folder());
  fs::create_symlink(elsewhere / "real/skin.toml", folder() / "skin.toml");
  EXPECT_EQ(load_text(), "invalid skin pack: skin.toml is linked or not an ordinary file/directory");
  fs::remove(folder() / "skin.toml");

  fs::copy_file(elsewhere / "real/skin.toml", folder() / "skin.toml");
  fs::create_directory_symlink(elsewhere / "real/sub", folder() / "sub");
  EXPECT_EQ(load_text(), "invalid skin pack: sub is linked or not an ordinary file/directory");

  TempDir linked_root_parent;
  fs::create_directory_symlink(root_.path(), linked_root_parent / "skins");
  EXPECT_EQ(error_text(load("camo", linked_root_parent / "skins")), "invalid skin pack: skins is not an ordinary directory");
}

TEST_F(SkinFolder, ReadLimitedMeasuresBeforeReading) {
  write_file(root_ / "big.bin", std::string(100, 'x'));
  EXPECT_EQ(read_limited(root_ / "big.bin", 100)->size(), 100U);
  EXPECT_EQ(read_limited(root_ / "big.bin", 99).error().message(),
            "invalid skin pack: big.bin is linked, not a file or exceeds its byte limit");
  fs::create_symlink(root_ / "big.bin", root_ / "link.bin");
  EXPECT_EQ(read_limited(root_ / "link.bin", 100).error().message(),
            "invalid skin pack: link.bin is linked, not a file or exceeds its byte limit");
  manifest(std::string(kHead) + std::string(1024 * 1024, '#'));
  EXPECT_EQ(load_text(), "invalid skin pack: skin.toml is linked, not a file or exceeds its byte limit");
  write_file(folder() / "skin.toml", std::string(kHead) + "name2 = \"\xFF\"\n");
  EXPECT_EQ(load_text(), "invalid skin pack: skin.toml must be UTF-8");
}

TEST_F(SkinFolder, CountsMappingsUnitsAndPictures) {
  std::string units = std::string(kHead);
  for (int i = 0; i < 4097; ++i) units += fmt::format("[units.u{}]\n", i);
  manifest(units);
  EXPECT_EQ(load_text(), "invalid skin pack: more than 4096 unit overrides");

  std::string mappings = std::string(kHead) + "[textures]\n";
  for (int i = 0; i < 16384; ++i) mappings += fmt::format("t{} = \"a.png\"\n", i);
  mappings += "[units.arm.textures]\nx = \"a.png\"\n";
  manifest(mappings);
  EXPECT_EQ(load_text(), "invalid skin pack: more than 16384 texture mappings");

  const auto small = opaque_png(64);
  std::string pictures = std::string(kHead) + "[textures]\n";
  for (int i = 0; i < 512; ++i) {
    pictures += fmt::format("t{} = \"p/{}.png\"\n", i, i);
    picture(fmt::format("p/{}.png", i), small);
  }
  manifest(pictures);
  EXPECT_EQ(load_text(), "loaded");
  manifest(pictures + "extra = \"p/512.png\"\n");
  EXPECT_EQ(load_text(), "invalid skin pack: more than 512 PNG images");
}

TEST_F(SkinFolder, HoldsThePngByteLimits) {
  // Sparse files: measured and read like any other, without taking disk space.
  const auto sparse = [&](std::string_view path, std::uintmax_t bytes) {
    picture(path, {});
    fs::resize_file(folder() / path, bytes);
  };
  manifest(std::string(kHead) + "[textures]\nhull = \"a.png\"\n");
  sparse("a.png", kMaxPngBytes + 1);
  EXPECT_EQ(load_text(), "invalid skin pack: a.png is linked, not a file or exceeds its byte limit");

  // 34 files of 8 MiB pass the package budget of 271 MiB; the 35th breaks it before any decoding.
  std::string text = std::string(kHead) + "[textures]\n";
  for (int i = 0; i < 35; ++i) {
    text += fmt::format("t{} = \"p/{:02}.png\"\n", i, i);
    sparse(fmt::format("p/{:02}.png", i), kMaxPngBytes);
  }
  manifest(text);
  EXPECT_EQ(load_text(), "invalid skin pack: PNG files exceed the package byte budget");
}

TEST_F(SkinFolder, HoldsTheDecodedAndTextureBudgets) {
  const auto large = opaque_png(1024);
  std::string text = std::string(kHead) + "[textures]\n";
  for (int i = 0; i < 63; ++i) {
    text += fmt::format("t{} = \"p/{:02}.png\"\n", i, i);
    picture(fmt::format("p/{:02}.png", i), large);
  }
  manifest(text);
  EXPECT_EQ(load_text(), "loaded");  // 64 x 1024^2 texels exactly

  // 64 pictures: one of 1024 pixels is enough to break the texture budget.
  for (int i = 0; i < 63; ++i) {
    picture(fmt::format("p/{:02}.png", i), opaque_png(64));
  }
  picture("p/zz.png", large);
  manifest(text + "big = \"p/zz.png\"\n");
  EXPECT_EQ(load_text(),
            "invalid skin pack: skin exceeds the decoded image or GPU texture budget; reduce image count or resolution");
}

}  // namespace
}  // namespace zarn_skins
