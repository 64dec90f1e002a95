#include "zarn_sim/vision.hpp"

#include <algorithm>

namespace zarn_sim::vision {

Vision Vision::empty(std::uint32_t map_width, std::uint32_t map_height, std::size_t players) {
  Vision vision;
  vision.width = std::max<std::int64_t>(1, (std::int64_t{16} * map_width + 31) / kVisionCellUnits);
  vision.height = std::max<std::int64_t>(1, (std::int64_t{16} * map_height + 31) / kVisionCellUnits);
  vision.team_grids.assign(players,
                           std::vector<std::uint8_t>(static_cast<std::size_t>(vision.width * vision.height), 0));
  return vision;
}

}  // namespace zarn_sim::vision
