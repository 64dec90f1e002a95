// Shared pieces of the unit-script machine's sources.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "zarn_sim/cob.hpp"

namespace zarn_sim::cob::detail {

// Counters of the two warnings a looping script repeats every tick (instruction budget, unknown
// opcode), per function. The first occurrence is logged, then every kWarningPeriod-th with the
// count so far. Atomic, because units of one type share the program across pool threads; no rule
// of the simulation reads them.
inline constexpr std::uint64_t kWarningPeriod = 10000;

enum class Warning : std::size_t { Budget = 0, UnknownOpcode = 1 };

struct WarningCounts {
  explicit WarningCounts(std::size_t functions)
      : function_count(functions), counts(std::make_unique<std::atomic<std::uint64_t>[]>(2 * (functions + 1))) {}
  // How many times this warning has now fired for the function (an index beyond the functions
  // shares one extra counter).
  std::uint64_t bump(Warning warning, std::uint64_t function) {
    const std::uint64_t slot = function < function_count ? function : function_count;
    return counts[2 * slot + static_cast<std::size_t>(warning)].fetch_add(1, std::memory_order_relaxed) + 1;
  }
  std::size_t function_count;
  std::unique_ptr<std::atomic<std::uint64_t>[]> counts;
};

// Logs a warning unless the rate limit holds it back.
void warn_limited(const CobProgram& program, Warning warning, std::uint64_t function, std::string_view text);

// Low 16 bits, sign-extended.
constexpr std::int32_t angle16(std::int64_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFFu));
}

// Two's-complement wrapping, computed in unsigned arithmetic.
constexpr std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// The absolute value, with the most negative value giving the largest.
constexpr std::int32_t saturating_abs(std::int32_t value) {
  if (value == INT32_MIN) return INT32_MAX;
  return value < 0 ? -value : value;
}

constexpr std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  std::int32_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT32_MAX : INT32_MIN;
  return sum;
}

constexpr std::int32_t saturating_sub(std::int32_t a, std::int32_t b) {
  std::int32_t difference = 0;
  if (__builtin_sub_overflow(a, b, &difference)) return b < 0 ? INT32_MAX : INT32_MIN;
  return difference;
}

}  // namespace zarn_sim::cob::detail
