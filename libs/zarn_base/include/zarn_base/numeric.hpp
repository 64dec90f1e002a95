// Checked conversions between number types. Every conversion of outside or computed reals to
// integers goes through here: a plain cast of NaN or of an out-of-range real is undefined behaviour.
#pragma once

#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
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

// The 16-bit float (IEEE half) bits of a 32-bit float, made by dropping the low 13 bits of its
// mantissa: magnitudes below 2^-14 (the smallest normal half) give a zero of the same sign, 65536
// and above (infinity included) give +-65504, the largest finite half; NaN gives 0. Every value in
// between keeps its exponent and the top ten bits of its mantissa, so the result never exceeds the
// input's magnitude.
constexpr std::uint16_t half_truncated(float value) noexcept {
  constexpr float kSmallestNormal = 1.0f / 16384.0f;
  constexpr float kOverflow = 65536.0f;
  constexpr std::uint16_t kLargestFinite = 0x7BFF;
  if (std::isnan(value)) {
    return 0;
  }
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
  const float magnitude = value < 0.0f ? -value : value;
  if (magnitude < kSmallestNormal) {
    return sign;
  }
  if (magnitude >= kOverflow) {
    return static_cast<std::uint16_t>(sign | kLargestFinite);
  }
  // Single exponent bias 127, half bias 15: the half exponent lies in 1..30 here.
  const std::uint32_t exponent = ((bits >> 23) & 0xFFu) - 127u + 15u;
  const std::uint32_t mantissa = (bits >> 13) & 0x3FFu;
  return static_cast<std::uint16_t>(sign | (exponent << 10) | mantissa);
}

}  // namespace zarn_base
