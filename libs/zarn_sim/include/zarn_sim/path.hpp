// Path search over the anchor cells of a movement rule: an A* search that honours the terrain and
// the current occupancy, stops within a tolerance of the goal or after a budget of expansions, and
// returns waypoints pulled tight along clear straight lines; the goal helpers that find small
// walled-in pockets and move a goal out of one; the straight-band tests of the way planner and the
// ground movement. Used by the way planner; the simulation owns one `Pathfinder` and reuses it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zarn_sim/world.hpp"

namespace zarn_sim::path {

using world::Cell;
using world::MoveSpec;
using world::World;

// Side steps cost 10, diagonal steps 14; the heuristic is 10 max(|dx|, |dz|) + 4 min(|dx|, |dz|).
struct PathQuery {
  bool allow_self = false;  // `unit` is a structure whose cells count as free
  std::uint32_t unit = 0;
  MoveSpec spec;
  std::int32_t start_x = 0;
  std::int32_t start_z = 0;
  std::int32_t goal_x = 0;
  std::int32_t goal_z = 0;
  std::uint64_t max_expansions = 0;
  std::int32_t tolerance = 0;  // Chebyshev distance from the goal that ends the search
};

struct PathResult {
  std::vector<Cell> cells;       // from the first step to the end; the start is left out
  bool reached = false;          // the end lies within the tolerance of the goal
  std::uint64_t expansions = 0;  // cells expanded; max_expansions + 1 when the budget stopped it
  friend bool operator==(const PathResult&, const PathResult&) = default;
};

class Pathfinder {
 public:
  // One record per cell of a `width` x `height` grid.
  Pathfinder(std::uint32_t width, std::uint32_t height);

  // Searches from the start to the goal (clamped into the map). An unreachable goal or a spent
  // budget gives the path to the first cell that came nearest to the goal by the heuristic, with
  // `reached` false; a start outside the map gives an empty result. One thread at a time.
  PathResult find(const World& world, const PathQuery& query);

  // For tests of the stamp wrap-around: the stamp of the last search.
  std::uint32_t generation() const noexcept { return generation_; }
  void set_generation(std::uint32_t generation) noexcept { generation_ = generation; }

 private:
  struct Node {
    std::uint32_t g_stamp = 0;
    std::uint32_t g = 0;
    std::uint32_t parent = 0;
    std::uint32_t closed_stamp = 0;
    std::uint32_t pass_stamp = 0;
    std::uint32_t pass = 0;
  };
  struct Entry {
    std::uint64_t f = 0;
    std::uint32_t tie = 0;  // the complement of the entry's g: deeper entries first among equal f
    std::uint32_t cell = 0;
  };

  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::vector<Node> nodes_;
  std::vector<Entry> heap_;
  std::uint32_t generation_ = 0;
};

// The cells of the small passable region around (x, z) (the cell itself included, occupancy
// counted, no pass-through), sorted; none when the region exceeds 256 cells. Read-only: any thread.
std::optional<std::vector<Cell>> pocket(const World& world, const MoveSpec& spec, Cell cell);
inline constexpr std::size_t kPocketCells = 256;

// The goal to search for: the cell itself, or, when it lies in a pocket, the nearest cell of the
// same region (rings up to 24, then by squared distance, z, x) whose own region is larger.
Cell open_goal(const World& world, const MoveSpec& spec, Cell goal);

// The straight band from a to b: at each of the L + 1 exact points of the line (L the Chebyshev
// length) every cell between the floors and ceilings passes `World::passable`, and at a step that
// changes both floors both corner cells pass (`line_clear`) or at least one does (`line_slides`).
bool line_clear(const World& world, const MoveSpec& spec, Cell a, Cell b, std::optional<std::uint32_t> pass_through);
bool line_slides(const World& world, const MoveSpec& spec, Cell a, Cell b, std::optional<std::uint32_t> pass_through);

}  // namespace zarn_sim::path
