// The simulation's coarse spatial index of units: unit slots in cells of 128 x 128 world units,
// rebuilt once a tick, with one player mask per registered unit. Plain values: queries from any
// thread, changes on the simulation's thread.
#pragma once

#include <cstdint>
#include <vector>

namespace zarn_sim::combat {

inline constexpr std::uint32_t kNoGridEntry = 0xFFFFFFFF;

struct UnitGrid {
  std::uint32_t cols = 1;
  std::uint32_t rows = 1;
  std::vector<std::uint32_t> starts;        // per cell, the first entry of `items`
  std::vector<std::uint32_t> items;         // unit slots, cell by cell
  std::vector<std::uint32_t> cell_of_unit;  // per slot: its entry in `masks`, or kNoGridEntry
  std::vector<std::uint64_t> masks;         // player masks, one per registered unit

  UnitGrid() = default;
  // An empty grid over a map of width x height cells of 16 units: width / 8 + 1 by height / 8 + 1.
  UnitGrid(std::uint32_t map_width, std::uint32_t map_height) : cols(map_width / 8 + 1), rows(map_height / 8 + 1) {}
  friend bool operator==(const UnitGrid&, const UnitGrid&) = default;
};

}  // namespace zarn_sim::combat
