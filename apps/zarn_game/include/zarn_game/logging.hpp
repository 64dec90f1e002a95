// The game program's log: every record goes, formatted as one line, to `game.log` in the logs folder
// and to standard error through a `Tee`, or to standard error alone when the launcher already sends
// it to the file (ZARN_LOG_REDIRECTED). Records are filtered by target prefix with the SPDLOG_LEVEL
// syntax and coloured as ZARN_LOG_STYLE says. Set up once, early, on the main thread; any thread logs.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/common.h>

#include "zarn_base/bytes.hpp"
#include "zarn_base/file.hpp"
#include "zarn_base/io_error.hpp"
#include "zarn_game/env.hpp"

namespace zarn_solvane {

// The open `game.log` and whether each write also goes to standard error.
class Tee {
 public:
  Tee(zarn_base::UniqueFd file, bool to_stderr, int stderr_fd = 2)
      : file_(std::move(file)), to_stderr_(to_stderr), stderr_fd_(stderr_fd) {}

  // Writes the whole block to standard error (errors there ignored) and to the file (short and
  // interrupted writes continued); a write that takes nothing fails "failed to write whole buffer".
  std::expected<std::size_t, zarn_base::IoError> write(std::string_view block);
  // Standard error needs none and the file takes each write whole; nothing to do.
  void flush() {}

  int file_fd() const { return file_.get(); }

  // Writes the whole block to standard error, continuing short and interrupted writes and giving up
  // on any other failure. Async-signal-safe.
  static void write_stderr(std::string_view block, int fd = 2);

 private:
  zarn_base::UniqueFd file_;
  bool to_stderr_ = true;
  int stderr_fd_ = 2;
};

namespace logging {

// A level for the targets that start with a prefix (empty: every target).
struct Rule {
  std::string prefix;
  spdlog::level::level_enum level = spdlog::level::info;
};

// Rules of the SPDLOG_LEVEL syntax: "level" or "target=level" items separated by ","; items that do
// not read are skipped.
class Filter {
 public:
  // Info for everything; warn for the WebGPU implementation's core, hardware layer and shader translator.
  static Filter standard();
  static Filter parse(std::string_view rules);
  // The standard filter, replaced whole by SPDLOG_LEVEL when that is set.
  static Filter from(const env::Env& env);

  // Whether a record of `target` at `level` passes: the rule of the longest matching prefix
  // decides (a prefix matches the target itself and the targets below it, "prefix::...").
  bool passes(std::string_view target, spdlog::level::level_enum level) const;
  // The most detailed level of any rule.
  spdlog::level::level_enum lowest() const;

 private:
  std::vector<Rule> rules_;
};

enum class Style { Auto, Always, Never };
// ZARN_LOG_STYLE: "always", "never", anything else automatic (no colour into the tee).
Style style_from(const env::Env& env);

// One record as a line: "[<UTC time to the second> LEVEL target] message\n", the level in capitals
// padded to five characters, later lines of the message indented by four blanks.
std::string format_line(std::chrono::system_clock::time_point time, spdlog::level::level_enum level,
                        std::string_view target, std::string_view message, bool colour);
// "YYYY-MM-DDTHH:MM:SSZ".
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

// Starts logging: the filter and style from `env`; unless ZARN_LOG_REDIRECTED is set, creates
// `logs_dir` and an empty `game.log` in it and logs to both; standard error alone when either step
// fails or when redirected. Replaces the default console output of every logger. Call once.
void start(const std::filesystem::path& logs_dir, const env::Env& env);

// The open `game.log` for the crash report's own line, or -1.
int log_file_fd();

}  // namespace logging
}  // namespace zarn_solvane
