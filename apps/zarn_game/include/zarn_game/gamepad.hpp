// One frame of gamepad-style input: what the frame makes of the gamepad, and what the keyboard
// pointer produces in its place. The frame builds one each frame; the battle's input record merges
// it (`input::Input::apply_pad`). A plain value: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zarn_gui/keys.hpp"

namespace zarn_solvane::gamepad {

struct Stick {
  float x = 0.0F;
  float y = 0.0F;  // down the screen
  friend bool operator==(const Stick&, const Stick&) = default;
};

// A button's change this frame.
enum class Change : std::uint8_t { WentUp = 0, WentDown = 1, Unchanged = 2 };

struct PadFrame {
  // Button codes that went down this frame on the active pad, in event order.
  std::vector<std::uint16_t> buttons;
  // Keys the buttons synthesise.
  std::vector<zarn_gui::Key> keys;
  // Key-binding action names the buttons trigger.
  std::vector<std::string> actions;
  // Focus-navigation codes: 0 up, 1 down, 2 left, 3 right, 4 confirm, 5 back, 6 menu.
  std::vector<std::uint8_t> navigation;
  Stick stick1;
  Stick stick2;
  // The pad moved the pointer to `pointer_x`, `pointer_y` (window pixels) this frame.
  bool pointer_present = false;
  float pointer_x = 0.0F;
  float pointer_y = 0.0F;
  // Wheel lines from the triggers.
  float zoom = 0.0F;
  bool shift = false;
  bool control = false;
  Change primary = Change::Unchanged;
  Change secondary = Change::Unchanged;
  friend bool operator==(const PadFrame&, const PadFrame&) = default;
};

}  // namespace zarn_solvane::gamepad
