#include <gtest/gtest.h>

#include "zarn_game/args.hpp"

namespace zarn_solvane {
namespace {

std::expected<Args, ParseExit> parse(std::initializer_list<const char*> words) {
  return parse_args(std::vector<std::string>(words.begin(), words.end()));
}

TEST(GameCommandLine, UsageErrorsEndWithStatusTwoAndTheUsageLine) {
  const std::vector<std::vector<const char*>> refused = {
      {"--side", "ARM"},       {"--opponents", "2"},   {"--seed", "7"},           {"--difficulty", "Hard"},
      {"--difficulty", "hard"}, {"--host", "70000"},   {"--host", "-1"},          {"--benchmark-mode", "Full"},
      {"a.zarnrep", "b.zarnrep"}, {"--no-such-option"}, {"--frames", "4294967296"}, {"-x"},
      {"--map"},         {"--map", "Du\xff" "el"},  {"--profile", "\xc3"},
  };
  for (const auto& words : refused) {
    const auto result = parse_args(std::vector<std::string>(words.begin(), words.end()));
    ASSERT_FALSE(result.has_value()) << words.front();
    EXPECT_EQ(result.error().status, 2) << words.front();
    EXPECT_NE(result.error().err.find("Usage: zarn-solvane"), std::string::npos) << words.front();
    EXPECT_TRUE(result.error().out.empty());
  }
}

TEST(GameCommandLine, AcceptedValuesAndDefaults) {
  auto args = parse({"--side", "ARM", "--map", "Coast To Coast", "--difficulty", "hard", "--host", "0", "--anyway",
                     "--seed", "18446744073709551615", "--benchmark", "report.json"});
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(args->side, "ARM");
  EXPECT_EQ(args->map, "Coast To Coast");
  EXPECT_EQ(args->difficulty, "hard");
  EXPECT_EQ(args->host, 0);
  EXPECT_EQ(args->seed, 18446744073709551615ull);
  EXPECT_TRUE(args->anyway);
  EXPECT_EQ(args->benchmark, std::filesystem::path("report.json"));
  EXPECT_EQ(args->benchmark_mode, "full");
  EXPECT_EQ(args->frames, 20u);
  EXPECT_FALSE(args->load || args->replay || args->file || args->width);
  EXPECT_EQ(parse({"--frames=4294967295"})->frames, 4294967295u);
  // Paths keep the bytes the system passed.
  EXPECT_EQ(parse({"--game-dir", "/games/K\xe4lmurra", "--load", "s\xff.zarnsav"})->game_dir,
            std::filesystem::path("/games/K\xe4lmurra"));
}

TEST(GameCommandLine, OptionalValuesAreEmptyWithoutAFollowingValue) {
  struct Case {
    std::vector<std::string> words;
    std::optional<std::string> editor;
    std::optional<std::string> campaign;
    bool classic;
  };
  const Case cases[] = {
      {{"--editor"}, "", std::nullopt, false},
      {{"--editor", "--classic"}, "", std::nullopt, true},
      {{"--editor", "Foo"}, "Foo", std::nullopt, false},
      {{"--editor=Foo Bar"}, "Foo Bar", std::nullopt, false},
      {{"--open-campaign"}, std::nullopt, "", false},
      {{"--open-campaign", "--classic"}, std::nullopt, "", true},
      {{"--open-campaign", "rez evuverar"}, std::nullopt, "rez evuverar", false},
      {{}, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto args = parse_args(c.words);
    ASSERT_TRUE(args.has_value()) << testing::PrintToString(c.words);
    EXPECT_EQ(args->editor, c.editor) << testing::PrintToString(c.words);
    EXPECT_EQ(args->open_campaign, c.campaign) << testing::PrintToString(c.words);
    EXPECT_EQ(args->classic, c.classic) << testing::PrintToString(c.words);
    EXPECT_FALSE(args->file) << testing::PrintToString(c.words);
  }
}

TEST(GameCommandLine, HelpShowsTheVisibleOptionsOnly) {
  const auto result = parse({"--help"});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().status, 0);
  const auto& page = result.error().out;
  EXPECT_NE(page.find("Kalmurra Solvane"), std::string::npos);
  for (const char* shown : {"--profile PROFILE", "--difficulty LEVEL", "FILE", "--frames FRAMES=20", "=full",
                            "--editor EDITOR", "--no-mods", "--height HEIGHT"}) {
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
  }
  for (const char* hidden : {"--open-skirmish", "--rematch", "--anyway", "--auto-start", "--net-check-tick",
                             "--dev-panel", "--classic-ui", "--open ", "--editor-open", "--version"}) {
    EXPECT_EQ(page.find(hidden), std::string::npos) << hidden;
  }
  EXPECT_EQ(parse({"-h"}).error().out, page);
  // Hidden options are still accepted.
  EXPECT_TRUE(parse({"--open-skirmish", "--rematch", "--auto-start", "2", "--net-check-tick", "9", "--dev-panel",
                     "--classic-ui", "--open", "options", "--editor-open", "new"})
                  .has_value());
}

TEST(GameCommandLine, UnattendedRuns) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"--screenshot", "a.png"}, true}, {{"--net-check-tick", "5"}, true}, {{"--auto-start", "2"}, true},
      {{"--benchmark", "r.json"}, true}, {{"--no-mods"}, false},           {{"--map", "Duel"}, false},
  };
  for (const auto& [words, unattended] : cases) {
    EXPECT_EQ(parse_args(words)->unattended(), unattended) << words.front();
  }
}

TEST(LoneRecordFile, ReplaysAndSavedGamesByExtensionOthersRefused) {
  struct Case {
    std::vector<std::string> words;
    std::optional<std::string> replay;
    std::optional<std::string> load;
    bool refused;
  };
  const Case cases[] = {
      {{"battle.ZARNREP"}, "battle.ZARNREP", std::nullopt, false},
      {{"--replay", "other.zarnrep", "x.ZarnRep"}, "x.ZarnRep", std::nullopt, false},
      {{"game.zarnsav", "--load", "old.zarnsav"}, std::nullopt, "game.zarnsav", false},
      {{"dir.v2/.x.zarnsav"}, std::nullopt, "dir.v2/.x.zarnsav", false},
      {{"--replay", "kept.zarnrep"}, "kept.zarnrep", std::nullopt, false},
      {{"notes.txt"}, std::nullopt, std::nullopt, true},
      {{".zarnrep"}, std::nullopt, std::nullopt, true},
      {{"saves/.zarnsav"}, std::nullopt, std::nullopt, true},
      {{"replay"}, std::nullopt, std::nullopt, true},
      {{"x.zarnrep/"}, std::nullopt, std::nullopt, true},
      {{".."}, std::nullopt, std::nullopt, true},
      {{"a.zarnrep.bak"}, std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    auto args = parse_args(c.words);
    ASSERT_TRUE(args.has_value());
    const auto applied = apply_lone_file(*args);
    const auto name = testing::PrintToString(c.words);
    if (c.refused) {
      ASSERT_FALSE(applied.has_value()) << name;
      EXPECT_EQ(applied.error().text(), c.words.back() + " is not a replay (.zarnrep) or a saved game (.zarnsav).");
      continue;
    }
    ASSERT_TRUE(applied.has_value()) << name;
    EXPECT_FALSE(args->file) << name;
    EXPECT_EQ(args->replay.transform([](const auto& p) { return p.string(); }), c.replay) << name;
    EXPECT_EQ(args->load.transform([](const auto& p) { return p.string(); }), c.load) << name;
  }
}

}  // namespace
}  // namespace zarn_solvane
