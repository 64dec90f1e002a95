#include "zarn_sim/fixed.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>

#include "zarn_base/numeric.hpp"

namespace zarn_sim::fixed {

namespace {

constexpr __int128 kI128Max = static_cast<__int128>(~static_cast<unsigned __int128>(0) >> 1);
constexpr __int128 kI128Min = -kI128Max - 1;

struct Tables {
  std::array<std::int64_t, kSineEntries> sine{};
  std::array<std::uint32_t, kAtanEntries> atan{};
};

// Rounds to the nearest integer with halves away from zero (std::round is exact: no rounding of
// its own) and saturates; NaN gives 0.
std::int64_t round_half_away(double value) { return zarn_base::saturate_cast<std::int64_t>(std::round(value)); }

// Both tables are part of what keeps peers in step: each entry is computed by the same sequence
// of IEEE-754 double operations, each rounded on its own (no contraction into fused multiply-add:
// the build passes -ffp-contract=off), so every machine builds the same bits. Every entry equals
// the exactly rounded function value; the tests check that against an independent reference.
Tables build_tables() {
  Tables tables;
  const double half_pi = std::bit_cast<double>(std::uint64_t{0x3FF921FB54442D18});
  const double two_pi = std::bit_cast<double>(std::uint64_t{0x401921FB54442D18});
  // Taylor series of the sine up to the 25th power: the divisors -(2k)(2k + 1), k = 1 ... 12.
  constexpr std::array<double, 12> kSineDivisors = {-6,   -20,  -42,  -72,  -110, -156,
                                                     -210, -272, -342, -420, -506, -600};
  for (std::size_t i = 0; i < kSineEntries; ++i) {
    double x = static_cast<double>(i) * half_pi;
    x = x * 0x1p-14;
    const double q = x * x;
    double s = x;
    double t = x;
    for (const double divisor : kSineDivisors) {
      t = (q * t) / divisor;
      s = s + t;
    }
    tables.sine[i] = round_half_away(s * 65536.0);
  }
  constexpr int kAtanTerms = 20;  // the series of the arc tangent up to the 41st power
  for (std::size_t i = 0; i < kAtanEntries; ++i) {
    double t = static_cast<double>(i) * 0x1p-12;
    // Two halvings of the angle keep the argument of the series below tan(pi / 16).
    t = t / (std::sqrt(t * t + 1.0) + 1.0);
    const double u = t / (std::sqrt(t * t + 1.0) + 1.0);
    const double w = u * u;
    double s = u;
    double p = u;
    for (int k = 1; k <= kAtanTerms; ++k) {
      p = -(p * w);
      s = s + p / static_cast<double>(2 * k + 1);
    }
    tables.atan[i] = static_cast<std::uint32_t>(round_half_away(((s * 4.0) * 65536.0) / two_pi));
  }
  return tables;
}

// Built once, by the first caller; concurrent first callers wait (function-local statics are
// initialised once under the language's own guard). Never changed or freed afterwards.
const Tables& tables() {
  static const Tables instance = build_tables();
  return instance;
}

std::uint64_t magnitude(std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  return value < 0 ? ~bits + 1 : bits;  // the magnitude of -2^63 is 2^63
}

__int128 square(Fx value) { return static_cast<__int128>(value.raw()) * value.raw(); }

__int128 saturating_add128(__int128 a, __int128 b) {
  __int128 sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? kI128Max : kI128Min;
  }
  return sum;
}

Fx root_of(__int128 sum_of_squares) {
  const std::uint64_t root = isqrt(static_cast<unsigned __int128>(sum_of_squares));
  return Fx::from_raw(root > static_cast<std::uint64_t>(kFxClampMax) ? kFxClampMax : static_cast<std::int64_t>(root));
}

std::string shortest(double value) {
  std::array<char, 64> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

}  // namespace

Fx Fx::from_real(double d) noexcept {
  return Fx(detail::clamp_raw(round_half_away(d * 65536.0)));
}

std::string Fx::debug() const { return shortest(std::ldexp(static_cast<double>(raw_), -kFxFractionBits)); }

Fx FxVec3::dot_xz(const FxVec3& u, const FxVec3& v) noexcept {
  const __int128 sum = saturating_add128(static_cast<__int128>(u.x.raw()) * v.x.raw(),
                                         static_cast<__int128>(u.z.raw()) * v.z.raw());
  return Fx::from_raw(detail::clamp_raw(sum >> kFxFractionBits));
}

Fx FxVec3::length() const noexcept {
  return root_of(saturating_add128(saturating_add128(square(x), square(y)), square(z)));
}

Fx FxVec3::length_xz() const noexcept { return root_of(saturating_add128(square(x), square(z))); }

Fx FxVec3::distance_xz(const FxVec3& u, const FxVec3& v) noexcept {
  return FxVec3{u.x - v.x, Fx(), u.z - v.z}.length_xz();
}

FxVec3 FxVec3::normalize() const noexcept {
  const std::int64_t n = length().raw();
  if (n == 0) {
    return {};
  }
  const auto scale = [n](Fx c) {
    return Fx::from_raw(detail::clamp_raw((static_cast<__int128>(c.raw()) << kFxFractionBits) / n));
  };
  return {scale(x), scale(y), scale(z)};
}

std::string FxVec3::debug() const { return "(" + x.debug() + ", " + y.debug() + ", " + z.debug() + ")"; }

Fx sin(std::uint32_t angle) noexcept {
  const auto& sine = tables().sine;
  const std::uint32_t quarter = (angle >> 14) & 3u;
  const std::uint32_t i = angle & (kQuarterTurn - 1);
  switch (quarter) {
    case 0: return Fx::from_raw(sine[i]);
    case 1: return Fx::from_raw(sine[kQuarterTurn - i]);
    case 2: return Fx::from_raw(-sine[i]);
    default: return Fx::from_raw(-sine[kQuarterTurn - i]);
  }
}

Fx cos(std::uint32_t angle) noexcept { return sin(angle + kQuarterTurn); }

std::int16_t atan2(Fx s, Fx c) noexcept {
  if (s.raw() == 0 && c.raw() == 0) {
    return 0;
  }
  const auto& atan = tables().atan;
  const std::uint64_t s_magnitude = magnitude(s.raw());
  const std::uint64_t c_magnitude = magnitude(c.raw());
  const std::uint64_t hi = s_magnitude > c_magnitude ? s_magnitude : c_magnitude;
  const std::uint64_t lo = s_magnitude > c_magnitude ? c_magnitude : s_magnitude;
  constexpr int kRatioBits = 24;   // lo / hi in 0 ... 2^24
  constexpr std::uint64_t kStep = 4096;  // ratio units per table entry
  const auto q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(lo) << kRatioBits) / hi);
  const std::uint64_t i = q / kStep;
  const std::uint64_t f = q % kStep;
  const std::int64_t e0 = atan[i < kAtanEntries - 1 ? i : kAtanEntries - 1];
  const std::int64_t e1 = atan[i + 1 < kAtanEntries - 1 ? i + 1 : kAtanEntries - 1];
  std::int64_t v = e0 + ((e1 - e0) * static_cast<std::int64_t>(f)) / static_cast<std::int64_t>(kStep);
  if (s_magnitude > c_magnitude) v = static_cast<std::int64_t>(kQuarterTurn) - v;
  if (c.raw() < 0) v = static_cast<std::int64_t>(kHalfTurn) - v;
  if (s.raw() < 0) v = -v;
  // Reduced to 16 bits and read as signed: a half turn comes out as -32768.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(v) & 0xFFFFu));
}

FxVec3 rotate_x(const FxVec3& v, std::uint32_t angle) noexcept {
  const Fx sn = sin(angle);
  const Fx cs = cos(angle);
  return {v.x, v.y * cs - v.z * sn, v.y * sn + v.z * cs};
}

FxVec3 rotate_y(const FxVec3& v, std::uint32_t angle) noexcept {
  const Fx sn = sin(angle);
  const Fx cs = cos(angle);
  return {v.x * cs + v.z * sn, v.y, v.z * cs - v.x * sn};
}

std::int64_t sine_entry(std::size_t index) { return tables().sine.at(index); }
std::uint32_t atan_entry(std::size_t index) { return tables().atan.at(index); }

std::uint64_t isqrt(unsigned __int128 value) noexcept {
  // Digit-by-digit (two bits at a time): exact, integer only, 64 rounds at most.
  unsigned __int128 remainder = value;
  unsigned __int128 root = 0;
  unsigned __int128 bit = static_cast<unsigned __int128>(1) << 126;
  while (bit > remainder) {
    bit >>= 2;
  }
  while (bit != 0) {
    if (remainder >= root + bit) {
      remainder -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return static_cast<std::uint64_t>(root);
}

}  // namespace zarn_sim::fixed
