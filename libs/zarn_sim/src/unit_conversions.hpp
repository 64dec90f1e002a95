// The conversions of definition values shared by the unit-type compile and the records that hang
// off a type. Each is a fixed sequence of IEEE double operations followed by one checked
// conversion, so every peer compiles the same bits; a not-a-number value gives 0.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "zarn_base/numeric.hpp"
#include "zarn_data/teleport.hpp"
#include "zarn_sim/fixed.hpp"
#include "zarn_sim/teleport.hpp"

namespace zarn_sim::defs::convert {

inline constexpr double kTicksPerSecond = 30.0;
inline constexpr double kMaxSenseRange = 1e6;
inline constexpr double kMaxDistance = 1e6;
inline constexpr double kMaxAmount = 1e12;
inline constexpr double kMaxHeadingDegrees = 1e6;
inline constexpr double kAngleUnitsPerTurn = 65536.0;
inline constexpr double kDegreesPerTurn = 360.0;

// `value` within lo ... hi; not-a-number gives 0.
inline double clamp_real(double value, double lo, double hi) {
  return std::isnan(value) ? 0.0 : std::clamp(value, lo, hi);
}

inline fixed::Fx real(double value) { return fixed::Fx::from_real(value); }
inline fixed::Fx per_tick(double per_second) { return fixed::Fx::from_real(per_second / kTicksPerSecond); }

// A jamming or stealth range: 0 ... 1e6, whole.
inline std::int64_t sense_range(double value) {
  return zarn_base::saturate_cast<std::int64_t>(clamp_real(value, 0.0, kMaxSenseRange));
}

// Work units of a build time: max(raw of the time, 1) x 30, saturating.
inline std::uint64_t build_cost(double build_time) {
  const std::uint64_t raw = static_cast<std::uint64_t>(std::max<std::int64_t>(real(build_time).raw(), 1));
  std::uint64_t cost = 0;
  if (__builtin_mul_overflow(raw, std::uint64_t{30}, &cost)) return UINT64_MAX;
  return cost;
}

// Degrees as a 16-bit angle, sign-extended: rounded to nearest, halves away from zero.
inline std::int32_t heading(double degrees) {
  const double units = clamp_real(degrees, -kMaxHeadingDegrees, kMaxHeadingDegrees) * kAngleUnitsPerTurn / kDegreesPerTurn;
  const auto whole = zarn_base::saturate_cast<std::int64_t>(std::round(units));
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(whole) & 0xFFFF));
}

// The energy pair as given and the time pair in ticks, each within 0 ... 1e12.
inline sim::teleport::Teleport teleport(const zarn_data::teleport::Teleport& def) {
  const auto amount = [](double value) { return real(clamp_real(value, 0.0, kMaxAmount)); };
  return {amount(def.energy.first), amount(def.energy.second), amount(def.time.first * kTicksPerSecond),
          amount(def.time.second * kTicksPerSecond)};
}

}  // namespace zarn_sim::defs::convert
