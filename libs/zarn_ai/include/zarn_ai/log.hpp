// The AI's decision lines: debug level, one logger target per deciding module ("zarn_ai::economy",
// "zarn_ai::army", ...). A line is formatted only when debug output is on for its target; nothing
// depends on logging. Most lines begin "{minute} min: P{player} "; positions are printed in whole
// map units.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "zarn_base/log.hpp"
#include "zarn_sim/fixed.hpp"

namespace zarn_ai::log {

// A fixed-point value in whole map units, rounding toward minus infinity.
constexpr std::int64_t whole(zarn_sim::fixed::Fx value) noexcept { return value.raw() >> 16; }

// "{minute} min: P{player} " and the line.
template <class... Args>
void decision(std::string_view target, std::uint64_t minute, std::uint8_t player, fmt::format_string<Args...> format,
              Args&&... args) {
  const auto logger = zarn_base::log::logger(target);
  if (!logger->should_log(spdlog::level::debug)) return;
  logger->debug("{} min: P{} {}", minute, player, fmt::format(format, std::forward<Args>(args)...));
}

// "P{player} " and the line, for the lines that name no minute.
template <class... Args>
void player_line(std::string_view target, std::uint8_t player, fmt::format_string<Args...> format, Args&&... args) {
  const auto logger = zarn_base::log::logger(target);
  if (!logger->should_log(spdlog::level::debug)) return;
  logger->debug("P{} {}", player, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace zarn_ai::log
