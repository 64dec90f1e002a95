// The records of a move on its way to the way planner: `Aim`, a wanted point turned into a goal
// cell the unit can reach and a search limit, and `WayRequest`, a move queued during the orders
// pass and planned together with the tick's other moves. Plain values: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/unit_id.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_sim::sim {

// A prepared move.
struct Aim {
  world::Cell start;       // the unit's anchor cell
  world::Cell goal;        // the goal's anchor cell, possibly moved to a cell the unit can reach
  fixed::FxVec3 goal_pos;  // the wanted point, or the centre of a moved goal cell on its footprint top
  std::uint64_t limit = 0; // the search's expansion limit: 2000, 4000 or 20000
  std::uint32_t component = 0;  // the region of `start`; 0 where the unit cannot stand
  friend bool operator==(const Aim&, const Aim&) = default;
};

// What the nearest-cell search answered for a goal outside the unit's region: none when no search
// was needed, an empty inner answer when the region has no cell within 96 rings, else the cell.
using NearestAnswer = std::optional<std::optional<world::Cell>>;

// The expansion limits of an `Aim`: a goal in the unit's region, a unit standing on no region, and
// a goal whose region is out of reach.
inline constexpr std::uint64_t kFullSearch = 20000;
inline constexpr std::uint64_t kLostSearch = 4000;
inline constexpr std::uint64_t kHopelessSearch = 2000;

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
