// Fixed-point numbers, vectors and 16-bit angles: the simulation's only number types inside a tick.
// Every peer of a lockstep battle, every replay and every saved game must reach the same bits, so
// nothing here computes in floating point except the one-time build of the two lookup tables (plain
// IEEE-754 double operations in a fixed order; the whole tree builds with -ffp-contract=off and
// without fast-math). Signed overflow never happens: sums saturate through checked builtins and
// products and quotients go through 128-bit intermediates. Pure functions: any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace zarn_sim::fixed {

// Raw bounds of every value an `Fx` operation constructs (products, quotients, conversions,
// lengths): -2^61 ... 2^61 - 1. Sums and differences are not clamped to it; they saturate only at
// the bounds of the 64-bit integer. Two clamped values therefore always add without saturating.
inline constexpr std::int64_t kFxClampMax = (std::int64_t{1} << 61) - 1;
inline constexpr std::int64_t kFxClampMin = -(std::int64_t{1} << 61);
inline constexpr int kFxFractionBits = 16;
inline constexpr std::int64_t kFxOneRaw = std::int64_t{1} << kFxFractionBits;

namespace detail {

constexpr std::int64_t clamp_raw(__int128 value) noexcept {
  if (value > kFxClampMax) return kFxClampMax;
  if (value < kFxClampMin) return kFxClampMin;
  return static_cast<std::int64_t>(value);
}

constexpr std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? INT64_MAX : INT64_MIN;
  }
  return sum;
}

constexpr std::int64_t saturating_sub(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t difference = 0;
  if (__builtin_sub_overflow(a, b, &difference)) {
    return b < 0 ? INT64_MAX : INT64_MIN;
  }
  return difference;
}

}  // namespace detail

// A signed fixed-point number with 16 fraction bits: the value is raw / 65536. Made only from raw
// values, integers and (at the moment game data enters the simulation) reals, so it cannot be
// mixed with a plain integer by accident.
class Fx {
 public:
  constexpr Fx() = default;

  static constexpr Fx from_raw(std::int64_t raw) noexcept { return Fx(raw); }

  // n x 65536; below -2^45 gives -2^61, at or above 2^45 gives 2^61 - 1.
  static constexpr Fx from_int(std::int64_t n) noexcept {
    return Fx(detail::clamp_raw(static_cast<__int128>(n) * kFxOneRaw));
  }

  // The only way a real of the game data enters the simulation: d x 65536 rounded to the nearest
  // integer with halves away from zero, saturated to 64 bits (NaN gives 0), then clamped.
  static Fx from_real(double d) noexcept;

  constexpr std::int64_t raw() const noexcept { return raw_; }

  // Raw shifted right arithmetically: rounds toward minus infinity.
  constexpr std::int64_t floor() const noexcept { return raw_ >> kFxFractionBits; }

  // Halves round up: (raw + 32768, saturating) shifted right arithmetically.
  constexpr std::int64_t round() const noexcept {
    return detail::saturating_add(raw_, kFxOneRaw / 2) >> kFxFractionBits;
  }

  // this x n / d with a 128-bit product, truncated toward zero, then clamped. Callers never pass
  // d = 0; if one does, the result is 0 rather than a crash.
  constexpr Fx mul_div(std::int64_t n, std::int64_t d) const noexcept {
    if (d == 0) return Fx();
    return Fx(detail::clamp_raw(static_cast<__int128>(raw_) * n / d));
  }

  friend constexpr Fx operator+(Fx a, Fx b) noexcept { return Fx(detail::saturating_add(a.raw_, b.raw_)); }
  friend constexpr Fx operator-(Fx a, Fx b) noexcept { return Fx(detail::saturating_sub(a.raw_, b.raw_)); }
  // 0 - a, saturating like a difference.
  constexpr Fx operator-() const noexcept { return Fx(detail::saturating_sub(0, raw_)); }

  // The full 128-bit product shifted right arithmetically by 16 (toward minus infinity), clamped.
  friend constexpr Fx operator*(Fx a, Fx b) noexcept {
    return Fx(detail::clamp_raw((static_cast<__int128>(a.raw_) * b.raw_) >> kFxFractionBits));
  }
  // The same as a x from_int(n): raw x n, clamped.
  friend constexpr Fx operator*(Fx a, std::int64_t n) noexcept {
    return Fx(detail::clamp_raw(static_cast<__int128>(a.raw_) * n));
  }
  // 0 when b is 0; otherwise a x 65536 / b in 128 bits, truncated toward zero, clamped.
  friend constexpr Fx operator/(Fx a, Fx b) noexcept {
    if (b.raw_ == 0) return Fx();
    return Fx(detail::clamp_raw((static_cast<__int128>(a.raw_) << kFxFractionBits) / b.raw_));
  }

  constexpr Fx& operator+=(Fx other) noexcept { return *this = *this + other; }
  constexpr Fx& operator-=(Fx other) noexcept { return *this = *this - other; }

  friend constexpr bool operator==(Fx, Fx) = default;
  friend constexpr auto operator<=>(Fx, Fx) = default;

  // The value as a decimal real (raw x 2^-16, shortest form that reads back), for logs and tests.
  std::string debug() const;

 private:
  constexpr explicit Fx(std::int64_t raw) noexcept : raw_(raw) {}
  std::int64_t raw_ = 0;
};

// A vector of three `Fx`: x and z span the ground plane, y is height (up).
struct FxVec3 {
  Fx x;
  Fx y;
  Fx z;

  friend constexpr FxVec3 operator+(FxVec3 a, FxVec3 b) noexcept { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr FxVec3 operator-(FxVec3 a, FxVec3 b) noexcept { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr bool operator==(const FxVec3&, const FxVec3&) = default;

  // u.x v.x + u.z v.z as one 128-bit sum of the full products (saturating at the 128-bit bounds),
  // shifted right arithmetically by 16 and clamped; not the sum of two separately shifted products.
  static Fx dot_xz(const FxVec3& u, const FxVec3& v) noexcept;

  // The floor of the square root of the 128-bit sum of squares (saturating), at most 2^61 - 1.
  Fx length() const noexcept;
  Fx length_xz() const noexcept;
  static Fx distance_xz(const FxVec3& u, const FxVec3& v) noexcept;

  // Length one (65536) in this direction, each component (c x 65536) / length truncated toward
  // zero and clamped; the zero vector for the zero vector.
  FxVec3 normalize() const noexcept;

  std::string debug() const;
};

// 65536 angle units make a full turn; a heading h looks along (x, z) = (sin h, cos h), so heading
// 0 looks along +z and a quarter turn (16384) along +x. Angles wrap modulo 2^16.
using Angle = std::uint16_t;
inline constexpr std::uint32_t kQuarterTurn = 16384;
inline constexpr std::uint32_t kHalfTurn = 32768;

// Table sizes: the sine over the first quarter turn inclusive, the arc tangent of i / 4096.
inline constexpr std::size_t kSineEntries = 16385;
inline constexpr std::size_t kAtanEntries = 4097;

// Sine of the low 16 bits of `angle` (higher bits are ignored), in -65536 ... 65536.
Fx sin(std::uint32_t angle) noexcept;
// sin(angle + a quarter turn), wrapping.
Fx cos(std::uint32_t angle) noexcept;

// The angle theta with (sin theta, cos theta) pointing along (s, c): pass s = dx and c = dz for a
// heading, s = dy and c = a horizontal distance for an elevation. 0 for (0, 0).
std::int16_t atan2(Fx s, Fx c) noexcept;

// (x, y cos a - z sin a, y sin a + z cos a), each product an `Fx` product of its own.
FxVec3 rotate_x(const FxVec3& v, std::uint32_t angle) noexcept;
// (x cos a + z sin a, y, z cos a - x sin a); rotate_y((0, 0, 1), h) is heading h's direction.
FxVec3 rotate_y(const FxVec3& v, std::uint32_t angle) noexcept;

// Entry i of the tables (built on the first call of any of the table users, once per process).
// For checks and tools; the simulation goes through `sin` and `atan2`.
std::int64_t sine_entry(std::size_t index);
std::uint32_t atan_entry(std::size_t index);

// The floor of the square root of a 128-bit unsigned integer. Integer only: usable inside a tick.
std::uint64_t isqrt(unsigned __int128 value) noexcept;

}  // namespace zarn_sim::fixed
