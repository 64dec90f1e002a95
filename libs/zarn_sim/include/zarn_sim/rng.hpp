// The simulation's random generator: PCG32 (a 64-bit linear congruential state, 32-bit outputs by
// xorshift and a random rotation). The battle has one, each unit one of its own, and unit scripts
// draw from their unit's. All arithmetic wraps modulo 2^64, so every machine draws the same values.
// A plain value: copying it copies the sequence. One thread at a time.
#pragma once

#include <cstdint>

namespace zarn_sim::sim {

struct Pcg32 {
  static constexpr std::uint64_t kMultiplier = 0x5851F42D4C957F2DULL;
  static constexpr std::uint64_t kSeedMix = 0x853C49E6748FEA9BULL;

  std::uint64_t state = 0;
  std::uint64_t increment = 1;  // always odd

  // The battle's generator for a seed v: increment 2v + 1, state ((v ^ mix) + increment) x
  // multiplier + increment. Draws nothing.
  static constexpr Pcg32 seeded(std::uint64_t seed) noexcept { return from_stream(seed); }

  // A generator whose increment is (c << 1) | 1 and whose state mixes c the same way; `seeded` is
  // the case c = the seed, the per-unit generators use their own c.
  static constexpr Pcg32 from_stream(std::uint64_t c) noexcept {
    Pcg32 rng;
    rng.increment = (c << 1) | 1;
    rng.state = ((c ^ kSeedMix) + rng.increment) * kMultiplier + rng.increment;
    return rng;
  }

  // One 32-bit value from the state before the advance.
  constexpr std::uint32_t next_u32() noexcept {
    const std::uint64_t s = state;
    state = s * kMultiplier + increment;
    const auto xorshifted = static_cast<std::uint32_t>(((s ^ (s >> 18)) >> 27) & 0xFFFFFFFFULL);
    const auto rotation = static_cast<std::uint32_t>(s >> 59);
    return (xorshifted >> rotation) | (xorshifted << ((32 - rotation) & 31));
  }

  friend constexpr bool operator==(const Pcg32&, const Pcg32&) = default;
};

}  // namespace zarn_sim::sim
