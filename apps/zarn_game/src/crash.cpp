#include "zarn_game/crash.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "zarn_base/log.hpp"
#include "zarn_game/civil_time.hpp"
#include "zarn_game/logging.hpp"
#include "zarn_game/message_box.hpp"
#include "zarn_render/memory_guard.hpp"

#ifndef ZARN_SOURCE_DIR
#define ZARN_SOURCE_DIR ""
#endif

namespace zarn_solvane::crash {

thread_local std::uint32_t MUSIC_DECODING = 0;

namespace {

constexpr std::string_view kTarget = "zarn_solvane";
constexpr std::size_t kNameBytes = 64;
constexpr int kFrames = 128;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

thread_local char t_name[kNameBytes] = {};

// What the signal handler needs, prepared at installation so it only copies bytes.
struct Installed {
  std::string build;
  std::filesystem::path path;
  std::string temporary;    // "<crash.txt>.<pid>.tmp"
  std::string final_path;
  std::string saved_line;   // "\n\nThe details were saved to <path>.\n"
};
std::atomic<const Installed*> g_installed{nullptr};
std::atomic<bool> g_signal_taken{false};
std::mutex g_report_mutex;

bool on_main_thread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

const char* current_name() noexcept {
  if (t_name[0] != '\0') {
    return t_name;
  }
  return on_main_thread() ? "main" : "unnamed";
}

std::string demangled(const char* symbol) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(symbol);
}

// "exe(mangled+0x1f) [0x...]" with the mangled name made readable.
std::string frame_text(const char* raw) {
  std::string text(raw);
  const auto open = text.find('(');
  const auto plus = text.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) {
    return text;
  }
  const std::string symbol = text.substr(open + 1, plus - open - 1);
  return text.substr(0, open + 1) + demangled(symbol.c_str()) + text.substr(plus);
}

// ---- Async-signal-safe pieces ----

void put(int fd, std::string_view text) noexcept {
  if (fd >= 0) {
    Tee::write_stderr(text, fd);
  }
}

const char* signal_name(int signal) noexcept {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Writes the report's first four lines to `fd`; each later line after `indent`.
void put_head(int fd, const Installed& installed, std::string_view description, std::string_view indent) noexcept {
  put(fd, "Zarn Solvane ");
  put(fd, installed.build);
  put(fd, " crashed: ");
  put(fd, description);
  put(fd, "\n");
  put(fd, indent);
  put(fd, "thread: ");
  put(fd, current_name());
  put(fd, "\n");
  put(fd, indent);
  put(fd, "loaded at: 0x0\n");
  put(fd, indent);
  put(fd, "\n");
}

void on_fatal_signal(int signal, siginfo_t*, void*) {
  const auto* installed = g_installed.load();
  if (installed == nullptr || g_signal_taken.exchange(true)) {
    // Another thread is reporting; the process ends with its report.
    while (true) {
      ::pause();
    }
  }
  char number[24];
  const auto digits = civil_time::format_decimal(static_cast<std::uint64_t>(signal), number);
  char description[96] = "fatal signal ";
  std::size_t length = std::strlen(description);
  std::memcpy(description + length, number, digits);
  length += digits;
  const char* name = signal_name(signal);
  description[length++] = ' ';
  description[length++] = '(';
  const auto name_length = std::strlen(name);
  std::memcpy(description + length, name, name_length);
  length += name_length;
  description[length++] = ')';
  const std::string_view text(description, length);

  void* frames[kFrames];
  const int count = ::backtrace(frames, kFrames);

  // The log record, to standard error and to game.log when it is open.
  char stamp[civil_time::kRfc3339Bytes];
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  civil_time::format_rfc3339(now.tv_sec, stamp);
  for (const int fd : {2, logging::log_file_fd()}) {
    if (fd < 0) {
      continue;
    }
    put(fd, "[");
    put(fd, std::string_view(stamp, sizeof stamp));
    put(fd, " ERROR zarn_solvane] ");
    put_head(fd, *installed, text, "    ");
    ::backtrace_symbols_fd(frames, count, fd);
  }

  // crash.txt, through a temporary file.
  const int file = ::open(installed->temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file >= 0) {
    put_head(file, *installed, text, "");
    ::backtrace_symbols_fd(frames, count, file);
    ::close(file);
    if (::rename(installed->temporary.c_str(), installed->final_path.c_str()) != 0) {
      ::unlink(installed->temporary.c_str());
    }
  }

  put(2, "Zarn Solvane crashed: ");
  put(2, text);
  put(2, installed->saved_line);
  // The handler was reset to the default: the signal, raised again, ends the process.
  ::raise(signal);
}

[[noreturn]] void on_terminate() {
  report(std::current_exception() ? describe_current_exception() : "std::terminate called");
  ::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace

void set_thread_name(std::string_view name) {
  const auto length = std::min(name.size(), kNameBytes - 1);
  std::memcpy(t_name, name.data(), length);
  t_name[length] = '\0';
  char system_name[16];
  const auto cut = std::min<std::size_t>(length, 15);
  std::memcpy(system_name, name.data(), cut);
  system_name[cut] = '\0';
  ::pthread_setname_np(::pthread_self(), system_name);
}

std::string thread_name() { return current_name(); }

void use_alternate_stack() {
  struct Stack {
    std::unique_ptr<char[]> memory;
    std::size_t size = 0;
    Stack() {
      size = std::max<std::size_t>(SIGSTKSZ, 64 * 1024);
      memory = std::make_unique<char[]>(size);
      stack_t stack{};
      stack.ss_sp = memory.get();
      stack.ss_size = size;
      ::sigaltstack(&stack, nullptr);
    }
    ~Stack() {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      ::sigaltstack(&off, nullptr);
    }
  };
  thread_local Stack stack;
  (void)stack;
}

void install(const std::filesystem::path& report_path, std::string build) {
  auto* installed = new Installed;  // lives as long as the process: the signal handler reads it
  installed->build = std::move(build);
  installed->path = report_path;
  installed->final_path = report_path.native();
  installed->temporary = report_path.native() + "." + std::to_string(::getpid()) + ".tmp";
  installed->saved_line = "\n\nThe details were saved to " + report_path.string() + ".\n";
  delete g_installed.exchange(installed);

  void* warm[1];
  (void)::backtrace(warm, 1);  // loads the unwinder now, not inside a signal handler
  use_alternate_stack();
  struct sigaction action {};
  action.sa_sigaction = &on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal : kFatalSignals) {
    ::sigaction(signal, &action, nullptr);
  }
  std::set_terminate(&on_terminate);
}

std::vector<std::string> backtrace_here() {
  void* frames[kFrames];
  const int count = ::backtrace(frames, kFrames);
  std::vector<std::string> out;
  std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
  for (int i = 0; i < count; ++i) {
    out.push_back(symbols ? frame_text(symbols.get()[i]) : "?");
  }
  return out;
}

std::string report_text(std::string_view build, std::string_view description, std::string_view thread,
                        const std::vector<std::string>& backtrace) {
  std::string text = "Zarn Solvane ";
  text += build;
  text += " crashed: ";
  text += description;
  text += "\nthread: ";
  text += thread;
  text += "\nloaded at: 0x0\n";
  for (const auto& frame : backtrace) {
    text += '\n';
    text += frame;
  }
  return text;
}

void report(std::string_view description) {
  const auto log = zarn_base::log::logger(kTarget);
  if (MUSIC_DECODING > 0) {
    log->warn("a music file could not be read: {}", description);
    return;
  }
  if (zarn_render::gpu::SHORT_GUARD > 0) {
    log->warn("graphics memory: {}", description);
    return;
  }
  const auto* installed = g_installed.load();
  const std::string build = installed != nullptr ? installed->build : std::string();
  const auto text = report_text(build, description, current_name(), backtrace_here());
  log->error("{}", text);
  if (installed == nullptr) {
    return;
  }
  {
    // One report at a time, so crash.txt holds one of them whole.
    const std::lock_guard lock(g_report_mutex);
    const auto temporary = installed->temporary + "-" + std::to_string(::syscall(SYS_gettid));
    const int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file >= 0) {
      put(file, text);
      ::close(file);
      if (::rename(temporary.c_str(), installed->final_path.c_str()) != 0) {
        ::unlink(temporary.c_str());
      }
    }
  }
  message_box("Zarn Solvane crashed",
              std::string(description) + "\n\nThe details were saved to " + installed->path.string() + ".");
}

void panic(std::string_view message, std::source_location where) {
  // The source file relative to the project's folder.
  std::string_view file = where.file_name();
  if (file.starts_with(ZARN_SOURCE_DIR)) {
    file.remove_prefix(std::string_view(ZARN_SOURCE_DIR).size());
  }
  while (file.starts_with("../")) {  // a path relative to a build folder
    file.remove_prefix(3);
  }
  std::string description(file);
  description += ':' + std::to_string(where.line()) + ':' + std::to_string(where.column()) + ": ";
  description += message;
  report(description);
  throw Panic(std::move(description));
}

std::string describe_current_exception() {
  const auto* type = abi::__cxa_current_exception_type();
  const std::string type_name = type != nullptr ? demangled(type->name()) : "unknown exception";
  try {
    throw;
  } catch (const std::exception& error) {
    return "uncaught " + type_name + ": " + error.what();
  } catch (...) {
    return "uncaught " + type_name;
  }
}

int guard_main(const std::function<int()>& body) {
  try {
    return body();
  } catch (const Panic&) {
    return kCrashStatus;
  } catch (...) {
    report(describe_current_exception());
    return kCrashStatus;
  }
}

}  // namespace zarn_solvane::crash
