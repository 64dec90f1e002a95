// The AI's knowledge of the map: its coarse value grids (one cell per 16 x 16 footprint squares),
// the metal deposits and geothermal vents, and its reach maps. Plain values: one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "zarn_sim/world.hpp"

namespace zarn_ai::map {

// One signed value per cell of 16 x 16 footprint squares, row-major.
struct Grid {
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  std::vector<std::int64_t> cells;

  // A grid of zeros over a world of `width` x `height` squares: width / 16 + 1 columns and
  // height / 16 + 1 rows.
  static Grid sized(std::uint32_t width, std::uint32_t height);
  static Grid sized(const zarn_sim::world::World& world) { return sized(world.width(), world.height()); }

  friend bool operator==(const Grid&, const Grid&) = default;
};

// A metal deposit or metal spot; its fields come with the map survey.
struct Deposit {
  friend bool operator==(const Deposit&, const Deposit&) = default;
};

// A geothermal vent; its fields come with the map survey.
struct Vent {
  friend bool operator==(const Vent&, const Vent&) = default;
};

// A reach map of one movement class; its fields come with the reach maps.
struct Reach {
  friend bool operator==(const Reach&, const Reach&) = default;
};

}  // namespace zarn_ai::map
