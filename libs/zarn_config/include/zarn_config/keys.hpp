// The `keys` table of the settings record: the key bindings the player changed, by action name,
// over the fixed table of every action with its default binding and label. The battle's input, the
// classic interface and the hints that name keys ask `get`; the settings view uses `set` and
// `conflicts`. Every function is pure and safe on any thread.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarn_config {

// One action of the battle: its name, its built-in binding ("Ctrl+Shift+S") and the English label
// shown for it (translated by the interface like every shown text).
struct KeyAction {
  std::string_view action;
  std::string_view default_binding;
  std::string_view label;
};

// The 73 actions in their fixed order, the order `Keys::conflicts` reports in.
std::span<const KeyAction> key_actions();

struct Keys {
  // Action name to binding text; only the player's changes. Written sorted by action name.
  std::map<std::string, std::string> bindings;

  // The player's binding of the action, else its default, else (an unknown action) "".
  std::string get(std::string_view action) const;

  // Stores the binding; a binding equal byte for byte to the action's default removes the entry
  // instead, so the file lists only real changes. Unknown actions are stored as given.
  void set(std::string_view action, std::string_view binding);

  // The labels of the other actions, in table order, whose binding equals this action's binding
  // without regard to ASCII letter case.
  std::vector<std::string> conflicts(std::string_view action) const;

  friend bool operator==(const Keys&, const Keys&) = default;
};

}  // namespace zarn_config
