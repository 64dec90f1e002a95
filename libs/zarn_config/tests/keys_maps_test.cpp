#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "zarn_config/config.hpp"
#include "zarn_config/keys.hpp"
#include "zarn_config/maps.hpp"

namespace zarn_config {
namespace {

using Labels = std::vector<std::string>;
constexpr std::string_view kUpgradeLabel = "Upgrade in place (with Shift: queued after the upgrade under way)";

TEST(KeyActions, SeventyThreeDistinctActionsInTheirFixedOrder) {
  const auto actions = key_actions();
  ASSERT_EQ(actions.size(), 73U);
  std::set<std::string_view> names;
  for (const auto& row : actions) {
    EXPECT_TRUE(names.insert(row.action).second) << row.action;
    EXPECT_FALSE(row.default_binding.empty()) << row.action;
    EXPECT_FALSE(row.label.empty()) << row.action;
  }
  EXPECT_EQ(actions[0].action, "attack");
  EXPECT_EQ(actions[17].label, "Duty: the constructors work by themselves (economy, repair, reclaim, defence, then none)");
  EXPECT_EQ(actions[53].default_binding, "Ctrl+Shift+S");
  EXPECT_EQ(actions[72].action, "quit");
  EXPECT_EQ(actions[72].default_binding, "F10");
}

TEST(Keys, GetAnswersThePlayersBindingThenTheDefaultThenNothing) {
  Keys keys;
  EXPECT_EQ(keys.get("move"), "M");
  EXPECT_EQ(keys.get("quick_save"), "Ctrl+Shift+S");
  EXPECT_EQ(keys.get("no_such_action"), "");
  keys.bindings["move"] = "K";
  keys.bindings["custom"] = "Alt+Z";
  EXPECT_EQ(keys.get("move"), "K");
  EXPECT_EQ(keys.get("custom"), "Alt+Z");
}

TEST(Keys, SetStoresOnlyBindingsThatDifferExactlyFromTheDefault) {
  struct Case {
    std::string_view action;
    std::string_view binding;
    bool stored;
  };
  const Case cases[] = {
      {"move", "K", true},
      {"move", "M", false},       // back to the default: the entry goes
      {"move", "m", true},        // the default comparison is exact, case included
      {"fight", "alt+f", true},
      {"fight", "Alt+F", false},
      {"unknown", "Q", true},     // unknown actions are kept all the same
      {"unknown", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} = {}", c.action, c.binding));
    Keys keys;
    keys.bindings[std::string(c.action)] = "Earlier";
    keys.set(c.action, c.binding);
    EXPECT_EQ(keys.bindings.contains(std::string(c.action)), c.stored);
    EXPECT_EQ(keys.get(c.action), std::string(c.binding));
  }

  // A binding set back to its default leaves the file.
  Config config;
  config.keys.set("move", "K");
  EXPECT_NE(config.to_toml().at_path("keys.bindings.move").node(), nullptr);
  config.keys.set("move", "M");
  EXPECT_EQ(config.to_toml().at_path("keys.bindings.move").node(), nullptr);
}

TEST(Keys, ConflictsListOtherActionsOnTheSameKeyInTableOrder) {
  Keys keys;
  EXPECT_EQ(keys.conflicts("move"), Labels{});

  keys.set("move", "a");
  EXPECT_EQ(keys.conflicts("move"), Labels{"Attack"});
  EXPECT_EQ(keys.conflicts("attack"), Labels{"Move"});

  keys.set("duty", "Ctrl+Shift+Y");
  keys.set("upgrade", "ctrl+shift+y");
  EXPECT_EQ(keys.conflicts("duty"), Labels{std::string(kUpgradeLabel)});

  // Several clashes come in table order, whatever order they were made in.
  keys.set("quit", "F12");
  keys.set("jukebox", "F12");
  EXPECT_EQ(keys.conflicts("photo_mode"), Labels{});
  EXPECT_EQ(keys.conflicts("screenshot"), (Labels{"Jukebox: the music, your own too", "Quit"}));

  // Empty bindings clash with each other, and an unknown action compares the empty text.
  keys.set("pause", "");
  keys.set("chat", "");
  EXPECT_EQ(keys.conflicts("pause"), Labels{"Chat (with Shift: to allies)"});
  EXPECT_EQ(keys.conflicts("no_such_action"), (Labels{"Pause", "Chat (with Shift: to allies)"}));
}

TEST(Maps, KeyAndStemNormaliseSlashesAndAsciiCase) {
  EXPECT_EQ(maps::Maps::key("Base", "Sub\\My Map"), "base|sub/my map");
  EXPECT_EQ(maps::Maps::key("MyMod", "Ärger\\X"), "mymod|Ärger/x");
  EXPECT_EQ(maps::Maps::stem(""), "");
  EXPECT_EQ(maps::Maps::stem("My Map"), "my map");
  EXPECT_EQ(maps::Maps::stem("A\\B\\C"), "a/b/c");

  const maps::Maps defaults;
  EXPECT_EQ(defaults.quick_battle.opponents, 1);
  EXPECT_EQ(defaults.quick_battle.difficulty, "normal");
}

TEST(Maps, CatalogueRulesCompareExactKeysAndStems) {
  maps::Maps settings;
  settings.disabled = {"base|sub/my map", "BASE|OTHER"};
  settings.favourites = {"my map"};
  EXPECT_TRUE(settings.is_disabled("Base", "Sub\\My Map"));
  // Another layer providing the same map gives another key, so the map stays.
  EXPECT_FALSE(settings.is_disabled("SomeMod", "Sub\\My Map"));
  // An entry written in upper case never matches.
  EXPECT_FALSE(settings.is_disabled("Base", "Other"));
  EXPECT_TRUE(settings.is_favourite("My Map"));
  EXPECT_FALSE(settings.is_favourite("My Map 2"));
}

}  // namespace
}  // namespace zarn_config
