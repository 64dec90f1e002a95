// The frame's input record and the SDL2 glue beside ImGui's own SDL backend (which handles the
// pointer, wheel, text and pointer shapes for ImGui's widgets): the record of time, pointer, buttons,
// keys with modifiers and window focus that the layer's own code reads; the pixels per point of a
// window; and repaint requests, which decide how long the event loop may wait. Draw thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn_gui/geometry.hpp"

union SDL_Event;
struct SDL_Window;

namespace zarn_gui {

struct Modifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// A key went down or up. `scancode` is SDL's physical key number (SDL_Scancode).
struct KeyEvent {
  int32_t scancode = 0;
  bool pressed = false;
  bool repeat = false;
  Modifiers modifiers;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

inline constexpr size_t kPointerButtons = 5;

struct RawInput {
  // Seconds since some fixed start.
  double time = 0.0;
  // The screen in points.
  Vec2 screen_size{1280.0F, 720.0F};
  float pixels_per_point = 1.0F;
  // None while the pointer is outside the window.
  std::optional<Vec2> pointer;
  // Left, right, middle, and two extra buttons.
  std::array<bool, kPointerButtons> buttons{};
  // Wheel steps this frame (positive: up and right).
  Vec2 wheel;
  std::vector<KeyEvent> keys;
  // Text typed this frame, UTF-8.
  std::string text;
  Modifiers modifiers;
  bool focused = true;
  friend bool operator==(const RawInput&, const RawInput&) = default;
};

// Drawable pixels ÷ window size × ui_scale (1 when a size is zero or the result is not finite and positive).
float pixels_per_point(int drawable_width, int window_width, float ui_scale);
float pixels_per_point(SDL_Window* window, float ui_scale);

// Collects SDL events into the next frame's input record. Pointer coordinates are divided by
// ui_scale into points.
class InputRecorder {
 public:
  void set_ui_scale(float ui_scale);
  void add(const SDL_Event& event);
  // Closes a frame: the record of what was added since the last call, at `time`. Keys, text and wheel
  // start afresh; buttons, pointer, modifiers and focus carry over.
  const RawInput& take_frame(double time, Vec2 screen_size, float pixels_per_point);
  const RawInput& frame() const { return frame_; }

 private:
  RawInput pending_;
  RawInput frame_;
  float ui_scale_ = 1.0F;
};

// Repaint requests of one pass: at once, or after a delay. The earliest request wins.
class Repaint {
 public:
  void now() { request(0.0); }
  void after(double seconds) { request(seconds); }
  // Seconds from the end of the pass to the next wanted frame, or none (wait for input).
  std::optional<double> delay() const { return delay_; }
  void clear() { delay_.reset(); }

 private:
  void request(double seconds);
  std::optional<double> delay_;
};

// How long the event loop waits for input before painting again, in whole milliseconds: -1 for as
// long as it takes (no request), 0 for not at all, else the delay rounded up.
int32_t wait_milliseconds(std::optional<double> delay);

}  // namespace zarn_gui
