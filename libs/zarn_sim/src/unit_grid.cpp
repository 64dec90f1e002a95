#include "zarn_sim/unit_grid.hpp"

#include <algorithm>

namespace zarn_sim::combat {

namespace {

using fixed::Fx;

// floor(value) / 128 toward zero, clamped into [0, count - 1].
std::uint32_t index_of(Fx value, std::uint32_t count) noexcept {
  const std::int64_t index = value.floor() / kUnitGridCell;
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(index, 0, std::int64_t{count} - 1));
}

}  // namespace

std::uint32_t UnitGrid::cell_of(const fixed::FxVec3& position) const noexcept {
  return index_of(position.z, rows) * cols + index_of(position.x, cols);
}

void UnitGrid::rebuild(const std::vector<std::optional<unit::Unit>>& units) {
  const std::size_t cells = std::size_t{cols} * rows;
  starts.assign(cells + 1, 0);
  masks.assign(cells, 0);
  std::fill(cell_of_unit.begin(), cell_of_unit.end(), kNoGridEntry);
  // Count per cell, then place in slot order: each cell's list is ascending.
  std::uint32_t entered = 0;
  for (std::uint32_t slot = 0; slot < units.size(); ++slot) {
    const auto& held = units[slot];
    if (!held || held->carrier || held->dead) continue;
    const std::uint32_t cell = cell_of(held->position);
    if (cell_of_unit.size() <= slot) cell_of_unit.resize(std::size_t{slot} + 1, kNoGridEntry);
    cell_of_unit[slot] = cell;
    if (held->owner < 64) masks[cell] |= std::uint64_t{1} << held->owner;
    ++starts[cell + 1];
    ++entered;
  }
  for (std::size_t cell = 0; cell < cells; ++cell) starts[cell + 1] += starts[cell];
  items.resize(entered);
  std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
  for (std::uint32_t slot = 0; slot < cell_of_unit.size(); ++slot) {
    const std::uint32_t cell = cell_of_unit[slot];
    if (cell != kNoGridEntry) items[next[cell]++] = slot;
  }
}

std::optional<UnitGrid::Square> UnitGrid::square(const fixed::FxVec3& centre, Fx radius) const noexcept {
  const Square s{index_of(centre.x - radius, cols), index_of(centre.x + radius, cols),
                 index_of(centre.z - radius, rows), index_of(centre.z + radius, rows)};
  if (s.z0 > s.z1 || s.x0 > s.x1) return std::nullopt;
  return s;
}

void UnitGrid::append_cell(std::size_t cell, std::vector<std::uint32_t>& out) const {
  if (cell + 1 >= starts.size()) return;  // never rebuilt: empty
  out.insert(out.end(), items.begin() + starts[cell], items.begin() + starts[cell + 1]);
}

void UnitGrid::query(const fixed::FxVec3& centre, Fx radius, std::vector<std::uint32_t>& out) const {
  out.clear();
  const std::optional<Square> s = square(centre, radius);
  if (!s) return;
  for (std::uint32_t z = s->z0; z <= s->z1; ++z) {
    for (std::uint32_t x = s->x0; x <= s->x1; ++x) append_cell(std::size_t{z} * cols + x, out);
  }
}

void UnitGrid::query_owned(const fixed::FxVec3& centre, Fx radius, std::uint64_t owner_mask,
                           std::vector<std::uint32_t>& out) const {
  out.clear();
  const std::optional<Square> s = square(centre, radius);
  if (!s) return;
  for (std::uint32_t z = s->z0; z <= s->z1; ++z) {
    for (std::uint32_t x = s->x0; x <= s->x1; ++x) {
      const std::size_t cell = std::size_t{z} * cols + x;
      if (cell < masks.size() && (masks[cell] & owner_mask) != 0) append_cell(cell, out);
    }
  }
}

void UnitGrid::cells_near(const fixed::FxVec3& centre, Fx radius, std::vector<std::size_t>& out) const {
  const std::optional<Square> s = square(centre, radius);
  if (!s) return;
  for (std::uint32_t z = s->z0; z <= s->z1; ++z) {
    for (std::uint32_t x = s->x0; x <= s->x1; ++x) out.push_back(std::size_t{z} * cols + x);
  }
}

}  // namespace zarn_sim::combat
