#include "zarn_skins/livery.hpp"

#include <gtest/gtest.h>

#include "zarn_toml/parse.hpp"

namespace zarn_skins::livery {
namespace {

std::expected<Livery, std::string> read_text(std::string_view text) {
  auto table = zarn_toml::parse(text);
  if (!table) {
    return std::unexpected(table.error());
  }
  return read(*table);
}

TEST(Colour, ParsesSixHexDigitsWithOrWithoutHash) {
  const Colour orange{0xff, 0x88, 0x00};
  const std::pair<std::string_view, std::optional<Colour>> cases[] = {
      {"#ff8800", orange}, {"FF8800", orange}, {"  #Ff8800\t", orange}, {"#ff880", std::nullopt},
      {"#ff88000", std::nullopt}, {"ff#8800", std::nullopt}, {"##ff8800", std::nullopt}, {"#ff88g0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(Colour::parse(text), want) << text;
  }
}

TEST(LiveryRead, TakesDefaultsAndBothSpellingsOfColours) {
  const auto only_colours = read_text("colours = ['#102030']");
  ASSERT_TRUE(only_colours.has_value()) << only_colours.error();
  Livery want(Pattern::solid, {Colour{0x10, 0x20, 0x30}});
  EXPECT_EQ(*only_colours, want);
  EXPECT_EQ(only_colours->scale, 1.0F);
  EXPECT_EQ(only_colours->sharpness, 0.7F);
  EXPECT_EQ(only_colours->gloss, 0.35F);
  EXPECT_EQ(only_colours->wear, 0.5F);
  EXPECT_EQ(read_text("colors = ['#102030']"), only_colours);

  const auto full = read_text(
      "colours = ['#000000', 'ffffff']\ntrim = '#c9a646'\npattern = 'union'\nscale = 4\nseed = 7\nfade = 0.5\n"
      "original = true");
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(full->pattern, Pattern::union_);
  EXPECT_EQ(full->scale, 4.0F);
  EXPECT_EQ(full->trim, (Colour{0xc9, 0xa6, 0x46}));
  EXPECT_TRUE(full->original);
}

TEST(LiveryRead, RefusesWhatIsNotALivery) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"colours = ['#000000']\ncolors = ['#000000']", "duplicate key `colours`"},
      {"colours = ['#00000']", "'#00000' is not a colour: write it as \"#rrggbb\""},
      {"colours = ['#000000']\npattern = 'Solid'", "unknown pattern `Solid`"},
      {"colours = ['#000000']\nshine = 1", "unknown key `shine`"},
      {"pattern = 'hex'", "missing key `colours`"},
      {"colours = ['#000000']\nseed = -1", "expected an unsigned 32-bit integer"},
      {"colours = ['#000000']\ngloss = 'high'", "invalid type for `gloss`"},
  };
  for (const auto& [text, fragment] : cases) {
    const auto read = read_text(text);
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_NE(read.error().find(fragment), std::string::npos) << text << " gave " << read.error();
  }
}

TEST(LiveryCheck, NamesTheFirstValueOutOfRange) {
  const Livery base(Pattern::solid, {Colour{}});
  const auto with = [&](auto change) {
    Livery livery = base;
    change(livery);
    return livery.check();
  };
  EXPECT_TRUE(base.check().has_value());
  EXPECT_TRUE(with([](Livery& l) { l.scale = 0.25F; }).has_value());
  EXPECT_TRUE(with([](Livery& l) { l.scale = 4.0F; }).has_value());
  const std::pair<std::expected<void, std::string>, std::string_view> cases[] = {
      {with([](Livery& l) { l.colours.assign(4, Colour{}); }), "a livery has one to 3 colours"},
      {with([](Livery& l) { l.colours.clear(); }), "a livery has one to 3 colours"},
      {with([](Livery& l) { l.scale = 0.2F; }), "livery scale 0.2 is outside 0.25 to 4"},
      {with([](Livery& l) { l.scale = std::numeric_limits<float>::quiet_NaN(); }), "livery scale NaN is outside 0.25 to 4"},
      {with([](Livery& l) { l.wear = 1.5F; }), "livery wear 1.5 is outside 0 to 1"},
      {with([](Livery& l) { l.wear = 1.5F; l.sharpness = 5.0F; }), "livery sharpness 5 is outside 0 to 1"},
      {with([](Livery& l) { l.fade = std::numeric_limits<float>::infinity(); }), "livery fade inf is outside 0 to 1"},
  };
  for (const auto& [result, message] : cases) {
    ASSERT_FALSE(result.has_value()) << message;
    EXPECT_EQ(result.error(), message);
  }
}

TEST(LiveryBuiltin, EveryPresetPassesItsCheck) {
  const std::string_view ids[] = {
      "builtin:heritage", "christmas",        "builtin:halloween", "builtin:desert",    "builtin:winter",
      "builtin:woodlands", "builtin:navy",    "builtin:urban",     "builtin:midnight",  "builtin:tiger",
      "builtin:ceremonial", "builtin:uk",     "builtin:usa",       "builtin:australia", "builtin:new-zealand",
      "builtin:italy",    "builtin:france",   "builtin:germany"};
  for (const auto id : ids) {
    const auto preset = builtin(id);
    ASSERT_TRUE(preset.has_value()) << id;
    EXPECT_TRUE(preset->check().has_value()) << id;
  }
  const auto heritage = builtin("builtin:heritage");
  EXPECT_EQ(heritage->coverage, 0.0F);
  EXPECT_TRUE(heritage->original);
  EXPECT_EQ(heritage->colours, (std::vector<Colour>{{0x7a, 0x7f, 0x6c}}));
  const auto usa = builtin("builtin:usa");
  EXPECT_EQ(usa->pattern, Pattern::stars);
  EXPECT_EQ(usa->trim, (Colour{0xb2, 0x22, 0x34}));
  EXPECT_EQ(builtin("solvane"), std::nullopt);
  EXPECT_EQ(builtin("Christmas"), std::nullopt);
}

}  // namespace
}  // namespace zarn_skins::livery
