// Flow fields: for one movement rule and one goal cell, the walking cost to the goal from every
// anchor cell of a window of the map, built by a bucket-queue Dijkstra and kept valid across ticks
// by repairing it from the world's occupancy change log; and the routes read from a field: a
// short list of waypoints from a unit's cell to its own destination near the field's goal. The way
// planner builds one field for a group of units that head for the same place and keeps it in the
// flow cache (way_caches.hpp).
//
// A field is a plain value. Reading it (`reaches`, `descend`, `line_open`, `route_to_with`) is
// safe from many tasks at once; `repair` changes it and needs the only handle of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zarn_sim/world.hpp"

namespace zarn_sim::path {

using world::Cell;
using world::MoveSpec;
using world::World;

// The distance of a cell that cannot reach the goal.
inline constexpr std::uint32_t kUnreachable = 0xFFFFFFFF;

// A window of cells [x0, x1) x [z0, z1).
struct Window {
  std::int32_t x0 = 0;
  std::int32_t z0 = 0;
  std::int32_t x1 = 0;
  std::int32_t z1 = 0;
  friend constexpr bool operator==(const Window&, const Window&) = default;
};

// A box of cells with both corners included: least x and z, greatest x and z.
struct CellBox {
  Cell least;
  Cell greatest;
  friend constexpr bool operator==(const CellBox&, const CellBox&) = default;
};

// A monotone bucket queue of (distance, cell) pairs for the field's Dijkstra runs: 16 buckets
// (every pending distance lies within 15 of the current one, as steps cost 10 or 14) and a sorted
// list of seeds that pop before any bucket entry of the same distance.
class DistanceQueue {
 public:
  static constexpr std::size_t kBuckets = 16;

  // Sorts the seeds by (distance, cell) and drops repeats; the current distance starts at the
  // first seed's (0 without seeds).
  explicit DistanceQueue(std::vector<std::pair<std::uint32_t, std::uint32_t>> seeds);

  // Adds a cell at `distance`, which must lie within 15 of the current distance.
  void push(std::uint32_t distance, std::uint32_t cell);
  // The next (distance, cell): seeds and bucket entries in distance order, a seed first among
  // equals, bucket entries last in, first out; none when both are spent.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pop();

  std::uint64_t current() const noexcept { return current_; }
  std::size_t pending() const noexcept { return pending_; }

 private:
  std::vector<std::uint32_t>& bucket(std::uint64_t distance) { return buckets_[distance % kBuckets]; }

  std::vector<std::pair<std::uint32_t, std::uint32_t>> seeds_;
  std::size_t cursor_ = 0;
  std::vector<std::uint32_t> buckets_[kBuckets];
  std::size_t pending_ = 0;
  std::uint64_t current_ = 0;
};

// Where a descent over a field stopped: the cells stepped through (the start left out) and the
// padded index of the last one.
struct Descent {
  std::vector<Cell> cells;
  std::size_t stop = 0;
};

struct FlowField {
  // The padded window: a border of one never-open cell around the window, (size_x + 2) columns by
  // (size_z + 2) rows; world cell (x, z) sits at (z - z0 + 1) (size_x + 2) + (x - x0 + 1).
  std::vector<std::uint32_t> dist;  // cost to the goal, 10 a side step, 14 a diagonal; kUnreachable
  std::vector<std::uint8_t> open;   // the anchor passes `World::passable` (no pass-through)
  MoveSpec spec;
  Cell goal;    // as asked for, even outside the window
  Cell origin;  // the window's first cell
  std::uint32_t size_x = 0;
  std::uint32_t size_z = 0;
  std::uint64_t seen_blocks = 0;  // the world's `block_serial` when built or last repaired
  std::uint64_t seen_serial = 0;  // the world's `change_serial` likewise
  std::uint64_t built_at = 0;
  std::uint64_t used_at = 0;

  // The field of `spec` toward `goal` over `window` clipped to the map. A goal outside the window
  // or not open gives a field where nothing is reachable.
  static FlowField build_within(const World& world, const MoveSpec& spec, Cell goal, std::uint64_t now, Window window);

  // Brings the field up to date with the world's occupancy changes since it was built or last
  // repaired; the result equals a rebuild over the same window. False, with the field left
  // half-done and to be thrown away, when changes fell out of the world's log or the goal cell
  // changed passability.
  bool repair(const World& world, std::uint64_t now);

  // The cell lies in the window and can reach the goal.
  bool reaches(Cell cell) const noexcept;
  bool in_window(Cell cell) const noexcept;
  // The window as (x0, z0, x1, z1).
  Window window() const noexcept;
  std::size_t padded_width() const noexcept { return std::size_t{size_x} + 2; }
  // The padded index of an in-window cell, and the world cell of a padded index.
  std::size_t padded_index(Cell cell) const noexcept;
  Cell cell_at(std::size_t padded) const noexcept;
  // The distance of a cell; kUnreachable outside the window.
  std::uint32_t distance(Cell cell) const noexcept;

  // Steps from `start` (inside the window) to the neighbour of smallest distance until none is
  // smaller (at most 100,000 steps); ties keep the earliest of the cell itself, then E, W, S, N,
  // SE, NE, SW, NW, and a diagonal needs both side cells reachable. A start outside the window
  // gives no cells.
  Descent descend(Cell start) const;
  // The straight band from a to b crosses only open cells of the window (steps that change both
  // floors also need both corner cells open).
  bool line_open(Cell a, Cell b) const;
  // The waypoints from `start` to `destination` (the start left out), pulled tight; none when the
  // start has no reachable cell within 4 rings, the destination none within 24 rings, or the
  // descents from both never meet. Without `unbounded`, only descent cells within twice the
  // destination's distance from the goal plus 16 are tried as points to turn off toward it.
  std::optional<std::vector<Cell>> route_to_with(Cell start, Cell destination, bool unbounded) const;
};

}  // namespace zarn_sim::path

namespace zarn_sim::sim {

// The window of a group's flow field: the box of the units' start cells grown to hold the goal,
// plus a quarter of its larger side and 32 cells on every side, merged with the field's former
// window, clamped to a `width` x `height` map.
path::Window flow_window(std::uint32_t width, std::uint32_t height, world::Cell goal, path::CellBox box,
                         std::optional<path::Window> former);
// The wider window of a detour: half the box's larger side plus 64 cells on every side.
path::Window detour_window(std::uint32_t width, std::uint32_t height, world::Cell goal, path::CellBox box);

}  // namespace zarn_sim::sim
