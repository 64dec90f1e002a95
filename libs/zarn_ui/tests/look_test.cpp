#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "zarn_gui/region.hpp"
#include "zarn_gui/testing/script.hpp"
#include "zarn_ui/fonts.hpp"
#include "zarn_ui/look.hpp"
#include "zarn_ui/theme.hpp"

namespace {

using zarn_gui::Context;
using zarn_gui::Id;
using zarn_gui::Region;
using zarn_gui::SharedStyle;
using zarn_gui::Style;
using zarn_gui::TextStyle;
using zarn_ui::theme::InLook;
using zarn_ui::theme::Palette;
namespace theme = zarn_ui::theme;

// A style drawn in the modern look with the interface's families, as the programs install it.
SharedStyle modern_style() {
  Style style;
  style.visuals = theme::visuals_of(Palette::MODERN);
  style.text_styles[TextStyle::Button].family = std::string(theme::kStrong);
  style.text_styles[TextStyle::Heading].family = std::string(theme::kDisplay);
  return std::make_shared<const Style>(std::move(style));
}

Palette red_palette() {
  Palette p = Palette::MODERN;
  p.accent = {200, 0, 0, 255};
  p.panel = {60, 0, 0, 255};
  return p;
}

struct LookFixture : ::testing::Test {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  Context& ctx = harness.context();
  void SetUp() override {
    theme::BATTLE_PALETTE = red_palette();
    ctx.set_style(modern_style());
  }
  void TearDown() override {
    theme::LOOK = 0;
    theme::HUD_FONT = 0;
    theme::BATTLE_PALETTE = Palette::MODERN;
  }
  void install_battle_font() {
    ctx.memory().insert(theme::battle_font_id(), theme::BattleFont{});
  }
};

TEST_F(LookFixture, NestedLooksRestoreFlagsAndStyleExactly) {
  install_battle_font();
  const SharedStyle base = ctx.style();
  {
    const InLook classic = InLook::enter(ctx, true);
    EXPECT_TRUE(classic.replaced_style());
    EXPECT_EQ(theme::LOOK, 1);
    EXPECT_EQ(theme::HUD_FONT, 1);
    EXPECT_EQ(theme::pal(), red_palette());
    EXPECT_EQ(ctx.style()->visuals, theme::visuals_of(red_palette()));
    EXPECT_EQ(ctx.style()->font(TextStyle::Button).family, theme::kHudStrong);
    EXPECT_EQ(theme::strong(14.0F).family, theme::kHudStrong);
    const SharedStyle classic_style = ctx.style();
    {
      const InLook modern = InLook::enter(ctx, false);
      EXPECT_EQ(theme::LOOK, 0);
      EXPECT_EQ(theme::HUD_FONT, 0);
      EXPECT_EQ(theme::strong(14.0F).family, theme::kStrong);
      EXPECT_EQ(ctx.style()->font(TextStyle::Button).family, theme::kStrong);
      {
        const InLook inner = InLook::enter(ctx, true);
        EXPECT_EQ(theme::pal(), red_palette());
        {
          const InLook innermost = InLook::enter(ctx, false);
          EXPECT_EQ(theme::pal(), Palette::MODERN);
        }
        EXPECT_EQ(theme::LOOK, 1);
      }
      EXPECT_EQ(theme::LOOK, 0);
    }
    EXPECT_EQ(ctx.style(), classic_style);
    EXPECT_EQ(theme::LOOK, 1);
    EXPECT_EQ(theme::HUD_FONT, 1);
  }
  EXPECT_EQ(ctx.style(), base);  // the same shared style, not merely an equal one
  EXPECT_EQ(theme::LOOK, 0);
  EXPECT_EQ(theme::HUD_FONT, 0);
  EXPECT_EQ(theme::strong(12.5F), (zarn_gui::FontId{12.5F, std::string(theme::kStrong)}));
  EXPECT_EQ(theme::display(26.0F).family, theme::kDisplay);
}

TEST_F(LookFixture, ModernLookOverModernStyleTouchesNothing) {
  const SharedStyle base = ctx.style();
  {
    const InLook guard = InLook::enter(ctx, false);
    EXPECT_FALSE(guard.replaced_style());
    EXPECT_EQ(ctx.style(), base);
    // Without a battle font the classic look keeps the modern families.
    const InLook classic = InLook::enter(ctx, true);
    EXPECT_EQ(theme::HUD_FONT, 0);
    EXPECT_EQ(ctx.style()->font(TextStyle::Button).family, theme::kStrong);
  }
  EXPECT_EQ(ctx.style(), base);
}

TEST_F(LookFixture, InLookRestylesTheRegionAndRestoresWhenTheBodyThrows) {
  install_battle_font();
  harness.run([&](Context& c) {
    Region region(c, {zarn_gui::Order::Middle, 1}, Id::of("r"), c.screen_rect(),
                  c.layer_painter({zarn_gui::Order::Middle, 1}));
    const SharedStyle region_style = region.shared_style();
    const SharedStyle context_style = c.style();
    const size_t entries = theme::styled_entries();
    // Modern over modern: the body runs and the cache is not consulted.
    EXPECT_EQ(theme::in_look(region, false, [&](Region& r) { return r.shared_style() == region_style ? 7 : 0; }), 7);
    EXPECT_EQ(theme::styled_entries(), entries);

    const auto family = theme::in_look(region, true, [](Region& r) {
      return r.style().font(TextStyle::Heading).family;
    });
    EXPECT_EQ(family, theme::kHudDisplay);
    EXPECT_THROW(theme::in_look(region, true,
                                [](Region&) -> int {
                                  EXPECT_EQ(theme::LOOK, 1);
                                  throw std::runtime_error("body failed");
                                }),
                 std::runtime_error);
    EXPECT_EQ(region.shared_style(), region_style);
    EXPECT_EQ(c.style(), context_style);
    EXPECT_EQ(theme::LOOK, 0);
    EXPECT_EQ(theme::HUD_FONT, 0);

    theme::LOOK = 1;
    EXPECT_EQ(theme::solvane_on(c, [] { return theme::LOOK; }), 0);
    EXPECT_EQ(theme::LOOK, 1);
    theme::LOOK = 0;
  });
}

TEST_F(LookFixture, CacheKeepsSixteenByIdentityDroppingTheLeastRecentlyUsed) {
  // Fill the cache with keys of this test alone.
  std::vector<SharedStyle> styles;
  for (int i = 0; i < 17; ++i) styles.push_back(modern_style());
  const Palette red = red_palette();
  std::vector<std::optional<SharedStyle>> first;
  for (int i = 0; i < 16; ++i) first.push_back(theme::styled(styles[i], true, red, false));
  EXPECT_EQ(theme::styled_entries(), 16U);
  ASSERT_TRUE(first[0].has_value());
  // Equal contents, distinct styles: distinct keys with distinct values.
  EXPECT_NE(*first[0], *first[1]);
  // A hit gives the same value and moves it to the front, so style 1 is now the oldest.
  EXPECT_EQ(theme::styled(styles[0], true, red, false), first[0]);
  (void)theme::styled(styles[16], true, red, false);  // the 17th key
  EXPECT_EQ(theme::styled_entries(), 16U);
  EXPECT_EQ(theme::styled(styles[0], true, red, false), first[0]);
  EXPECT_NE(theme::styled(styles[1], true, red, false), first[1]);  // dropped, made anew
  // The same style under another flag or palette is another key; a style needing no change is none.
  EXPECT_NE(theme::styled(styles[2], true, red, true), first[2]);
  EXPECT_FALSE(theme::styled(styles[3], false, Palette::MODERN, false).has_value());
}

}  // namespace
