// The game program's command line: long options only and at most one positional record file.
// `parse` reads it into `Args` or says how the process ends (help, usage error); `apply_lone_file`
// turns a lone record file into `--replay` or `--load`. Main thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zarn_game/error.hpp"

namespace zarn_solvane {

struct Args {
  std::optional<std::string> profile;
  std::optional<std::filesystem::path> game_dir;
  std::optional<std::string> map;
  std::optional<std::string> side;
  std::optional<std::size_t> opponents;
  std::optional<std::string> difficulty;
  std::optional<std::uint64_t> seed;
  std::optional<std::filesystem::path> benchmark;
  std::string benchmark_mode = "full";
  bool skip_intro = false;
  bool open_skirmish = false;
  std::optional<std::string> skirmish_map;
  std::optional<std::string> open_campaign;
  std::optional<std::string> mission;
  bool rematch = false;
  bool safe_graphics = false;
  std::optional<std::string> scenario;
  std::optional<std::size_t> tutorial;
  std::optional<std::uint16_t> host;
  std::optional<std::string> join;
  bool watch = false;
  std::optional<std::filesystem::path> load;
  std::optional<std::filesystem::path> replay;
  std::optional<std::filesystem::path> file;
  bool anyway = false;
  std::optional<std::size_t> auto_start;
  std::optional<std::uint64_t> net_check_tick;
  bool classic = false;
  std::optional<std::filesystem::path> screenshot;
  std::uint32_t frames = 20;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  bool no_mods = false;
  std::optional<std::string> camera;
  std::optional<std::string> demo;
  bool dev_panel = false;
  bool classic_ui = false;
  std::optional<std::string> open;
  std::optional<std::string> editor;
  std::optional<std::string> editor_open;

  // Runs that nobody watches: a screenshot, a lockstep check, an automatic start or a benchmark.
  bool unattended() const { return screenshot || net_check_tick || auto_start || benchmark; }
};

// How parsing ended the process instead of giving arguments: the status and what to print.
struct ParseExit {
  int status = 0;      // 0 for help, 2 for a usage error
  std::string out;     // for standard output (the help page)
  std::string err;     // for standard error (the error and the usage line)
};

// The default value text of `--frames`, made once.
const std::string& frames_default_text();

// The arguments after the program's name.
std::expected<Args, ParseExit> parse_args(const std::vector<std::string>& arguments);

// The lone record file rule: a FILE with the extension "zarnrep" (any case) becomes the replay, one
// with "zarnsav" the saved game to load, replacing what the options gave; any other is an error.
std::expected<void, Error> apply_lone_file(Args& args);

}  // namespace zarn_solvane
