// Test helper: runs a program (the built `zarn-solvane`) with its own environment and a deadline,
// and gives back its status and everything it printed. Every run gets a fresh temporary HOME and
// ZARN_PROFILE_ROOT unless the caller sets them.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zarn_solvane::testing {

struct Run {
  int status = -1;      // the exit status, or 128 + the signal that ended it
  bool timed_out = false;
  std::string out;
  std::string err;
};

struct Launch {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;  // the whole environment of the child (plus PATH)
  std::chrono::milliseconds deadline{60000};
};

// Starts the program, reads both outputs until it ends, kills it at the deadline.
Run run_program(const Launch& launch);

}  // namespace zarn_solvane::testing
