#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "zarn_ui/theme.hpp"
#include "zarn_ui/look.hpp"

namespace {

using zarn_gui::Color32;
using zarn_ui::theme::Palette;
namespace theme = zarn_ui::theme;

Palette themed_with(const std::map<std::string, Color32>& colours) {
  return Palette::themed(Palette::MODERN, [&](std::string_view key) -> std::optional<Color32> {
    const auto found = colours.find(std::string(key));
    return found != colours.end() ? std::optional(found->second) : std::nullopt;
  });
}

Color32 opaque(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }

TEST(Theme, ThemedAsksEachKeyOnceInOrderAndKeepsUnansweredColours) {
  std::vector<std::string> asked;
  const Palette p = Palette::themed(Palette::MODERN, [&](std::string_view key) -> std::optional<Color32> {
    asked.emplace_back(key);
    return std::nullopt;
  });
  EXPECT_EQ(p, Palette::MODERN);
  const std::vector<std::string> want = {"accent",      "text",   "dim",          "panel",
                                         "inset",       "line",   "good",         "bad",
                                         "accent_bright", "text_bright", "info", "button_text",
                                         "metal",       "energy", "classic.text", "classic.button_text",
                                         "classic.dim", "classic.pressed"};
  EXPECT_EQ(asked, want);
}

TEST(Theme, ThemedDerivesColoursFromTheNamedOnes) {
  struct Case {
    const char* name;
    std::map<std::string, Color32> theme;
    std::vector<std::pair<Color32 Palette::*, Color32>> want;
  };
  const std::vector<Case> cases = {
      {"panel (200, 100, 50)",
       {{"panel", opaque(200, 100, 50)}},
       {{&Palette::panel, opaque(200, 100, 50)},
        {&Palette::deep, opaque(90, 45, 23)},
        {&Palette::base, opaque(130, 65, 33)},
        {&Palette::raised, opaque(203, 109, 62)},
        {&Palette::inset, opaque(84, 42, 21)},
        {&Palette::line, opaque(207, 120, 77)},
        {&Palette::line_bright, opaque(215, 143, 107)},
        {&Palette::faint, opaque(169, 84, 42)},
        {&Palette::widget, opaque(202, 106, 58)},
        {&Palette::widget_hover, opaque(206, 116, 71)},
        {&Palette::accent, Palette::MODERN.accent}}},
      {"panel black",
       {{"panel", opaque(0, 0, 0)}},
       {{&Palette::raised, opaque(15, 15, 15)},
        {&Palette::line, opaque(33, 33, 33)},
        {&Palette::line_bright, opaque(71, 71, 71)},
        {&Palette::widget, opaque(10, 10, 10)},
        {&Palette::widget_hover, opaque(26, 26, 26)}}},
      // 5 × 0.87 + 33.149998 stays below 37.5 in single precision.
      {"panel (5, 1, 15, 27)", {{"panel", {5, 1, 15, 27}}}, {{&Palette::line, {37, 34, 46, 57}}}},
      {"panel with inset and line named",
       {{"panel", opaque(200, 100, 50)}, {"inset", opaque(1, 2, 3)}, {"line", opaque(100, 100, 100)}},
       {{&Palette::inset, opaque(1, 2, 3)},
        {&Palette::line, opaque(100, 100, 100)},
        {&Palette::line_bright, opaque(126, 126, 126)},
        {&Palette::deep, opaque(90, 45, 23)}}},
      {"accent white",
       {{"accent", opaque(255, 255, 255)}},
       {{&Palette::accent_bright, opaque(255, 255, 255)},
        {&Palette::accent_dim, opaque(163, 163, 163)},
        {&Palette::accent_deep, opaque(66, 66, 66)},
        {&Palette::accent_shade, opaque(31, 31, 31)},
        {&Palette::accent_muted, opaque(112, 112, 112)}}},
      {"accent and accent_bright named",
       {{"accent", opaque(200, 100, 50)}, {"accent_bright", opaque(1, 1, 1)}},
       {{&Palette::accent_bright, opaque(1, 1, 1)}}},
      {"text black", {{"text", opaque(0, 0, 0)}}, {{&Palette::text_bright, opaque(168, 168, 168)}}},
      {"good white", {{"good", opaque(255, 255, 255)}}, {{&Palette::good_dark, opaque(51, 51, 51)}}},
      {"bad white", {{"bad", opaque(255, 255, 255)}}, {{&Palette::bad_dark, opaque(61, 61, 61)}}},
      {"dim white", {{"dim", opaque(255, 255, 255)}}, {{&Palette::dim_dark, opaque(199, 199, 199)}}},
      {"plain replacements",
       {{"info", opaque(1, 0, 0)}, {"classic.pressed", opaque(2, 0, 0)}, {"energy", opaque(3, 0, 0)}},
       {{&Palette::info, opaque(1, 0, 0)}, {&Palette::classic_pressed, opaque(2, 0, 0)},
        {&Palette::energy, opaque(3, 0, 0)}}},
  };
  for (const Case& c : cases) {
    const Palette p = themed_with(c.theme);
    for (const auto& [field, colour] : c.want) EXPECT_EQ(p.*field, colour) << c.name;
  }
}

TEST(Theme, BrightenedAccent) {
  EXPECT_EQ(theme::brightened(opaque(200, 100, 50)), opaque(224, 132, 86));
  EXPECT_EQ(theme::brightened(opaque(100, 100, 100)), opaque(112, 112, 112));
  EXPECT_EQ(theme::brightened({0, 0, 0, 0}), Color32::transparent());
  // Half transparent: brightened as the straight colour, then premultiplied again.
  EXPECT_EQ(theme::brightened({100, 50, 25, 128}), (Color32{112, 66, 43, 128}));
}

TEST(Theme, ParseColour) {
  struct Case {
    std::string text;
    std::optional<Color32> want;
  };
  const Case cases[] = {
      {" #abc ", opaque(170, 187, 204)},
      {"##aabbcc", opaque(170, 187, 204)},
      {"AABBCC", opaque(170, 187, 204)},
      {"ff000080", Color32{128, 0, 0, 128}},
      {"#11223300", Color32{0, 0, 0, 0}},
      {"abcd", std::nullopt},
      {"+abc", std::nullopt},
      {"12 456", std::nullopt},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"#abcdefabc", std::nullopt},
      {"#ggg", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(theme::parse_colour(c.text), c.want) << "'" << c.text << "'";
}

TEST(Theme, ContrastAndLegible) {
  EXPECT_NEAR(theme::contrast(Color32::black(), Color32::white()), 21.0F, 1e-4F);
  EXPECT_EQ(theme::contrast(opaque(9, 9, 9), opaque(9, 9, 9)), 1.0F);
  EXPECT_EQ(theme::legible(opaque(128, 128, 128), opaque(32, 32, 32), 4.5F), opaque(135, 135, 135));
  const Color32 readable{200, 190, 10, 201};
  EXPECT_EQ(theme::legible(readable, opaque(0, 0, 0), 3.0F), readable);
  EXPECT_EQ(theme::legible(opaque(128, 128, 128), opaque(20, 20, 20), 22.0F), Color32::white());
  EXPECT_EQ(theme::legible(opaque(128, 128, 128), opaque(240, 240, 240), 22.0F), Color32::black());
  // Toward black on a light background.
  const Color32 on_light = theme::legible(opaque(200, 200, 200), opaque(255, 255, 255), 4.5F);
  EXPECT_GE(theme::contrast(on_light, Color32::white()), 4.5F);
  EXPECT_LT(on_light.r, 200);
}

TEST(Theme, Retinted) {
  const Color32 clear{7, 8, 9, 0};
  EXPECT_EQ(theme::retinted(clear, opaque(1, 2, 3), opaque(1, 2, 3)), clear);
  EXPECT_EQ(theme::retinted(clear, opaque(1, 2, 3), opaque(4, 5, 6)), Color32::transparent());
  EXPECT_EQ(theme::retinted(opaque(100, 100, 100), opaque(100, 100, 100), opaque(200, 50, 0)), opaque(200, 50, 0));
  EXPECT_EQ(theme::retinted(opaque(50, 255, 0), opaque(100, 100, 100), opaque(200, 50, 0)), opaque(100, 128, 0));
  // Premultiplied in and out.
  EXPECT_EQ(theme::retinted({50, 50, 50, 128}, opaque(100, 100, 100), opaque(200, 200, 200)), (Color32{100, 100, 100, 128}));
}

TEST(Theme, VisualsAndRestyledStyles) {
  const Palette p = themed_with({{"panel", opaque(200, 100, 50)}});
  const zarn_gui::Visuals v = theme::visuals_of(p);
  EXPECT_EQ(v.window_fill, p.panel);
  EXPECT_EQ(v.panel_fill, p.base);
  EXPECT_EQ(v.widgets.hovered.fg_stroke, (zarn_gui::Stroke{1.5F, p.text_bright}));
  EXPECT_EQ(v.widgets.active.bg_fill, p.accent_deep);
  EXPECT_EQ(v.widgets.open.weak_bg_fill, p.raised);
  EXPECT_EQ(v.window_shadow, (zarn_gui::Shadow{{0.0F, 8.0F}, 24.0F, 0.0F, {0, 0, 0, 150}}));
  EXPECT_EQ(v.interact_cursor, zarn_gui::Cursor::PointingHand);

  zarn_gui::Style style;
  style.text_styles[zarn_gui::TextStyle::Heading].family = "zarn-display";
  style.text_styles[zarn_gui::TextStyle::Button].family = "zarn-strong";
  const auto hud = theme::restyled(style, p, true);
  ASSERT_TRUE(hud.has_value());
  EXPECT_EQ(hud->visuals, v);
  EXPECT_EQ(hud->text_styles.at(zarn_gui::TextStyle::Heading).family, "zarn-hud-display");
  EXPECT_EQ(hud->text_styles.at(zarn_gui::TextStyle::Button).family, "zarn-hud-strong");
  EXPECT_EQ(hud->text_styles.at(zarn_gui::TextStyle::Body).family, "proportional");
  EXPECT_EQ(hud->spacing, style.spacing);
  EXPECT_FALSE(theme::restyled(*hud, p, true).has_value());
  // The same visuals with the modern fonts asked for still swap the families back.
  const auto modern = theme::restyled(*hud, p, false);
  ASSERT_TRUE(modern.has_value());
  EXPECT_EQ(modern->text_styles.at(zarn_gui::TextStyle::Heading).family, "zarn-display");
  EXPECT_FALSE(theme::restyled(*modern, p, false).has_value());
}

TEST(Theme, PalInForceIsPerThread) {
  const Palette red = themed_with({{"accent", opaque(255, 0, 0)}});
  theme::BATTLE_PALETTE = red;
  EXPECT_EQ(theme::pal(), Palette::MODERN);
  theme::LOOK = 1;
  EXPECT_EQ(theme::pal(), red);
  Palette elsewhere;
  std::thread([&] { elsewhere = theme::pal(); }).join();
  EXPECT_EQ(elsewhere, Palette::MODERN);
  theme::LOOK = 0;
  theme::BATTLE_PALETTE = Palette::MODERN;
}

}  // namespace
