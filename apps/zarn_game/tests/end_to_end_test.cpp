// The built game program started as a player or the launcher would: its command line, its
// outputs and the files it leaves in the profile root, on no install and on the synthetic one.
#include <gtest/gtest.h>

#include <fstream>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_game/testing/harness.hpp"
#include "zarn_game/testing/install.hpp"
#include "zarn_vfs/testing/mod_files.hpp"

namespace zarn_solvane::testing {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    out.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return out;
}

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The player's machine with the synthetic install when asked for.
struct Player : Machine {
  fs::path game = folder() / "Kalmurra";

  void install() const { write_install(game); }
  Run run(std::vector<std::string> arguments, const std::map<std::string, std::string>& extra = {}) const {
    return Machine::run(ZARN_SOLVANE_EXE, std::move(arguments), extra);
  }
  Run play(std::vector<std::string> arguments = {}, const std::map<std::string, std::string>& extra = {}) const {
    arguments.insert(arguments.begin(), {"--game-dir", game.string()});
    return run(std::move(arguments), extra);
  }
};

TEST(GameProgram, HelpPrintsThePageAndEndsWell) {
  const Player machine;
  const auto run = machine.run({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(has(run.out, "Kalmurra Solvane"));
  EXPECT_TRUE(has(run.out, "--game-dir GAME_DIR"));
  EXPECT_FALSE(has(run.out, "--open-skirmish"));
  EXPECT_FALSE(fs::exists(machine.root() / "game.lock"));
}

TEST(GameProgram, UsageErrorsEndWithStatusTwoBeforeTheLockAndSettings) {
  const std::vector<std::vector<std::string>> cases = {
      {"--side", "ARM"}, {"--difficulty", "Hard"}, {"--host", "70000"}, {"one.zarnrep", "two.zarnrep"}};
  for (const auto& arguments : cases) {
    const Player machine;
    const auto run = machine.run(arguments);
    EXPECT_EQ(run.status, 2) << arguments.front() << run.err;
    EXPECT_TRUE(has(run.err, "Usage: zarn-solvane")) << arguments.front();
    EXPECT_TRUE(fs::exists(machine.root() / "logs" / "game.log")) << arguments.front();
    EXPECT_FALSE(fs::exists(machine.root() / "game.lock")) << arguments.front();
    EXPECT_FALSE(fs::exists(machine.root() / "config.toml")) << arguments.front();
  }
}

TEST(GameProgram, ALoneFileThatIsNoRecordIsFatalBeforeTheLock) {
  for (const std::string& file : std::vector<std::string>{"notes.txt", ".zarnrep", "battle"}) {
    const Player machine;
    const auto run = machine.run({file});
    EXPECT_EQ(run.status, 1) << file;
    EXPECT_TRUE(has(run.err, "\nZarn Solvane: " + file + " is not a replay (.zarnrep) or a saved game (.zarnsav).\n"))
        << run.err;
    EXPECT_FALSE(fs::exists(machine.root() / "game.lock")) << file;
  }
}

TEST(GameProgram, WithoutAnInstallItSaysWhereToGetOne) {
  const Player machine;
  const auto run = machine.run({});
  EXPECT_EQ(run.status, 1);
  const auto at = run.err.find("\nZarn Solvane: no Kalmurra installation was found (searched ");
  ASSERT_NE(at, std::string::npos) << run.err;
  const auto report = run.err.substr(at + 1);
  EXPECT_TRUE(has(report, " locations)\n\nZarn Solvane needs the original Kalmurra data. Install 'Kalmurra: Velkhold' "
                          "from GOG or Steam, or pass --game-dir.\n"))
      << report;
  EXPECT_TRUE(report.ends_with(", or pass --game-dir.\n"));
  EXPECT_FALSE(fs::exists(machine.root() / "config.toml"));

  const auto configured = machine.run({"--game-dir", (machine.folder() / "nothing").string()});
  EXPECT_EQ(configured.status, 1);
  EXPECT_TRUE(has(configured.err, "is not a usable Kalmurra install: missing kalmur1.hpi, kalmur2.hpi\n\n"));
}

TEST(GameProgram, OnTheSyntheticInstallItLogsToTheFileAndStandardErrorAlike) {
  Player machine;
  machine.install();
  const auto run = machine.play({"--editor", "--replay", "a.zarnrep", "b.ZARNREP"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(machine.file("logs/game.log"), run.err);
  EXPECT_TRUE(fs::exists(machine.root() / "game.lock"));
  const auto lines = lines_of(run.err);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(has(lines[0], " INFO  zarn_solvane] Zarn Solvane 1.1.1 (")) << lines[0];
  EXPECT_TRUE(has(run.err, "INFO  zarn_solvane] using Zarn install at " + machine.game.string() + " (configured path)\n"));
  for (const auto& line : lines) {
    // "[<time> LEVEL target] message"
    ASSERT_GE(line.size(), 30u) << line;
    EXPECT_EQ(line[0], '[') << line;
    EXPECT_EQ(line[20], 'Z') << line;
    EXPECT_EQ(line[21], ' ') << line;
    const auto level = line.substr(22, 5);
    EXPECT_TRUE(level == "INFO " || level == "WARN " || level == "ERROR") << line;
    EXPECT_NE(line.find("] ", 28), std::string::npos) << line;
  }
  const auto date = run_program({.program = "/usr/bin/date",
                                 .arguments = {"-u", "-d", lines[0].substr(1, 20), "+%Y-%m-%dT%H:%M:%SZ"}});
  EXPECT_EQ(date.status, 0) << date.err;
  EXPECT_EQ(date.out, lines[0].substr(1, 20) + "\n");

  // Safe graphics change the settings of this run only.
  const std::string settings = "[graphics]\nwindow_mode = 1\nvsync = false\n";
  zarn_vfs::testing::write_file(machine.root() / "config.toml", settings);
  const auto safe = machine.play({"--safe-graphics"});
  EXPECT_EQ(safe.status, 0) << safe.err;
  EXPECT_TRUE(has(safe.err, "] safe graphics for this run: in a window, the Low level, no ray tracing, vsync\n"));
  EXPECT_EQ(machine.file("config.toml"), settings);

  // Sent to the launcher's own file: standard error only, no logs folder.
  Player redirected;
  redirected.game = machine.game;
  const auto quiet = redirected.play({}, {{"ZARN_LOG_REDIRECTED", ""}});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_TRUE(has(quiet.err, "] Zarn Solvane 1.1.1 ("));
  EXPECT_FALSE(fs::exists(redirected.root() / "logs"));
}

// The synthetic install with mods in the profile's mods folder and the given ones enabled.
struct ModdedMachine : Player {
  explicit ModdedMachine(const std::string& enabled) {
    install();
    zarn_vfs::testing::write_file(root() / "config.toml", "[mods]\nenabled = [" + enabled + "]\n");
    zarn_vfs::testing::write_file(root() / "mods/good/mod.toml", "id = \"good\"\nname = \"Good Mod\"\n");
    zarn_vfs::testing::write_file(root() / "mods/good/units/extra.fbi", "[UNITINFO]{UnitName=EXTRA;}");
    zarn_vfs::testing::write_file(root() / "mods/future/mod.toml",
                                  "id = \"future\"\nname = \"Future Mod\"\nrequires_solvane = \"9.2\"\n");
    zarn_vfs::testing::write_file(root() / "mods/broken/mod.toml", "id = \"broken\"\nname = \n");
  }
};

TEST(GameProgram, EnabledModsAreMountedAndDigestedOrReportedAndLeftOut) {
  const ModdedMachine good("\"good\"");
  const auto mounted = good.play();
  EXPECT_EQ(mounted.status, 0) << mounted.err;
  EXPECT_TRUE(has(mounted.err, "INFO  zarn_solvane] mods mounted: [\"good\"]\n")) << mounted.err;
  EXPECT_TRUE(has(mounted.err, "INFO  zarn_solvane::record_mods] mods' digests in "));
  EXPECT_TRUE(has(mounted.err, "WARN  zarn_solvane] mods: ")) << "the broken manifest is a scan problem";

  const ModdedMachine future("\"future\"");
  const auto newer = future.play();
  EXPECT_EQ(newer.status, 0) << newer.err;
  EXPECT_TRUE(has(newer.err, "ERROR zarn_solvane] mods not loaded: ")) << newer.err;
  const auto line = newer.err.substr(newer.err.find("mods not loaded: "));
  EXPECT_TRUE(has(line.substr(0, line.find('\n')), "future") && has(line.substr(0, line.find('\n')), "9.2")) << line;
  EXPECT_FALSE(has(newer.err, "mods' digests"));

  const ModdedMachine broken("\"broken\"");
  const auto missing = broken.play();
  EXPECT_EQ(missing.status, 0) << missing.err;
  EXPECT_TRUE(has(missing.err, "ERROR zarn_solvane] mods not loaded: ")) << missing.err;

  // A benchmark and --no-mods scan no folder and start no digest thread.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--benchmark", (good.folder() / "report.json").string()}, {"--no-mods"}}) {
    const auto plain = good.play(arguments);
    EXPECT_EQ(plain.status, 0) << plain.err;
    for (const char* line : {"] mods: ", "] mods mounted", "] mods not loaded", "digests"}) {
      EXPECT_FALSE(has(plain.err, line)) << arguments.front() << plain.err;
    }
  }
}

struct CrashCase {
  std::string mode;
  int status;
  std::string description;  // the part after "crashed: "; empty: no report
  std::string thread;
  std::string warning;
};

TEST(CrashReport, EveryThreadsCrashLeavesTheFivePartReport) {
  const CrashCase cases[] = {
      {"main-exception", 101, "uncaught std::runtime_error: the main thread gave up", "main", ""},
      {"main-panic", 101, "apps/zarn_game/tests/crash_probe.cpp:", "main", ""},
      {"loader-signal", 128 + SIGSEGV, "fatal signal 11 (SIGSEGV)", "battlefield-loader", ""},
      {"unnamed-thread", 3, "uncaught std::logic_error: a worker without a name failed", "unnamed", ""},
      {"short-of-memory", 0, "", "", "WARN  zarn_solvane] graphics memory: "},
      {"music", 0, "", "", "WARN  zarn_solvane] a music file could not be read: "},
  };
  for (const auto& c : cases) {
    const zarn_base::testing::TempDir dir;
    const auto logs = dir / "logs";
    const auto run = run_program({.program = ZARN_CRASH_PROBE_EXE, .arguments = {c.mode, logs.string()}});
    EXPECT_EQ(run.status, c.status) << c.mode << run.err;
    const auto log = read_file(logs / "game.log");
    const auto report_path = logs / "crash.txt";
    if (c.description.empty()) {
      EXPECT_FALSE(fs::exists(report_path)) << c.mode;
      EXPECT_TRUE(has(run.err, c.warning)) << c.mode << run.err;
      EXPECT_EQ(log, run.err) << c.mode;
      continue;
    }
    const auto report = lines_of(read_file(report_path));
    ASSERT_GE(report.size(), 5u) << c.mode;
    EXPECT_TRUE(report[0].starts_with("Zarn Solvane 1.1.1 (")) << report[0];
    EXPECT_TRUE(has(report[0], " crashed: " + c.description)) << report[0];
    EXPECT_EQ(report[1], "thread: " + c.thread) << c.mode;
    EXPECT_EQ(report[2], "loaded at: 0x0") << c.mode;
    EXPECT_EQ(report[3], "") << c.mode;
    EXPECT_FALSE(report[4].empty()) << c.mode;
    const auto description = report[0].substr(report[0].find(" crashed: ") + 10);
    EXPECT_TRUE(has(run.err, "\nZarn Solvane crashed: " + description + "\n\nThe details were saved to " +
                                 report_path.string() + ".\n"))
        << c.mode << run.err;
    // The report is also a log record, in the file and on standard error.
    for (const auto& text : {log, run.err}) {
      EXPECT_TRUE(has(text, " ERROR zarn_solvane] " + report[0] + "\n    thread: " + c.thread)) << c.mode << text;
    }
    for (const auto& entry : fs::directory_iterator(logs)) {
      EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
    }
  }
}

// Whether another process could take the game lock now (flock fails while the game holds it).
bool lock_is_free(const Player& machine) {
  return run_program({.program = "/usr/bin/flock",
                      .arguments = {"-n", (machine.root() / "game.lock").string(), "true"},
                      .environment = {}})
             .status == 0;
}

constexpr std::chrono::milliseconds kQuitDeadline{15000};

TEST(GameWindow, TheFirstLoadOpensTheWindowAndATerminationEndsItWell) {
  Player machine;
  machine.install();
  std::optional<bool> free_while_running;
  machine.on_stop = [&] { free_while_running = lock_is_free(machine); };
  const auto first = machine.play();
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(first.stopped) << first.err;
  EXPECT_LT(first.stop_to_exit, kQuitDeadline);
  for (const char* line : {"] GPU: ", "] loading screen started\n", "] loading screen complete; battlefield ready\n"}) {
    EXPECT_TRUE(has(first.err, line)) << line << "\n" << first.err;
  }
  EXPECT_LT(first.err.find("loading screen started"), first.err.find("battlefield ready"));
  EXPECT_EQ(free_while_running, false) << "the game holds its lock while it runs";
  EXPECT_TRUE(lock_is_free(machine)) << "and lets it go when it ends";

  const auto settings = machine.file("config.toml");
  ASSERT_TRUE(settings) << "a first start saves the settings it completed";
  EXPECT_TRUE(has(*settings, "seen_version = \"1.1.1\"")) << *settings;
  EXPECT_TRUE(has(*settings, "set_up = true")) << *settings;

  const auto second = machine.play();
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(has(second.err, "battlefield ready"));
  EXPECT_EQ(machine.file("config.toml"), settings) << "a second start has nothing to save";

  const auto shot = machine.play({"--screenshot", (machine.folder() / "shot.png").string()});
  EXPECT_EQ(shot.status, 0) << shot.err;
  EXPECT_TRUE(has(shot.err, "battlefield ready"));
  EXPECT_EQ(machine.file("config.toml"), settings) << "a screenshot run saves nothing";
}

TEST(GameWindow, ATerminationDuringTheFirstLoadEndsWell) {
  Player machine;
  machine.install();
  machine.stop_at = "] loading screen started\n";
  const auto run = machine.play();
  EXPECT_TRUE(run.stopped) << run.err;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_LT(run.stop_to_exit, kQuitDeadline);
  EXPECT_TRUE(lock_is_free(machine));
}

}  // namespace
}  // namespace zarn_solvane::testing
