#include <gtest/gtest.h>

#include <SDL_events.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "zarn_game/input.hpp"

namespace zarn_solvane::input {
namespace {

using namespace events;

// One step of a script: a window event (with the pointer and keyboard taken flags), a pad frame, or
// the end of a frame.
struct Feed {
  WindowEvent event;
  bool pointer_taken = false;
  bool keyboard_taken = false;
};
struct Pad {
  gamepad::PadFrame frame;
  bool pointer_taken = false;
};
struct EndFrame {};
using Step = std::variant<Feed, Pad, EndFrame>;

Input play(const std::vector<Step>& steps) {
  Input input;
  for (const Step& step : steps) {
    if (const auto* feed = std::get_if<Feed>(&step)) input.on_event(feed->event, feed->pointer_taken, feed->keyboard_taken);
    if (const auto* pad = std::get_if<Pad>(&step)) input.apply_pad(pad->frame, pad->pointer_taken);
    if (std::holds_alternative<EndFrame>(step)) input.end_frame();
  }
  return input;
}

Feed down(Key key, bool repeat = false) { return {KeyInput{key, true, repeat}}; }
Feed up(Key key) { return {KeyInput{key, false, false}}; }
Feed mods(std::uint32_t modifiers) { return {ModifiersChanged{modifiers}}; }
Feed move(double x, double y) { return {PointerMoved{x, y}}; }
Feed press(Button button, bool pointer_taken = false) { return {PointerButton{button, true}, pointer_taken}; }
Feed release(Button button) { return {PointerButton{button, false}}; }
Pad pad_left(gamepad::Change change) {
  gamepad::PadFrame frame;
  frame.primary = change;
  return {frame};
}

struct Case {
  std::string name;
  std::vector<Step> steps;
  std::function<void(const Input&)> check;
};

TEST(InputState, ScriptedEvents) {
  const Button left = Button::left();
  const Button right = Button::right();
  const Case cases[] = {
      {"auto-repeat gives one press",
       {down(Key::KeyA), down(Key::KeyA, true), down(Key::KeyA, true), EndFrame{}, down(Key::KeyA, true)},
       [](const Input& in) {
         EXPECT_TRUE(in.held(Key::KeyA));
         EXPECT_FALSE(in.pressed(Key::KeyA));
       }},
      {"a repeat in the first frame is no second press",
       {down(Key::KeyA), down(Key::KeyA, true)},
       [](const Input& in) { EXPECT_EQ(in.pressed_keys(), std::vector<Key>{Key::KeyA}); }},
      {"a key pressed while the keyboard is taken is never held, its release still passes",
       {Feed{KeyInput{Key::KeyB, true, false}, false, true}, up(Key::KeyB)},
       [](const Input& in) {
         EXPECT_FALSE(in.held(Key::KeyB));
         EXPECT_FALSE(in.pressed(Key::KeyB));
       }},
      {"a key event without a physical key is ignored",
       {Feed{KeyInput{std::nullopt, true, false}}},
       [](const Input& in) { EXPECT_TRUE(in.pressed_keys().empty()); }},
      {"a button pressed while the pointer is taken: not held, its release still recorded",
       {mods(kShift), press(left, true), release(left)},
       [&](const Input& in) {
         EXPECT_FALSE(in.button_held(left));
         EXPECT_FALSE(in.button_pressed(left));
         EXPECT_TRUE(in.pointer_released(left));
         EXPECT_EQ(in.button_released_modifiers(left), kShift);
       }},
      {"pressed and released within one frame",
       {press(left), release(left)},
       [&](const Input& in) {
         EXPECT_TRUE(in.button_pressed(left));
         EXPECT_TRUE(in.pointer_released(left));
         EXPECT_FALSE(in.button_held(left));
       }},
      {"press modifiers kept, else the current ones",
       {mods(kControl), press(left), mods(kAlt)},
       [&](const Input& in) {
         EXPECT_EQ(in.button_pressed_modifiers(left), kControl);
         EXPECT_EQ(in.button_pressed_modifiers(right), kAlt);
       }},
      {"right_dragged is false in the frame Right goes down, far from the old origin",
       {move(0, 0), press(right), EndFrame{}, release(right), EndFrame{}, move(100, 0), press(right)},
       [](const Input& in) { EXPECT_FALSE(in.right_dragged()); }},
      {"a right drag needs 6 pixels",
       {move(10, 10), press(right), EndFrame{}, move(15.9, 10)},
       [](const Input& in) { EXPECT_FALSE(in.right_dragging()); }},
      {"a right drag at 6 pixels stays latched when the pointer comes back",
       {move(10, 10), press(right), EndFrame{}, move(16, 10), EndFrame{}, move(11, 10), EndFrame{}},
       [](const Input& in) { EXPECT_TRUE(in.right_dragging()); }},
      {"a pad went-down for a held Left adds no press",
       {press(left), EndFrame{}, pad_left(gamepad::Change::WentDown)},
       [&](const Input& in) {
         EXPECT_TRUE(in.button_held(left));
         EXPECT_FALSE(in.button_pressed(left));
       }},
      {"a pad went-up releases Left",
       {press(left), EndFrame{}, pad_left(gamepad::Change::WentUp)},
       [&](const Input& in) {
         EXPECT_FALSE(in.button_held(left));
         EXPECT_TRUE(in.pointer_released(left));
       }},
      {"120 pixels of wheel are 2 lines; line wheels add as they are",
       {Feed{Wheel{true, 0, 120}}, Feed{Wheel{false, 0, -0.5F}}},
       [](const Input& in) { EXPECT_FLOAT_EQ(in.wheel(), 1.5F); }},
      {"the wheel is ignored while the pointer is taken",
       {Feed{Wheel{false, 0, 3}, true}},
       [](const Input& in) { EXPECT_EQ(in.wheel(), 0.0F); }},
      {"pointer motion adds up within a frame and starts afresh",
       {move(10, 20), move(15, 5)},
       [](const Input& in) {
         EXPECT_EQ(in.pointer_motion(), (Point{15, 5}));
         EXPECT_TRUE(in.pointer_inside());
       }},
      {"losing focus leaves no key, modifier or stick behind",
       {mods(kControl | kShift), down(Key::KeyW), press(left),
        Pad{[] {
          gamepad::PadFrame frame;
          frame.shift = true;
          frame.stick1 = {0.5F, 0.5F};
          return frame;
        }()},
        Feed{Focus{false}}},
       [&](const Input& in) {
         EXPECT_FALSE(in.held(Key::KeyW));
         EXPECT_FALSE(in.pressed(Key::KeyW));
         EXPECT_FALSE(in.button_held(left));
         EXPECT_EQ(in.modifiers(), 0u);
         EXPECT_EQ(in.pad_modifiers(), 0u);
         EXPECT_EQ(in.stick1(), gamepad::Stick{});
       }},
      {"modifiers are the key modifiers OR the pad's",
       {mods(kAlt), Pad{[] {
          gamepad::PadFrame frame;
          frame.control = true;
          return frame;
        }()}},
       [](const Input& in) { EXPECT_EQ(in.modifiers(), kAlt | kControl); }},
      {"synthesised pad keys are pressed, not held; their first press modifiers stay",
       {mods(kShift), down(Key::KeyQ), mods(0), Pad{[] {
          gamepad::PadFrame frame;
          frame.keys = {Key::KeyQ, Key::Escape};
          frame.actions = {"pause"};
          return frame;
        }()}},
       [](const Input& in) {
         EXPECT_TRUE(in.pressed(Key::Escape));
         EXPECT_FALSE(in.held(Key::Escape));
         EXPECT_EQ(in.key_press_modifiers(Key::KeyQ), kShift);
         EXPECT_TRUE(in.pad_action("pause"));
       }},
      {"letting go of keys keeps the buttons and the pad modifiers",
       {mods(kControl), down(Key::KeyZ), press(left), Pad{[] {
          gamepad::PadFrame frame;
          frame.shift = true;
          return frame;
        }()}},
       [&](const Input& in) {
         Input copy = in;
         copy.let_go_of_keys();
         EXPECT_FALSE(copy.held(Key::KeyZ));
         EXPECT_TRUE(copy.button_held(left));
         EXPECT_EQ(copy.modifiers(), kShift);
       }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    each.check(play(each.steps));
  }
}

TEST(InputState, MaskedKeysAreIgnoredUntilTheFrameEnds) {
  Input input;
  input.on_event(KeyInput{Key::Enter, true, false}, false, false);
  input.mask(Key::Enter);
  EXPECT_FALSE(input.pressed(Key::Enter));
  EXPECT_FALSE(input.held(Key::Enter));
  EXPECT_TRUE(input.pressed_keys().empty());
  input.end_frame();
  EXPECT_TRUE(input.held(Key::Enter));
}

TEST(InputState, SdlEventsTranslateInOnePlace) {
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_S;
  key.key.keysym.mod = KMOD_LCTRL | KMOD_RSHIFT | KMOD_LALT | KMOD_RGUI;
  const auto events = window_events(key);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<ModifiersChanged>(events[0]).modifiers, kControl | kShift | kAlt | kLogo);
  EXPECT_EQ(std::get<KeyInput>(events[1]).key, Key::KeyS);

  // Scancodes without a name, and those past one byte, are no key (never a truncated one).
  for (const int scancode : {0, 50, 102, 232, 255, SDL_SCANCODE_S + 256, SDL_NUM_SCANCODES - 1}) {
    key.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    EXPECT_EQ(std::get<KeyInput>(window_events(key)[1]).key, std::nullopt) << scancode;
  }

  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONUP;
  const std::pair<std::uint8_t, Button> buttons[] = {{SDL_BUTTON_LEFT, Button::left()},
                                                      {SDL_BUTTON_RIGHT, Button::right()},
                                                      {SDL_BUTTON_MIDDLE, Button::middle()},
                                                      {SDL_BUTTON_X1, Button::number(3)},
                                                      {SDL_BUTTON_X2, Button::number(4)}};
  for (const auto& [sdl, ours] : buttons) {
    button.button.button = sdl;
    const auto translated = std::get<PointerButton>(window_events(button)[0]);
    EXPECT_EQ(translated.button, ours) << int{sdl};
    EXPECT_FALSE(translated.pressed);
  }

  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 10;
  motion.motion.y = 7;
  const auto moved = std::get<PointerMoved>(window_events(motion, 2.0F)[0]);
  EXPECT_EQ(moved.x, 20.0);
  EXPECT_EQ(moved.y, 14.0);

  SDL_Event window{};
  window.type = SDL_WINDOWEVENT;
  window.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  EXPECT_FALSE(std::get<Focus>(window_events(window)[0]).gained);
  window.window.event = SDL_WINDOWEVENT_MOVED;
  EXPECT_TRUE(window_events(window).empty());
}

}  // namespace
}  // namespace zarn_solvane::input
