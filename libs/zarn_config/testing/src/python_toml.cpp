#include "zarn_config/testing/python_toml.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace zarn_config::testing {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Prints the file's values in the canonical form of `canonical` below.
constexpr const char* kScript = R"PY(
import math, struct, sys, tomllib
def canon(v):
    if isinstance(v, bool):
        return "b:" + ("true" if v else "false")
    if isinstance(v, int):
        return "i:" + str(v)
    if isinstance(v, float):
        if math.isnan(v):
            return "f:nan"
        return "f:" + str(struct.unpack("<q", struct.pack("<d", v))[0])
    if isinstance(v, str):
        return "s:" + v.encode("utf-8").hex()
    if isinstance(v, list):
        return "[" + ",".join(canon(x) for x in v) + "]"
    if isinstance(v, dict):
        keys = sorted(v.keys(), key=lambda k: k.encode("utf-8"))
        return "{" + ",".join(k.encode("utf-8").hex() + "=" + canon(v[k]) for k in keys) + "}"
    return "d:" + v.isoformat()
with open(sys.argv[1], "rb") as f:
    print(canon(tomllib.load(f)), end="")
)PY";

std::string hex(std::string_view text) {
  std::string out;
  for (const char c : text) {
    out += fmt::format("{:02x}", static_cast<unsigned char>(c));
  }
  return out;
}

// Dates and times as Python's isoformat writes them (microseconds at most).
std::string date_text(const toml::date& date) { return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day); }

std::string time_text(const toml::time& time) {
  std::string out = fmt::format("{:02}:{:02}:{:02}", time.hour, time.minute, time.second);
  if (time.nanosecond / 1000 != 0) {
    out += fmt::format(".{:06}", time.nanosecond / 1000);
  }
  return out;
}

std::string canonical_node(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return canonical(*node.as_table());
    case toml::node_type::array: {
      std::string out = "[";
      bool first = true;
      for (const auto& element : *node.as_array()) {
        out += first ? "" : ",";
        first = false;
        out += canonical_node(element);
      }
      return out + "]";
    }
    case toml::node_type::string:
      return "s:" + hex(node.as_string()->get());
    case toml::node_type::integer:
      return fmt::format("i:{}", node.as_integer()->get());
    case toml::node_type::floating_point: {
      const double value = node.as_floating_point()->get();
      if (std::isnan(value)) {
        return "f:nan";
      }
      return fmt::format("f:{}", std::bit_cast<std::int64_t>(value));
    }
    case toml::node_type::boolean:
      return node.as_boolean()->get() ? "b:true" : "b:false";
    case toml::node_type::date:
      return "d:" + date_text(node.as_date()->get());
    case toml::node_type::time:
      return "d:" + time_text(node.as_time()->get());
    case toml::node_type::date_time: {
      const auto& value = node.as_date_time()->get();
      std::string out = "d:" + date_text(value.date) + "T" + time_text(value.time);
      if (value.offset) {
        const int minutes = value.offset->minutes;
        out += fmt::format("{}{:02}:{:02}", minutes < 0 ? '-' : '+', std::abs(minutes) / 60, std::abs(minutes) % 60);
      }
      return out;
    }
    case toml::node_type::none:
      break;
  }
  return "?";
}

}  // namespace

std::string canonical(const toml::table& table) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : table) {
    out += first ? "" : ",";
    first = false;
    out += hex(key.str()) + "=" + canonical_node(value);
  }
  return out + "}";
}

std::optional<std::string> python_canonical(const std::filesystem::path& file) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) {
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::string program = kPython;
  std::string flag = "-c";
  std::string script = kScript;
  std::string path = file.string();
  char* argv[] = {program.data(), flag.data(), script.data(), path.data(), nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, kPython, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (spawned != 0) {
    ::close(pipe_ends[0]);
    return std::nullopt;
  }
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      break;
    }
    output.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return output;
}

}  // namespace zarn_config::testing
