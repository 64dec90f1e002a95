#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn_gui/keys.hpp"
#include "zarn_ui/pad.hpp"
#include "zarn_ui/points.hpp"

namespace {

using zarn_gui::Id;
using zarn_ui::pad::NavMove;

// Key pairs written as "Tab", "Shift+Tab", "ArrowUp", ... (one entry per pair, checked to be a press
// followed by its release).
std::vector<std::string> pairs(const std::vector<zarn_gui::KeyEvent>& events) {
  std::vector<std::string> out;
  for (size_t at = 0; at < events.size(); at += 2) {
    const zarn_gui::KeyEvent& press = events[at];
    EXPECT_LT(at + 1, events.size());
    if (at + 1 >= events.size()) break;
    const zarn_gui::KeyEvent& release = events[at + 1];
    EXPECT_TRUE(press.pressed && !release.pressed && !press.repeat && !release.repeat);
    EXPECT_EQ(press.scancode, release.scancode);
    EXPECT_EQ(press.modifiers, release.modifiers);
    const auto name = std::string(zarn_gui::code_of(static_cast<zarn_gui::Key>(press.scancode)));
    out.push_back(press.modifiers.shift ? "Shift+" + name : name);
  }
  return out;
}

TEST(Pad, NavEventsFollowFocusAndTextFields) {
  struct Case {
    const char* name;
    std::vector<NavMove> moves;
    bool focused;
    bool text;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"no moves", {}, true, false, {}},
      {"nothing focused: confirm sends nothing, back Escape", {NavMove::Confirm, NavMove::Back}, false, false, {"Escape"}},
      {"nothing focused: the first direction tabs", {NavMove::Confirm, NavMove::Down}, false, false, {"Tab"}},
      {"nothing focused: then arrows", {NavMove::Up, NavMove::Up, NavMove::Confirm}, false, false,
       {"Tab", "ArrowUp", "Enter"}},
      {"focused: arrows", {NavMove::Left, NavMove::Right, NavMove::Down, NavMove::Up}, true, false,
       {"ArrowLeft", "ArrowRight", "ArrowDown", "ArrowUp"}},
      {"text field: only the first direction tabs", {NavMove::Right, NavMove::Right}, true, true, {"Tab", "ArrowRight"}},
      {"text field: up tabs backwards", {NavMove::Up}, true, true, {"Shift+Tab"}},
      {"text field: left tabs backwards", {NavMove::Left}, true, true, {"Shift+Tab"}},
      {"text field flag without focus", {NavMove::Up}, false, true, {"Tab"}},
      {"start and back", {NavMove::Start, NavMove::Back, NavMove::Confirm}, true, true, {"Escape", "Escape", "Enter"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pairs(zarn_ui::pad::nav_events(c.moves, c.focused, c.text)), c.keys) << c.name;
  }
}

TEST(Pad, FocusFollowArmsForThreeFramesAndSettlesForTwo) {
  const Id first = Id::of("first");
  const Id second = Id::of("second");
  const std::vector<NavMove> none;
  const std::vector<NavMove> down = {NavMove::Down};
  zarn_ui::pad::FocusFollow follow;

  EXPECT_FALSE(follow.events(none, first, false).repaint);  // idle: nothing to do

  // The focus does not move (the end of a list): three frames of watching, then it gives up.
  EXPECT_TRUE(follow.events(down, first, false).repaint);
  EXPECT_TRUE(follow.events(none, first, false).repaint);
  EXPECT_TRUE(follow.events(none, first, false).repaint);
  auto out = follow.events(none, first, false);
  EXPECT_FALSE(out.repaint);
  EXPECT_TRUE(out.events.empty());
  EXPECT_FALSE(follow.armed.has_value());

  // The focus lands on another control: one scroll request, before the frame's keys, then two
  // frames of settling.
  follow.events(down, first, false);
  out = follow.events(down, second, false);
  ASSERT_EQ(out.events.size(), 3U);
  EXPECT_EQ(std::get<zarn_gui::ActionRequest>(out.events[0]),
            (zarn_gui::ActionRequest{zarn_gui::Action::ScrollIntoView, second}));
  EXPECT_TRUE(std::holds_alternative<zarn_gui::KeyEvent>(out.events[1]));
  EXPECT_EQ(follow.settle, 2);
  // The direction of that frame re-armed the follower with the new focus.
  EXPECT_EQ(follow.armed, (std::pair<std::optional<Id>, uint8_t>{second, 3}));
  EXPECT_TRUE(follow.events(none, second, false).repaint);
  EXPECT_TRUE(follow.events(none, second, false).repaint);
  EXPECT_FALSE(follow.events(none, second, false).repaint);
}

TEST(Pad, FocusFollowWithNothingFocusedScrollsToWhateverTakesFocus) {
  zarn_ui::pad::FocusFollow follow;
  const std::vector<NavMove> down = {NavMove::Down};
  const auto out = follow.events(down, std::nullopt, false);
  ASSERT_EQ(out.events.size(), 2U);
  EXPECT_EQ(std::get<zarn_gui::KeyEvent>(out.events[0]).scancode, static_cast<int32_t>(zarn_gui::Key::Tab));
  const auto next = follow.events({}, Id::of("list item"), false);
  ASSERT_EQ(next.events.size(), 1U);
  EXPECT_EQ(std::get<zarn_gui::ActionRequest>(next.events[0]).target, Id::of("list item"));
}

void expect_points(const std::vector<zarn_gui::Vec2>& got, const std::vector<zarn_gui::Vec2>& want, const char* name) {
  ASSERT_EQ(got.size(), want.size()) << name;
  for (size_t at = 0; at < got.size(); ++at) {
    EXPECT_NEAR(got[at].x, want[at].x, 1e-4) << name << " point " << at;
    EXPECT_NEAR(got[at].y, want[at].y, 1e-4) << name << " point " << at;
  }
}

TEST(Points, GeneratorsGiveTheOutlinesAsDrawn) {
  using zarn_gui::Vec2;
  namespace pts = zarn_ui::points;
  constexpr float kPi = 3.14159265F;
  const float angles[] = {0.0F, kPi / 2.0F, kPi};
  expect_points(pts::ring_points(angles, {10.0F, 20.0F}, 5.0F), {{15.0F, 20.0F}, {10.0F, 25.0F}, {5.0F, 20.0F}}, "ring");

  // A's points, then B's in reverse without its last; (x + 0.05 y, y − 0.05 x) × 2 + origin.
  const Vec2 a[] = {{0.0F, 0.0F}, {10.0F, 0.0F}};
  const Vec2 b[] = {{0.0F, 10.0F}, {10.0F, 10.0F}, {99.0F, 99.0F}};
  expect_points(pts::logo_outline(a, b, {100.0F, 50.0F}, 2.0F),
                {{100.0F, 50.0F}, {120.0F, 49.0F}, {121.0F, 69.0F}, {101.0F, 70.0F}}, "logo");
  expect_points(pts::logo_outline({}, {}, {1.0F, 1.0F}, 1.0F), {}, "empty logo");

  // Steps of a quarter period whose heights follow 0, 0.707, 1, 0.707 of the amplitude.
  const float h = 0.70710678F * 4.0F;
  expect_points(pts::trim_scallops(4, 9, pts::kTrimPeriodFirst, 100.0F, 4.0F),
                {{34.0F, 100.0F}, {42.5F, 100.0F + h}, {51.0F, 104.0F}, {59.5F, 100.0F + h}, {68.0F, 100.0F},
                 {76.5F, 100.0F + h}},
                "trim");
  expect_points(pts::trim_scallops(-1, -1, pts::kTrimPeriodSecond, 0.0F, 4.0F), {{-11.0F, h}}, "trim left of zero");
  expect_points(pts::trim_scallops(5, 4, pts::kTrimPeriodFirst, 0.0F, 1.0F), {}, "empty trim");

  const auto arc = pts::arc_points(0, pts::kArcSteps, 0.0F, 0.5F, {0.0F, 0.0F}, 10.0F);
  ASSERT_EQ(arc.size(), 49U);
  expect_points({arc[0], arc[24], arc[48]}, {{10.0F, 0.0F}, {0.0F, 10.0F}, {-10.0F, 0.0F}}, "half-turn arc");
}

}  // namespace
