#include "zarn_ai/map.hpp"

namespace zarn_ai::map {

Grid Grid::sized(std::uint32_t width, std::uint32_t height) {
  Grid grid;
  grid.columns = width / 16 + 1;
  grid.rows = height / 16 + 1;
  grid.cells.assign(std::size_t{grid.columns} * grid.rows, 0);
  return grid;
}

}  // namespace zarn_ai::map
