#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "zarn_gui/accessibility.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/testing/script.hpp"
#include "zarn_ui/button.hpp"
#include "zarn_ui/cards.hpp"
#include "zarn_ui/metal.hpp"
#include "zarn_ui/motion.hpp"
#include "zarn_ui/scroll.hpp"
#include "zarn_ui/sound.hpp"
#include "zarn_ui/text_widgets.hpp"
#include "zarn_ui/tooltip.hpp"

namespace {

using zarn_gui::Color32;
using zarn_gui::Context;
using zarn_gui::Id;
using zarn_gui::Rect;
using zarn_gui::Region;
using zarn_gui::Response;
using zarn_gui::Shape;
using zarn_gui::Vec2;
namespace widgets = zarn_ui::widgets;
namespace tooltip = zarn_ui::tooltip;
namespace metal = zarn_ui::metal;

constexpr zarn_gui::LayerId kLayer{zarn_gui::Order::Middle, 1};

Region region_over(Context& ctx, zarn_gui::PaintList& list, Rect clip = Rect::everything()) {
  return Region(ctx, kLayer, Id::of("r"), ctx.screen_rect(), zarn_gui::Painter(list, clip));
}

void flatten(const Shape& s, std::vector<Shape>& out) {
  if (const auto* g = std::get_if<zarn_gui::GroupShape>(&s.kind)) {
    for (const Shape& c : g->shapes) flatten(c, out);
  } else {
    out.push_back(s);
  }
}

std::vector<Shape> painted(const zarn_gui::PaintList& list) {
  std::vector<Shape> out;
  for (const auto& c : list.shapes()) flatten(c.shape, out);
  return out;
}

std::optional<zarn_ui::sound::Sound> queued(Context& ctx) {
  return ctx.memory().get<zarn_ui::sound::Sound>(Id::of(zarn_ui::sound::kQueuedKey));
}

void sounds_on(Context& ctx) { ctx.memory().insert(Id::of(zarn_ui::sound::kEnabledKey), true); }

// --- Cards ------------------------------------------------------------------------------------------

TEST(Cards, PressLightFadesOverAFifthOfASecondAndHonoursReducedFlashes) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness(0.11);
  for (const bool reduced : {false, true}) {
    std::vector<float> lights;
    for (int frame = 0; frame < 4; ++frame) {
      harness.run([&](Context& ctx) {
        ctx.memory().insert(Id::of(zarn_ui::motion::kReducedFlashesKey), reduced);
        zarn_gui::PaintList list;
        Region region = region_over(ctx, list);
        Response response;
        response.id = Id::of(reduced ? "reduced" : "full");
        response.clicked = frame == 0;
        lights.push_back(widgets::press_light(region, response));
        if (reduced) {
          EXPECT_TRUE(ctx.memory().get<double>(response.id.with("zarn_ui::widgets::pressed_at")));
        }
      });
    }
    if (reduced) {
      EXPECT_EQ(lights, (std::vector<float>{0, 0, 0, 0}));
    } else {
      EXPECT_FLOAT_EQ(lights[0], 1.0F);
      EXPECT_NEAR(lights[1], 0.25F, 1e-5F);
      EXPECT_NEAR(lights[2], 0.0F, 1e-6F);
      EXPECT_EQ(lights[3], 0.0F);
    }
  }
}

TEST(Cards, BackgroundAccentJointsAndTransparentAccent) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  harness.run([&](Context& ctx) {
    const Rect r{{10, 10}, {210, 110}};
    const auto plain = std::get<zarn_gui::GroupShape>(widgets::card_background(ctx, r, std::nullopt).kind).shapes;
    ASSERT_EQ(plain.size(), 2U);
    EXPECT_EQ(plain[1], metal::pipe_frame(r, 3));
    const auto clear = std::get<zarn_gui::GroupShape>(widgets::card_background(ctx, r, Color32{0, 0, 0, 0}).kind).shapes;
    ASSERT_EQ(clear.size(), 5U);
    EXPECT_EQ(clear[2], metal::joint_plated({64, 64, 64, 64}, {0, 0, 0, 115}, 14.8F, 14.8F, 9));
    EXPECT_EQ(clear[3], metal::joint_plated({64, 64, 64, 64}, {0, 0, 0, 115}, 205.2F, 14.8F, 9));
  });
}

TEST(Cards, CardIsAsWideAsItsSpaceAndTitlesAreKeptOnlyInTheirLayer) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  harness.run([&](Context& ctx) {
    zarn_gui::PaintList list;
    Region region = region_over(ctx, list);
    ctx.memory().insert(zarn_ui::scroll::kept_id(), zarn_ui::scroll::KeptStack{{kLayer, {}}});
    const auto [response, inner_width] = widgets::card_accent(region, std::nullopt, [](Region& inner) {
      widgets::card_title(inner, "Forces");
      return inner.available_size().x;
    });
    EXPECT_FLOAT_EQ(response.rect.width(), ctx.screen_rect().width());
    EXPECT_FLOAT_EQ(inner_width, ctx.screen_rect().width() - 38.0F);
    auto stack = ctx.memory().get<zarn_ui::scroll::KeptStack>(zarn_ui::scroll::kept_id()).value();
    ASSERT_EQ(stack.back().rects.size(), 1U);
    EXPECT_FLOAT_EQ(stack.back().rects[0].min.y, 19.0F);
    // A popup's scroll area (another layer) on top: nothing is added to it.
    stack.push_back({{zarn_gui::Order::Foreground, 9}, {}});
    ctx.memory().insert(zarn_ui::scroll::kept_id(), stack);
    widgets::card_title(region, "Forces");
    EXPECT_TRUE(ctx.memory().get<zarn_ui::scroll::KeptStack>(zarn_ui::scroll::kept_id())->back().rects.empty());
    // The background lies under the contents.
    EXPECT_TRUE(std::holds_alternative<zarn_gui::GroupShape>(list.shapes()[0].shape.kind));
  });
}

TEST(Cards, FocusRingOnlyInAFocusedWindow) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  const Id target = Id::of("target");
  for (const bool window_focused : {true, false}) {
    harness.input().focused = window_focused;
    size_t shapes = 0;
    for (int frame = 0; frame < 2; ++frame) {
      harness.run([&](Context& ctx) {
        zarn_gui::PaintList list;
        Region region = region_over(ctx, list);
        const Response r = region.allocate_with_id(target, {40, 20}, zarn_gui::Sense::clicks());
        ctx.request_focus(target);
        widgets::focus_ring(region, r, r.rect);
        shapes = list.shapes().size();
      });
    }
    EXPECT_EQ(shapes, window_focused ? 2U : 0U);
  }
}

// --- Tooltips ---------------------------------------------------------------------------------------

TEST(Tooltips, BlankTipsAreNeverNotedAndOthersAreWhileFocused) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  const Id target = Id::of("target");
  for (int frame = 0; frame < 2; ++frame) {
    harness.run([&](Context& ctx) {
      ctx.memory().insert(Id::of(tooltip::kFollowFocusKey), true);
      zarn_gui::PaintList list;
      Region region = region_over(ctx, list);
      const Response r = region.allocate_with_id(target, {40, 20}, zarn_gui::Sense::clicks());
      ctx.request_focus(target);
      if (frame == 0) return;
      tooltip::TooltipExt(ctx, r).hover_tip(" \t ");
      EXPECT_FALSE(tooltip::focus_hint(ctx).has_value());
      tooltip::TooltipExt(ctx, r).hover_tip("Build here");
      tooltip::TooltipExt(ctx, r).disabled_tip("Not while enabled");
      const auto hint = tooltip::focus_hint(ctx);
      ASSERT_TRUE(hint.has_value());
      EXPECT_EQ(hint->tip, "Build here");
      EXPECT_FALSE(hint->disabled.has_value());
    });
  }
}

TEST(Tooltips, PlacementBelowThePointerAndBesideWithFallbacks) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  harness.input().pointer = Vec2{100, 50};
  harness.run([&](Context& ctx) {
    const Rect screen = ctx.screen_rect();  // 320 × 240
    const zarn_gui::Tooltip follow = tooltip::tooltip(ctx);
    EXPECT_EQ(follow.place({{90, 40}, {130, 60}}, ctx.pointer(), {80, 30}, screen).min, (Vec2{100, 74}));
    EXPECT_FLOAT_EQ(follow.max_width, 296.0F);  // the screen less 24
    const zarn_gui::Tooltip side = tooltip::side_tooltip(ctx);
    const Vec2 size{100, 30};
    EXPECT_EQ(side.place({{10, 10}, {50, 30}}, std::nullopt, size, screen).min, (Vec2{58, 10}));
    EXPECT_EQ(side.place({{250, 10}, {310, 30}}, std::nullopt, size, screen).min, (Vec2{142, 10}));
    EXPECT_EQ(side.place({{100, 10}, {220, 30}}, std::nullopt, {150, 30}, screen).min, (Vec2{100, 38}));
  });
}

// --- Action button ----------------------------------------------------------------------------------

TEST(ActionButton, SizeAndTextSize) {
  auto button = widgets::ActionButton::make("Join");
  EXPECT_EQ(button.size_for(40), (Vec2{72, 32}));
  EXPECT_EQ(button.size_for(60), (Vec2{90, 32}));
  button.width = 220.0F;
  EXPECT_EQ(button.size_for(400), (Vec2{220, 32}));
  button.height = 35.9F;
  EXPECT_EQ(button.rich_text().size, 13.5F);
  button.height = 36.0F;
  EXPECT_EQ(button.rich_text().size, 15.0F);
}

TEST(ActionButton, DisabledLookIsAtFullStrength) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  harness.run([&](Context& ctx) {
    zarn_gui::PaintList list;
    Region region = region_over(ctx, list);
    region.set_enabled(false);
    widgets::ActionButton::make("Delete").ui(region);
    bool veil = false;
    bool text = false;
    for (const Shape& s : painted(list)) {
      if (const auto* r = std::get_if<zarn_gui::RectShape>(&s.kind); r && r->fill == Color32{0, 0, 0, 110}) veil = true;
      if (const auto* t = std::get_if<zarn_gui::TextShape>(&s.kind);
          t && t->override_color == Color32{124, 119, 106, 255} && t->opacity == 1.0F) {
        text = true;
      }
    }
    EXPECT_TRUE(veil);
    EXPECT_TRUE(text);
  });
}

TEST(ActionButton, ClickSoundIsQueuedEvenWhenNothingIsPainted) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  // The first automatic id of the region "r".
  const Id button = Id::of("r").with(uint64_t{0});
  harness.run([&](Context& ctx) { ctx.push_action({zarn_gui::Action::Click, button}); });
  harness.run([&](Context& ctx) {
    sounds_on(ctx);
    zarn_gui::PaintList list;
    Region region = region_over(ctx, list, {{-100, -100}, {-50, -50}});  // clipped out
    const Response r = widgets::ActionButton::make("Apply").ui(region);
    EXPECT_EQ(r.id, button);
    EXPECT_TRUE(r.clicked);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(queued(ctx), zarn_ui::sound::kActionButton);
  });
}

// --- Text -------------------------------------------------------------------------------------------

TEST(TextWidgets, FittedTitleShrinksOrCuts) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  harness.run([&](Context& ctx) {
    zarn_gui::PaintList list;
    Region region = region_over(ctx, list);
    const std::string title = "CAMPAIGN OF THE NORTH";
    const float full = widgets::fit_title(region, title, 30, 1e6F).galley->size().x;
    const auto fits = widgets::fit_title(region, title, 30, full);
    EXPECT_EQ(fits.size, 30.0F);
    EXPECT_FALSE(fits.cut);
    const float at70 = widgets::galley(region, widgets::title_text(title, 21))->size().x;
    const auto shrunk = widgets::fit_title(region, title, 30, at70);
    EXPECT_FALSE(shrunk.cut);
    EXPECT_LE(shrunk.galley->size().x, at70);
    EXPECT_NEAR(shrunk.size, 21.0F, 30 * 0.4F / 256 + 0.3F);
    for (const float budget : {40.0F, 0.0F}) {
      const auto cut = widgets::fit_title(region, title, 30, budget);
      EXPECT_TRUE(cut.cut);
      EXPECT_EQ(cut.size, 18.0F);
      ASSERT_FALSE(cut.galley->rows.empty());
      EXPECT_EQ(cut.galley->rows[0].glyphs.back().chr, U'\u2026');
    }
  });
}

TEST(TextWidgets, FiguresShareOneCellWidth) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  harness.run([&](Context& ctx) {
    zarn_gui::PaintList list;
    zarn_gui::Painter painter(list, Rect::everything());
    const zarn_gui::FontId font{16.0F, "proportional"};
    const Rect ones = widgets::paint_figures(painter, ctx, "1111", font, Color32::white(), 200, 50);
    const Rect eights = widgets::paint_figures(painter, ctx, "8888", font, Color32::white(), 200, 50);
    EXPECT_FLOAT_EQ(ones.width(), eights.width());
    EXPECT_FLOAT_EQ(ones.max.x, 200.0F);
    EXPECT_FLOAT_EQ(ones.width(), 4 * widgets::figure_width(painter, ctx, font));
    EXPECT_EQ(widgets::paint_figures(painter, ctx, "", font, Color32::white(), 7, 9), (Rect{{7, 9}, {7, 9}}));
  });
}

TEST(TextWidgets, LastRowWordsAndBalancedWidths) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  harness.run([&](Context& ctx) {
    zarn_gui::PaintList list;
    Region region = region_over(ctx, list);
    const widgets::RichText one{.text = "short"};
    EXPECT_EQ(widgets::pretty_width(region, one, 200), 200.0F);
    EXPECT_EQ(widgets::balanced_width(region, one, 200), 200.0F);
    const widgets::RichText para{.text = "the quick brown fox jumps over the lazy dog again"};
    const float line = widgets::galley(region, para)->size().x;
    // Wrapped so that only the last word falls to the second row.
    const float lone = line - 10.0F;
    const auto at_lone = widgets::wrapped_galley(region, para, lone);
    ASSERT_EQ(at_lone->rows.size(), 2U);
    ASSERT_EQ(widgets::last_row_words(*at_lone), 1U);
    const float pretty = widgets::pretty_width(region, para, lone);
    EXPECT_LT(pretty, lone);
    EXPECT_GE(widgets::last_row_words(*widgets::wrapped_galley(region, para, pretty)), 2U);
    const float balanced = widgets::balanced_width(region, para, lone);
    EXPECT_EQ(widgets::wrapped_galley(region, para, balanced)->rows.size(), 2U);
    EXPECT_GT(widgets::wrapped_galley(region, para, balanced - 2.0F)->rows.size(), 2U);
  });
}

TEST(TextWidgets, NarrowSearchFieldDropsTheMagnifier) {
  const zarn_gui::Style style;  // padding 4, icon 14 + 4: margins 4 and 22
  EXPECT_TRUE(widgets::search_has_magnifier(style, 100, 128));
  EXPECT_FALSE(widgets::search_has_magnifier(style, 100, 127.9F));
}

TEST(TextWidgets, ToggleFlipsInTheFrameOfTheClickAndQueuesItsSound) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  bool on = false;
  std::vector<bool> seen;
  bool changed = false;
  zarn_gui::testing::click(harness, {20, 10}, [&](Context& ctx) {
    sounds_on(ctx);
    zarn_gui::PaintList list;
    Region region = region_over(ctx, list);
    const Response r = widgets::toggle_named(region, on, "Fog of war");
    changed = changed || r.changed;
    if (r.clicked) {
      EXPECT_TRUE(on);
      EXPECT_EQ(queued(ctx), zarn_ui::sound::kToggle);
    }
    seen.push_back(on);
  });
  EXPECT_TRUE(on);
  EXPECT_TRUE(changed);
  EXPECT_EQ(seen.front(), false);
}

}  // namespace
