// The game program's per-frame record of the keyboard, the pointer and its buttons, the wheel and
// the gamepad. The window's event handler feeds it every window event (`on_event`, after
// `window_events` has translated SDL's); the frame merges the gamepad (`apply_pad`), lets the battle,
// the camera and the key bindings read it, and closes the frame (`end_frame`). What happened this
// frame stays visible until `end_frame`; what is held lasts across frames. Main thread only.
#pragma once

#include <bitset>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "zarn_game/gamepad.hpp"
#include "zarn_gui/keys.hpp"

union SDL_Event;

namespace zarn_solvane::input {

using zarn_gui::Key;

// Modifier bits as the window library reports them.
inline constexpr std::uint32_t kShift = 0x4;
inline constexpr std::uint32_t kControl = 0x20;
inline constexpr std::uint32_t kAlt = 0x100;
inline constexpr std::uint32_t kLogo = 0x800;

// Pixels of one wheel line for wheels that report pixels.
inline constexpr float kWheelPixelsPerLine = 60.0F;
// How far (pixels) the pointer must leave the right-press origin for a right drag.
inline constexpr float kRightDragPixels = 6.0F;

// A pointer button: Left, Right, Middle or Other with its number (Back is Other 3, Forward Other 4).
struct Button {
  enum class Kind : std::uint8_t { Left, Right, Middle, Other };
  Kind kind = Kind::Left;
  std::uint16_t other = 0;

  static constexpr Button left() { return {Kind::Left, 0}; }
  static constexpr Button right() { return {Kind::Right, 0}; }
  static constexpr Button middle() { return {Kind::Middle, 0}; }
  static constexpr Button number(std::uint16_t n) { return {Kind::Other, n}; }
  friend constexpr auto operator<=>(const Button&, const Button&) = default;
};

struct Point {
  float x = 0.0F;
  float y = 0.0F;
  friend bool operator==(const Point&, const Point&) = default;
};

// Window events, as the handler hands them over.
namespace events {
// A key went down or up; `key` is none for a key without a physical key code.
struct KeyInput {
  std::optional<Key> key;
  bool pressed = false;
  bool repeat = false;
};
struct ModifiersChanged {
  std::uint32_t modifiers = 0;
};
// The pointer's position in physical window pixels.
struct PointerMoved {
  double x = 0.0;
  double y = 0.0;
};
struct PointerEntered {};
struct PointerLeft {};
// Wheel turn: in lines, or in pixels.
struct Wheel {
  bool pixels = false;
  float x = 0.0F;
  float y = 0.0F;
};
struct PointerButton {
  Button button;
  bool pressed = false;
};
struct Focus {
  bool gained = false;
};
// Anything else the window reports.
struct Other {};
}  // namespace events

using WindowEvent = std::variant<events::KeyInput, events::ModifiersChanged, events::PointerMoved,
                                 events::PointerEntered, events::PointerLeft, events::Wheel,
                                 events::PointerButton, events::Focus, events::Other>;

// The one place SDL's events become window events: a key event gives its modifiers first (SDL has no
// event of their own) and then the key, its scancode through the key table (unknown scancodes are
// no key); SDL's modifier bits become kShift, kControl, kAlt and kLogo; positions are multiplied by
// `pixels_per_point` into physical pixels. Events of no interest give nothing.
std::vector<WindowEvent> window_events(const SDL_Event& event, float pixels_per_point = 1.0F);
// SDL's modifier state (SDL_Keymod bits) as modifier bits.
std::uint32_t modifiers_of_sdl(std::uint16_t sdl_mod);

class Input {
 public:
  // Feeds one window event. A taken pointer blocks presses and the wheel, a taken keyboard key presses;
  // releases always pass.
  void on_event(const WindowEvent& event, bool pointer_taken, bool keyboard_taken);
  // Merges one frame of gamepad state.
  void apply_pad(const gamepad::PadFrame& pad, bool pointer_taken);
  // Ends the input frame: forgets what happened this frame, latches a right drag.
  void end_frame();
  // Forgets every held and pressed key and the key modifiers (another window took the keyboard).
  void let_go_of_keys();

  // Keys the keyboard pointer claims this frame: held and pressed ignore them.
  void mask(Key key);

  bool held(Key key) const;
  bool pressed(Key key) const;
  // Keys pressed this frame and not masked, in key order.
  std::vector<Key> pressed_keys() const;
  // The modifiers in force when `key` went down this frame, if it did.
  std::optional<std::uint32_t> key_press_modifiers(Key key) const;
  bool button_pressed(Button button) const;
  bool button_held(Button button) const;
  bool pointer_released(Button button) const;
  std::uint32_t button_pressed_modifiers(Button button) const;
  std::uint32_t button_released_modifiers(Button button) const;
  bool right_dragged() const;
  bool right_dragging() const;
  // Whether the gamepad or on-screen controls pressed the action this frame.
  bool pad_action(std::string_view action) const { return pad_actions_.contains(action); }

  std::uint32_t modifiers() const { return modifiers_; }
  std::uint32_t key_modifiers() const { return key_modifiers_; }
  std::uint32_t pad_modifiers() const { return pad_modifiers_; }
  Point pointer() const { return pointer_; }
  Point pointer_motion() const { return pointer_motion_; }
  float wheel() const { return wheel_; }
  bool pointer_inside() const { return pointer_inside_; }
  const gamepad::Stick& stick1() const { return stick1_; }
  const gamepad::Stick& stick2() const { return stick2_; }
  const std::vector<std::uint16_t>& pad_buttons() const { return pad_buttons_; }
  std::optional<Point> right_press_origin() const { return right_press_origin_; }

 private:
  using KeySet = std::bitset<256>;
  void press_button(Button button);
  void release_button(Button button);

  std::vector<std::uint16_t> pad_buttons_;
  KeySet held_keys_;
  KeySet masked_keys_;
  KeySet keys_pressed_;
  std::map<Key, std::uint32_t> key_press_modifiers_;
  std::set<Button> held_buttons_;
  std::set<Button> buttons_pressed_;
  std::set<Button> buttons_released_;
  std::map<Button, std::uint32_t> button_press_modifiers_;
  std::map<Button, std::uint32_t> button_release_modifiers_;
  std::set<std::string, std::less<>> pad_actions_;
  Point pointer_;
  Point pointer_motion_;
  gamepad::Stick stick1_;
  gamepad::Stick stick2_;
  std::optional<Point> right_press_origin_;
  bool right_drag_latched_ = false;
  float wheel_ = 0.0F;
  std::uint32_t modifiers_ = 0;
  std::uint32_t key_modifiers_ = 0;
  std::uint32_t pad_modifiers_ = 0;
  bool pointer_inside_ = false;
};

}  // namespace zarn_solvane::input
