// The simulation's coarse spatial index of units: unit slots in cells of 128 x 128 world units,
// rebuilt once a tick, with one player mask per cell. It never tests distances: a query hands back
// every unit of every cell that a square around a point touches, rows (z) ascending, then columns
// (x) ascending, then slots ascending within a cell, and the caller filters. Plain values: queries
// from any thread, changes on the simulation's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/unit.hpp"

namespace zarn_sim::combat {

inline constexpr std::uint32_t kNoGridEntry = 0xFFFFFFFF;
// World units per side of a cell.
inline constexpr std::int64_t kUnitGridCell = 128;

struct UnitGrid {
  std::uint32_t cols = 1;
  std::uint32_t rows = 1;
  std::vector<std::uint32_t> starts;        // per cell, the first entry of `items`; one more at the end
  std::vector<std::uint32_t> items;         // unit slots, cell by cell, ascending within a cell
  std::vector<std::uint32_t> cell_of_unit;  // per slot: the cell it was entered in, or kNoGridEntry
  std::vector<std::uint64_t> masks;         // per cell: bit p for each owner p < 64 standing in it

  UnitGrid() = default;
  // An empty grid over a map of width x height cells of 16 units: width / 8 + 1 by height / 8 + 1.
  UnitGrid(std::uint32_t map_width, std::uint32_t map_height) : cols(map_width / 8 + 1), rows(map_height / 8 + 1) {}

  // The cell index of a position (x and z only): floor(x) / 128 toward zero, clamped into the
  // grid, likewise for z; every position falls into some cell.
  std::uint32_t cell_of(const fixed::FxVec3& position) const noexcept;

  // Refills the grid from the unit slots in slot order, leaving out vacant slots, carried units and
  // dead units; storage is kept.
  void rebuild(const std::vector<std::optional<unit::Unit>>& units);

  // Empties `out`, then appends the slots of every cell of the square of half-side `radius` around
  // `centre` (saturating bounds). A negative radius whose bounds fall in different cells visits
  // nothing.
  void query(const fixed::FxVec3& centre, fixed::Fx radius, std::vector<std::uint32_t>& out) const;
  // As `query`, but only the cells whose owner mask shares a bit with `owner_mask`; whole cells are
  // appended, other owners included.
  void query_owned(const fixed::FxVec3& centre, fixed::Fx radius, std::uint64_t owner_mask,
                   std::vector<std::uint32_t>& out) const;
  // Appends (without emptying `out`) the indices of the cells `query` visits, in its order.
  void cells_near(const fixed::FxVec3& centre, fixed::Fx radius, std::vector<std::size_t>& out) const;

  friend bool operator==(const UnitGrid&, const UnitGrid&) = default;

 private:
  struct Square {
    std::uint32_t x0 = 0;
    std::uint32_t x1 = 0;
    std::uint32_t z0 = 0;
    std::uint32_t z1 = 0;
  };
  std::optional<Square> square(const fixed::FxVec3& centre, fixed::Fx radius) const noexcept;
  void append_cell(std::size_t cell, std::vector<std::uint32_t>& out) const;
};

}  // namespace zarn_sim::combat
