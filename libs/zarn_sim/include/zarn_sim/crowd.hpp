// The crowd grid: unit bodies bucketed by position so that overlapping bodies can be pushed apart.
// Owned by the simulation between ticks and rebuilt by the crowd pass of every tick. Plain values:
// one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "zarn_sim/fixed.hpp"

namespace zarn_sim::crowd {

// One unit's body in the crowd: where it stands, how wide it is and which way it faces.
struct Body {
  fixed::Fx x;
  fixed::Fx z;
  fixed::Fx radius;
  fixed::Fx sin;  // of the heading
  fixed::Fx cos;
  std::uint32_t slot = 0;
  std::uint8_t owner = 0;
  bool moving = false;
  bool yielding = false;
  friend bool operator==(const Body&, const Body&) = default;
};

// How far the crowd pushes one body this tick; `flag` marks a second kind of crowding.
struct Push {
  fixed::Fx dx;
  fixed::Fx dz;
  std::uint32_t slot = 0;
  bool flag = false;
  friend bool operator==(const Push&, const Push&) = default;
};

struct CrowdGrid {
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  std::vector<std::uint32_t> starts;  // per cell, the first entry of `items`
  std::vector<std::uint32_t> items;   // body indices, cell by cell
  friend bool operator==(const CrowdGrid&, const CrowdGrid&) = default;
};

}  // namespace zarn_sim::crowd
