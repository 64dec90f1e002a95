#include "zarn_base/log.hpp"

#include <atomic>
#include <mutex>
#include <string>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace zarn_base::log {
namespace {

std::atomic<spdlog::level::level_enum> g_level{spdlog::level::info};

std::shared_ptr<spdlog::sinks::dist_sink_mt> shared_sink() {
  static const auto sink = [] {
    auto fan_out = std::make_shared<spdlog::sinks::dist_sink_mt>();
    fan_out->add_sink(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    fan_out->set_level(spdlog::level::trace);
    return fan_out;
  }();
  return sink;
}

std::mutex& creation_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
  const std::string name(target);
  if (auto existing = spdlog::get(name)) {
    return existing;
  }
  const std::lock_guard lock(creation_mutex());
  if (auto existing = spdlog::get(name)) {
    return existing;
  }
  auto made = std::make_shared<spdlog::logger>(name, shared_sink());
  made->set_level(g_level.load());
  spdlog::register_logger(made);
  return made;
}

spdlog::sinks::dist_sink_mt& sinks() { return *shared_sink(); }

void set_level(spdlog::level::level_enum level) {
  const std::lock_guard lock(creation_mutex());
  g_level.store(level);
  spdlog::apply_all([level](const std::shared_ptr<spdlog::logger>& each) { each->set_level(level); });
}

}  // namespace zarn_base::log
