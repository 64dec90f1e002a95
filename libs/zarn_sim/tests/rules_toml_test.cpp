// The keyed TOML form of the match rules: what is required, what is defaulted, what is refused,
// and that an independent reader (Python's tomllib) reads what we write.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_sim/rules_toml.hpp"

extern char** environ;

namespace zarn_sim::unit {
namespace {

using Kind = RulesError::Kind;

const GameRules kRules{.start_metal = 1000,
                       .start_energy = 2500,
                       .fog_of_war = true,
                       .mapped = false,
                       .commander_ends_game = true,
                       .unit_limit = 4294967295,
                       .random_starts = true,
                       .give_way = false,
                       .true_sight = true,
                       .mutators = {.resources = 8,
                                    .build_speed = 2,
                                    .toughness = 255,
                                    .no_rush_minutes = 10,
                                    .no_air = true,
                                    .no_naval = false,
                                    .no_nukes = true,
                                    .no_artillery = false,
                                    .no_experimentals = true}};

const char* const kRequiredLines = R"(start_metal = 1000
start_energy = 2500
fog_of_war = true
mapped = false
commander_ends_game = true
unit_limit = 500
random_starts = false
give_way = true
)";

toml::table parse(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    ADD_FAILURE() << "not TOML: " << error.description() << "\n" << text;
    return {};
  }
}

std::expected<GameRules, RulesError> read_text(std::string_view text) { return rules_from_toml(parse(text)); }

TEST(RulesToml, WrittenRulesReadBackEqual) {
  const GameRules huge{.start_metal = std::numeric_limits<std::uint64_t>::max(), .start_energy = 7};
  for (const GameRules& rules : {kRules, GameRules{}, huge}) {
    const std::string top = rules_to_toml(rules);
    auto back = read_text(top);
    ASSERT_TRUE(back.has_value()) << back.error().message() << "\n" << top;

    const std::string nested = "title = \"x\"\n" + rules_to_toml(rules, "rules");
    const toml::table document = parse(nested);
    const toml::table* held = document["rules"].as_table();
    ASSERT_NE(held, nullptr) << nested;
    auto nested_back = rules_from_toml(*held);
    ASSERT_TRUE(nested_back.has_value()) << nested_back.error().message();
    EXPECT_EQ(*nested_back, *back);

    // Amounts above the largest TOML integer are kept as that integer, so the text stays readable.
    GameRules expected = rules;
    expected.start_metal = std::min<std::uint64_t>(rules.start_metal, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(*back, expected) << top;
  }
}

TEST(RulesToml, TrueSightAndMutatorsAreOptional) {
  const auto rules = read_text(kRequiredLines);
  ASSERT_TRUE(rules.has_value()) << rules.error().message();
  EXPECT_FALSE(rules->true_sight);
  EXPECT_EQ(rules->mutators, mutators::Mutators{});
  EXPECT_EQ(rules->mutators.resources, 4);
  EXPECT_EQ(rules->mutators.build_speed, 1);
  EXPECT_EQ(rules->mutators.toughness, 4);
  EXPECT_EQ(rules->unit_limit, 500u);
  EXPECT_TRUE(rules->give_way);

  // Inside the mutators table, each missing key keeps its default.
  const auto partial = read_text(std::string(kRequiredLines) + "[mutators]\ntoughness = 8\nno_air = true\n");
  ASSERT_TRUE(partial.has_value()) << partial.error().message();
  EXPECT_EQ(partial->mutators, (mutators::Mutators{.toughness = 8, .no_air = true}));
}

TEST(RulesToml, UnknownKeysAreIgnored) {
  const auto rules = read_text("colour = \"red\"\nTrue_Sight = true\n" + std::string(kRequiredLines) +
                               "[mutators]\nno_walls = true\n[extra]\nx = 1\n");
  ASSERT_TRUE(rules.has_value()) << rules.error().message();
  EXPECT_FALSE(rules->true_sight);  // keys match with their case
  EXPECT_EQ(rules->mutators, mutators::Mutators{});
}

TEST(RulesToml, EachRequiredKeyMissingIsNamed) {
  for (const std::string key : {"start_metal", "start_energy", "fog_of_war", "mapped", "commander_ends_game",
                                "unit_limit", "random_starts", "give_way"}) {
    toml::table table = parse(kRequiredLines);
    table.erase(key);
    const auto result = rules_from_toml(table);
    ASSERT_FALSE(result.has_value()) << key;
    EXPECT_EQ(result.error(), (RulesError{.kind = Kind::MissingField, .key = key})) << key;
    EXPECT_EQ(result.error().message(), fmt::format("missing field `{}`", key));
  }
  // A key spelled with other capitals is not the key.
  toml::table table = parse(kRequiredLines);
  table.erase("unit_limit");
  table.insert("Unit_Limit", 500);
  const auto other_case = rules_from_toml(table);
  ASSERT_FALSE(other_case.has_value());
  EXPECT_EQ(other_case.error().key, "unit_limit");
}

TEST(RulesToml, WrongKindsAndRangesAreRefused) {
  const struct {
    std::string extra;  // replaces or adds one key
    RulesError error;
    std::string message;
  } cases[] = {
      {"mapped = 1", {Kind::InvalidType, "mapped", "a boolean"}, "invalid type for `mapped`: expected a boolean"},
      {"start_metal = 1.5", {Kind::InvalidType, "start_metal", "an integer"}, ""},
      {"start_energy = -1", {Kind::OutOfRange, "start_energy", "0 to 18446744073709551615"}, ""},
      {"unit_limit = 4294967296", {Kind::OutOfRange, "unit_limit", "0 to 4294967295"},
       "`unit_limit` out of range: expected 0 to 4294967295"},
      {"true_sight = \"yes\"", {Kind::InvalidType, "true_sight", "a boolean"}, ""},
      {"mutators = 3", {Kind::InvalidType, "mutators", "a table"}, ""},
      {"mutators = { resources = 256 }", {Kind::OutOfRange, "mutators.resources", "0 to 255"},
       "`mutators.resources` out of range: expected 0 to 255"},
      {"mutators = { no_nukes = 0 }", {Kind::InvalidType, "mutators.no_nukes", "a boolean"}, ""},
  };
  for (const auto& c : cases) {
    toml::table table = parse(kRequiredLines);
    const toml::table replacement = parse(c.extra);
    for (const auto& [key, value] : replacement) table.insert_or_assign(key, value);
    const auto result = rules_from_toml(table);
    ASSERT_FALSE(result.has_value()) << c.extra;
    EXPECT_EQ(result.error(), c.error) << c.extra << ": " << result.error().message();
    if (!c.message.empty()) {
      EXPECT_EQ(result.error().message(), c.message);
    }
  }
}

// Runs python3 with the given arguments and returns what it printed, or a failure note.
std::string run_python(const std::vector<std::string>& args) {
  int out_pipe[2];
  if (pipe(out_pipe) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  std::vector<char*> argv;
  std::vector<std::string> owned = {"python3"};
  owned.insert(owned.end(), args.begin(), args.end());
  for (auto& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  std::string output;
  std::array<char, 4096> buffer{};
  ssize_t got = 0;
  while ((got = read(out_pipe[0], buffer.data(), buffer.size())) > 0) output.append(buffer.data(), got);
  close(out_pipe[0]);
  if (spawned != 0) return "python3 could not be started";
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "python3 failed: " + output;
  return output;
}

TEST(RulesToml, PythonTomllibReadsWhatWeWrite) {
  const zarn_base::testing::TempDir folder;
  const auto path = folder.write("skirmish.toml", "title = \"Duel\"\n" + rules_to_toml(kRules, "rules"));
  // Python's dictionaries keep the order of the text, so the dump shows the key order too.
  const std::string dump = run_python(
      {"-c", "import json, sys, tomllib\nprint(json.dumps(tomllib.load(open(sys.argv[1], 'rb'))))", path.string()});
  EXPECT_EQ(dump,
            "{\"title\": \"Duel\", \"rules\": {\"start_metal\": 1000, \"start_energy\": 2500, \"fog_of_war\": true, "
            "\"mapped\": false, \"commander_ends_game\": true, \"unit_limit\": 4294967295, \"random_starts\": true, "
            "\"give_way\": false, \"true_sight\": true, \"mutators\": {\"resources\": 8, \"build_speed\": 2, "
            "\"toughness\": 255, \"no_rush_minutes\": 10, \"no_air\": true, \"no_naval\": false, \"no_nukes\": true, "
            "\"no_artillery\": false, \"no_experimentals\": true}}}\n");
}

}  // namespace
}  // namespace zarn_sim::unit
