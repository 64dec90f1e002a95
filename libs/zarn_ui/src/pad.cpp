#include "zarn_ui/pad.hpp"

#include <algorithm>

#include "zarn_gui/keys.hpp"

namespace zarn_ui::pad {
namespace {

// Frames a direction watches for the focus to move, and frames painted after a scroll request.
constexpr uint8_t kWatchFrames = 3;
constexpr uint8_t kSettleFrames = 2;

void send(std::vector<zarn_gui::KeyEvent>& out, zarn_gui::Key key, bool shift = false) {
  zarn_gui::Modifiers modifiers;
  modifiers.shift = shift;
  const auto scancode = static_cast<int32_t>(key);
  out.push_back({.scancode = scancode, .pressed = true, .repeat = false, .modifiers = modifiers});
  out.push_back({.scancode = scancode, .pressed = false, .repeat = false, .modifiers = modifiers});
}

zarn_gui::Key arrow(NavMove move) {
  switch (move) {
    case NavMove::Up: return zarn_gui::Key::ArrowUp;
    case NavMove::Down: return zarn_gui::Key::ArrowDown;
    case NavMove::Left: return zarn_gui::Key::ArrowLeft;
    default: return zarn_gui::Key::ArrowRight;
  }
}

void count_down(uint8_t& value) {
  if (value > 0) --value;
}

}  // namespace

std::vector<zarn_gui::KeyEvent> nav_events(std::span<const NavMove> moves, bool focused, bool text_focused) {
  std::vector<zarn_gui::KeyEvent> out;
  // While a text field has focus the arrows would move its caret, so directions step by Tab.
  bool tabbing = focused && text_focused;
  for (const NavMove move : moves) {
    if (is_direction(move)) {
      const bool backwards = move == NavMove::Up || move == NavMove::Left;
      if (!focused) {
        send(out, zarn_gui::Key::Tab);
      } else if (tabbing) {
        send(out, zarn_gui::Key::Tab, backwards);
      } else {
        send(out, arrow(move));
      }
      focused = true;
      tabbing = false;
    } else if (move == NavMove::Confirm) {
      if (focused) send(out, zarn_gui::Key::Enter);
    } else {
      send(out, zarn_gui::Key::Escape);
    }
  }
  return out;
}

FollowOutput FocusFollow::events(std::span<const NavMove> moves, std::optional<zarn_gui::Id> focused,
                                 bool text_focused) {
  FollowOutput out;
  bool keep = false;
  const auto was_armed = std::exchange(armed, std::nullopt);
  if (was_armed && focused && was_armed->first != focused) {
    out.events.emplace_back(zarn_gui::ActionRequest{zarn_gui::Action::ScrollIntoView, *focused});
    settle = kSettleFrames;
  } else if (was_armed && was_armed->second >= 2) {
    armed = {{was_armed->first, static_cast<uint8_t>(was_armed->second - 1)}};
    keep = true;
    count_down(settle);
  } else {
    count_down(settle);
  }
  for (const zarn_gui::KeyEvent& key : nav_events(moves, focused.has_value(), text_focused)) out.events.emplace_back(key);
  if (std::ranges::any_of(moves, is_direction)) {
    armed = {{focused, kWatchFrames}};
    keep = true;
  }
  out.repaint = settle != 0 || keep;
  return out;
}

}  // namespace zarn_ui::pad
