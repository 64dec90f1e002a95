#include "zarn_config/config.hpp"

#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_config/folders.hpp"
#include "zarn_config/profiles.hpp"
#include "zarn_config/testing/child.hpp"
#include "zarn_config/testing/python_toml.hpp"
#include "zarn_toml/parse.hpp"

namespace zarn_config {
namespace {

using zarn_base::testing::LogCapture;
using zarn_base::testing::TempDir;
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

toml::table parse_file(const fs::path& path) {
  auto parsed = zarn_toml::parse(read_file(path));
  EXPECT_TRUE(parsed.has_value()) << read_file(path);
  return parsed ? std::move(*parsed) : toml::table{};
}

Config load_ok(const fs::path& path) {
  auto config = Config::try_load_from(path);
  EXPECT_TRUE(config.has_value()) << (config ? "" : config.error().message());
  return config ? std::move(*config) : Config{};
}

void save_ok(const Config& config, const fs::path& path) {
  auto saved = config.save_keeping_launcher(path);
  ASSERT_TRUE(saved.has_value()) << saved.error().message();
}

TEST(ConfigLoad, TellsMissingUnreadableAndInvalidApart) {
  TempDir dir;
  fs::create_directory(dir / "folder.toml");
  struct Case {
    fs::path path;
    LoadError::Kind kind;
    std::string_view message_start;
  };
  const Case cases[] = {
      {dir / "missing.toml", LoadError::Kind::Missing, "no settings file yet"},
      {dir / "folder.toml", LoadError::Kind::Unreadable, "settings file unreadable: settings path is not a regular file"},
      {dir.write("number.toml", "game_dir = 5"), LoadError::Kind::Invalid,
       "settings file invalid: game_dir: expected a string, found an integer"},
      {dir.write("syntax.toml", "[audio\nmaster = 1"), LoadError::Kind::Invalid, "settings file invalid: line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto config = Config::try_load_from(c.path);
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error().kind, c.kind);
    EXPECT_TRUE(config.error().message().starts_with(c.message_start)) << config.error().message();
  }

  LogCapture log;
  EXPECT_EQ(Config::load_from(dir / "missing.toml"), Config{});
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(Config::load_from(dir / "number.toml"), Config{});
  EXPECT_TRUE(log.contains("zarn_config", spdlog::level::warn,
                           fmt::format("config {}: settings file invalid: game_dir: expected a string, found an "
                                       "integer; using defaults",
                                       (dir / "number.toml").string())));
}

TEST(ConfigLoad, MissingTablesTakeDefaultsAndUnknownKeysAreIgnored) {
  TempDir dir;
  const auto path = dir.write("config.toml", "surprise = 1\n[extra]\nx = 2\n[audio]\nmusic = 0.25\nmystery = true\n");
  const Config config = load_ok(path);
  Config expected;
  expected.audio.music = 0.25f;
  EXPECT_EQ(config, expected);
}

TEST(ConfigSave, TwoRecordsOfOneFileKeepBothChanges) {
  TempDir dir;
  const auto path = dir / "config.toml";
  ASSERT_TRUE(Config{}.save_to(path).has_value());
  Config first = load_ok(path);
  Config second = load_ok(path);
  first.audio.music = 0.3f;
  save_ok(first, path);
  second.gameplay.unit_limit = 700;
  save_ok(second, path);
  const Config merged = load_ok(path);
  EXPECT_EQ(merged.audio.music, 0.3f);
  EXPECT_EQ(merged.gameplay.unit_limit, 700u);
}

TEST(ConfigSave, ConcurrentProcessesSavingOneFileKeepEveryChange) {
  TempDir dir;
  const auto path = dir / "config.toml";
  ASSERT_TRUE(Config{}.save_to(path).has_value());
  const Config loaded = load_ok(path);
  const std::function<void(Config&)> changes[] = {
      [](Config& c) { c.audio.music = 0.1f; },          [](Config& c) { c.audio.master = 0.2f; },
      [](Config& c) { c.gameplay.unit_limit = 900; },   [](Config& c) { c.graphics.width = 1920; },
      [](Config& c) { c.gameplay.player_name = "Ann"; }, [](Config& c) { c.mods.enabled = {"a", "b"}; },
      [](Config& c) { c.launcher.seasonal_effects = false; },
      [](Config& c) { c.game_dir = "/games/kalmurra"; },
  };
  // The parent holds the lock while the children start, so every child's save waits for it and
  // they all run their read-merge-write at about the same moment.
  auto held = lock_settings(path);
  ASSERT_TRUE(held.has_value());
  std::vector<int> children;
  for (const auto& change : changes) {
    children.push_back(testing::start_child([&] {
      // The forked child shares the parent's open lock file: close its copy, or the lock never goes.
      *held = zarn_base::UniqueFd();
      Config mine = loaded;
      change(mine);
      auto saved = mine.save_keeping_launcher(path);
      EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().message());
    }));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(load_ok(path), Config{}) << "a save went ahead while the lock was held";
  *held = zarn_base::UniqueFd();
  for (const int child : children) {
    testing::wait_child(child);
  }
  Config expected = Config{};
  for (const auto& change : changes) {
    change(expected);
  }
  EXPECT_EQ(load_ok(path), expected);
}

TEST(ConfigSave, ASaveOfACopyMovesOnlyTheCopysBaseline) {
  TempDir dir;
  const auto path = dir.write("config.toml", "[audio]\nmusic = 0.6\n");
  const Config original = load_ok(path);
  Config worker_copy = original;
  worker_copy.audio.music = 0.2f;
  save_ok(worker_copy, path);
  // The original still compares against what it loaded, so it has nothing of its own to write.
  save_ok(original, path);
  EXPECT_EQ(load_ok(path).audio.music, 0.2f);
}

TEST(ConfigSave, TheLauncherTableKeepsItsOwnValues) {
  TempDir dir;
  const auto path = dir / "config.toml";
  ASSERT_TRUE(Config{}.save_to(path).has_value());
  Config game = load_ok(path);
  // The launcher writes its own table (here: the whole record).
  Config launcher = load_ok(path);
  launcher.launcher.maximized = true;
  launcher.launcher.seasonal_theme = SeasonalTheme::Halloween;
  ASSERT_TRUE(launcher.save_to(path).has_value());

  // The game never saw those changes; its own launcher values differ but are not its to write,
  // except the two seasonal keys, and those only when it changed them.
  game.gameplay.speed = 2.0f;
  game.launcher.on_play = OnPlay::Close;
  save_ok(game, path);
  Config after = load_ok(path);
  EXPECT_TRUE(after.launcher.maximized);
  EXPECT_EQ(after.launcher.seasonal_theme, SeasonalTheme::Halloween);
  EXPECT_EQ(after.launcher.on_play, OnPlay::Stay);
  EXPECT_EQ(after.gameplay.speed, 2.0f);

  game.launcher.seasonal_effects = false;
  save_ok(game, path);
  after = load_ok(path);
  EXPECT_FALSE(after.launcher.seasonal_effects);
  EXPECT_EQ(after.launcher.seasonal_theme, SeasonalTheme::Halloween);
  EXPECT_TRUE(after.launcher.maximized);
}

TEST(ConfigSave, AFileThatIsNotSettingsIsKeptBesideBeforeTheSave) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view problem;
    bool bad_value_stays;
  };
  const Case cases[] = {
      {"syntax error", "[audio\nmusic = 0.5\n", "line 1", false},
      {"ill-typed value", "game_dir = 5\n[audio]\nmusic = 0.5\n", "game_dir", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto path = dir.write("config.toml", c.text);
    LogCapture log;
    Config record;
    record.gameplay.unit_limit = 800;
    save_ok(record, path);
    EXPECT_EQ(read_file(dir / "config.toml.invalid"), c.text);
    EXPECT_TRUE(log.contains("zarn_config", spdlog::level::warn, (dir / "config.toml").string()));
    EXPECT_TRUE(log.contains("zarn_config", spdlog::level::warn, c.problem));
    const toml::table written = parse_file(path);
    EXPECT_EQ(written["gameplay"]["unit_limit"].value_or(0), 800);
    if (c.bad_value_stays) {
      // Merged like any file: the value this process did not change stays, so loading still fails.
      EXPECT_EQ(written["game_dir"].value_or(0), 5);
      EXPECT_EQ(written["audio"]["music"].value_or(0.0), 0.5);
      EXPECT_FALSE(Config::try_load_from(path).has_value());
    } else {
      // Replaced by this process's values: a complete, valid file.
      EXPECT_EQ(load_ok(path), record);
    }
  }
}

TEST(ConfigSave, RefusesATextOverFourMibAndLeavesTheFile) {
  TempDir dir;
  const auto path = dir / "config.toml";
  ASSERT_TRUE(Config{}.save_to(path).has_value());
  const std::string before = read_file(path);
  Config huge;
  huge.gameplay.player_name = std::string(kSettingsLimitBytes, 'x');
  for (const auto& saved : {huge.save_keeping_launcher(path), huge.save_to(path)}) {
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message(), "settings file exceeds the 4 MiB limit");
  }
  EXPECT_EQ(read_file(path), before);
}

TEST(ConfigSave, WritesOnlyChangesOfADefaultRecordAndRemovesClearedKeys) {
  TempDir dir;
  // A default record saved into a file adds only what differs from the defaults.
  const auto path = dir.write("config.toml", "[audio]\nmusic = 0.5\n[graphics]\nvsync = false\n");
  Config fresh;
  fresh.graphics.width = 1920;
  save_ok(fresh, path);
  toml::table written = parse_file(path);
  EXPECT_EQ(written["audio"]["music"].value_or(0.0), 0.5);
  EXPECT_EQ(written["graphics"]["width"].value_or(0), 1920);
  EXPECT_FALSE(written["graphics"]["height"]);
  EXPECT_EQ(written["graphics"]["vsync"].value_or(true), false);
  EXPECT_FALSE(written["audio"]["master"]);
  EXPECT_FALSE(written["gameplay"]);

  // A game folder this process clears goes from the file.
  Config with_dir = load_ok(path);
  with_dir.game_dir = "/games/k";
  save_ok(with_dir, path);
  EXPECT_EQ(parse_file(path)["game_dir"].value_or(std::string()), "/games/k");
  with_dir.game_dir.reset();
  save_ok(with_dir, path);
  EXPECT_FALSE(parse_file(path)["game_dir"]);

  // Saving again without changes rewrites the file to the same text.
  const std::string before = read_file(path);
  save_ok(with_dir, path);
  EXPECT_EQ(read_file(path), before);

  // Into a missing file the whole record is written.
  save_ok(fresh, dir / "new.toml");
  EXPECT_EQ(load_ok(dir / "new.toml"), fresh);
  EXPECT_EQ(parse_file(dir / "new.toml")["gameplay"].as_table()->size(), 49u);
}

TEST(ConfigSave, AFailedSaveKeepsTheBaseline) {
  TempDir dir;
  const auto path = dir.write("config.toml", "[audio]\nmusic = 0.5\n");
  Config record = load_ok(path);
  record.audio.music = 0.2f;
  fs::create_directory(dir / "config.toml.lock");
  EXPECT_FALSE(record.save_keeping_launcher(path).has_value());
  fs::remove(dir / "config.toml.lock");
  // The change is still a change against the unchanged baseline.
  save_ok(record, path);
  EXPECT_EQ(load_ok(path).audio.music, 0.2f);
}

TEST(ConfigSave, SaveToWritesTheWholeRecordInDeclarationOrder) {
  TempDir dir;
  Config record;
  record.game_dir = "/games/k";
  ASSERT_TRUE(record.save_to(dir / "config.toml").has_value());
  const std::string text = read_file(dir / "config.toml");
  std::vector<std::size_t> positions;
  for (const auto* header : {"game_dir =", "[graphics]", "[audio]", "[mods]", "[maps]", "[gameplay]", "[keys]",
                             "[updates]", "[launcher]"}) {
    positions.push_back(text.find(header));
    EXPECT_NE(positions.back(), std::string::npos) << header;
  }
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << text;
  EXPECT_LT(text.find("preset = \"Auto\""), text.find("gpu = \"\""));
  EXPECT_EQ(load_ok(dir / "config.toml"), record);
}

TEST(ConfigSave, LoadAndSaveFollowTheProfilesContext) {
  TempDir dir;
  testing::in_child_process([&] {
    profiles::set_context(dir.path(), "ab12");
    EXPECT_EQ(Config::settings_path(), dir / "profiles/ab12/config.toml");
    Config record;
    record.gameplay.player_name = "Ann";
    ASSERT_TRUE(record.save().has_value());
    EXPECT_EQ(Config::load().gameplay.player_name, "Ann");
    profiles::set_context(dir.path(), std::nullopt);
    EXPECT_EQ(Config::settings_path(), dir / "config.toml");
  });
}

TEST(ConfigSave, EveryWrittenFileMeansTheSameToAnIndependentReader) {
  TempDir dir;
  Config odd;
  odd.game_dir = "/games/Kalmurra \"Gold\"";
  odd.gameplay.player_name = "Ånn \\ \"the\" 指挥官\t";
  odd.gameplay.recent_games = {{"10.0.0.1:7890", "Friday's game"}, {"", ""}};
  odd.gameplay.coach_muted = {"store_dry", ""};
  odd.audio.music = std::numeric_limits<float>::quiet_NaN();
  odd.audio.launcher_music_volume = 3.0f;
  odd.audio.music_folder = "/music";
  odd.graphics.terrain_relight = std::numeric_limits<float>::infinity();
  odd.launcher.window = std::pair{1280.5f, 800.0f};
  odd.mods.sets = {{"duel", {"a", "b"}}, {"", {}}};
  odd.mods.extra_dir = "/mods";
  odd.keys.bindings = {{"move", "Ctrl+M"}, {"odd key.with dots", "F1"}};

  const auto whole = dir / "whole.toml";
  ASSERT_TRUE(odd.save_to(whole).has_value());
  // A merge into a file holding content of the user's own.
  const auto merged = dir.write("merged.toml",
                                "when = 1979-05-27T07:32:00Z\nnested = [[1, 2], [\"x\"]]\n[mine]\ninline = { a = 1 }\n"
                                "[[mine.list]]\nb = 2\n[audio]\nmusic = 0.5\n");
  Config unsaved = odd;
  unsaved.baseline.set(nullptr);
  save_ok(unsaved, merged);
  for (const auto& path : {whole, merged}) {
    SCOPED_TRACE(path);
    const auto python = testing::python_canonical(path);
    ASSERT_TRUE(python.has_value()) << read_file(path);
    const toml::table ours = parse_file(path);
    EXPECT_EQ(*python, testing::canonical(ours)) << read_file(path);
  }
  EXPECT_EQ(testing::canonical(parse_file(whole)), testing::canonical(odd.to_toml()));
}

TEST(PutChanges, WritesOnlyThisProcesssChanges) {
  struct Case {
    std::string_view name;
    std::string_view base;
    std::string_view cur;
    std::string_view disk;
    std::string_view expected;
  };
  const Case cases[] = {
      {"another program's change survives", "a = 1", "a = 1", "a = 2", "a = 2"},
      {"this process's change wins", "a = 1", "a = 3", "a = 2", "a = 3"},
      {"a new key is written", "", "a = 1", "", "a = 1"},
      {"an unchanged key stays absent", "a = 1", "a = 1", "", ""},
      {"a removed key goes", "a = 1", "", "a = 1\nb = 2", "b = 2"},
      {"siblings of a changed key survive", "t = { x = 1, y = 1 }", "t = { x = 2, y = 1 }", "t = { x = 1, y = 5 }",
       "t = { x = 2, y = 5 }"},
      {"a table replaces a plain value", "t = { x = 1 }", "t = { x = 2 }", "t = 7", "t = { x = 2 }"},
      {"arrays are replaced whole", "l = [1, 2]", "l = [1, 3]", "l = [1, 2, 9]", "l = [1, 3]"},
      {"nan always counts as changed", "f = nan", "f = nan", "f = 1.0", "f = nan"},
      {"a changed type is written", "a = 1", "a = 1.0", "a = 1", "a = 1.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const toml::table base = zarn_toml::parse(c.base).value();
    const toml::table cur = zarn_toml::parse(c.cur).value();
    toml::table disk = zarn_toml::parse(c.disk).value();
    put_changes(base, cur, disk);
    EXPECT_EQ(testing::canonical(disk), testing::canonical(zarn_toml::parse(c.expected).value()));
  }
}

}  // namespace
}  // namespace zarn_config
