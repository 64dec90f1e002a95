// Named loggers. Each library logs under its own target name ("zarn_vfs", "zarn_formats", ...);
// every logger writes to one shared fan-out sink, so a program adds its file and console sinks once
// and tests add a capturing sink (see zarn_base/testing/log_capture.hpp).
#pragma once

#include <memory>
#include <string_view>

#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>

namespace zarn_base::log {

// The logger of one target, created on first use. Any thread.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

// The sink every logger writes to. Programs add their own sinks to it at start-up; until then it
// writes to standard error. Any thread.
spdlog::sinks::dist_sink_mt& sinks();

// Sets the level of every logger made so far and of those made later. Any thread.
void set_level(spdlog::level::level_enum level);

}  // namespace zarn_base::log
