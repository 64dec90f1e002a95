// Key bindings of the battle: the names of keys, the binding texts ("Ctrl+Shift+S"), the battle's
// resolved bindings of every named action (the settings' overrides over the defaults), the questions
// every keyboard test asks (`pressed`, `held`) and the filling of action placeholders in help texts.
// Pure values: any thread; `Bindings::from_config` logs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_config/keys.hpp"
#include "zarn_game/input.hpp"
#include "zarn_gui/keys.hpp"

namespace zarn_solvane::keys {

using zarn_gui::Key;

// The physical key of a key name ("A", "7", "F5", "PageUp", "Plus", ...), compared without regard
// to letter case; none for a name that names no key (the empty name included).
std::optional<Key> key_code(std::string_view name);
// `key_code` of one character as a one-character name; none for any other character.
std::optional<Key> letter_key(char32_t character);

struct Binding {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  Key key = Key::KeyA;

  // Reads a binding text: modifiers ("Ctrl"/"Control", "Shift", "Alt", any letter case) joined by "+"
  // before a key name; a text ending in "+" names the Plus key. None when the text is unreadable.
  static std::optional<Binding> parse(std::string_view text);
  friend bool operator==(const Binding&, const Binding&) = default;
};

class Bindings {
 public:
  struct Action {
    std::string_view name;
    std::optional<Binding> binding;  // none when neither the override nor the default reads
  };

  // Every action of the settings' table in its order, each from its override, else its default. An
  // override that does not read is logged as a warning and the default applies.
  static Bindings from_config(const zarn_config::Keys& keys);

  // The action was pressed this frame: by the gamepad or on-screen controls, or its key went down
  // with the binding's modifiers (those in force when the key went down).
  bool pressed(const input::Input& input, std::string_view action) const;
  // The action's combination is held now, with the current modifiers.
  bool held(const input::Input& input, std::string_view action) const;
  // The action's binding text: the override, else the default, else "".
  std::string text(std::string_view action) const { return keys.get(action); }

  // Table order.
  std::vector<Action> actions;
  // Keys the classic interface's buttons use while it is shown: bindings without Ctrl and Alt on
  // them do not fire.
  std::vector<Key> claimed;
  // The settings' overrides, for binding texts.
  zarn_config::Keys keys;

 private:
  bool matches(const input::Input& input, std::string_view action, bool this_frame) const;
};

// The text translated, with each "{action}" placeholder replaced by the action's binding text, and
// the order words "{deselect}", "{order_drag}" and "{order_click}" by the words of the order button
// (`orders_left`: orders are given with the left button). A "{" without a "}" after it and the rest
// of the text are kept as they are; a name that is no action becomes "".
std::string fill(std::string_view text, const zarn_config::Keys& keys, bool orders_left);
// `fill` without translating anything.
std::string fill_english(std::string_view text, const zarn_config::Keys& keys, bool orders_left);

}  // namespace zarn_solvane::keys
