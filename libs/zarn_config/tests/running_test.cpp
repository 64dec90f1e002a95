#include "zarn_config/running.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "process.hpp"
#include "zarn_base/testing/log_capture.hpp"
#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_config/folders.hpp"
#include "zarn_config/testing/child.hpp"

namespace zarn_config::running {
namespace {

using zarn_base::testing::LogCapture;
using zarn_base::testing::TempDir;
using zarn_config::testing::in_child_process;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kPatience = 20s;

// Whether another process (util-linux flock) gets the lock at once.
bool other_process_gets_lock(const fs::path& lock) {
  return detail::program_answer("/usr/bin/flock", {"-n", lock.string(), "/bin/echo", "free"}) == "free";
}

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

// A process that holds the game lock like a running game program until it is killed.
pid_t start_game(const fs::path& root) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    hold(root);
    for (;;) {
      ::pause();
    }
  }
  return pid;
}

void kill_game(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

TEST(RunMarkers, TheGameLockIsHeldUntilTheHolderIsKilled) {
  TempDir root;
  const auto lock = root / "game.lock";
  const pid_t first = start_game(root.path());
  ASSERT_GT(first, 0);
  EXPECT_TRUE(eventually([&] { return !other_process_gets_lock(lock); })) << "the game never took its lock";

  // A second game program waits for the lock and takes it once the first is gone.
  const pid_t second = start_game(root.path());
  ASSERT_GT(second, 0);
  std::this_thread::sleep_for(100ms);
  kill_game(first);
  EXPECT_TRUE(eventually([&] { return !other_process_gets_lock(lock); })) << "the second game never took over";

  kill_game(second);
  EXPECT_TRUE(eventually([&] { return other_process_gets_lock(lock); })) << "the lock outlived its holder";
  EXPECT_TRUE(fs::is_regular_file(lock));
}

TEST(RunMarkers, AGameLockThatCannotBeMadeIsOneWarningNamingItsPath) {
  TempDir dir;
  // A file where the profile root should be: nothing can be created below it.
  const auto file_root = dir.write("not-a-folder", "x");
  // A link in the lock's place is not followed: the game never creates or locks another file.
  const auto link_root = dir / "linked";
  fs::create_directories(link_root);
  fs::create_symlink(dir / "elsewhere", link_root / "game.lock");
  for (const auto& root : {file_root, link_root}) {
    SCOPED_TRACE(root);
    LogCapture log;
    hold(root);
    EXPECT_TRUE(eventually([&] { return !log.texts("zarn_config::running", spdlog::level::warn).empty(); }));
    std::this_thread::sleep_for(50ms);
    const auto warnings = log.texts("zarn_config::running", spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].rfind((root / "game.lock").string() + ": ", 0), 0U) << warnings[0];
  }
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

TEST(RunMarkers, ARestartMarkerCountsOnceAndOnlyWithinAMinute) {
  TempDir root;
  const auto marker = root / "game.restart";
  mark_restart(root.path());
  EXPECT_TRUE(fs::is_regular_file(marker));
  EXPECT_EQ(fs::file_size(marker), 0U);
  EXPECT_TRUE(take_restart(root.path()));
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(take_restart(root.path()));

  struct Case {
    std::chrono::seconds age;
    bool counts;
  };
  const Case cases[] = {{5s, true}, {55s, true}, {60s, false}, {120s, false}, {-120s, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.age.count());
    root.write("game.restart", "");
    fs::last_write_time(marker, fs::file_time_type::clock::now() - c.age);
    EXPECT_EQ(take_restart(root.path()), c.counts);
    EXPECT_FALSE(fs::exists(marker));
  }
}

TEST(RunMarkers, MarkingRewritesAnOldMarkerAndWarnsWhenItCannot) {
  TempDir root;
  const auto marker = root.write("game.restart", "left over");
  fs::last_write_time(marker, fs::file_time_type::clock::now() - 10min);
  mark_restart(root.path());
  EXPECT_EQ(fs::file_size(marker), 0U);
  EXPECT_TRUE(take_restart(root.path()));

  LogCapture log;
  mark_restart(root / "missing");
  EXPECT_TRUE(log.contains("zarn_config::running", spdlog::level::warn, (root / "missing" / "game.restart").string()));
}

TEST(RunMarkers, TheProfileRootComesFromTheEnvironmentElseTheSettingsFolder) {
  TempDir base;
  in_child_process([&] {
    ::setenv("XDG_CONFIG_HOME", base.path().c_str(), 1);
    ::unsetenv("ZARN_PROFILE_ROOT");
    EXPECT_EQ(profile_root(), config_dir());
    const auto chosen = base / "chosen";
    fs::create_directories(chosen);
    ::setenv("ZARN_PROFILE_ROOT", chosen.c_str(), 1);
    EXPECT_EQ(profile_root(), chosen);
    mark_restart(profile_root());
    EXPECT_TRUE(fs::exists(chosen / "game.restart"));
    EXPECT_FALSE(fs::exists(config_dir() / "game.restart"));
  });
}

}  // namespace
}  // namespace zarn_config::running
