// A projectile in flight as the simulation keeps it. Plain values: any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/order.hpp"
#include "zarn_sim/unit_id.hpp"

namespace zarn_sim::combat {

struct Projectile {
  std::vector<unit::UnitId> struck;  // units it has dealt with already
  unit::Target target;
  std::uint64_t weapon = 0;
  unit::UnitId shooter;
  fixed::FxVec3 position;
  fixed::FxVec3 previous;  // a tick ago; the launch point at launch
  fixed::FxVec3 velocity;  // a tick
  fixed::FxVec3 aim;
  std::uint32_t id = 0;
  std::uint32_t age = 0;
  std::uint32_t lifetime = 0;
  bool done = false;
  std::uint8_t owner = 0;
  friend bool operator==(const Projectile&, const Projectile&) = default;
};

}  // namespace zarn_sim::combat
