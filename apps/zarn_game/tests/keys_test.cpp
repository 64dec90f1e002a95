#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_config/config.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_game/keys.hpp"

namespace zarn_solvane::keys {
namespace {

using input::Input;
using input::kAlt;
using input::kControl;
using input::kShift;
namespace ev = input::events;

TEST(KeyNames, ReadWithoutRegardToCase) {
  const std::pair<std::string_view, std::optional<Key>> cases[] = {
      {"a", Key::KeyA},         {"Z", Key::KeyZ},          {"0", Key::Digit0},           {"9", Key::Digit9},
      {"F1", Key::F1},          {"f01", Key::F1},          {"F+12", Key::F12},           {"F0012", Key::F12},
      {"F0", std::nullopt},     {"F13", std::nullopt},     {"F", Key::KeyF},              {"F+", std::nullopt},
      {"F1a", std::nullopt},    {"F-1", std::nullopt},     {"F99999999999999999999", std::nullopt},
      {"F000000000000000000000000005", Key::F5},           {"up", Key::ArrowUp},         {"PAGEDOWN", Key::PageDown},
      {"Plus", Key::Equal},     {"equals", Key::Equal},    {"Questionmark", Key::Slash}, {"Pipe", Key::Backslash},
      {"Colon", Key::Semicolon}, {"Backtick", Key::Backquote}, {"OpenCurlyBracket", Key::BracketLeft},
      {"CloseBracket", Key::BracketRight}, {"Exclamationmark", Key::Digit1}, {"", std::nullopt},
      {"KeyA", std::nullopt},   {"Equal", std::nullopt},   {"ü", std::nullopt},          {"-", std::nullopt},
  };
  for (const auto& [name, key] : cases) {
    EXPECT_EQ(key_code(name), key) << '"' << name << '"';
  }
  EXPECT_EQ(letter_key(U'q'), Key::KeyQ);
  EXPECT_EQ(letter_key(U'4'), Key::Digit4);
  EXPECT_EQ(letter_key(U'é'), std::nullopt);
  EXPECT_EQ(letter_key(U'\u0161'), std::nullopt);  // a byte that would wrap to 'a'
}

TEST(BindingTexts, Parse) {
  const Binding ctrl_shift_s{true, true, false, Key::KeyS};
  const std::pair<std::string_view, std::optional<Binding>> cases[] = {
      {"ctrl+shift+s", ctrl_shift_s},
      {"Control+Shift+S", ctrl_shift_s},
      {"Ctrl+Shift+S", ctrl_shift_s},
      {"CTRL+ctrl+SHIFT+s", ctrl_shift_s},
      {"Ctrl++", Binding{true, false, false, Key::Equal}},
      {"+", Binding{false, false, false, Key::Equal}},
      {"Alt+F2", Binding{false, false, true, Key::F2}},
      {"Equals", Binding{false, false, false, Key::Equal}},
      {"Cmd+S", std::nullopt},
      // The trailing "+" names the Plus key in place of the last part.
      {"Ctrl+", Binding{false, false, false, Key::Equal}},
      {"S+Ctrl", std::nullopt},
      {"", std::nullopt},
      {"Ctrl+Nothing", std::nullopt},
      {"++", std::nullopt},
  };
  for (const auto& [text, binding] : cases) {
    EXPECT_EQ(Binding::parse(text), binding) << '"' << text << '"';
  }
}

// Bindings from a settings file as the player writes it.
Bindings from_file(std::string_view keys_table) {
  const zarn_base::testing::TempDir dir;
  const auto path = dir.path() / "config.toml";
  std::ofstream(path) << "[keys.bindings]\n" << keys_table;
  auto config = zarn_config::Config::try_load_from(path);
  EXPECT_TRUE(config.has_value());
  return Bindings::from_config(config ? config->keys : zarn_config::Keys{});
}

const Binding* binding_of(const Bindings& bindings, std::string_view action) {
  for (const auto& each : bindings.actions) {
    if (each.name == action) return each.binding ? &*each.binding : nullptr;
  }
  return nullptr;
}

TEST(Bindings, FromSettingsWithFallbacks) {
  const zarn_base::testing::LogCapture log;
  const auto bindings = from_file(
      "quick_save = \"ctrl+shift+s\"\nfaster = \"Ctrl++\"\nhelp = \"F01\"\ngame_menu = \"F0\"\nquit = \"F13\"\n"
      "stop = \"Cmd+S\"\nattack = \"\"\nmove = \"F99999999999999999999\"\n");
  ASSERT_EQ(bindings.actions.size(), zarn_config::key_actions().size());
  for (std::size_t at = 0; at < bindings.actions.size(); ++at) {
    EXPECT_EQ(bindings.actions[at].name, zarn_config::key_actions()[at].action);
    EXPECT_TRUE(bindings.actions[at].binding) << bindings.actions[at].name;
  }
  EXPECT_EQ(*binding_of(bindings, "quick_save"), (Binding{true, true, false, Key::KeyS}));
  EXPECT_EQ(*binding_of(bindings, "faster"), (Binding{true, false, false, Key::Equal}));
  EXPECT_EQ(*binding_of(bindings, "help"), (Binding{false, false, false, Key::F1}));
  EXPECT_EQ(*binding_of(bindings, "game_menu"), (Binding{false, false, false, Key::F2}));
  EXPECT_EQ(*binding_of(bindings, "quit"), (Binding{false, false, false, Key::F10}));
  EXPECT_EQ(*binding_of(bindings, "stop"), (Binding{false, false, false, Key::KeyS}));
  EXPECT_EQ(*binding_of(bindings, "attack"), (Binding{false, false, false, Key::KeyA}));
  EXPECT_EQ(*binding_of(bindings, "move"), (Binding{false, false, false, Key::KeyM}));

  const auto warnings = log.texts("zarn_solvane::keys", spdlog::level::warn);
  const std::vector<std::string> expected = {
      "key binding attack = \"\" not understood; using A",
      "key binding move = \"F99999999999999999999\" not understood; using M",
      "key binding stop = \"Cmd+S\" not understood; using S",
      "key binding game_menu = \"F0\" not understood; using F2",
      "key binding quit = \"F13\" not understood; using F10",
  };
  EXPECT_EQ(warnings, expected);
  EXPECT_EQ(bindings.text("stop"), "Cmd+S");
  EXPECT_EQ(bindings.text("pause"), "Space");
  EXPECT_EQ(bindings.text("no_such_action"), "");
}

// One frame: the modifiers, then the key going down.
Input key_with(Key key, std::uint32_t modifiers) {
  Input input;
  input.on_event(ev::ModifiersChanged{modifiers}, false, false);
  input.on_event(ev::KeyInput{key, true, false}, false, false);
  return input;
}

TEST(Bindings, PressedAndHeldMatchModifiers) {
  const auto bindings = Bindings::from_config({});
  struct Case {
    std::string_view name;
    Input input;
    std::string_view action;
    bool pressed;
  };
  const Case cases[] = {
      {"plain S is stop", key_with(Key::KeyS, 0), "stop", true},
      {"Shift is free: Shift+S is stop", key_with(Key::KeyS, kShift), "stop", true},
      {"Ctrl+S is not stop", key_with(Key::KeyS, kControl), "stop", false},
      {"Ctrl+S is select_on_screen", key_with(Key::KeyS, kControl), "select_on_screen", true},
      {"Ctrl+S is not quick_save", key_with(Key::KeyS, kControl), "quick_save", false},
      {"Ctrl+Shift+S is quick_save", key_with(Key::KeyS, kControl | kShift), "quick_save", true},
      {"Alt+S is not stop", key_with(Key::KeyS, kAlt), "stop", false},
      {"Command plays no part", key_with(Key::KeyS, input::kLogo), "stop", true},
      {"Alt+F is fight", key_with(Key::KeyF, kAlt), "fight", true},
      {"an unknown action is never pressed", key_with(Key::KeyS, 0), "no_such_action", false},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(bindings.pressed(each.input, each.action), each.pressed) << each.name;
    EXPECT_EQ(bindings.held(each.input, each.action), each.pressed) << each.name;
  }
}

TEST(Bindings, PressUsesTheModifiersOfItsMoment) {
  const auto bindings = Bindings::from_config({});
  // Ctrl let go before S comes up, all in one frame: still Ctrl+S.
  Input input = key_with(Key::KeyS, kControl);
  input.on_event(ev::ModifiersChanged{0}, false, false);
  EXPECT_TRUE(bindings.pressed(input, "select_on_screen"));
  EXPECT_FALSE(bindings.pressed(input, "stop"));
  // What is held now goes by the modifiers now.
  EXPECT_TRUE(bindings.held(input, "stop"));
  EXPECT_FALSE(bindings.held(input, "select_on_screen"));
}

TEST(Bindings, ClaimedKeysAndPadActions) {
  auto bindings = Bindings::from_config({});
  bindings.claimed = {Key::KeyC};
  EXPECT_FALSE(bindings.pressed(key_with(Key::KeyC, 0), "capture"));
  EXPECT_TRUE(bindings.pressed(key_with(Key::KeyC, kControl), "select_commander"));

  Input pad;
  gamepad::PadFrame frame;
  frame.actions = {"capture"};
  pad.apply_pad(frame, false);
  EXPECT_TRUE(bindings.pressed(pad, "capture"));
  EXPECT_FALSE(bindings.held(pad, "capture"));
}

TEST(FillPlaceholders, ActionsAndOrderWords) {
  zarn_config::Keys keys;
  keys.set("attack", "Alt+A");
  const std::tuple<std::string_view, bool, std::string_view> cases[] = {
      {"Press {pause} to pause", false, "Press Space to pause"},
      {"{attack} then {order_click}", false, "Alt+A then Right-click"},
      {"{attack} then {order_click}", true, "Alt+A then Click"},
      {"{order_drag}", true, "Drag"},
      {"{order_drag}", false, "Right-drag"},
      {"{deselect}", true, "Esc / Right-click"},
      {"{deselect}", false, "Esc"},
      {"[{no_such_action}]", false, "[]"},
      {"a { lone brace", false, "a { lone brace"},
      {"{pause} and { then", false, "Space and { then"},
      {"}{", false, "}{"},
  };
  for (const auto& [text, left, filled] : cases) {
    EXPECT_EQ(fill(text, keys, left), filled) << '"' << text << '"';
    EXPECT_EQ(fill_english(text, keys, left), filled) << '"' << text << '"';
  }
}

TEST(FillPlaceholders, TranslatesOnlyInFill) {
  const zarn_base::testing::TempDir dir;
  dir.write("lang/de.toml",
            "[language]\nname = \"Deutsch\"\n[strings]\n\"Press {pause}\" = \"Drücke {pause}\"\n"
            "\"Click\" = \"Klick\"\n\"Esc / Right-click\" = \"Esc / Rechtsklick\"\n");
  const std::vector<std::filesystem::path> folders = {dir / "lang"};
  ASSERT_TRUE(zarn_ui::i18n::set_language("de", folders).has_value());
  EXPECT_EQ(fill("Press {pause}", {}, false), "Drücke Space");
  EXPECT_EQ(fill("{order_click}, {deselect}", {}, true), "Klick, Esc / Rechtsklick");
  EXPECT_EQ(fill_english("Press {pause}", {}, false), "Press Space");
  EXPECT_EQ(fill_english("{order_click}, {deselect}", {}, true), "Click, Esc / Right-click");
  ASSERT_TRUE(zarn_ui::i18n::set_language("", {}).has_value());
}

}  // namespace
}  // namespace zarn_solvane::keys
