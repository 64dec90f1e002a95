#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "zarn_gui/region.hpp"
#include "zarn_gui/testing/script.hpp"
#include "zarn_ui/panel.hpp"
#include "zarn_ui/sound.hpp"

namespace {

using zarn_gui::Context;
using zarn_gui::Id;
using zarn_gui::LayerId;
using zarn_gui::Rect;
using zarn_gui::Region;
using zarn_gui::TSTransform;
using zarn_gui::Vec2;
namespace panel = zarn_ui::panel;

const zarn_gui::LayerOutput* find_layer(const zarn_gui::PassOutput& out, LayerId layer) {
  for (const auto& l : out.layers) {
    if (l.layer == layer) return &l;
  }
  return nullptr;
}

// A page drawn while the leave step runs is held (invisible, pass discarded) until its layout settles,
// then slides in over 0.26 s from 40 points on the side its direction gives.
TEST(Pages, HeldUntilSettledThenEntersFromTheSide) {
  for (const bool back : {false, true}) {
    zarn_gui::Harness h = zarn_gui::testing::small_harness(0.065);
    struct Seen {
      float opacity;
      bool discarding;
    };
    std::vector<Seen> seen;
    std::optional<LayerId> layer;
    const auto frame = [&](Context& ctx) {
      ctx.memory().insert(Id::of(panel::kDirectionKey), back);
      panel::page(ctx, "options", [&](Region& r) {
        seen.push_back({r.painter().opacity(), ctx.will_discard()});
        layer = r.layer();
        r.allocate_space({120.0F, 80.0F});
      });
      panel::exits(ctx);
    };
    h.run([](Context& ctx) { panel::exits(ctx); });  // the game runs the leave step every pass
    seen.clear();
    h.run(frame);
    ASSERT_FALSE(h.output().discard_reasons.empty());
    ASSERT_GE(seen.size(), 2U);
    EXPECT_EQ(seen.front().opacity, 0.0F);
    EXPECT_TRUE(seen.front().discarding);
    // Entering: 0.065 s a frame from the last held pass, eased 1 − (1 − t)³.
    const float sign = back ? -1.0F : 1.0F;
    for (const float t : {0.25F, 0.5F, 0.75F, 1.0F}) {
      seen.clear();
      h.run(frame);
      ASSERT_TRUE(layer);
      const zarn_gui::LayerOutput* out = find_layer(h.output(), *layer);
      ASSERT_NE(out, nullptr);
      const float eased = 1.0F - std::pow(1.0F - t, 3.0F);
      EXPECT_NEAR(out->transform.translation.x, sign * 40.0F * (1.0F - eased), 1e-3F) << t << " back " << back;
      EXPECT_NEAR(seen.back().opacity, eased, 1e-5F);
    }
  }
}

TEST(Pages, SizeThatKeepsChangingSettlesInItsFifthPass) {
  struct Case {
    std::vector<float> widths;
    std::vector<bool> settled;
  };
  const Case cases[] = {
      {{100, 110, 120, 130, 140, 150}, {false, false, false, false, true, true}},
      {{100, 100.9F}, {false, true}},
      {{100, 101, 101}, {false, false, true}},
  };
  for (const Case& c : cases) {
    zarn_gui::Harness h = zarn_gui::testing::small_harness();
    for (size_t i = 0; i < c.widths.size(); ++i) {
      h.run([&](Context& ctx) {
        panel::settle(ctx, Id::of("p"), Rect::from_min_size({}, {c.widths[i], 50.0F}));
        EXPECT_EQ(panel::settled(ctx, Id::of("p")), c.settled[i]) << "pass " << i << " of " << c.widths.size();
      });
    }
    // A pass without measuring starts over.
    h.run([](Context&) {});
    h.run([](Context& ctx) { EXPECT_FALSE(panel::settled(ctx, Id::of("p"))); });
  }
}

TEST(Pages, FitToScreenShrinksOnlyBelow995Thousandths) {
  const Rect screen = Rect::from_min_size({}, {1000.0F, 800.0F});
  const TSTransform big = panel::fitting(Rect::from_min_size({}, {1000.0F, 100.0F}), screen);
  EXPECT_FLOAT_EQ(big.scaling, 0.98F);
  EXPECT_NEAR(big.translation.x, 500.0F * 0.02F, 1e-4F);
  EXPECT_NEAR(big.translation.y, 400.0F * 0.02F, 1e-4F);
  EXPECT_EQ(panel::fitting(Rect::from_min_size({}, {975.0F, 100.0F}), screen), TSTransform{});
  // The transform stays until replaced; setting it asks for a frame.
  zarn_gui::Harness h = zarn_gui::testing::small_harness();
  const LayerId layer{zarn_gui::Order::Middle, 7};
  h.run([&](Context& ctx) { panel::fit_to_screen(ctx, layer, Rect::from_min_size({}, {1000.0F, 100.0F}), screen); });
  EXPECT_EQ(h.output().repaint_after, 0.0);
  h.run([&](Context& ctx) {
    EXPECT_FLOAT_EQ(panel::fitted(ctx, layer).scaling, 0.98F);
    panel::fit_to_screen(ctx, layer, Rect::from_min_size({}, {1000.0F, 100.0F}), screen);
  });
  EXPECT_FALSE(h.output().repaint_after);
}

// A page or dialog that stops being drawn plays out from its last picture.
TEST(Leaving, PagesSlideAndDialogsSinkWhileFading) {
  struct Case {
    const char* name;
    uint32_t kind;
    bool back;
    double frame;  // seconds a frame
    bool plays;
    TSTransform half;
  };
  const Vec2 pivot{100.0F, 50.0F};
  const float k = 1.0F - 0.03F * 0.125F;
  const Case cases[] = {
      {"page forward", panel::kPage, false, 0.08, true, {1.0F, {-30.0F * 0.125F, 0.0F}}},
      {"page back", panel::kPage, true, 0.08, true, {1.0F, {30.0F * 0.125F, 0.0F}}},
      {"dialog", panel::kDialog, false, 0.065, true, {k, {pivot.x - pivot.x * k, pivot.y + 8.4F * 0.125F - pivot.y * k}}},
      {"stalled", panel::kPage, false, 0.25, false, {}},
  };
  for (const Case& c : cases) {
    zarn_gui::Harness h = zarn_gui::testing::small_harness(c.frame);
    const LayerId layer{zarn_gui::Order::Middle, 42};
    const LayerId going{layer.order, Id{layer.id}.with(panel::kGoingKey).value};
    const auto drawn = [&](Context& ctx) {
      ctx.memory().insert(Id::of(panel::kDirectionKey), c.back);
      ctx.layer_painter(layer).rect_filled(Rect::from_min_size({40, 40}, {120, 80}), {}, {200, 200, 200, 255});
      panel::remember(ctx, layer, c.kind, c.kind == panel::kDialog ? std::optional(pivot) : std::nullopt);
      panel::exits(ctx);
    };
    const auto gone = [&](Context& ctx) { panel::exits(ctx); };
    h.run(drawn);
    h.run(drawn);
    h.run(gone);  // the leave starts
    const zarn_gui::LayerOutput* first = find_layer(h.output(), going);
    ASSERT_EQ(first != nullptr, c.plays) << c.name;
    if (!c.plays) continue;
    EXPECT_FLOAT_EQ(first->opacity, 1.0F) << c.name;
    h.run(gone);  // half way
    const zarn_gui::LayerOutput* half = find_layer(h.output(), going);
    ASSERT_NE(half, nullptr) << c.name;
    EXPECT_NEAR(half->opacity, 0.5F, 1e-5F) << c.name;
    EXPECT_NEAR(half->transform.scaling, c.half.scaling, 1e-6F) << c.name;
    EXPECT_NEAR(half->transform.translation.x, c.half.translation.x, 1e-4F) << c.name;
    EXPECT_NEAR(half->transform.translation.y, c.half.translation.y, 1e-4F) << c.name;
    ASSERT_EQ(half->shapes.shapes().size(), 1U);
    h.run(gone);  // done (a frame to spare for rounding)
    h.run(gone);
    EXPECT_EQ(find_layer(h.output(), going), nullptr) << c.name;
  }
  // At the end a dialog has shrunk by 3 % about its pivot and sunk 8.4 points.
  const panel::Going dialog{0.0, panel::Picture{.kind = panel::kDialog, .pivot = pivot}, false};
  const TSTransform end = panel::leave_transform(dialog, 1.0F);
  EXPECT_FLOAT_EQ(end.scaling, 0.97F);
  EXPECT_NEAR(end.apply(pivot).y - pivot.y, 8.4F, 1e-4F);
  EXPECT_NEAR(end.apply(pivot).x, pivot.x, 1e-4F);
}

TEST(Leaving, EscapeGoesBackOncePerFrame) {
  using zarn_gui::Key;
  using zarn_gui::Modifiers;
  struct Case {
    const char* name;
    Modifiers modifiers;
    bool typing;
    bool popup;
    bool goes;
  };
  const Case cases[] = {
      {"plain", {}, false, false, true},
      {"shift", {.shift = true}, false, false, true},
      {"ctrl", {.ctrl = true}, false, false, false},
      {"command", {.super = true}, false, false, false},
      {"typing", {}, true, false, false},
      {"popup", {}, false, true, false},
  };
  for (const Case& c : cases) {
    zarn_gui::Harness h = zarn_gui::testing::small_harness();
    h.input().keys = {zarn_gui::testing::key_press(Key::Escape, c.modifiers)};
    h.run([&](Context& ctx) {
      ctx.memory().insert(Id::of(panel::kTypingKey), c.typing);
      if (c.popup) ctx.popup_open();
      EXPECT_EQ(panel::escape_goes_back(ctx), c.goes) << c.name;
      EXPECT_FALSE(panel::escape_goes_back(ctx)) << c.name << ": a second reader in the frame";
      // A press that does not go back stays for others.
      EXPECT_EQ(ctx.count_pressed(Key::Escape, c.modifiers), c.goes ? 0 : 1) << c.name;
    });
  }
}

TEST(Leaving, BackButtonSizeAndSound) {
  zarn_gui::Harness h = zarn_gui::testing::small_harness();
  zarn_gui::Response response;
  float lettering = 0.0F;
  const auto body = [&](Context& ctx) {
    ctx.memory().insert(Id::of(zarn_ui::sound::kEnabledKey), true);
    zarn_gui::testing::still_area("back", {10, 10}).show(ctx, [&](Region& r) {
      lettering = panel::back_lettering(r, "BACK")->size().x;
      response = panel::back_button(r, "BACK");
    });
  };
  h.run(body);
  h.run(body);
  EXPECT_FLOAT_EQ(response.rect.width(), lettering + 44.0F);
  EXPECT_FLOAT_EQ(response.rect.height(), 30.0F);
  EXPECT_FALSE(h.context().memory().get<zarn_ui::sound::Sound>(Id::of(zarn_ui::sound::kQueuedKey)));
  zarn_gui::testing::click(h, response.rect.center(), body);
  EXPECT_EQ(h.context().memory().get<zarn_ui::sound::Sound>(Id::of(zarn_ui::sound::kQueuedKey)), zarn_ui::sound::kBack);
}

TEST(Leaving, KeyHintsStartANewRowForAHintThatDoesNotFit) {
  const panel::KeyHint hints[] = {{"Esc", "RESUME"}, {"F9", "PHOTO MODE"}, {"F12", "SCREENSHOT"}};
  for (const float width : {1000.0F, 90.0F}) {
    zarn_gui::Harness h = zarn_gui::testing::small_harness();
    std::vector<Rect> caps;
    h.run([&](Context& ctx) {
      zarn_gui::PaintList list;
      Region region(ctx, {zarn_gui::Order::Middle, 1}, Id::of("hints"), Rect::from_min_size({}, {width, 200.0F}),
                    zarn_gui::Painter(list, Rect::everything()));
      panel::key_hints(region, hints);
      caps.push_back(region.used_rect());
    });
    ASSERT_EQ(caps.size(), 1U);
    // Wide: one row of key caps (22 high); narrow: a row per hint.
    if (width > 500.0F) {
      EXPECT_LT(caps[0].height(), 2.0F * 22.0F);
    } else {
      EXPECT_GE(caps[0].height(), 3.0F * 22.0F);
    }
  }
}

}  // namespace

namespace {

// A real page left for another: its last picture plays out over the new page's entrance.
TEST(Leaving, APageLeftForAnotherPlaysOutBeneathIt) {
  zarn_gui::Harness h = zarn_gui::testing::small_harness(0.04);
  const auto show = [&](Context& ctx, const char* name) {
    panel::page(ctx, name, [&](Region& r) {
      r.painter().rect_filled(Rect::from_min_size(r.cursor(), {100.0F, 40.0F}), {}, {200, 200, 200, 255});
      r.allocate_space({100.0F, 40.0F});
    });
    panel::exits(ctx);
  };
  for (int i = 0; i < 3; ++i) h.run([&](Context& ctx) { show(ctx, "first"); });
  const auto pictures = h.context().memory().get<panel::Exits>(panel::exits_id());
  ASSERT_TRUE(pictures && pictures->pictures.size() == 1U);
  const LayerId first = pictures->pictures[0].layer;
  const LayerId going{first.order, Id{first.id}.with(panel::kGoingKey).value};
  for (int i = 0; i < 3; ++i) {
    h.run([&](Context& ctx) { show(ctx, "second"); });
    const zarn_gui::LayerOutput* out = find_layer(h.output(), going);
    ASSERT_NE(out, nullptr) << "frame " << i;
    EXPECT_FALSE(out->shapes.empty());
    // The new page is painted above the one leaving.
    const auto at = std::find_if(h.output().layers.begin(), h.output().layers.end(),
                                 [&](const auto& l) { return l.layer == going; });
    EXPECT_NE(at + 1, h.output().layers.end());
  }
}

}  // namespace

namespace {

// Item n of a staggered list enters over 0.26 s from since + n × step.
TEST(Pages, StaggeredItemsFollowOneAnother) {
  struct Case {
    uint64_t index;
    double now;
    float opacity;
  };
  const double since = 1.0;
  const float step = 0.035F;
  const Case cases[] = {{0, 1.0, 0.0F}, {0, 1.13, 0.875F}, {2, 1.07, 0.0F}, {2, 1.2, 0.875F}, {3, 2.0, 1.0F}};
  for (const Case& c : cases) {
    zarn_gui::Harness h = zarn_gui::testing::small_harness();
    h.input().time = c.now;
    h.run([&](Context& ctx) {
      zarn_gui::PaintList list;
      Region region(ctx, {zarn_gui::Order::Middle, 1}, Id::of("list"), ctx.screen_rect(),
                    zarn_gui::Painter(list, Rect::everything()));
      const float seen = panel::stagger(region, c.index, since, step, Vec2{0.0F, 12.0F},
                                        [](Region& item) { return item.painter().opacity(); });
      EXPECT_NEAR(seen, c.opacity, 1e-4F) << "item " << c.index << " at " << c.now;
    });
  }
}

}  // namespace
