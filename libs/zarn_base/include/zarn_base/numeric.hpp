// Checked conversions between number types. Every conversion of outside or computed reals to
// integers goes through here: a plain cast of NaN or of an out-of-range real is undefined behaviour.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <utility>

namespace zarn_base {

// Converts a real to an integer the way the rules of the data formats mean "converted to an
// integer": NaN gives 0, values beyond the target's range give its minimum or maximum, every
// other value is cut toward zero.
template <std::integral To, std::floating_point From>
constexpr To saturate_cast(From value) noexcept {
  if (std::isnan(value)) {
    return 0;
  }
  // The limits as reals: the maximum of a 64-bit type rounds up to 2^63 (or 2^64), so compare
  // with >= against that rounded value.
  constexpr From low = static_cast<From>(std::numeric_limits<To>::min());
  constexpr From high = static_cast<From>(std::numeric_limits<To>::max());
  if (value <= low) {
    return std::numeric_limits<To>::min();
  }
  if (value >= high) {
    return std::numeric_limits<To>::max();
  }
  return static_cast<To>(value);
}

// Converts between integer types, clamping to the target's range.
template <std::integral To, std::integral From>
constexpr To saturate_cast(From value) noexcept {
  if (std::cmp_less(value, std::numeric_limits<To>::min())) {
    return std::numeric_limits<To>::min();
  }
  if (std::cmp_greater(value, std::numeric_limits<To>::max())) {
    return std::numeric_limits<To>::max();
  }
  return static_cast<To>(value);
}

}  // namespace zarn_base
