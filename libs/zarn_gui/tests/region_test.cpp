// Regions: layouts, hits of overlapping widgets and transformed layers, keyboard focus and keys.
#include <gtest/gtest.h>

#include <SDL_scancode.h>

#include "zarn_gui/harness.hpp"
#include "zarn_gui/popups.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/testing/script.hpp"

namespace zarn_gui {
namespace {

constexpr LayerId kLayer{Order::Middle, 1};

Region region_of(Context& ctx, Rect rect, Layout layout = {}, LayerId layer = kLayer) {
  return Region(ctx, layer, Id::of("region").with(layer.id), rect, ctx.layer_painter(layer), layout);
}

TEST(Layout, PlacesItemsByDirectionAlignmentAndWrapping) {
  Harness harness = testing::small_harness();
  harness.run([](Context& ctx) {
    {
      Region row = region_of(ctx, {{0, 0}, {200, 26}}, Layout::right_to_left());
      const Rect first = row.allocate_space({50, 10});
      const Rect second = row.allocate_space({50, 10});
      row.allocate_space({50, 10});
      EXPECT_FLOAT_EQ(first.min.x, 150.0F) << "right to left starts at the right edge";
      EXPECT_FLOAT_EQ(second.max.x, 150.0F - row.style().spacing.item_spacing.x);
      EXPECT_FLOAT_EQ(row.cursor().x, 200.0F - 3 * (50.0F + row.style().spacing.item_spacing.x));
    }
    {
      Region row = region_of(ctx, {{0, 100}, {200, 126}}, Layout::left_to_right(Align::Center));
      EXPECT_FLOAT_EQ(row.allocate_space({10, 10}).min.y, 108.0F) << "centred in a 26-point row";
      Region top = region_of(ctx, {{0, 100}, {200, 126}}, Layout::left_to_right(Align::Min));
      EXPECT_FLOAT_EQ(top.allocate_space({10, 10}).min.y, 100.0F);
      Region bottom = region_of(ctx, {{0, 100}, {200, 126}}, Layout::left_to_right(Align::Max));
      EXPECT_FLOAT_EQ(bottom.allocate_space({10, 10}).min.y, 116.0F);
    }
    {
      Region wrapped = region_of(ctx, {{0, 0}, {100, 200}}, Layout::left_to_right(Align::Min).with_wrap());
      const Rect a = wrapped.allocate_space({60, 10});
      const Rect b = wrapped.allocate_space({60, 10});
      const Rect c = wrapped.allocate_space({30, 10});
      EXPECT_EQ(a.min, (Vec2{0, 0}));
      EXPECT_FLOAT_EQ(b.min.x, 0.0F) << "what does not fit starts a new row";
      const Spacing& spacing = wrapped.style().spacing;
      EXPECT_FLOAT_EQ(b.min.y, spacing.interact_size.y + spacing.item_spacing.y);
      EXPECT_FLOAT_EQ(c.min.x, 60.0F + spacing.item_spacing.x) << "what fits stays on the row";
      EXPECT_FLOAT_EQ(c.min.y, b.min.y);
      EXPECT_EQ(wrapped.used_rect(), a.union_with(b).union_with(c));
      Region unwrapped = region_of(ctx, {{0, 0}, {100, 200}}, Layout::left_to_right(Align::Min));
      unwrapped.allocate_space({60, 10});
      EXPECT_FLOAT_EQ(unwrapped.allocate_space({60, 10}).min.y, 0.0F) << "without wrapping the row overflows";
    }
    {
      Region column = region_of(ctx, {{10, 10}, {110, 200}}, Layout::top_down(Align::Center));
      const Rect a = column.allocate_space({40, 20});
      EXPECT_EQ(a, (Rect{{40, 10}, {80, 30}}));
      EXPECT_FLOAT_EQ(column.cursor().y, 30.0F + column.style().spacing.item_spacing.y);
      EXPECT_EQ(column.available_rect(), (Rect{{10, column.cursor().y}, {110, 200}}));
      // A scope takes the space its content used; a frame adds its margins.
      const Rect before = column.available_rect();
      column.scope([](Region& inner) { inner.allocate_space({20, 15}); });
      EXPECT_FLOAT_EQ(column.cursor().y, before.min.y + 15.0F + column.style().spacing.item_spacing.y);
      const float y = column.cursor().y;
      column.frame(Frame{Margin::same(5), {1, 2, 3, 255}, {}, {}}, [](Region& inner) { inner.allocate_space({20, 10}); });
      EXPECT_FLOAT_EQ(column.cursor().y, y + 20.0F + column.style().spacing.item_spacing.y);
      column.set_width(50.0F);
      EXPECT_FLOAT_EQ(column.max_rect().width(), 50.0F);
      EXPECT_GE(column.used_rect().width(), 50.0F);
    }
  });
}

TEST(Hits, LaterWidgetAndHigherLayerTakeThePointer) {
  Harness harness = testing::small_harness();
  int earlier = 0;
  int later = 0;
  int below = 0;
  bool hovered_earlier = false;
  const auto body = [&](Context& ctx) {
    // The foreground layer is registered first but paints above the middle one.
    Region top = region_of(ctx, ctx.screen_rect(), {}, {Order::Foreground, 5});
    Region region = region_of(ctx, ctx.screen_rect());
    if (region.interact({{100, 100}, {150, 150}}, Id::of("below"), Sense::clicks()).clicked) ++below;
    if (top.interact({{0, 0}, {60, 60}}, Id::of("upper"), Sense::hover()).clicked) ++below;
    const Response a = region.interact({{0, 0}, {50, 50}}, Id::of("earlier"), Sense::clicks());
    const Response b = region.interact({{20, 20}, {70, 70}}, Id::of("later"), Sense::clicks());
    hovered_earlier = a.hovered;
    earlier += a.clicked;
    later += b.clicked;
  };
  testing::click(harness, {30, 30}, body);
  EXPECT_EQ(later, 0) << "the foreground layer covers both";
  EXPECT_EQ(earlier, 0);
  testing::click(harness, {65, 65}, body);
  EXPECT_EQ(later, 1);
  testing::click(harness, {45, 45}, body);
  EXPECT_EQ(later, 1) << "the foreground layer again";
  // A press that ends off the widget is no click.
  harness.input().pointer = Vec2{120, 120};
  harness.run(body);
  harness.input().buttons[0] = true;
  harness.run(body);
  harness.input().pointer = Vec2{200, 200};
  harness.input().buttons[0] = false;
  harness.run(body);
  EXPECT_EQ(below, 0);
  EXPECT_FALSE(hovered_earlier);
}

TEST(Hits, TransformedShapesPaintMovedButTakeClicksWhereTheyWere) {
  for (const bool whole_layer : {true, false}) {
    Harness harness = testing::small_harness();
    constexpr LayerId kMoved{Order::Middle, 9};
    int clicks = 0;
    const auto body = [&](Context& ctx) {
      Region region = region_of(ctx, ctx.screen_rect(), {}, kMoved);
      const auto widget = [&](Region& r) {
        const Response response = r.allocate_with_id(Id::of("moved"), {30, 30}, Sense::clicks());
        r.painter().rect_filled(response.rect, {}, Color32::white());
        clicks += response.clicked;
      };
      if (whole_layer) {
        widget(region);
        ctx.set_layer_transform(kMoved, {1.0F, {40.0F, 0.0F}});
      } else {
        region.with_visual_transform({1.0F, {40.0F, 0.0F}}, widget);
      }
    };
    testing::click(harness, {15, 15}, body);
    EXPECT_EQ(clicks, 1) << "the untransformed rectangle takes the click";
    testing::click(harness, {55, 15}, body);
    EXPECT_EQ(clicks, 1) << "the painted place does not";
    const PassOutput& output = harness.output();
    float min_x = 1e9F;
    float max_x = -1e9F;
    for (const DrawList& list : output.draw_lists) {
      for (const auto& vertex : list.vertices) {
        min_x = std::min(min_x, vertex.pos[0]);
        max_x = std::max(max_x, vertex.pos[0]);
      }
    }
    EXPECT_NEAR(min_x, 40.0F, 1.0F) << "painted 40 points right";
    EXPECT_NEAR(max_x, 70.0F, 1.0F);
  }
}

struct Buttons {
  std::vector<Response> responses;
  std::vector<int> gained;
  std::vector<int> clicks;
  bool second_disabled = false;
  void operator()(Context& ctx) {
    gained.resize(4);
    clicks.resize(4);
    responses.clear();
    // A row of three buttons and, below the first, a fourth.
    Region row = region_of(ctx, {{0, 0}, {320, 40}}, Layout::left_to_right());
    for (int i = 0; i < 3; ++i) {
      if (i == 1 && second_disabled) {
        row.scope([&](Region& inner) {
          inner.set_enabled(false);
          responses.push_back(inner.button("two"));
        });
        // The disabled button's focus proxy: an explicit id over its rectangle.
        responses.back() = row.interact(responses.back().rect, responses.back().id.with("proxy"), Sense::focus_only());
      } else {
        responses.push_back(row.button(i == 0 ? "one" : i == 1 ? "two" : "three"));
      }
    }
    Region below = region_of(ctx, {{0, 60}, {320, 100}}, Layout::left_to_right(), {Order::Middle, 2});
    responses.push_back(below.button("four"));
    for (size_t i = 0; i < responses.size(); ++i) {
      gained[i] += responses[i].gained_focus;
      clicks[i] += responses[i].clicked;
    }
  }
  int focused() const {
    for (size_t i = 0; i < responses.size(); ++i) {
      if (responses[i].has_focus) return static_cast<int>(i);
    }
    return -1;
  }
};

TEST(Focus, TabCyclesArrowsMoveSpatiallyAndKeysClick) {
  Harness harness = testing::small_harness();
  Buttons buttons;
  const auto frame = [&](std::vector<KeyEvent> keys) {
    harness.input().keys = std::move(keys);
    harness.run(std::ref(buttons));
    return buttons.focused();
  };
  EXPECT_EQ(frame({}), -1);
  EXPECT_EQ(frame({testing::key_press(Key::Tab)}), 0) << "Tab from nothing focuses the first widget";
  EXPECT_EQ(buttons.gained[0], 1);
  EXPECT_EQ(frame({}), 0);
  EXPECT_EQ(buttons.gained[0], 1) << "gained holds in one pass";
  EXPECT_EQ(frame({testing::key_press(Key::Tab, {.shift = true})}), 3) << "Shift+Tab from the first wraps to the last";
  EXPECT_TRUE(buttons.responses[3].gained_focus);
  EXPECT_EQ(frame({testing::key_press(Key::ArrowUp)}), 0) << "up: the nearest widget above";
  EXPECT_EQ(frame({testing::key_press(Key::ArrowRight)}), 1) << "right: the nearest widget on the right";
  EXPECT_EQ(frame({testing::key_press(Key::ArrowRight)}), 2);
  EXPECT_EQ(frame({testing::key_press(Key::ArrowRight)}), 2) << "nothing further right";
  EXPECT_EQ(frame({testing::key_press(Key::Tab)}), 3);
  EXPECT_EQ(frame({testing::key_press(Key::Tab)}), 0);
  EXPECT_EQ(buttons.gained[0], 3) << "once for each time it gained focus";
  EXPECT_EQ(frame({testing::key_press(Key::Enter)}), 0);
  EXPECT_EQ(frame({testing::key_press(Key::Space)}), 0);
  EXPECT_EQ(buttons.clicks[0], 2) << "Enter and Space click the focused widget";
  harness.context().push_action({Action::Click, buttons.responses[2].id});
  frame({});
  EXPECT_EQ(buttons.clicks[2], 1) << "a controller's click action";
  harness.context().request_focus(buttons.responses[3].id);
  EXPECT_EQ(frame({}), 3);
  EXPECT_EQ(buttons.gained[3], 3);
}

TEST(Focus, DisabledButtonsProxyTakesFocus) {
  Harness harness = testing::small_harness();
  Buttons buttons;
  buttons.second_disabled = true;
  harness.run(std::ref(buttons));
  harness.input().keys = {testing::key_press(Key::Tab)};
  harness.run(std::ref(buttons));
  harness.input().keys = {testing::key_press(Key::Tab)};
  harness.run(std::ref(buttons));
  EXPECT_EQ(buttons.focused(), 1);
  EXPECT_EQ(buttons.responses[1].id, Id::of("region").with(uint64_t{1}).with("child").with(uint64_t{1}).with(uint64_t{0}).with("proxy"))
      << "the proxy, not the button";
  // The button itself is disabled: it never takes focus.
  Buttons plain;
  plain.second_disabled = true;
  auto other = testing::small_harness();
  other.run(std::ref(plain));
  for (int i = 0; i < 4; ++i) {
    other.input().keys = {testing::key_press(Key::Tab)};
    other.run(std::ref(plain));
  }
  EXPECT_EQ(plain.gained[1], 1) << "only the proxy";
}

TEST(KeyEvents, ConsumeTakesEveryMatchingPress) {
  Harness harness = testing::small_harness();
  harness.input().keys = {testing::key_press(Key::PageDown), testing::key_release(Key::PageDown), testing::key_press(Key::PageDown), testing::key_press(Key::PageDown, {.ctrl = true})};
  harness.run([](Context& ctx) {
    EXPECT_EQ(ctx.count_pressed(Key::PageDown), 2);
    EXPECT_EQ(ctx.consume_key(Key::PageDown), 2) << "one consume takes both presses";
    EXPECT_EQ(ctx.count_pressed(Key::PageDown), 0);
    EXPECT_EQ(ctx.consume_key(Key::PageDown), 0);
    EXPECT_EQ(ctx.count_pressed(Key::PageDown, {.ctrl = true}), 1) << "other modifiers are another key";
  });
  harness.context().push_key(testing::key_press(Key::F5));
  harness.run([](Context& ctx) { EXPECT_EQ(ctx.count_pressed(Key::F5), 1) << "a synthetic press"; });
  harness.run([](Context& ctx) { EXPECT_EQ(ctx.count_pressed(Key::F5), 0); });
}

TEST(KeyEvents, ConsumedEscapeReachesNeitherTextFieldNorLaterReader) {
  for (const bool consume : {false, true}) {
    Harness harness = testing::small_harness();
    std::string text = "abc";
    int later = -1;
    Response field;
    const auto body = [&](Context& ctx) {
      Area area = testing::still_area("form", {0, 0});
      area.show(ctx, [&](Region& region) {
        if (consume) ctx.consume_key(Key::Escape);
        field = TextField{.hint = "name", .width = 200.0F}.show(region, text);
        later = ctx.count_pressed(Key::Escape);
      });
    };
    harness.run(body);
    testing::click(harness, {190, 8}, body);  // the caret goes to the end
    ASSERT_TRUE(field.has_focus);
    harness.input().text = "xyz";
    harness.run(body);
    EXPECT_EQ(text, "abcxyz");
    harness.input().keys = {testing::key_press(Key::Escape)};
    harness.run(body);
    harness.input().keys = {testing::key_release(Key::Escape)};
    harness.run(body);
    if (consume) {
      EXPECT_EQ(text, "abcxyz") << "the field never saw Escape";
      EXPECT_EQ(later, 0);
      EXPECT_TRUE(field.has_focus);
    } else {
      EXPECT_EQ(text, "abc") << "Escape reverts the field's edit";
    }
  }
}

TEST(Hits, PointingHandOverEnabledInteractiveWidgets) {
  Harness harness = testing::small_harness();
  auto style = std::make_shared<Style>(*harness.context().style());
  style->visuals.interact_cursor = Cursor::PointingHand;
  harness.context().set_style(style);
  const auto body = [](Context& ctx) {
    Region region = region_of(ctx, {{0, 0}, {300, 200}});
    region.button("enabled");
    region.label("label");
    region.scope([](Region& off) {
      off.set_enabled(false);
      off.button("disabled");
    });
  };
  harness.run(body);
  const Rect enabled = harness.context().read_response(Id::of("region").with(kLayer.id).with(uint64_t{0}))->rect;
  struct Case {
    Vec2 at;
    Cursor cursor;
  };
  const float row = enabled.height() + harness.context().style()->spacing.item_spacing.y;
  for (const Case& c : {Case{enabled.center(), Cursor::PointingHand}, Case{{5, row + 5}, Cursor::Default},
                        Case{{5, 2 * row + 5}, Cursor::Default}, Case{{250, 190}, Cursor::Default}}) {
    harness.input().pointer = c.at;
    harness.run(body);
    EXPECT_EQ(harness.run(body).cursor, c.cursor) << c.at.x << ", " << c.at.y;
  }
}

TEST(Accessibility, ButtonNodeHasItsLabelAndBounds) {
  Harness harness = testing::small_harness();
  Response button;
  const PassOutput& output = harness.run([&](Context& ctx) {
    Region region = region_of(ctx, {{10, 20}, {300, 200}});
    region.label("Caption");
    button = region.button("Launch");
  });
  const auto node = std::find_if(output.access_nodes.begin(), output.access_nodes.end(),
                                 [&](const AccessNode& n) { return n.id == button.id; });
  ASSERT_NE(node, output.access_nodes.end());
  EXPECT_EQ(node->role, Role::Button);
  EXPECT_EQ(node->label, "Launch");
  EXPECT_EQ(node->bounds, button.rect);
  EXPECT_FALSE(node->states.disabled);
  EXPECT_EQ(output.access_nodes.front().role, Role::Label);
}

}  // namespace
}  // namespace zarn_gui
