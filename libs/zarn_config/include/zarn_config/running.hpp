// The game program's run markers in the profile root: `game.lock`, locked for as long as a game
// program runs, and `game.restart`, which says the game ended only to start itself again. The game
// program's start-up calls `hold`; its relaunch steps call `mark_restart` and `take_restart`; the
// launcher calls `take_restart` when the game process ends and tests the lock with a non-blocking
// flock. None of these fail: problems are logged as warnings under "zarn_config::running".
#pragma once

#include <chrono>
#include <filesystem>

namespace zarn_config::running {

// A restart marker counts for this long after it was written.
inline constexpr std::chrono::seconds kRestartWindow{60};

// ZARN_PROFILE_ROOT when it is set (unchecked), else `config_dir`. Any thread.
std::filesystem::path profile_root();

// Starts the detached thread "game lock", which opens `game.lock` in `root` (created when missing,
// never truncated, never through a symbolic link), waits for its exclusive lock and keeps it until
// the process exits. Returns at once; the main thread never waits for the lock. A failure is
// logged as the warning "<path>: <error>".
void hold(const std::filesystem::path& root);

// Creates or empties `game.restart` in `root`, so its modification time is now. Any thread.
void mark_restart(const std::filesystem::path& root);

// Whether `game.restart` in `root` was modified less than a minute ago (a time in the future does
// not count); removes the marker in every case. Any thread.
bool take_restart(const std::filesystem::path& root);

}  // namespace zarn_config::running
