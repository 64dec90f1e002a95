#include "zarn_sim/vision.hpp"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace zarn_sim::vision {

namespace {

constexpr std::int64_t kFlatSlope = -(std::int64_t{1} << 40);
constexpr std::int64_t kCellTop = 16;  // a cell is seen when a point this high above its ground is

// Whole world units of a coordinate, then floor division into cells.
std::int64_t floor_cell(fixed::Fx v) {
  const std::int64_t units = v.raw() >> fixed::kFxFractionBits;
  const std::int64_t quotient = units / kVisionCellUnits;
  return (units % kVisionCellUnits != 0 && units < 0) ? quotient - 1 : quotient;
}

// Whole world units of a coordinate into cells, truncating, clamped to 0 ... count - 1.
std::int64_t clamped_cell(fixed::Fx v, std::int64_t count) {
  if (count <= 0) std::abort();  // a grid without cells is never built
  const std::int64_t cell = (v.raw() >> fixed::kFxFractionBits) / kVisionCellUnits;
  return std::clamp<std::int64_t>(cell, 0, count - 1);
}

// round(a x (m - 1) / m) with halves up, for a >= 0 and m > 1.
std::int32_t toward_source(std::int32_t a, std::int32_t m) {
  return static_cast<std::int32_t>((std::int64_t{m} + 2 * std::int64_t{a} * (m - 1)) / (2 * std::int64_t{m}));
}

}  // namespace

Vision Vision::empty(std::uint32_t map_width, std::uint32_t map_height, std::size_t players) {
  Vision vision;
  vision.width = std::max<std::int64_t>(1, (std::int64_t{16} * map_width + 31) / kVisionCellUnits);
  vision.height = std::max<std::int64_t>(1, (std::int64_t{16} * map_height + 31) / kVisionCellUnits);
  vision.team_grids.assign(players,
                           std::vector<std::uint8_t>(static_cast<std::size_t>(vision.width * vision.height), 0));
  return vision;
}

std::pair<std::int64_t, std::int64_t> Vision::cell_of(const fixed::FxVec3& position) const {
  return {clamped_cell(position.x, width), clamped_cell(position.z, height)};
}

std::uint8_t Vision::bits_at(std::size_t grid, const fixed::FxVec3& position) const {
  if (grid >= team_grids.size()) return 0;
  const auto [column, row] = cell_of(position);
  const auto index = static_cast<std::size_t>(row * width + column);
  return index < team_grids[grid].size() ? team_grids[grid][index] : 0;
}

const std::vector<std::int64_t>& Vision::spans(std::int64_t radius) {
  auto found = spans_by_radius.find(radius);
  if (found != spans_by_radius.end()) return found->second;
  std::vector<std::int64_t> halves(static_cast<std::size_t>(radius) + 1, 0);
  for (std::int64_t i = 0; i <= radius; ++i) {
    const std::int64_t left = radius * radius - i * i;
    halves[static_cast<std::size_t>(i)] = left > 0 ? static_cast<std::int64_t>(fixed::isqrt(left)) : 0;
  }
  return spans_by_radius.emplace(radius, std::move(halves)).first->second;
}

const std::vector<SightCell>& Vision::sight_lines(std::int64_t radius) {
  auto found = sight_lines_by_radius.find(radius);
  if (found != sight_lines_by_radius.end()) return found->second;
  const auto r = static_cast<std::int32_t>(radius);
  std::vector<SightCell> cells;
  for (std::int32_t dz = -r; dz <= r; ++dz) {
    for (std::int32_t dx = -r; dx <= r; ++dx) {
      const std::int64_t squared = std::int64_t{dx} * dx + std::int64_t{dz} * dz;
      if (squared > radius * radius) continue;
      cells.push_back({dx, dz, static_cast<std::int64_t>(fixed::isqrt(static_cast<unsigned __int128>(squared) * 256)),
                       std::nullopt});
    }
  }
  const auto ring = [](const SightCell& c) { return std::max(std::abs(c.dx), std::abs(c.dz)); };
  std::stable_sort(cells.begin(), cells.end(), [&ring](const SightCell& a, const SightCell& b) {
    return std::make_tuple(ring(a), a.dz, a.dx) < std::make_tuple(ring(b), b.dz, b.dx);
  });
  // Positions by offset, on a square of side 2r + 1.
  const std::size_t side = 2 * static_cast<std::size_t>(r) + 1;
  std::vector<std::optional<std::size_t>> position_of(side * side);
  const auto key = [r, side](std::int32_t dx, std::int32_t dz) {
    return static_cast<std::size_t>(dz + r) * side + static_cast<std::size_t>(dx + r);
  };
  for (std::size_t i = 0; i < cells.size(); ++i) position_of[key(cells[i].dx, cells[i].dz)] = i;
  for (SightCell& cell : cells) {
    const std::int32_t m = ring(cell);
    if (m <= 1) continue;
    const std::int32_t px = toward_source(std::abs(cell.dx), m) * (cell.dx < 0 ? -1 : 1);
    const std::int32_t pz = toward_source(std::abs(cell.dz), m) * (cell.dz < 0 ? -1 : 1);
    cell.parent = position_of[key(px, pz)];
  }
  return sight_lines_by_radius.emplace(radius, std::move(cells)).first->second;
}

void Vision::mark_disc(std::vector<std::uint8_t>& grid, std::int64_t column, std::int64_t row, std::int64_t radius,
                       std::uint8_t bits) {
  const std::vector<std::int64_t>& halves = spans(radius);
  for (std::int64_t dz = -radius; dz <= radius; ++dz) {
    const std::int64_t z = row + dz;
    if (z < 0 || z >= height) continue;
    const std::int64_t half = halves[static_cast<std::size_t>(std::abs(dz))];
    const std::int64_t first = std::max<std::int64_t>(column - half, 0);
    const std::int64_t last = std::min<std::int64_t>(column + half, width - 1);
    if (first > last) continue;
    std::uint8_t* run = grid.data() + z * width;
    for (std::int64_t x = first; x <= last; ++x) run[x] |= bits;
  }
}

void Vision::mark_sight(std::vector<std::uint8_t>& grid, std::int64_t column, std::int64_t row, std::int64_t radius,
                        std::int64_t eye) {
  const std::vector<SightCell>& cells = sight_lines(radius);
  slopes.assign(cells.size(), {kFlatSlope, 1});
  const std::vector<std::int32_t>& ground = *heights;
  for (std::size_t j = 0; j < cells.size(); ++j) {
    const SightCell& cell = cells[j];
    const std::int64_t x = column + cell.dx;
    const std::int64_t z = row + cell.dz;
    if (x < 0 || z < 0 || x >= width || z >= height) continue;
    const auto index = static_cast<std::size_t>(z * width + x);
    if (cell.distance == 0) {
      grid[index] |= kInSight | kExplored;
      continue;
    }
    const std::int64_t diff = std::int64_t{ground[index]} - eye;
    const auto [p, q] = cell.parent ? slopes[*cell.parent] : std::pair<std::int64_t, std::int64_t>{kFlatSlope, 1};
    // Cross-multiplied slope comparisons; 128 bits so that no eye height can overflow them.
    const __int128 steepest = static_cast<__int128>(p) * cell.distance;
    if (static_cast<__int128>(q) * (static_cast<__int128>(diff) + kCellTop) >= steepest) {
      grid[index] |= kInSight | kExplored;
    }
    slopes[j] = static_cast<__int128>(q) * diff > steepest ? std::pair{diff, cell.distance} : std::pair{p, q};
  }
}

void Vision::rebuild(std::span<const VisionSource> sources) {
  for (std::vector<std::uint8_t>& grid : team_grids) {
    for (std::uint8_t& cell : grid) cell &= kExplored;
  }
  const bool sized = heights && heights->size() == static_cast<std::size_t>(width * height);
  for (const VisionSource& source : sources) {
    if (source.team >= team_grids.size()) continue;
    std::vector<std::uint8_t>& grid = team_grids[source.team];
    if (grid.size() != static_cast<std::size_t>(width * height)) std::abort();  // grids are made with the vision
    std::int64_t radius = fixed::detail::saturating_add(source.range, 16) / kVisionCellUnits;
    radius = std::min(radius, width + height);
    if (radius <= 0) continue;
    const std::int64_t column = floor_cell(source.position.x);
    const std::int64_t row = floor_cell(source.position.z);
    const bool inside = column >= 0 && row >= 0 && column < width && row < height;
    if (source.kind == kInSight && sized && inside) {
      mark_sight(grid, column, row, radius, source.eye_height);
    } else {
      mark_disc(grid, column, row, radius, source.kind == kInSight ? kInSight | kExplored : source.kind);
    }
  }
  version += 1;
}

}  // namespace zarn_sim::vision
