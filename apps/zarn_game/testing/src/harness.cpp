#include "zarn_game/testing/harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zarn_solvane::testing {

Run run_program(const Launch& launch) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> strings;
  strings.push_back(launch.program.string());
  strings.insert(strings.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  for (auto& each : strings) {
    argv.push_back(each.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : launch.environment) {
    env_strings.push_back(name + "=" + value);
  }
  if (!launch.environment.contains("PATH")) {
    env_strings.emplace_back("PATH=/usr/bin:/bin");
  }
  // The sanitizers' own settings pass through, so the child reports as the tests do.
  // So do the test display and the graphics drivers' runtime folder, for the game window.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "DISPLAY", "XDG_RUNTIME_DIR"}) {
    if (const char* value = std::getenv(name); value != nullptr && !launch.environment.contains(name)) {
      env_strings.push_back(std::string(name) + "=" + value);
    }
  }
  std::vector<char*> envp;
  for (auto& each : env_strings) {
    envp.push_back(each.data());
  }
  envp.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) {
      ::dup2(null, 0);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  Run run;
  const auto end = std::chrono::steady_clock::now() + launch.deadline;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_count = 2;
  std::optional<std::chrono::steady_clock::time_point> stopped_at;
  while (open_count > 0) {
    if (!stopped_at && !launch.stop_at.empty() && run.err.find(launch.stop_at) != std::string::npos) {
      if (launch.on_stop) {
        launch.on_stop();
      }
      stopped_at = std::chrono::steady_clock::now();
      run.stopped = true;
      ::kill(child, SIGTERM);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      ::kill(child, SIGKILL);
      break;
    }
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        continue;
      }
      char buffer[65536];
      const auto got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (const auto& each : fds) {
    if (each.fd >= 0) {
      ::close(each.fd);
    }
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (stopped_at) {
    run.stop_to_exit =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *stopped_at);
  }
  return run;
}

Run Machine::run(const std::filesystem::path& program, std::vector<std::string> arguments,
                 const std::map<std::string, std::string>& extra, std::chrono::milliseconds deadline) const {
  std::map<std::string, std::string> environment = {{"HOME", (dir_ / "home").string()},
                                                    {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                                                    {"ZARN_PROFILE_ROOT", root().string()}};
  for (const auto& [name, value] : extra) {
    environment[name] = value;
  }
  return run_program({.program = program,
                      .arguments = std::move(arguments),
                      .environment = environment,
                      .deadline = deadline,
                      .stop_at = stop_at,
                      .on_stop = on_stop});
}

std::optional<std::string> Machine::file(const std::filesystem::path& relative) const {
  std::ifstream in(root() / relative, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace zarn_solvane::testing
