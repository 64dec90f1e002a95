#include "zarn_sim/path.hpp"

#include <algorithm>
#include <tuple>
#include <unordered_set>

#include "world_internal.hpp"

namespace zarn_sim::path {

namespace {

using world::band_open;
using world::Corners;
using world::kDiagonalStepCost;
using world::kNeighbours;
using world::kSideStepCost;

constexpr std::uint32_t kNoParent = 0xFFFFFFFF;
constexpr std::int32_t kOpenGoalRings = 24;

std::int64_t distance(std::int64_t a, std::int64_t b) noexcept { return a > b ? a - b : b - a; }

// 10 max + 4 min: the cost of the cheapest unobstructed walk.
std::uint64_t heuristic(std::int64_t x, std::int64_t z, std::int64_t goal_x, std::int64_t goal_z) noexcept {
  const auto dx = static_cast<std::uint64_t>(distance(x, goal_x));
  const auto dz = static_cast<std::uint64_t>(distance(z, goal_z));
  return 10 * std::max(dx, dz) + 4 * std::min(dx, dz);
}

std::uint64_t cell_key(std::int64_t x, std::int64_t z) noexcept {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(z);
}

}  // namespace

Pathfinder::Pathfinder(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), nodes_(static_cast<std::size_t>(width) * height) {}

PathResult Pathfinder::find(const World& world, const PathQuery& query) {
  if (world.width() != width_ || world.height() != height_) *this = Pathfinder(world.width(), world.height());
  if (generation_ == 0xFFFFFFFF) {
    // The stamps wrapped around: old stamps could be taken for current ones.
    std::fill(nodes_.begin(), nodes_.end(), Node{});
    generation_ = 1;
  } else {
    ++generation_;
  }
  const std::uint32_t stamp = generation_;
  PathResult result;
  if (!world.in_map(query.start_x, query.start_z)) return result;
  const std::int64_t goal_x = std::clamp<std::int64_t>(query.goal_x, 0, std::int64_t{width_} - 1);
  const std::int64_t goal_z = std::clamp<std::int64_t>(query.goal_z, 0, std::int64_t{height_} - 1);

  const world::PassView view = world.passable_for(query.spec);
  const std::optional<std::uint32_t> pass_through =
      query.allow_self ? std::optional<std::uint32_t>(query.unit) : std::nullopt;
  // Each cell's passability is computed once per search.
  const auto passable = [&](std::int64_t x, std::int64_t z) {
    if (!world.in_map(x, z)) return false;
    Node& node = nodes_[world.index(x, z)];
    if (node.pass_stamp != stamp) {
      node.pass_stamp = stamp;
      node.pass =
          World::passable_with(view, Cell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)}, pass_through)
              ? 1
              : 0;
    }
    return node.pass != 0;
  };
  const auto later = [](const Entry& a, const Entry& b) {
    return std::tie(a.f, a.tie, a.cell) > std::tie(b.f, b.tie, b.cell);
  };

  heap_.clear();
  const auto start = static_cast<std::uint32_t>(world.index(query.start_x, query.start_z));
  nodes_[start].g_stamp = stamp;
  nodes_[start].g = 0;
  nodes_[start].parent = kNoParent;
  std::uint32_t best = start;
  std::uint64_t best_h = heuristic(query.start_x, query.start_z, goal_x, goal_z);
  heap_.push_back(Entry{best_h, 0xFFFFFFFF, start});
  std::uint64_t expanded = 0;
  std::uint32_t end = best;
  bool ended = false;

  while (!heap_.empty() && !ended) {
    std::pop_heap(heap_.begin(), heap_.end(), later);
    const Entry entry = heap_.back();
    heap_.pop_back();
    Node& node = nodes_[entry.cell];
    const std::uint32_t entry_g = ~entry.tie;
    if (node.closed_stamp == stamp || node.g < entry_g) continue;  // closed already, or a stale entry
    node.closed_stamp = stamp;
    const std::int64_t x = entry.cell % width_;
    const std::int64_t z = entry.cell / width_;
    const std::uint64_t h = heuristic(x, z, goal_x, goal_z);
    if (h < best_h) {
      best = entry.cell;
      best_h = h;
    }
    if (distance(x, goal_x) <= query.tolerance && distance(z, goal_z) <= query.tolerance) {
      end = entry.cell;
      result.reached = true;
      break;
    }
    if (++expanded > query.max_expansions) {
      end = best;
      ended = true;
      break;
    }
    for (const auto& [dx, dz] : kNeighbours) {
      const std::int64_t nx = x + dx;
      const std::int64_t nz = z + dz;
      if (!world.in_map(nx, nz)) continue;
      const auto neighbour = static_cast<std::uint32_t>(world.index(nx, nz));
      Node& next = nodes_[neighbour];
      if (next.closed_stamp == stamp || !passable(nx, nz)) continue;
      const bool diagonal = dx != 0 && dz != 0;
      if (diagonal && !(passable(x + dx, z) && passable(x, z + dz))) continue;
      const std::uint32_t step = diagonal ? kDiagonalStepCost : kSideStepCost;
      const std::uint32_t g = entry_g > 0xFFFFFFFF - step ? 0xFFFFFFFF : entry_g + step;
      if (next.g_stamp == stamp && next.g <= g) continue;
      next.g_stamp = stamp;
      next.g = g;
      next.parent = entry.cell;
      heap_.push_back(Entry{heuristic(nx, nz, goal_x, goal_z) + g, ~g, neighbour});
      std::push_heap(heap_.begin(), heap_.end(), later);
    }
  }
  if (!result.reached) end = best;
  result.expansions = expanded;

  std::vector<Cell> points;
  for (std::uint32_t cell = end; cell != start;) {
    points.push_back(Cell{static_cast<std::int32_t>(cell % width_), static_cast<std::int32_t>(cell / width_)});
    const std::uint32_t parent = nodes_[cell].parent;
    if (parent == kNoParent) break;
    cell = parent;
  }
  std::reverse(points.begin(), points.end());
  if (points.size() <= 2) {
    result.cells = std::move(points);
    return result;
  }

  // Pull the path tight: from each kept point, jump to the farthest later point in clear sight.
  Cell current{query.start_x, query.start_z};
  std::size_t next = 0;
  const std::size_t count = points.size();
  while (next < count) {
    if (next == count - 1) {
      result.cells.push_back(points[count - 1]);
      break;
    }
    std::size_t taken = next;
    for (std::size_t k = count - 1; k > next; --k) {
      if (band_open(current, points[k], Corners::Both, passable)) {
        taken = k;
        break;
      }
    }
    result.cells.push_back(points[taken]);
    current = points[taken];
    next = taken + 1;
  }
  return result;
}

std::optional<std::vector<Cell>> pocket(const World& world, const MoveSpec& spec, Cell cell) {
  const world::PassView view = world.passable_for(spec);
  const auto passable = world::passes_through(view);
  std::vector<Cell> cells{cell};
  std::unordered_set<std::uint64_t> members{cell_key(cell.x, cell.z)};
  std::vector<Cell> stack{cell};
  while (!stack.empty()) {
    const Cell c = stack.back();
    stack.pop_back();
    for (const auto& [dx, dz] : kNeighbours) {
      const std::int64_t nx = std::int64_t{c.x} + dx;
      const std::int64_t nz = std::int64_t{c.z} + dz;
      if (members.contains(cell_key(nx, nz)) || !passable(nx, nz)) continue;
      if (dx != 0 && dz != 0 && !(passable(std::int64_t{c.x} + dx, c.z) && passable(c.x, std::int64_t{c.z} + dz))) {
        continue;
      }
      if (cells.size() >= kPocketCells) return std::nullopt;
      const Cell n{static_cast<std::int32_t>(nx), static_cast<std::int32_t>(nz)};
      cells.push_back(n);
      members.insert(cell_key(nx, nz));
      stack.push_back(n);
    }
  }
  std::sort(cells.begin(), cells.end());
  return cells;
}

Cell open_goal(const World& world, const MoveSpec& spec, Cell goal) {
  if (!world.passable(spec, goal)) return goal;
  const auto enclosing = pocket(world, spec, goal);
  if (!enclosing) return goal;
  const std::uint32_t region = world.component(spec, goal);
  struct Candidate {
    std::int64_t distance = 0;
    Cell cell;
  };
  std::vector<Candidate> candidates;
  for (std::int64_t r = 1; r <= kOpenGoalRings; ++r) {
    candidates.clear();
    world::for_each_ring_cell(world, goal, r, [&](std::int64_t x, std::int64_t z) {
      const Cell c{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)};
      if (std::binary_search(enclosing->begin(), enclosing->end(), c)) return;
      if (!world.passable(spec, c) || world.component(spec, c) != region) return;
      const std::int64_t dx = x - goal.x;
      const std::int64_t dz = z - goal.z;
      candidates.push_back(Candidate{dx * dx + dz * dz, c});
    });
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      return std::tie(a.distance, a.cell.z, a.cell.x) < std::tie(b.distance, b.cell.z, b.cell.x);
    });
    for (const Candidate& candidate : candidates) {
      if (!pocket(world, spec, candidate.cell)) return candidate.cell;
    }
  }
  return goal;
}

namespace {

bool band(const World& world, const MoveSpec& spec, Cell a, Cell b, std::optional<std::uint32_t> pass_through,
          Corners corners) {
  const world::PassView view = world.passable_for(spec);
  return band_open(a, b, corners, world::passes_through(view, pass_through));
}

}  // namespace

bool line_clear(const World& world, const MoveSpec& spec, Cell a, Cell b, std::optional<std::uint32_t> pass_through) {
  return band(world, spec, a, b, pass_through, Corners::Both);
}

bool line_slides(const World& world, const MoveSpec& spec, Cell a, Cell b, std::optional<std::uint32_t> pass_through) {
  return band(world, spec, a, b, pass_through, Corners::Either);
}

}  // namespace zarn_sim::path
