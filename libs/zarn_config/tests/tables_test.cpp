#include <cmath>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "graphics_levels.hpp"
#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_config/config.hpp"

namespace zarn_config {
namespace {

using zarn_base::testing::TempDir;
namespace fs = std::filesystem;

std::expected<Config, LoadError> load_text(std::string_view text) {
  TempDir dir;
  return Config::try_load_from(dir.write("config.toml", text));
}

Config load_text_ok(std::string_view text) {
  auto config = load_text(text);
  EXPECT_TRUE(config.has_value()) << text << "\n" << (config ? "" : config.error().message());
  return config ? std::move(*config) : Config{};
}

Config round_trip(const Config& config) {
  TempDir dir;
  EXPECT_TRUE(config.save_to(dir / "config.toml").has_value());
  auto loaded = Config::try_load_from(dir / "config.toml");
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().message());
  return loaded ? std::move(*loaded) : Config{};
}

std::size_t table_size(const toml::table& document, std::string_view key) {
  const auto* table = document.get_as<toml::table>(key);
  return table == nullptr ? 0 : table->size();
}

TEST(SettingsTables, DefaultsAndChangedValuesRoundTrip) {
  EXPECT_EQ(round_trip(Config{}), Config{});
  const toml::table defaults = Config{}.to_toml();
  const std::pair<std::string_view, std::size_t> counts[] = {
      {"graphics", 33}, {"audio", 14}, {"mods", 3}, {"maps", 3}, {"gameplay", 49},
      {"keys", 1},      {"updates", 2}, {"launcher", 8}};
  for (const auto& [key, count] : counts) {
    EXPECT_EQ(table_size(defaults, key), count) << key;
  }
  EXPECT_FALSE(defaults.contains("game_dir"));

  Config changed;
  changed.game_dir = "/games/kalmurra";
  changed.graphics.preset = Preset::Ultra;
  changed.graphics.art_style = ArtStyle::Classic;
  changed.graphics.time_of_day = TimeOfDay::Cycle;
  changed.graphics.render_scale = 0.65f;
  changed.audio.music_folder = "/music";
  changed.audio.soundtrack = Soundtrack::BySide;
  changed.audio.launcher_music_volume = 0.1f;
  changed.mods.enabled = {"alpha", "beta"};
  changed.mods.extra_dir = "/more mods";
  changed.mods.sets = {{"duel", {"alpha"}}, {"empty", {}}};
  changed.maps.disabled = {"base|sub/my map"};
  changed.maps.quick_battle = {3, "hard"};
  changed.gameplay.recent_games = {{"host:7890", "Friday"}};
  changed.gameplay.host_port = 65535;
  changed.gameplay.menu_theme = MenuTheme::DezivoRaroziri;
  changed.gameplay.gamepad_deadzone = 0.3f;
  changed.keys.bindings = {{"move", "K"}, {"unknown_action", "F9"}};
  changed.updates = {false, "https://example.invalid/releases"};
  changed.launcher.window = std::pair{1280.5f, 720.0f};
  changed.launcher.on_play = OnPlay::Minimise;
  EXPECT_EQ(round_trip(changed), changed);
  const toml::table written = changed.to_toml();
  EXPECT_EQ(table_size(written, "audio"), 15u);
  EXPECT_EQ(table_size(written, "launcher"), 9u);
  EXPECT_EQ(table_size(written, "mods"), 4u);
}

template <Choice E>
void expect_exact_spellings(std::string_view table, std::string_view key, E& (*field)(Config&)) {
  for (const auto name : Choices<E>::names) {
    SCOPED_TRACE(name);
    Config config = load_text_ok(fmt::format("[{}]\n{} = \"{}\"\n", table, key, name));
    EXPECT_EQ(choice_name(field(config)), name);
    EXPECT_EQ(parse_choice<E>(name), field(config));
    EXPECT_EQ(round_trip(config), config);
  }
}

TEST(SettingsTables, EveryChoiceReadsOnlyInItsExactSpelling) {
  expect_exact_spellings<OnPlay>("launcher", "on_play", [](Config& c) -> OnPlay& { return c.launcher.on_play; });
  expect_exact_spellings<SeasonalTheme>("launcher", "seasonal_theme",
                                        [](Config& c) -> SeasonalTheme& { return c.launcher.seasonal_theme; });
  expect_exact_spellings<HealthBars>("gameplay", "health_bars", [](Config& c) -> HealthBars& { return c.gameplay.health_bars; });
  expect_exact_spellings<RangeOverlays>("gameplay", "range_overlays",
                                        [](Config& c) -> RangeOverlays& { return c.gameplay.range_overlays; });
  expect_exact_spellings<Driving>("gameplay", "driving", [](Config& c) -> Driving& { return c.gameplay.driving; });
  expect_exact_spellings<OrderButton>("gameplay", "order_button",
                                      [](Config& c) -> OrderButton& { return c.gameplay.order_button; });
  expect_exact_spellings<RadialOpens>("gameplay", "radial_opens",
                                      [](Config& c) -> RadialOpens& { return c.gameplay.radial_opens; });
  expect_exact_spellings<Coach>("gameplay", "coach", [](Config& c) -> Coach& { return c.gameplay.coach; });
  expect_exact_spellings<MenuBackdrop>("gameplay", "menu_backdrop",
                                       [](Config& c) -> MenuBackdrop& { return c.gameplay.menu_backdrop; });
  expect_exact_spellings<MenuTheme>("gameplay", "menu_theme", [](Config& c) -> MenuTheme& { return c.gameplay.menu_theme; });
  expect_exact_spellings<Preset>("graphics", "preset", [](Config& c) -> Preset& { return c.graphics.preset; });
  expect_exact_spellings<Quality>("graphics", "shadows", [](Config& c) -> Quality& { return c.graphics.shadows; });
  expect_exact_spellings<WindowMode>("graphics", "window_mode", [](Config& c) -> WindowMode& { return c.graphics.window_mode; });
  expect_exact_spellings<Reflections>("graphics", "water_reflections",
                                      [](Config& c) -> Reflections& { return c.graphics.water_reflections; });
  expect_exact_spellings<TimeOfDay>("graphics", "time_of_day", [](Config& c) -> TimeOfDay& { return c.graphics.time_of_day; });
  expect_exact_spellings<CameraStyle>("graphics", "camera", [](Config& c) -> CameraStyle& { return c.graphics.camera; });
  expect_exact_spellings<ArtStyle>("graphics", "art_style", [](Config& c) -> ArtStyle& { return c.graphics.art_style; });
  expect_exact_spellings<UserMusic>("audio", "user_music", [](Config& c) -> UserMusic& { return c.audio.user_music; });
  expect_exact_spellings<Soundtrack>("audio", "soundtrack", [](Config& c) -> Soundtrack& { return c.audio.soundtrack; });
}

TEST(SettingsTables, WrongTypesRangesSpellingsAndDuplicatesMakeTheFileInvalid) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {"[gameplay]\nhealth_bars = \"auto\"",
       "gameplay.health_bars: unknown choice \"auto\", expected one of \"Auto\", \"Damaged\", \"Selected\""},
      {"[graphics]\nwindow_mode = \"fullscreen\"", "graphics.window_mode: unknown choice \"fullscreen\""},
      {"[graphics]\nart_style = \"Classic\"", "graphics.art_style: unknown choice \"Classic\""},
      {"[audio]\nsoundtrack = \"both\"", "audio.soundtrack: unknown choice \"both\""},
      {"[launcher]\nseasonal_theme = \"christmas\"", "launcher.seasonal_theme: unknown choice \"christmas\""},
      {"[graphics]\nwidth = -1", "graphics.width: -1 is out of range (0 to 4294967295)"},
      {"[graphics]\nwidth = 5000000000", "graphics.width: 5000000000 is out of range"},
      {"[gameplay]\nhost_port = 70000", "gameplay.host_port: 70000 is out of range (0 to 65535)"},
      {"[gameplay]\nunit_limit = -1", "gameplay.unit_limit: -1 is out of range"},
      {"[maps.quick_battle]\nopponents = 300", "maps.quick_battle.opponents: 300 is out of range (0 to 255)"},
      {"[gameplay]\nunit_limit = 1.5", "gameplay.unit_limit: expected an integer, found a decimal number"},
      {"[gameplay]\nautosave = 1", "gameplay.autosave: expected a boolean, found an integer"},
      {"[gameplay]\nautosave = \"true\"", "gameplay.autosave: expected a boolean, found a string"},
      {"[gameplay]\nspeed = \"fast\"", "gameplay.speed: expected a decimal number, found a string"},
      {"[audio]\nmusic_folder = 5", "audio.music_folder: expected a string, found an integer"},
      {"[mods]\nenabled = \"x\"", "mods.enabled: expected an array of strings, found a string"},
      {"[mods]\nenabled = [\"a\", 1]", "mods.enabled[1]: expected a string, found an integer"},
      {"[[mods.sets]]\nmods = [true]", "mods.sets[0].mods[0]: expected a string, found a boolean"},
      {"[[gameplay.recent_games]]\naddress = 5", "gameplay.recent_games[0].address: expected a string"},
      {"[launcher]\nwindow = [1.0]", "launcher.window: expected an array of two numbers"},
      {"[launcher]\nwindow = [1.0, \"tall\"]", "launcher.window: expected an array of two numbers"},
      {"graphics = 5", "graphics: expected a table, found an integer"},
      {"[keys.bindings]\nmove = 5", "keys.bindings.move: expected a string, found an integer"},
      {"[keys]\nbindings = []", "keys.bindings: expected a table, found an array"},
      {"[gameplay]\nplayer_name = \"a\"\nplayer_name = \"b\"", "line 3"},
      {"[updates]\ncheck = 1979-05-27", "updates.check: expected a boolean, found a date"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto config = load_text(c.text);
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error().kind, LoadError::Kind::Invalid);
    EXPECT_TRUE(config.error().invalid.starts_with(c.message)) << config.error().invalid;
  }
}

TEST(SettingsTables, ReadingRulesOfSingleKeys) {
  EXPECT_EQ(load_text_ok("[gameplay]\nspeed = 2").gameplay.speed, 2.0f);
  EXPECT_TRUE(std::isnan(load_text_ok("[audio]\nmusic = nan").audio.music));
  EXPECT_EQ(load_text_ok("[audio]\nmusic = 1e300").audio.music, std::numeric_limits<float>::infinity());

  Config player;
  player.gameplay.player_name = "Ann";
  EXPECT_EQ(load_text_ok("[gameplay]\nplayer_name = \"Ann\"\nnot_a_key = 3"), player);

  // A graphics table without a preset holds values chosen one by one; no table means the defaults.
  Config wide;
  wide.graphics.preset = Preset::Custom;
  wide.graphics.width = 1920;
  EXPECT_EQ(load_text_ok("[graphics]\nwidth = 1920"), wide);
  EXPECT_EQ(load_text_ok("[graphics]\n").graphics.preset, Preset::Custom);
  EXPECT_EQ(load_text_ok("").graphics.preset, Preset::Auto);

  Config music;
  music.audio.music_folder = "/home/ann/Music";
  EXPECT_EQ(load_text_ok("[audio]\nmusic_folder = \"/home/ann/Music\""), music);

  const Config window = load_text_ok("[launcher]\nwindow = [1280.5, 720]");
  ASSERT_TRUE(window.launcher.window.has_value());
  EXPECT_EQ(*window.launcher.window, (std::pair{1280.5f, 720.0f}));
  const Config no_window = load_text_ok("[launcher]\nmaximized = true");
  EXPECT_FALSE(no_window.launcher.window.has_value());
  EXPECT_FALSE(no_window.to_toml()["launcher"]["window"]);

  EXPECT_EQ(load_text_ok("[mods]\nenabled = [\"Foo\", \"foo\", \"Bar\"]").mods.enabled,
            (std::vector<std::string>{"foo", "bar"}));
}

TEST(SettingsTables, ModIdsLowerCaseWithFullUnicodeMappingAndDropRepeats) {
  struct Case {
    std::vector<std::string> texts;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {{"Foo", "foo", "Bar"}, {"foo", "bar"}},
      {{"ΣΑΣ", "σας"}, {"σας"}},
      {{"İstanbul"}, {"i\xCC\x87stanbul"}},
      {{"ÄÖÜ-Mod"}, {"äöü-mod"}},
      {{"", "", " A", "a"}, {"", " a", "a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texts.front());
    EXPECT_EQ(mod_ids(c.texts), c.ids);
  }
}

TEST(SettingsTables, MatchingPresetNamesTheLevelTheValuesAmountTo) {
  auto level = [](Preset preset, float render_scale) {
    Graphics graphics;
    detail::apply_level(graphics, preset);
    graphics.render_scale = render_scale;
    return graphics;
  };
  Graphics medium_without_occlusion = level(Preset::Medium, 1.0f);
  medium_without_occlusion.ambient_occlusion = true;
  Graphics labelled_custom = level(Preset::Medium, 0.9f);
  labelled_custom.preset = Preset::Custom;
  labelled_custom.width = 3000;
  struct Case {
    std::string_view name;
    Graphics graphics;
    Preset expected;
  };
  const Case cases[] = {
      {"default record", Graphics{}, Preset::High},
      {"low at its ceiling", level(Preset::Low, 0.75f), Preset::Low},
      {"low above its ceiling", level(Preset::Low, 0.8f), Preset::Custom},
      {"high at a low scale", level(Preset::High, 0.6f), Preset::High},
      {"ultra", level(Preset::Ultra, 1.0f), Preset::Ultra},
      {"not-a-number scale", level(Preset::High, std::numeric_limits<float>::quiet_NaN()), Preset::Custom},
      {"medium with one key changed", medium_without_occlusion, Preset::Custom},
      {"other keys play no part", labelled_custom, Preset::Medium},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.graphics.matching_preset(), c.expected);
  }
}

}  // namespace
}  // namespace zarn_config
