#include "zarn_game/keys.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"
#include "zarn_ui/i18n.hpp"

namespace zarn_solvane::keys {
namespace {

constexpr std::string_view kLogTarget = "zarn_solvane::keys";
// "F" and a number: at most this many digits once the leading zeros are gone ("12").
constexpr std::size_t kFunctionDigits = 2;
constexpr int kLastFunctionKey = 12;

constexpr auto kNamedKeys = std::to_array<std::pair<std::string_view, Key>>({
    {"Up", Key::ArrowUp},
    {"Down", Key::ArrowDown},
    {"Left", Key::ArrowLeft},
    {"Right", Key::ArrowRight},
    {"Tab", Key::Tab},
    {"Space", Key::Space},
    {"Enter", Key::Enter},
    {"Escape", Key::Escape},
    {"Backspace", Key::Backspace},
    {"Insert", Key::Insert},
    {"Delete", Key::Delete},
    {"Home", Key::Home},
    {"End", Key::End},
    {"PageUp", Key::PageUp},
    {"PageDown", Key::PageDown},
    {"Plus", Key::Equal},
    {"Equals", Key::Equal},
    {"Minus", Key::Minus},
    {"Period", Key::Period},
    {"Comma", Key::Comma},
    {"Quote", Key::Quote},
    {"Slash", Key::Slash},
    {"Questionmark", Key::Slash},
    {"Backslash", Key::Backslash},
    {"Pipe", Key::Backslash},
    {"Semicolon", Key::Semicolon},
    {"Colon", Key::Semicolon},
    {"Backtick", Key::Backquote},
    {"OpenBracket", Key::BracketLeft},
    {"OpenCurlyBracket", Key::BracketLeft},
    {"CloseBracket", Key::BracketRight},
    {"CloseCurlyBracket", Key::BracketRight},
    {"Exclamationmark", Key::Digit1},
});

using zarn_base::ascii_iequals;
using zarn_base::ascii_lower;

// "F" followed by 1..12: an optional "+", leading zeros, then at most two digits; anything longer
// is no key rather than a number that overflows.
std::optional<Key> function_key(std::string_view name) {
  if (name.size() < 2 || ascii_lower(name.front()) != 'f') return std::nullopt;
  std::string_view digits = name.substr(1);
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const std::size_t first_significant = digits.find_first_not_of('0');
  if (first_significant == std::string_view::npos) return std::nullopt;  // zero
  digits.remove_prefix(first_significant);
  if (digits.size() > kFunctionDigits) return std::nullopt;
  int number = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (number < 1 || number > kLastFunctionKey) return std::nullopt;
  return static_cast<Key>(static_cast<int>(Key::F1) + number - 1);
}

}  // namespace

std::optional<Key> key_code(std::string_view name) {
  if (name.size() == 1) {
    const char c = ascii_lower(name.front());
    if (c >= 'a' && c <= 'z') return static_cast<Key>(static_cast<int>(Key::KeyA) + (c - 'a'));
    if (c == '0') return Key::Digit0;
    if (c >= '1' && c <= '9') return static_cast<Key>(static_cast<int>(Key::Digit1) + (c - '1'));
    return std::nullopt;
  }
  if (const auto function = function_key(name)) return function;
  for (const auto& [named, key] : kNamedKeys) {
    if (ascii_iequals(named, name)) return key;
  }
  return std::nullopt;
}

std::optional<Key> letter_key(char32_t character) {
  if (character > 0x7F) return std::nullopt;
  const char name = static_cast<char>(character);
  return key_code(std::string_view(&name, 1));
}

std::optional<Binding> Binding::parse(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (parts.size() >= 2 && parts.back().empty()) {
    parts.pop_back();
    parts.back() = "Plus";
  }
  Binding binding;
  for (std::size_t at = 0; at + 1 < parts.size(); ++at) {
    const std::string_view part = parts[at];
    if (ascii_iequals(part, "ctrl") || ascii_iequals(part, "control")) {
      binding.ctrl = true;
    } else if (ascii_iequals(part, "shift")) {
      binding.shift = true;
    } else if (ascii_iequals(part, "alt")) {
      binding.alt = true;
    } else {
      return std::nullopt;
    }
  }
  const auto key = key_code(parts.back());
  if (!key) return std::nullopt;
  binding.key = *key;
  return binding;
}

Bindings Bindings::from_config(const zarn_config::Keys& keys) {
  Bindings bindings;
  bindings.keys = keys;
  for (const zarn_config::KeyAction& action : zarn_config::key_actions()) {
    const std::string text = keys.get(action.action);
    auto binding = Binding::parse(text);
    if (!binding) {
      zarn_base::log::logger(kLogTarget)
          ->warn("key binding {} = \"{}\" not understood; using {}", action.action, text, action.default_binding);
      binding = Binding::parse(action.default_binding);
    }
    bindings.actions.push_back({action.action, binding});
  }
  return bindings;
}

bool Bindings::matches(const input::Input& input, std::string_view action, bool this_frame) const {
  const auto entry = std::find_if(actions.begin(), actions.end(), [&](const Action& each) { return each.name == action; });
  if (entry == actions.end() || !entry->binding) return false;
  const Binding& binding = *entry->binding;
  if (!binding.ctrl && !binding.alt && std::find(claimed.begin(), claimed.end(), binding.key) != claimed.end()) {
    return false;
  }
  if (!(this_frame ? input.pressed(binding.key) : input.held(binding.key))) return false;
  const std::uint32_t modifiers =
      this_frame ? input.key_press_modifiers(binding.key).value_or(input.modifiers()) : input.modifiers();
  const bool ctrl = (modifiers & input::kControl) != 0;
  const bool alt = (modifiers & input::kAlt) != 0;
  const bool shift = (modifiers & input::kShift) != 0;
  return ctrl == binding.ctrl && alt == binding.alt && (!binding.shift || shift);
}

bool Bindings::pressed(const input::Input& input, std::string_view action) const {
  return input.pad_action(action) || matches(input, action, true);
}

bool Bindings::held(const input::Input& input, std::string_view action) const { return matches(input, action, false); }

namespace {

std::string fill_placeholders(std::string_view text, const zarn_config::Keys& keys, bool orders_left, bool translate) {
  const auto word = [&](std::string_view english) {
    return std::string(translate ? zarn_ui::i18n::t(english) : english);
  };
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    const std::size_t close = open == std::string_view::npos ? std::string_view::npos : text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    const std::string_view name = text.substr(open + 1, close - open - 1);
    if (name == "deselect") {
      out += orders_left ? word("Esc / Right-click") : std::string("Esc");
    } else if (name == "order_drag") {
      out += word(orders_left ? "Drag" : "Right-drag");
    } else if (name == "order_click") {
      out += word(orders_left ? "Click" : "Right-click");
    } else {
      out += keys.get(name);
    }
    at = close + 1;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace

std::string fill(std::string_view text, const zarn_config::Keys& keys, bool orders_left) {
  return fill_placeholders(zarn_ui::i18n::t(text), keys, orders_left, true);
}

std::string fill_english(std::string_view text, const zarn_config::Keys& keys, bool orders_left) {
  return fill_placeholders(text, keys, orders_left, false);
}

}  // namespace zarn_solvane::keys
