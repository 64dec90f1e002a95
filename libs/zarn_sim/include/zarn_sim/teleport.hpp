// Teleporting: what a jump costs a unit type (or an enhancement) that can teleport, compiled with
// the unit types. Plain values: any thread.
#pragma once

#include "zarn_sim/fixed.hpp"

namespace zarn_sim::sim::teleport {

// Each cost is a fixed amount and an amount per unit of distance travelled; all at least 0.
struct Teleport {
  fixed::Fx energy_base;
  fixed::Fx energy_per_distance;
  fixed::Fx ticks_base;
  fixed::Fx ticks_per_distance;

  friend bool operator==(const Teleport&, const Teleport&) = default;
};

}  // namespace zarn_sim::sim::teleport
