// Helpers shared by the world's, the path search's and the blocker search's sources.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "zarn_sim/world.hpp"

namespace zarn_sim::world {

inline constexpr std::uint8_t kKindHover = 2;
inline constexpr std::uint8_t kKindShip = 3;

inline constexpr std::int32_t kSideStepCost = 10;
inline constexpr std::int32_t kDiagonalStepCost = 14;

// The grid searches' neighbour order: the four sides, then the diagonals.
inline constexpr std::array<std::pair<std::int32_t, std::int32_t>, 8> kNeighbours = {
    {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};

// A rectangle of cells [x0, x1) x [z0, z1).
struct Rect {
  std::int64_t x0 = 0;
  std::int64_t z0 = 0;
  std::int64_t x1 = 0;
  std::int64_t z1 = 0;
};

// [x0, x0 + w) x [z0, z0 + h) clipped to the map; empty for a non-positive size.
inline Rect clip(const World& world, std::int64_t x0, std::int64_t z0, std::int64_t w, std::int64_t h) noexcept {
  Rect r;
  r.x0 = std::clamp<std::int64_t>(x0, 0, world.width());
  r.z0 = std::clamp<std::int64_t>(z0, 0, world.height());
  r.x1 = std::clamp<std::int64_t>(x0 + std::max<std::int64_t>(w, 0), r.x0, world.width());
  r.z1 = std::clamp<std::int64_t>(z0 + std::max<std::int64_t>(h, 0), r.z0, world.height());
  return r;
}

// The first ring around `centre` that can hold an in-map cell: its Chebyshev distance to the map.
inline std::int64_t first_ring(const World& world, Cell centre) noexcept {
  const std::int64_t dx =
      centre.x < 0 ? -std::int64_t{centre.x} : std::max<std::int64_t>(centre.x - (std::int64_t{world.width()} - 1), 0);
  const std::int64_t dz =
      centre.z < 0 ? -std::int64_t{centre.z} : std::max<std::int64_t>(centre.z - (std::int64_t{world.height()} - 1), 0);
  return std::max(dx, dz);
}

// Calls visit(x, z) for the in-map cells at Chebyshev distance d from `centre`: rows ascending;
// the first and last rows whole, the rows between at their two ends; columns ascending. Returns
// false when no ring from d on can hold an in-map cell.
template <class Visit>
bool for_each_ring_cell(const World& world, Cell centre, std::int64_t d, Visit&& visit) {
  const std::int64_t w = world.width();
  const std::int64_t h = world.height();
  const std::int64_t left = std::int64_t{centre.x} - d;
  const std::int64_t right = std::int64_t{centre.x} + d;
  const std::int64_t top = std::int64_t{centre.z} - d;
  const std::int64_t bottom = std::int64_t{centre.z} + d;
  if (left < 0 && right >= w && top < 0 && bottom >= h) return false;
  const std::int64_t x_first = std::max<std::int64_t>(left, 0);
  const std::int64_t x_last = std::min<std::int64_t>(right, w - 1);
  for (std::int64_t z = std::max<std::int64_t>(top, 0); z <= std::min<std::int64_t>(bottom, h - 1); ++z) {
    if (z == top || z == bottom) {
      for (std::int64_t x = x_first; x <= x_last; ++x) visit(x, z);
    } else {
      if (left >= 0) visit(left, z);
      if (right < w && right != left) visit(right, z);
    }
  }
  return true;
}

// A test of anchor cells given as 64-bit coordinates through a passability view: false off the map.
inline auto passes_through(const PassView& view, std::optional<std::uint32_t> pass_through = std::nullopt) {
  return [&view, pass_through](std::int64_t x, std::int64_t z) {
    return view.world->in_map(x, z) &&
           World::passable_with(view, Cell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)}, pass_through);
  };
}

// How a band treats a step that changes both floors: both corner cells must pass, or one of them.
enum class Corners : std::uint8_t { Both, Either };

// Walks the straight band from a to b: at each of the L + 1 exact points a + t (b - a) / L (L the
// Chebyshev length) every cell from the floor to the ceiling of x (outer) and of z (inner) must
// pass; at a step where both floors change, the corner cells (previous x, new z) and (new x,
// previous z) must pass as `corners` says. With L = 0, a itself must pass.
template <class Passes>
bool band_open(Cell a, Cell b, Corners corners, Passes&& passes) {
  const std::int64_t dx = std::int64_t{b.x} - a.x;
  const std::int64_t dz = std::int64_t{b.z} - a.z;
  const std::int64_t length = std::max(dx < 0 ? -dx : dx, dz < 0 ? -dz : dz);
  if (length == 0) return passes(std::int64_t{a.x}, std::int64_t{a.z});
  // floor(t d / L) and whether the division leaves a remainder; 128 bits keep t d exact.
  const auto split = [length](std::int64_t t, std::int64_t d) {
    const __int128 numerator = static_cast<__int128>(t) * d;
    __int128 quotient = numerator / length;
    if (numerator % length != 0 && numerator < 0) --quotient;
    return std::pair<std::int64_t, bool>{static_cast<std::int64_t>(quotient), numerator % length != 0};
  };
  std::int64_t previous_x = a.x;
  std::int64_t previous_z = a.z;
  for (std::int64_t t = 0; t <= length; ++t) {
    const auto [qx, fraction_x] = split(t, dx);
    const auto [qz, fraction_z] = split(t, dz);
    const std::int64_t x_low = a.x + qx;
    const std::int64_t z_low = a.z + qz;
    for (std::int64_t x = x_low; x <= x_low + (fraction_x ? 1 : 0); ++x) {
      for (std::int64_t z = z_low; z <= z_low + (fraction_z ? 1 : 0); ++z) {
        if (!passes(x, z)) return false;
      }
    }
    if (t > 0 && x_low != previous_x && z_low != previous_z) {
      const bool first = passes(previous_x, z_low);
      const bool second = passes(x_low, previous_z);
      if (corners == Corners::Both ? !(first && second) : !(first || second)) return false;
    }
    previous_x = x_low;
    previous_z = z_low;
  }
  return true;
}

}  // namespace zarn_sim::world
