#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn_gui/region.hpp"
#include "zarn_gui/testing/script.hpp"
#include "zarn_ui/fonts.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/look.hpp"
#include "zarn_ui/theme.hpp"
#include "zarn_ui/widgets.hpp"

namespace {

using zarn_gui::Context;
using zarn_gui::Id;
using zarn_gui::Region;
using zarn_ui::widgets::RichText;
namespace widgets = zarn_ui::widgets;
namespace theme = zarn_ui::theme;

template <typename F>
void in_region(F&& body) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  harness.run([&](Context& ctx) {
    Region region(ctx, {zarn_gui::Order::Middle, 1}, Id::of("r"), ctx.screen_rect(),
                  ctx.layer_painter({zarn_gui::Order::Middle, 1}));
    body(region);
  });
}

std::u32string text_of(const zarn_gui::Galley& g) {
  std::u32string out;
  for (const auto& row : g.rows) {
    for (const auto& glyph : row.glyphs) out += glyph.chr;
  }
  return out;
}

TEST(WidgetsText, FittedGalleyShrinksThenCutsWithAnEllipsis) {
  in_region([](Region& region) {
    const std::string label = "Reinforcements arriving at the northern gate";
    std::vector<float> sizes;
    const auto maker = [&](float size) {
      sizes.push_back(size);
      return RichText{.text = label, .size = size};
    };
    // Measure the text at 20 and pick a limit that makes it 160 % too wide: the second size is 14.
    const float wide = widgets::galley(region, maker(20.0F))->size().x;
    const float limit = wide / 1.6F;
    sizes.clear();
    const auto fitted = widgets::fitted_galley(region, maker, 20.0F, limit, 0.7F);
    ASSERT_EQ(sizes.size(), 2U);
    EXPECT_NEAR(sizes[1], std::max(20.0F / 1.6F - 0.25F, 14.0F), 1e-4F);
    EXPECT_EQ(sizes[1], 14.0F);
    ASSERT_EQ(fitted->rows.size(), 1U);
    EXPECT_LE(fitted->size().x, limit + 0.5F);
    EXPECT_EQ(text_of(*fitted).back(), U'\u2026');

    // A text that shrinks into the limit is laid out twice, without an ellipsis.
    sizes.clear();
    const auto shrunk = widgets::fitted_galley(region, maker, 20.0F, wide * 0.9F, 0.5F);
    EXPECT_EQ(sizes.size(), 2U);
    EXPECT_LT(sizes[1], 20.0F);
    EXPECT_LE(shrunk->size().x, wide * 0.9F);
    EXPECT_EQ(text_of(*shrunk).back(), U'e');

    // A text that fits is never enlarged nor laid out again.
    sizes.clear();
    const auto fits = widgets::fitted_galley(region, maker, 20.0F, wide + 1.0F, 0.7F);
    EXPECT_EQ(sizes, (std::vector<float>{20.0F}));
    EXPECT_EQ(fits->size().x, wide);
  });
}

TEST(WidgetsText, GalleyAndWrappedGalleyTakeUnsetValuesFromTheBodyStyle) {
  in_region([](Region& region) {
    const auto one = widgets::galley(region, RichText{.text = "alpha beta gamma delta"});
    EXPECT_EQ(one->rows.size(), 1U);
    const auto& body = region.style().font(zarn_gui::TextStyle::Body);
    EXPECT_EQ(one->job.sections.at(0).format.family, body.family);
    EXPECT_EQ(one->job.sections.at(0).format.size, body.size);
    const auto wrapped = widgets::wrapped_galley(region, RichText{.text = "alpha beta gamma delta"}, one->size().x / 2.0F);
    EXPECT_GE(wrapped->rows.size(), 2U);
  });
}

TEST(WidgetsText, CaptionIsDimStrongAndSpacedExceptForCjk) {
  const RichText modern = widgets::caption("Speed");
  EXPECT_EQ(modern.family, std::string(theme::kStrong));
  EXPECT_EQ(modern.size, 11.5F);
  EXPECT_EQ(modern.letter_spacing, 1.2F);
  EXPECT_EQ(modern.color, (zarn_gui::Color32{158, 153, 138, 255}));
  theme::BATTLE_PALETTE.dim = {1, 2, 3, 255};
  theme::LOOK = 1;
  zarn_ui::i18n::CJK = true;
  const RichText classic = widgets::caption("Speed");
  zarn_ui::i18n::CJK = false;
  theme::LOOK = 0;
  theme::BATTLE_PALETTE = theme::Palette::MODERN;
  EXPECT_EQ(classic.color, (zarn_gui::Color32{1, 2, 3, 255}));
  EXPECT_EQ(classic.letter_spacing, 0.0F);
}

TEST(WidgetsText, KeepFactsWhole) {
  const std::string nb = "\u00a0";
  const std::string dot = " \u00b7 ";
  struct Case {
    std::string line;
    std::string free_part;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Hold the ridge" + dot + "4 steps" + dot + "about 6 min", "Hold the ridge",
       "Hold the ridge" + dot + "4" + nb + "steps" + dot + "about" + nb + "6" + nb + "min"},
      {"a b" + dot + "c d", "", "a" + nb + "b" + dot + "c" + nb + "d"},
      {"one fact only", "", "one" + nb + "fact" + nb + "only"},
      {"x y" + dot + dot + "z", "q", "x" + nb + "y" + dot + dot + "z"},
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(widgets::keep_facts_whole(c.line, c.free_part), c.expected) << c.line;
}

}  // namespace
