// Teleporting: what a jump costs a unit type (or an enhancement) that can teleport, compiled with
// the unit types. Plain values: any thread.
#pragma once

#include <cstdint>

#include "zarn_sim/fixed.hpp"

namespace zarn_sim::sim::teleport {

// Each cost is a fixed amount and an amount per unit of distance travelled; all at least 0.
struct Teleport {
  fixed::Fx energy_base;
  fixed::Fx energy_per_distance;
  fixed::Fx ticks_base;
  fixed::Fx ticks_per_distance;

  // What a jump of `distance` (negative counts as 0) costs: the energy base plus the energy per
  // distance x d, and the whole ticks of the time base plus the time per distance x d, at least
  // 1. Sums saturate.
  struct Charge {
    fixed::Fx energy;
    std::uint64_t ticks = 1;
    friend bool operator==(const Charge&, const Charge&) = default;
  };
  Charge charge(fixed::Fx distance) const noexcept {
    const fixed::Fx d = distance < fixed::Fx() ? fixed::Fx() : distance;
    const fixed::Fx time = ticks_base + ticks_per_distance * d;
    const std::int64_t whole = time.raw() >> fixed::kFxFractionBits;  // the floor
    return {energy_base + energy_per_distance * d, whole < 1 ? 1 : static_cast<std::uint64_t>(whole)};
  }

  friend bool operator==(const Teleport&, const Teleport&) = default;
};

}  // namespace zarn_sim::sim::teleport
