// A move queued during the orders pass and planned together with the tick's other moves. Plain
// values: any thread.
#pragma once

#include <array>
#include <cstdint>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/unit_id.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_sim::sim {

struct WayRequest {
  unit::UnitId unit;
  std::array<std::uint32_t, 2> footprint{1, 1};
  fixed::FxVec3 pos;   // where the unit stood when the move was queued
  fixed::FxVec3 goal;  // the point it was asked to reach
  world::MoveSpec spec;
  bool in_formation = false;
  friend bool operator==(const WayRequest&, const WayRequest&) = default;
};

}  // namespace zarn_sim::sim
