// The shield bubbles of one tick: the shields that are up, as spheres that stop enemy fire. Plain
// values: any thread.
#pragma once

#include <cstdint>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/unit_id.hpp"

namespace zarn_sim::sim::shield {

struct Bubble {
  unit::UnitId unit;
  std::uint8_t owner = 0;
  fixed::FxVec3 centre;
  fixed::Fx radius;  // horizontal
  fixed::Fx height;  // vertical
  friend bool operator==(const Bubble&, const Bubble&) = default;
};

}  // namespace zarn_sim::sim::shield
