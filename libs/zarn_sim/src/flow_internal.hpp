// The steps between the cells of a flow field's padded window, shared by the field's sources.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarn_sim::path {

// The neighbour order of every grid search: E, W, S, N, then SE, NE, SW, NW.
inline constexpr std::size_t kSteps = 8;
inline constexpr std::array<std::uint32_t, kSteps> kStepCosts = {10, 10, 10, 10, 14, 14, 14, 14};

// Offsets of the steps in a padded grid of width w, and the two side cells of each diagonal. The
// border of a padded grid is never open, so the steps from an inside cell never leave the grid.
struct Steps {
  std::array<std::ptrdiff_t, kSteps> offset;
  std::array<std::ptrdiff_t, kSteps> side_a;
  std::array<std::ptrdiff_t, kSteps> side_b;

  explicit Steps(std::size_t padded_width) {
    const auto w = static_cast<std::ptrdiff_t>(padded_width);
    offset = {1, -1, w, -w, w + 1, 1 - w, w - 1, -w - 1};
    side_a = {0, 0, 0, 0, 1, 1, -1, -1};
    side_b = {0, 0, 0, 0, w, -w, w, -w};
  }

  std::size_t neighbour(std::size_t cell, std::size_t k) const noexcept {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) + offset[k]);
  }
  std::size_t side(std::size_t cell, std::ptrdiff_t delta) const noexcept {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) + delta);
  }
  // Step k from `cell` lands on an open cell, and a diagonal passes between two open side cells.
  bool open(const std::vector<std::uint8_t>& grid, std::size_t cell, std::size_t k) const noexcept {
    if (grid[neighbour(cell, k)] == 0) return false;
    return k < 4 || (grid[side(cell, side_a[k])] != 0 && grid[side(cell, side_b[k])] != 0);
  }
};

}  // namespace zarn_sim::path
