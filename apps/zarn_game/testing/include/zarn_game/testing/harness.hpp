// Test helper: runs a program (the built `zarn-solvane`) with its own environment and a deadline,
// and gives back its status and everything it printed; `Machine` gives the runs a temporary home,
// settings folder and profile root (ZARN_PROFILE_ROOT) whose files the test then reads.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zarn_base/testing/temp_dir.hpp"

namespace zarn_solvane::testing {

struct Run {
  int status = -1;      // the exit status, or 128 + the signal that ended it
  bool timed_out = false;
  // Whether the program was sent SIGTERM (Launch::stop_at), and how long it took to end after it.
  bool stopped = false;
  std::chrono::milliseconds stop_to_exit{0};
  std::string out;
  std::string err;
};

struct Launch {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;  // the whole environment of the child (plus PATH)
  std::chrono::milliseconds deadline{60000};
  // When standard error first holds this text (empty: never), `on_stop` runs and the program gets
  // SIGTERM, as a desktop session ending it would send.
  std::string stop_at;
  std::function<void()> on_stop;
};

// Starts the program, reads both outputs until it ends, kills it at the deadline.
Run run_program(const Launch& launch);

// A player's machine: a temporary folder with an empty home ("home"), a settings folder ("config")
// and a profile root ("profile"), removed with everything in it when dropped. The game window opens
// on the test display (DISPLAY passes through); a run that gets that far is ended with SIGTERM once
// the log says `stop_at`.
class Machine {
 public:
  std::string stop_at = "loading screen complete; battlefield ready";
  std::function<void()> on_stop;

  const std::filesystem::path& folder() const { return dir_.path(); }
  std::filesystem::path root() const { return dir_ / "profile"; }

  // Runs the program with HOME, XDG_CONFIG_HOME and ZARN_PROFILE_ROOT pointing into the machine,
  // plus `extra` (which may replace them).
  Run run(const std::filesystem::path& program, std::vector<std::string> arguments,
          const std::map<std::string, std::string>& extra = {},
          std::chrono::milliseconds deadline = std::chrono::milliseconds(60000)) const;
  // The bytes of a file below the profile root, or none when it does not exist.
  std::optional<std::string> file(const std::filesystem::path& relative) const;

 private:
  zarn_base::testing::TempDir dir_;
};

}  // namespace zarn_solvane::testing
