// What each team sees: per player slot a grid of 32-unit cells with the bits in sight, radar,
// sonar, jamming and explored. Owned by the simulation. Plain values: one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace zarn_sim::vision {

inline constexpr std::int64_t kVisionCellUnits = 32;

struct Vision {
  std::vector<std::vector<std::uint8_t>> team_grids;  // one per player slot, row-major
  std::int64_t width = 1;
  std::int64_t height = 1;
  std::uint64_t version = 0;

  // Zeroed grids for `players` players over a map of map_width x map_height cells of 16 units.
  static Vision empty(std::uint32_t map_width, std::uint32_t map_height, std::size_t players);
  friend bool operator==(const Vision&, const Vision&) = default;
};

}  // namespace zarn_sim::vision
