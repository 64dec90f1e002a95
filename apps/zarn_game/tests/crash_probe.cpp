// zarn-game-crash-probe <mode> <logs folder>: sets up the game program's log and crash report in
// the folder, then fails in the way `mode` names, for the crash report's end-to-end tests.
#include <signal.h>

#include <cstring>
#include <stdexcept>
#include <string_view>

#include "zarn_game/crash.hpp"
#include "zarn_game/env.hpp"
#include "zarn_game/logging.hpp"
#include "zarn_game/startup.hpp"
#include "zarn_render/memory_guard.hpp"

namespace crash = zarn_solvane::crash;

int main(int argc, char** argv) {
  if (argc != 3) {
    return 2;
  }
  const std::string_view mode = argv[1];
  const std::filesystem::path logs = argv[2];
  zarn_solvane::logging::start(logs, zarn_solvane::env::Env::process());
  crash::install(logs / "crash.txt", zarn_solvane::build_id());
  return crash::guard_main([&]() -> int {
    if (mode == "main-exception") {
      throw std::runtime_error("the main thread gave up");
    }
    if (mode == "main-panic") {
      crash::panic("a check failed on the main thread");
    }
    if (mode == "loader-signal") {
      auto loader = crash::spawn("battlefield-loader", [] {
        ::raise(SIGSEGV);
        return 0;
      });
      loader->join();
      return 0;
    }
    if (mode == "unnamed-thread") {
      auto worker = crash::spawn("", []() -> int { throw std::logic_error("a worker without a name failed"); });
      return worker->join() ? 0 : 3;  // 3: the joiner saw the failure
    }
    if (mode == "short-of-memory") {
      const auto made = zarn_render::gpu::unless_short_of_memory([]() -> int { crash::panic("no memory for a buffer"); });
      return made ? 4 : 0;
    }
    if (mode == "music") {
      auto worker = crash::spawn("music", []() -> int {
        const crash::MusicGuard guard;
        crash::panic("the music file ends early");
      });
      return worker->join() ? 4 : 0;
    }
    return 2;
  });
}
