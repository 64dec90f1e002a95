// Premultiplied colours, ImGui's style in that form, pixels per point, the input record and repaint waits.
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>

#include <cmath>
#include <limits>

#include "zarn_gui/color.hpp"
#include "zarn_gui/context.hpp"
#include "zarn_gui/input.hpp"

namespace zarn_gui {
namespace {

TEST(Color, PremultiplyRoundsToNearest) {
  struct Case {
    Color32 straight;
    Color32 premultiplied;
  };
  for (const Case& c : {
           Case{{200, 100, 50, 128}, {100, 50, 25, 128}},
           Case{{255, 255, 255, 0}, {0, 0, 0, 0}},
           Case{{255, 0, 10, 255}, {255, 0, 10, 255}},
           Case{{1, 2, 3, 128}, {1, 1, 2, 128}},  // 0.502 → 1, 1.004 → 1, 1.506 → 2
       }) {
    EXPECT_EQ(premultiply(c.straight.r, c.straight.g, c.straight.b, c.straight.a), c.premultiplied)
        << int(c.straight.r) << "," << int(c.straight.g) << "," << int(c.straight.b) << "," << int(c.straight.a);
  }
  EXPECT_EQ((Color32{200, 101, 3, 255}.multiplied(0.5F)), (Color32{100, 51, 2, 128}));
  EXPECT_EQ(Color32::unpacked(Color32{1, 2, 3, 4}.packed()), (Color32{1, 2, 3, 4}));
  EXPECT_EQ((Color32{1, 2, 3, 4}.packed()), 0x04030201U) << "R in the lowest byte, as ImGui packs it";
}

TEST(Color, ImGuiStyleIsHandedOverPremultiplied) {
  ImGuiStyle style;
  style.Colors[ImGuiCol_WindowBg] = {200 / 255.0F, 100 / 255.0F, 50 / 255.0F, 128 / 255.0F};
  style.Alpha = 0.5F;
  style.DisabledAlpha = 0.6F;
  premultiply_style(style);
  const ImVec4 bg = style.Colors[ImGuiCol_WindowBg];
  EXPECT_FLOAT_EQ(bg.x * 255.0F, 100.0F);
  EXPECT_FLOAT_EQ(bg.y * 255.0F, 50.0F);
  EXPECT_FLOAT_EQ(bg.z * 255.0F, 25.0F);
  EXPECT_FLOAT_EQ(bg.w * 255.0F, 128.0F);
  EXPECT_EQ(style.Alpha, 1.0F);
  EXPECT_EQ(style.DisabledAlpha, 1.0F);
}

TEST(Input, PixelsPerPoint) {
  struct Case {
    int drawable;
    int window;
    float scale;
    float ppp;
  };
  for (const Case& c : {Case{2560, 1280, 1.0F, 2.0F}, Case{1280, 1280, 1.25F, 1.25F}, Case{1920, 1280, 2.0F, 3.0F},
                        Case{0, 1280, 1.0F, 1.0F}, Case{1280, 0, 1.0F, 1.0F},
                        Case{1280, 1280, std::numeric_limits<float>::quiet_NaN(), 1.0F},
                        Case{1280, 1280, -2.0F, 1.0F}}) {
    EXPECT_FLOAT_EQ(pixels_per_point(c.drawable, c.window, c.scale), c.ppp)
        << c.drawable << "/" << c.window << "×" << c.scale;
  }
}

TEST(Input, RepaintRequestsSetTheWait) {
  Repaint repaint;
  EXPECT_EQ(wait_milliseconds(repaint.delay()), -1) << "no request: wait for input";
  repaint.after(0.25);
  repaint.after(1.0);
  EXPECT_EQ(repaint.delay(), 0.25) << "the earliest request wins";
  EXPECT_EQ(wait_milliseconds(repaint.delay()), 250);
  repaint.now();
  EXPECT_EQ(wait_milliseconds(repaint.delay()), 0);
  EXPECT_EQ(wait_milliseconds(0.0101), 11) << "rounded up";
  EXPECT_EQ(wait_milliseconds(1e12), std::numeric_limits<int32_t>::max());
  repaint.clear();
  repaint.after(std::numeric_limits<double>::quiet_NaN());
  EXPECT_GT(wait_milliseconds(repaint.delay()), 0);
}

TEST(Input, RecorderBuildsTheFramesRecord) {
  InputRecorder recorder;
  recorder.set_ui_scale(2.0F);
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = 100;
  event.motion.y = 60;
  recorder.add(event);
  event = {};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = SDL_BUTTON_RIGHT;
  event.button.x = 100;
  event.button.y = 60;
  recorder.add(event);
  event = {};
  event.type = SDL_KEYDOWN;
  event.key.keysym.scancode = SDL_SCANCODE_S;
  event.key.keysym.mod = KMOD_LCTRL | KMOD_RSHIFT;
  recorder.add(event);
  event = {};
  event.type = SDL_TEXTINPUT;
  std::snprintf(event.text.text, sizeof(event.text.text), "%s", "é");
  recorder.add(event);
  event = {};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  recorder.add(event);

  const RawInput& input = recorder.take_frame(2.5, {640, 360}, 2.0F);
  EXPECT_EQ(input.time, 2.5);
  EXPECT_EQ(input.screen_size, (Vec2{640, 360}));
  EXPECT_EQ(input.pointer, (Vec2{50, 30})) << "window coordinates ÷ ui_scale";
  EXPECT_TRUE(input.buttons[1]);
  EXPECT_FALSE(input.buttons[0]);
  ASSERT_EQ(input.keys.size(), 1U);
  EXPECT_EQ(input.keys[0], (KeyEvent{SDL_SCANCODE_S, true, false, {true, true, false, false}}));
  EXPECT_EQ(input.text, "é");
  EXPECT_FALSE(input.focused);

  const RawInput& next = recorder.take_frame(2.6, {640, 360}, 2.0F);
  EXPECT_TRUE(next.keys.empty());
  EXPECT_TRUE(next.text.empty());
  EXPECT_TRUE(next.buttons[1]) << "held buttons carry over";
  EXPECT_FALSE(next.focused);
}

}  // namespace
}  // namespace zarn_gui
