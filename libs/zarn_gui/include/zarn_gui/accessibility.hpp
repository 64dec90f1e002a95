// Accessibility records: one node per widget that describes itself in a pass (role, label, states,
// bounds, live region), kept for tests and tools, and the actions a controller or assistive tool can
// ask of a widget before a frame. No platform bridge. Draw thread.
#pragma once

#include <cstdint>
#include <string>

#include "zarn_gui/geometry.hpp"
#include "zarn_gui/id.hpp"

namespace zarn_gui {

enum class Role : uint8_t { Unknown, Label, Button, TextInput, ComboBox, ListItem, ScrollView, Dialog, Tooltip, Grid, Spinner, CheckBox, Link, Status };

enum class Live : uint8_t { Off, Polite, Assertive };

struct AccessStates {
  bool disabled = false;
  bool focused = false;
  bool expanded = false;
  // A check box's value.
  bool checked = false;
  // A live region announced as a whole when any part of it changes.
  bool atomic = false;
  friend bool operator==(const AccessStates&, const AccessStates&) = default;
};

struct AccessNode {
  Id id;
  Role role = Role::Unknown;
  std::string label;
  AccessStates states;
  Rect bounds;
  Live live = Live::Off;
  friend bool operator==(const AccessNode&, const AccessNode&) = default;
};

enum class Action : uint8_t {
  // Activates the widget as a click would.
  Click,
  Focus,
  // Asks the scroll areas around the widget to bring it into view.
  ScrollIntoView,
};

struct ActionRequest {
  Action action = Action::Click;
  Id target;
  friend bool operator==(const ActionRequest&, const ActionRequest&) = default;
};

}  // namespace zarn_gui
