// The crash report of the game program. `install` makes every crash of any thread end in one
// report: an uncaught exception at a thread's or the main function's boundary, a `panic`, a fatal
// signal (handled on an alternate stack, written async-signal-safely) or `std::terminate`. The
// report goes to the log at error, to `crash.txt` (replaced through a temporary file) and to
// standard error. Two per-thread counters mark code whose failures the program catches and
// tolerates: inside them a panic only leaves a warning.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace zarn_solvane::crash {

// The status of a process whose main thread crashed.
inline constexpr int kCrashStatus = 101;

// Raised by the music decoder while it opens, decodes or seeks a music file, per thread.
extern thread_local std::uint32_t MUSIC_DECODING;

// Raises this thread's music counter for its lifetime (never below zero on the way down).
class MusicGuard {
 public:
  MusicGuard() { ++MUSIC_DECODING; }
  ~MusicGuard() {
    if (MUSIC_DECODING > 0) {
      --MUSIC_DECODING;
    }
  }
  MusicGuard(const MusicGuard&) = delete;
  MusicGuard& operator=(const MusicGuard&) = delete;
};

// The program's own failure: thrown by `panic` after the hook has reported it.
class Panic : public std::exception {
 public:
  explicit Panic(std::string description) : description_(std::move(description)) {}
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  std::string description_;
};

// Names this thread for the report (kept whole) and for the system (cut at 15 bytes).
void set_thread_name(std::string_view name);
// This thread's name; without one "main" on the main thread and "unnamed" elsewhere.
std::string thread_name();

// Installs the hook for the whole process: `crash.txt` at `report_path`, `build` in its first line.
// Also gives the calling (main) thread its alternate signal stack.
void install(const std::filesystem::path& report_path, std::string build);

// The report text: "Zarn Solvane {build} crashed: {description}", "thread: {thread}",
// "loaded at: 0x0", an empty line, then the backtrace, one frame a line.
std::string report_text(std::string_view build, std::string_view description, std::string_view thread,
                        const std::vector<std::string>& backtrace);
// This thread's backtrace, one frame a line, names demangled where known.
std::vector<std::string> backtrace_here();

// The hook: under a raised counter a warning only; else the log line, `crash.txt` and the line on
// standard error. Returns; the caller's failure then takes its course.
void report(std::string_view description);

// Reports "file:line:column: message" and throws `Panic`.
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

// The description of the exception being handled: its type and message.
std::string describe_current_exception();

// The main thread's boundary: runs `body` and gives its status; a `Panic` (already reported) or
// any other exception (reported here) gives kCrashStatus.
int guard_main(const std::function<int()>& body);

// Gives this thread an alternate signal stack, so a stack overflow can still be reported.
void use_alternate_stack();

// A thread started by `spawn`: its result, or the failure it ended with, once it has finished.
template <class T>
class Thread {
 public:
  Thread(std::thread thread, std::future<T> result) : thread_(std::move(thread)), result_(std::move(result)) {}
  Thread(Thread&&) noexcept = default;
  Thread& operator=(Thread&& other) noexcept {
    if (this != &other) {
      wait();
      thread_ = std::move(other.thread_);
      result_ = std::move(other.result_);
    }
    return *this;
  }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // Waits for the body to end.
  ~Thread() { wait(); }

  // Whether the body has ended; never waits.
  bool finished() const { return result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // Waits for the body; its result, or none when it failed.
  std::optional<T> join() {
    wait();
    try {
      return result_.get();
    } catch (...) {
      return std::nullopt;
    }
  }

 private:
  void wait() {
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  std::thread thread_;
  std::future<T> result_;
};

// Starts `body` on a new thread named `name`, inside the crash boundary: an exception that leaves
// the body is reported and kept as the thread's failure, never reaching std::terminate. None when
// the thread could not be started.
template <class Body>
auto spawn(std::string name, Body body) -> std::optional<Thread<std::invoke_result_t<Body>>> {
  using T = std::invoke_result_t<Body>;
  std::promise<T> promise;
  auto result = promise.get_future();
  try {
    std::thread thread([name = std::move(name), body = std::move(body), promise = std::move(promise)]() mutable {
      set_thread_name(name);
      use_alternate_stack();
      try {
        if constexpr (std::is_void_v<T>) {
          body();
          promise.set_value();
        } else {
          promise.set_value(body());
        }
      } catch (const Panic&) {
        promise.set_exception(std::current_exception());
      } catch (...) {
        report(describe_current_exception());
        promise.set_exception(std::current_exception());
      }
    });
    return Thread<T>(std::move(thread), std::move(result));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace zarn_solvane::crash
