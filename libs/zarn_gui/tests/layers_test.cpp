// Areas, modals, drop-downs, tooltips, scroll areas and copied layers.
#include <gtest/gtest.h>

#include "zarn_gui/harness.hpp"
#include "zarn_gui/popups.hpp"
#include "zarn_gui/scroll_area.hpp"
#include "zarn_gui/testing/script.hpp"

namespace zarn_gui {
namespace {

TEST(Area, FirstPassMeasuresAndNewAreaFadesInUnlessSwitchedOff) {
  for (const bool fade : {true, false}) {
    Harness harness = testing::small_harness();
    std::vector<bool> sizing;
    Rect shown;
    const auto body = [&](Context& ctx) {
      Area area = Area::anchored(Id::of("panel"), {0.5F, 0.5F});
      area.fade_in = fade;
      const AreaResponse response = area.show(ctx, [&](Region& region) {
        sizing.push_back(ctx.is_sizing_pass());
        region.allocate_space({100, 40});
      });
      shown = response.rect;
    };
    PassOutput first = harness.run(body);
    EXPECT_EQ(sizing, (std::vector<bool>{true, false})) << "the first pass measures and is discarded";
    EXPECT_FALSE(first.discard_reasons.empty());
    EXPECT_EQ(shown, (Rect{{110, 100}, {210, 140}})) << "centred by its measured size";
    float opacity = -1.0F;
    for (const LayerOutput& layer : first.layers) {
      if (layer.layer.order == Order::Middle) opacity = layer.opacity;
    }
    if (fade) {
      EXPECT_LT(opacity, 0.5F) << "a new area fades in";
    } else {
      EXPECT_FLOAT_EQ(opacity, 1.0F);
    }
    for (int i = 0; i < 20; ++i) harness.run(body);
    EXPECT_EQ(sizing.size(), 22U) << "later passes are not sizing passes";
    EXPECT_FLOAT_EQ(harness.output().layers.back().opacity, 1.0F);
    EXPECT_TRUE(harness.output().discard_reasons.empty());
  }
}

TEST(Area, ConstrainedAndOrderedByLayer) {
  Harness harness = testing::small_harness();
  const auto body = [&](Context& ctx) {
    Area low;
    low.id = Id::of("low");
    low.order = Order::Foreground;
    low.fixed_pos = Vec2{300, 230};  // would overflow the screen
    low.fade_in = false;
    const AreaResponse a = low.show(ctx, [](Region& region) { region.allocate_space({50, 50}); });
    if (!a.sizing_pass) {
      EXPECT_EQ(a.rect, (Rect{{270, 190}, {320, 240}})) << "kept within the screen";
    }
    Area back;
    back.id = Id::of("back");
    back.order = Order::Background;
    back.fade_in = false;
    back.show(ctx, [](Region& region) { region.allocate_space({10, 10}); });
  };
  harness.run(body);
  const PassOutput& output = harness.run(body);
  ASSERT_EQ(output.layers.size(), 2U);
  EXPECT_EQ(output.layers[0].layer.order, Order::Background);
  EXPECT_EQ(output.layers[1].layer.order, Order::Foreground);
}

struct TwoModals {
  bool show_upper = true;
  bool upper_has_combo = false;
  ModalResponse lower;
  ModalResponse upper;
  Response under;
  int lower_closes = 0;
  int upper_closes = 0;
  void operator()(Context& ctx) {
    Area base = testing::still_area("base", {0, 0});
    base.show(ctx, [&](Region& region) { under = region.button("under"); });
    lower = Modal{Id::of("lower")}.show(ctx, [](Region& region) { region.allocate_space({100, 100}); });
    lower_closes += lower.should_close;
    if (!show_upper) return;
    upper = Modal{Id::of("upper")}.show(ctx, [&](Region& region) {
      region.allocate_space({60, 40});
      if (upper_has_combo) combo_box(region, Id::of("choice"), "one", 80, [](Region& list) { selectable(list, true, "one"); });
    });
    upper_closes += upper.should_close;
  }
};

TEST(Modal, OnlyTheUpperModalReactsAndBlocksWhatLiesBelow) {
  Harness harness = testing::small_harness();
  TwoModals modals;
  harness.input().pointer = Vec2{5, 5};
  harness.run(std::ref(modals));
  EXPECT_FALSE(modals.under.hovered) << "nothing below a modal gets hover";
  testing::click(harness, {5, 5}, std::ref(modals));
  EXPECT_EQ(modals.upper_closes, 1) << "the upper modal's backdrop took the click";
  EXPECT_EQ(modals.lower_closes, 0);
  EXPECT_FALSE(modals.under.hovered);
  harness.input().keys = {testing::key_press(Key::Escape)};
  harness.run(std::ref(modals));
  EXPECT_EQ(modals.upper_closes, 2);
  EXPECT_EQ(modals.lower_closes, 0);
  harness.input().keys = {testing::key_press(Key::Escape, {.ctrl = true})};
  harness.run(std::ref(modals));
  EXPECT_EQ(modals.upper_closes, 2) << "Ctrl+Escape is not a close";
  harness.run([](Context& ctx) { Modal::request_close(ctx, Id::of("upper")); });
  harness.run(std::ref(modals));
  EXPECT_EQ(modals.upper_closes, 3) << "a close request from inside";

  // With the upper one gone, the lower one is on top from its second pass without it.
  modals.show_upper = false;
  harness.input().keys = {testing::key_press(Key::Escape)};
  harness.run(std::ref(modals));
  EXPECT_EQ(modals.lower_closes, 0) << "in the first pass the upper modal was still on top";
  harness.input().keys = {testing::key_press(Key::Escape)};
  harness.run(std::ref(modals));
  EXPECT_EQ(modals.lower_closes, 1);
}

TEST(Modal, OpenDropDownKeepsEscape) {
  Harness harness = testing::small_harness();
  TwoModals modals;
  modals.upper_has_combo = true;
  harness.run(std::ref(modals));
  harness.run(std::ref(modals));
  const Rect combo = harness.context().read_response(Id::of("choice"))->rect;
  testing::click(harness, combo.center(), std::ref(modals));
  harness.run(std::ref(modals));
  EXPECT_TRUE(harness.context().any_popup_open());
  harness.input().keys = {testing::key_press(Key::Escape)};
  harness.run(std::ref(modals));
  EXPECT_EQ(modals.upper_closes, 0) << "the drop-down took Escape";
  harness.run(std::ref(modals));
  EXPECT_FALSE(harness.context().any_popup_open()) << "and closed";
  harness.input().keys = {testing::key_press(Key::Escape)};
  harness.run(std::ref(modals));
  EXPECT_EQ(modals.upper_closes, 1);
}

TEST(DropDown, ItemClickClosesAndOutsideClickCloses) {
  Harness harness = testing::small_harness();
  int chosen = -1;
  Response combo;
  const auto body = [&](Context& ctx) {
    Area area = testing::still_area("form", {10, 10});
    area.show(ctx, [&](Region& region) {
      combo = combo_box(region, Id::of("pick"), "pick", 100, [&](Region& list) {
        for (int i = 0; i < 3; ++i) {
          if (selectable(list, chosen == i, "item " + std::to_string(i)).clicked) chosen = i;
        }
      });
    });
  };
  harness.run(body);
  testing::click(harness, combo.rect.center(), body);
  harness.run(body);
  ASSERT_TRUE(harness.context().any_popup_open());
  // The list sits below the button; its second item is one row further down.
  const float row = harness.context().style()->spacing.interact_size.y + harness.context().style()->spacing.item_spacing.y;
  testing::click(harness, {combo.rect.min.x + 20, combo.rect.max.y + 2 + 6 + row * 1.5F}, body);
  EXPECT_EQ(chosen, 1);
  harness.run(body);
  harness.run(body);
  EXPECT_FALSE(harness.context().any_popup_open());
  testing::click(harness, combo.rect.center(), body);
  harness.run(body);
  ASSERT_TRUE(harness.context().any_popup_open());
  testing::click(harness, {300, 230}, body);
  harness.run(body);
  EXPECT_FALSE(harness.context().any_popup_open());
  EXPECT_EQ(chosen, 1);
}

TEST(Tooltip, WaitsItsDelayThenShowsBelowAtItsGap) {
  Harness harness = testing::small_harness(0.1);
  std::optional<Rect> tip;
  Response widget;
  const auto body = [&](Context& ctx) {
    Area area = testing::still_area("form", {10, 10});
    area.show(ctx, [&](Region& region) { widget = region.button("hover me"); });
    tip = Tooltip{.placement = TipPlacement::Below, .gap = 4.0F}.show(ctx, widget, [](Region& region) { region.label("tip"); });
  };
  harness.run(body);
  harness.run(body);
  harness.input().pointer = widget.rect.center();
  std::vector<bool> shown;
  for (int i = 0; i < 8; ++i) {
    harness.run(body);
    shown.push_back(tip.has_value());
  }
  // 0.1 s a frame: hovered from the first of these frames, shown once 0.5 s have passed.
  EXPECT_EQ(shown, (std::vector<bool>{false, false, false, false, false, true, true, true}));
  ASSERT_TRUE(tip);
  EXPECT_FLOAT_EQ(tip->min.y, widget.rect.max.y + 4.0F);
  EXPECT_FLOAT_EQ(tip->min.x, widget.rect.min.x);
}

TEST(Tooltip, NextTipWithinGraceShowsAtOnce) {
  Harness harness = testing::small_harness(0.1);
  std::optional<Rect> tip;
  Response a;
  Response b;
  const auto body = [&](Context& ctx) {
    Area area = testing::still_area("form", {10, 10});
    area.show(ctx, [&](Region& region) {
      a = region.button("first");
      b = region.button("second");
    });
    const Tooltip rule{.delay = 0.5, .grace = 0.2};
    const auto text = [](Region& region) { region.label("tip"); };
    tip = rule.show(ctx, a, text);
    if (!tip) tip = rule.show(ctx, b, text);
  };
  harness.run(body);
  harness.input().pointer = a.rect.center();
  for (int i = 0; i < 7; ++i) harness.run(body);
  ASSERT_TRUE(tip);
  harness.input().pointer = b.rect.center();
  harness.run(body);
  EXPECT_TRUE(tip) << "within the grace period";
  harness.input().pointer = Vec2{300, 230};
  for (int i = 0; i < 4; ++i) harness.run(body);
  harness.input().pointer = a.rect.center();
  harness.run(body);
  EXPECT_FALSE(tip) << "after the grace period the delay applies again";
}

TEST(Tooltip, BesideFallsBackRightLeftBelowAndFollowsThePointer) {
  const Rect screen{{0, 0}, {300, 200}};
  const Vec2 size{80, 30};
  struct Case {
    Rect widget;
    Vec2 expected;
  };
  const Case cases[] = {
      {{{50, 50}, {100, 70}}, {104, 50}},    // room on the right
      {{{200, 50}, {250, 70}}, {116, 50}},   // on the left
      {{{10, 50}, {290, 70}}, {10, 74}},     // below
  };
  const Tooltip beside{.placement = TipPlacement::Beside, .gap = 4.0F};
  for (const Case& c : cases) EXPECT_EQ(beside.place(c.widget, std::nullopt, size, screen).min, c.expected);
  const Tooltip follow{.placement = TipPlacement::FollowPointer, .gap = 24.0F};
  EXPECT_EQ(follow.place({{0, 0}, {10, 10}}, Vec2{100, 60}, size, screen).min, (Vec2{100, 84}));
  EXPECT_EQ(follow.place({{0, 0}, {10, 10}}, Vec2{290, 190}, size, screen).min, (Vec2{220, 170})) << "kept on the screen";
}

struct Scrolled {
  float rows_height = 400.0F;
  std::optional<float> reveal_at;
  ScrollOutput out;
  void operator()(Context& ctx) {
    Area area = testing::still_area("scroller", {0, 0});
    area.show(ctx, [&](Region& region) {
      ScrollArea scroll;
      scroll.max_height = 100.0F;
      scroll.max_width = 200.0F;
      out = scroll.show(region, [&](Region& inner) {
        inner.allocate_space({150, rows_height});
        if (reveal_at) {
          // A 6-point row whose bottom lies 3 points below the viewport, grown by 7 points.
          const Rect row = Rect::from_min_size({out.inner_rect.min.x, out.inner_rect.max.y - 3.0F}, {150, 6});
          ctx.scroll_to_rect(row.expand(7.0F));
        }
      });
    });
  }
};

TEST(ScrollArea, WrittenOffsetShowsNextFrameAndRevealScrollsJustEnough) {
  Harness harness = testing::small_harness();
  Scrolled scrolled;
  for (int i = 0; i < 3; ++i) harness.run(std::ref(scrolled));
  EXPECT_EQ(scrolled.out.state.offset, (Vec2{0, 0}));
  EXPECT_FLOAT_EQ(scrolled.out.content_size.y, 400.0F);
  EXPECT_FLOAT_EQ(scrolled.out.inner_rect.height(), 100.0F);
  ScrollArea::store(harness.context(), scrolled.out.id, {{0, 50}, {}});
  harness.run(std::ref(scrolled));
  EXPECT_FLOAT_EQ(scrolled.out.state.offset.y, 50.0F) << "the written offset shows in the next frame";
  harness.run(std::ref(scrolled));
  EXPECT_FLOAT_EQ(scrolled.out.state.offset.y, 50.0F);
  EXPECT_EQ(ScrollArea::load(harness.context(), scrolled.out.id)->offset.y, 50.0F);

  scrolled.reveal_at = 0.0F;
  harness.run(std::ref(scrolled));
  EXPECT_FLOAT_EQ(scrolled.out.state.offset.y, 60.0F) << "3 points below with a 7-point margin: 10 points";
  scrolled.reveal_at.reset();
  harness.run(std::ref(scrolled));
  EXPECT_FLOAT_EQ(scrolled.out.state.offset.y, 60.0F) << "and it stays";
}

TEST(ScrollArea, ScrollIntoViewActionRevealsItsWidget) {
  Harness harness = testing::small_harness();
  ScrollOutput out;
  Response row;
  const auto body = [&](Context& ctx) {
    Area area = testing::still_area("list", {0, 0});
    area.show(ctx, [&](Region& region) {
      ScrollArea scroll;
      scroll.max_height = 100.0F;
      out = scroll.show(region, [&](Region& inner) {
        for (int i = 0; i < 20; ++i) {
          const Response r = inner.allocate_with_id(Id::of("row").with(uint64_t(i)), {100, 20}, Sense::clicks());
          if (i == 15) row = r;
        }
      });
    });
  };
  for (int i = 0; i < 3; ++i) harness.run(body);
  EXPECT_FLOAT_EQ(out.state.offset.y, 0.0F);
  harness.context().push_action({Action::ScrollIntoView, Id::of("row").with(uint64_t{15})});
  harness.run(body);
  harness.run(body);
  EXPECT_GE(row.rect.min.y, out.inner_rect.min.y);
  EXPECT_LE(row.rect.max.y, out.inner_rect.max.y + 0.01F) << "the row shows whole, at the bottom edge";
  EXPECT_NEAR(row.rect.max.y, out.inner_rect.max.y, 0.01F);
}

TEST(ScrollArea, BarsExistOnlyOnOverflow) {
  for (const float content : {50.0F, 400.0F}) {
    Harness harness = testing::small_harness();
    Scrolled scrolled;
    scrolled.rows_height = content;
    for (int i = 0; i < 3; ++i) harness.run(std::ref(scrolled));
    EXPECT_EQ(scrolled.out.vertical_bar.has_value(), content > 100.0F) << content;
    EXPECT_FALSE(scrolled.out.horizontal_bar);
    EXPECT_FLOAT_EQ(scrolled.out.inner_rect.height(), std::min(content, 100.0F)) << "a short content shrinks the area";
  }
}

TEST(Layers, CopiedShapesRepaintElsewhereWithTransformAndOpacity) {
  Harness harness = testing::small_harness();
  const LayerId source{Order::Middle, 1};
  const LayerId copy{Order::Foreground, 2};
  const PassOutput& output = harness.run([&](Context& ctx) {
    Painter painter = ctx.layer_painter(source);
    painter.rect_filled({{0, 0}, {10, 10}}, {}, Color32::white());
    painter.circle_filled({20, 20}, 5, Color32::white());
    const PaintList shapes = ctx.layer_shapes(source);
    EXPECT_EQ(shapes.shapes().size(), 2U);
    ctx.repaint(copy, shapes, {2.0F, {100, 0}}, 0.5F);
    ctx.move_to_top(source);
  });
  ASSERT_EQ(output.layers.size(), 2U);
  EXPECT_EQ(output.layers[1].layer, copy);
  EXPECT_TRUE(output.layers[1].shapes == output.layers[0].shapes);
  EXPECT_EQ(output.layers[1].transform, (TSTransform{2.0F, {100, 0}}));
  EXPECT_FLOAT_EQ(output.layers[1].opacity, 0.5F);
}

TEST(Layers, MovedToTopPaintsAboveItsOrder) {
  Harness harness = testing::small_harness();
  bool raise = false;
  const auto body = [&](Context& ctx) {
    ctx.layer_painter({Order::Middle, 1}).rect_filled({{0, 0}, {1, 1}}, {}, Color32::white());
    ctx.layer_painter({Order::Middle, 2}).rect_filled({{0, 0}, {1, 1}}, {}, Color32::white());
    ctx.layer_painter({Order::Tooltip, 3}).rect_filled({{0, 0}, {1, 1}}, {}, Color32::white());
    if (raise) ctx.move_to_top({Order::Middle, 1});
  };
  EXPECT_EQ(harness.run(body).layers[0].layer.id, 1U);
  raise = true;
  const PassOutput& output = harness.run(body);
  EXPECT_EQ(output.layers[0].layer.id, 2U);
  EXPECT_EQ(output.layers[1].layer.id, 1U);
  EXPECT_EQ(output.layers[2].layer.order, Order::Tooltip) << "still below a higher order";
  raise = false;
  EXPECT_EQ(harness.run(body).layers[1].layer.id, 1U) << "it stays on top";
}

}  // namespace
}  // namespace zarn_gui
