// The context's own services: ids and per-id memory, key names, discarded passes, hooks, animations
// and the shared style.
#include <gtest/gtest.h>

#include <imgui.h>

#include <set>

#include "zarn_gui/harness.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/testing/script.hpp"

namespace zarn_gui {
namespace {

TEST(Memory, ValueOfAnotherTypeReadsAsAbsent) {
  Memory memory;
  const Id key = Id::of("zarn_gui::test").with("count");
  EXPECT_FALSE(memory.get<int>(key));
  memory.insert(key, 7);
  EXPECT_EQ(memory.get<int>(key), 7);
  EXPECT_FALSE(memory.get<float>(key)) << "an int is no float";
  EXPECT_FALSE(memory.take<double>(key));
  EXPECT_EQ(memory.get<int>(key), 7) << "a failed take leaves the value";
  EXPECT_EQ(memory.get_or_insert<std::string>(key, "text"), "text") << "a value of another type is replaced";
  EXPECT_EQ(memory.take<std::string>(key), "text");
  EXPECT_FALSE(memory.get<std::string>(key));
}

TEST(Id, ChildrenDependOnParentAndKey) {
  const Id root = Id::of("root");
  EXPECT_EQ(root, Id::of("root"));
  std::set<uint64_t> seen = {root.value,
                             Id::of("other").value,
                             root.with("a").value,
                             root.with("b").value,
                             Id::of("other").with("a").value,
                             root.with(uint64_t{1}).value,
                             root.with(uint64_t{2}).value,
                             root.with(1, 2).value,
                             root.with(2, 1).value};
  EXPECT_EQ(seen.size(), 9U);
  EXPECT_FALSE(Id::of("").is_null());
}

TEST(KeyNames, ReadBothWays) {
  EXPECT_EQ(key_from_code("KeyA"), Key::KeyA);
  EXPECT_EQ(key_from_code("arrowup"), Key::ArrowUp) << "letter case does not matter";
  EXPECT_EQ(key_from_code("F12"), Key::F12);
  EXPECT_FALSE(key_from_code(""));
  EXPECT_FALSE(key_from_code("Key"));
  std::set<std::string_view> names;
  for (const KeyName& name : key_names()) {
    EXPECT_EQ(key_from_code(name.code), name.key) << name.code;
    EXPECT_EQ(code_of(name.key), name.code);
    names.insert(name.code);
  }
  EXPECT_EQ(names.size(), key_names().size());
  EXPECT_EQ(key_of_scancode(41), Key::Escape);
  EXPECT_FALSE(key_of_scancode(0));
}

TEST(DiscardedPass, BodyRunsAgainOnceAndItsFirstOutputIsDropped) {
  Harness harness = testing::small_harness();
  std::vector<std::pair<uint64_t, uint32_t>> passes;
  int clicks = 0;
  bool discard = true;
  const auto body = [&](Context& ctx) {
    passes.emplace_back(ctx.pass(), ctx.pass_in_frame());
    Painter painter = ctx.layer_painter({Order::Background, 1});
    painter.rect_filled({{0, 0}, {10, 10}}, {}, ctx.pass_in_frame() == 0 ? Color32{255, 0, 0, 255} : Color32{0, 0, 255, 255});
    Region region(ctx, {Order::Middle, 2}, Id::of("region"), {{0, 0}, {100, 100}}, ctx.layer_painter({Order::Middle, 2}));
    if (region.interact({{0, 0}, {100, 100}}, Id::of("target"), Sense::clicks()).clicked) ++clicks;
    if (discard) {
      EXPECT_FALSE(ctx.will_discard() && ctx.pass_in_frame() == 0);
      ctx.request_discard("first");
      ctx.request_discard("second");
      EXPECT_EQ(ctx.will_discard(), ctx.pass_in_frame() == 0) << "a request in the repeat has no effect";
    }
  };
  harness.input().pointer = Vec2{50, 50};
  harness.run(body);
  harness.input().buttons[0] = true;
  harness.run(body);
  harness.input().buttons[0] = false;
  const PassOutput& output = harness.run(body);
  EXPECT_EQ(clicks, 1) << "the release is seen by the first pass only";
  ASSERT_EQ(passes.size(), 6U);
  for (size_t i = 0; i < passes.size(); i += 2) {
    EXPECT_EQ(passes[i].second, 0U);
    EXPECT_EQ(passes[i + 1].second, 1U);
    EXPECT_EQ(passes[i + 1].first, passes[i].first + 1);
  }
  EXPECT_EQ(output.discard_reasons, (std::vector<std::string>{"first", "second"}));
  ASSERT_FALSE(output.layers.empty());
  const auto* rect = std::get_if<RectShape>(&output.layers[0].shapes.shapes()[0].shape.kind);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->fill, (Color32{0, 0, 255, 255})) << "only the repeat's output is kept";

  discard = false;
  passes.clear();
  EXPECT_TRUE(harness.run(body).discard_reasons.empty());
  EXPECT_EQ(passes.size(), 1U);
}

TEST(Context, HooksRunAtEveryPassStartAndReplaceByName) {
  Harness harness = testing::small_harness();
  std::vector<std::string> calls;
  harness.context().on_begin_pass("a", [&](Context&) { calls.push_back("a1"); });
  harness.context().on_begin_pass("b", [&](Context&) { calls.push_back("b"); });
  harness.context().on_begin_pass("a", [&](Context&) { calls.push_back("a2"); });
  harness.run([&](Context&) { calls.push_back("body"); });
  EXPECT_EQ(calls, (std::vector<std::string>{"a2", "b", "body"}));
}

TEST(Animation, EasesOverItsDuration) {
  EXPECT_FLOAT_EQ(ease(Ease::CubicOut, 0.5F), 0.875F);
  EXPECT_FLOAT_EQ(ease(Ease::Linear, 0.5F), 0.5F);
  EXPECT_FLOAT_EQ(ease(Ease::CubicOut, 2.0F), 1.0F);
  EXPECT_FLOAT_EQ(ease(Ease::CubicOut, -1.0F), 0.0F);

  Harness harness = testing::small_harness(0.25);
  const Id id = Id::of("glow");
  bool on = false;
  std::vector<float> values;
  std::vector<bool> repaint;
  for (int frame = 0; frame < 6; ++frame) {
    if (frame == 1) on = true;
    const PassOutput& output = harness.run([&](Context& ctx) { values.push_back(ctx.animate_bool(id, on, 1.0F, Ease::CubicOut)); });
    repaint.push_back(output.repaint_after.has_value());
  }
  // Frame 0 shows the first value at once; from frame 1 the value moves over four frames of 0.25 s.
  EXPECT_FLOAT_EQ(values[0], 0.0F);
  EXPECT_FLOAT_EQ(values[1], 0.0F);
  EXPECT_FLOAT_EQ(values[3], 0.875F);
  EXPECT_FLOAT_EQ(values[5], 1.0F);
  EXPECT_FALSE(repaint[0]);
  EXPECT_TRUE(repaint[3]) << "a moving value asks for the next frame";
  EXPECT_FALSE(repaint[5]);
}

TEST(Context, TimeStepsFollowTheInputClock) {
  Harness harness = testing::small_harness(0.05);
  for (int i = 0; i < 30; ++i) harness.run({});
  harness.run([](Context& ctx) {
    EXPECT_NEAR(ctx.frame_step(), 0.05F, 1e-4F);
    EXPECT_NEAR(ctx.predicted_interval(), 0.05F, 1e-3F);
    EXPECT_NEAR(ctx.time(), 30 * 0.05, 1e-9);
  });
}

TEST(Style, ReplacedStyleIsSharedByIdentityAndReachesImGui) {
  Harness harness = testing::small_harness();
  Context& ctx = harness.context();
  const SharedStyle before = ctx.style();
  auto changed = std::make_shared<Style>(*before);
  changed->spacing.item_spacing = {11.0F, 13.0F};
  ctx.set_style(changed);
  EXPECT_EQ(ctx.style().get(), changed.get());
  ImGui::SetCurrentContext(ctx.imgui());
  EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.x, 11.0F);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.y, 13.0F);
  harness.run([&](Context& c) {
    Region region(c, {Order::Middle, 1}, Id::of("r"), c.screen_rect(), c.layer_painter({Order::Middle, 1}));
    EXPECT_EQ(&region.style(), changed.get());
    auto local = std::make_shared<Style>(*changed);
    region.set_style(local);
    Region inner = region.child(region.max_rect(), Layout::top_down());
    EXPECT_EQ(&inner.style(), local.get()) << "a region's style reaches its children";
    EXPECT_EQ(c.style().get(), changed.get()) << "and not the context";
  });
}

}  // namespace
}  // namespace zarn_gui
