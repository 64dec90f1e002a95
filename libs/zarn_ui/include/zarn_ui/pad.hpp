// Gamepad focus navigation: each program reduces a frame's controller activity to navigation moves;
// this module turns them into the keys the toolkit's focus navigation understands (Tab, Shift+Tab,
// the arrows, Enter, Escape) and follows the focus, asking for the newly focused control to be
// scrolled into view. Main thread, before the toolkit's frame begins.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "zarn_gui/accessibility.hpp"
#include "zarn_gui/id.hpp"
#include "zarn_gui/input.hpp"

namespace zarn_ui::pad {

enum class NavMove : uint8_t { Up = 0, Down = 1, Left = 2, Right = 3, Confirm = 4, Back = 5, Start = 6 };

// Whether the move is one of the four directions.
constexpr bool is_direction(NavMove move) { return static_cast<uint8_t>(move) <= static_cast<uint8_t>(NavMove::Right); }

// The key events of a frame's moves, each key as a press and a release. Directions step by Tab when
// nothing has focus or a text field has it (only the first direction of the frame: it leaves a
// control focused), by the arrows otherwise; confirm is Enter (nothing without focus); back and start
// are Escape.
std::vector<zarn_gui::KeyEvent> nav_events(std::span<const NavMove> moves, bool focused, bool text_focused);

using InputEvent = std::variant<zarn_gui::ActionRequest, zarn_gui::KeyEvent>;

struct FollowOutput {
  // A scroll request for a newly focused control first, then the frame's keys.
  std::vector<InputEvent> events;
  // Whether another frame must be painted.
  bool repaint = false;
};

// Follows the focus after directions: for three frames after a direction it watches for the focus
// landing on a control other than the one focused at the move, asks once to scroll that one into view
// and keeps painting two frames more so the scroll settles. One per program, kept across frames.
struct FocusFollow {
  // The control focused when a direction was pressed (none: nothing was), and frames left to watch.
  std::optional<std::pair<std::optional<zarn_gui::Id>, uint8_t>> armed;
  // Frames that still need painting after a scroll request.
  uint8_t settle = 0;

  FollowOutput events(std::span<const NavMove> moves, std::optional<zarn_gui::Id> focused, bool text_focused);
};

}  // namespace zarn_ui::pad
