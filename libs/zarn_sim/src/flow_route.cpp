// Routes read from a flow field: descending its distances, straight bands over its open cells, and
// a unit's waypoints to its own destination near the field's goal. Reads only the field.
#include <algorithm>
#include <limits>

#include "flow_internal.hpp"
#include "world_internal.hpp"
#include "zarn_sim/flow_field.hpp"

namespace zarn_sim::path {

namespace {

constexpr std::size_t kMaxDescentSteps = 100'000;
constexpr std::int64_t kStartRings = 4;
constexpr std::int64_t kDestinationRings = 24;
constexpr std::size_t kMaxProbes = 12;
constexpr std::size_t kLookAheadCorners = 8;
constexpr std::int64_t kLimitSlack = 16;

std::int64_t chebyshev(Cell a, Cell b) noexcept {
  return std::max(std::abs(std::int64_t{a.x} - b.x), std::abs(std::int64_t{a.z} - b.z));
}

// The in-window cell of the first ring (1 ... rings) around `centre` that has one, least under
// `before` among that ring's reachable cells.
template <class Before>
std::optional<Cell> best_in_rings(const FlowField& field, Cell centre, std::int64_t rings, Before&& before) {
  const Window w = field.window();
  for (std::int64_t r = 1; r <= rings; ++r) {
    std::optional<Cell> best;
    for (std::int64_t dz = -r; dz <= r; ++dz) {
      const bool edge_row = dz == -r || dz == r;
      for (std::int64_t dx = -r; dx <= r; dx += edge_row ? 1 : 2 * r) {
        const std::int64_t x = std::int64_t{centre.x} + dx;
        const std::int64_t z = std::int64_t{centre.z} + dz;
        if (x < w.x0 || z < w.z0 || x >= w.x1 || z >= w.z1) continue;
        const Cell cell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)};
        if (!field.reaches(cell)) continue;
        if (!best || before(cell, *best)) best = cell;
      }
    }
    if (best) return best;
  }
  return std::nullopt;
}

}  // namespace

Descent FlowField::descend(Cell start) const {
  Descent descent;
  if (!in_window(start)) return descent;
  const Steps steps(padded_width());
  std::size_t c = padded_index(start);
  // Candidates in tie order: the side steps E, W, S, N, then the diagonals SE, NE, SW, NW.
  for (std::size_t taken = 0; taken < kMaxDescentSteps && dist[c] != 0; ++taken) {
    std::size_t best = c;
    for (std::size_t k = 0; k < kSteps; ++k) {
      const std::size_t n = steps.neighbour(c, k);
      if (dist[n] >= dist[best]) continue;
      if (k >= 4 && (dist[steps.side(c, steps.side_a[k])] == kUnreachable ||
                     dist[steps.side(c, steps.side_b[k])] == kUnreachable)) {
        continue;
      }
      best = n;
    }
    if (best == c) break;
    c = best;
    descent.cells.push_back(cell_at(c));
  }
  descent.stop = c;
  return descent;
}

bool FlowField::line_open(Cell a, Cell b) const {
  const Window w = window();
  return world::band_open(a, b, world::Corners::Both, [&](std::int64_t x, std::int64_t z) {
    if (x < w.x0 || z < w.z0 || x >= w.x1 || z >= w.z1) return false;
    return open[padded_index(Cell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)})] != 0;
  });
}

std::optional<std::vector<Cell>> FlowField::route_to_with(Cell start, Cell destination, bool unbounded) const {
  // 1. A start off the field routes through the best reachable cell near it.
  if (!reaches(start)) {
    const auto nearer = best_in_rings(*this, start, kStartRings, [&](Cell a, Cell b) {
      const std::uint32_t da = distance(a);
      const std::uint32_t db = distance(b);
      return da != db ? da < db : (a.z != b.z ? a.z < b.z : a.x < b.x);
    });
    if (!nearer) return std::nullopt;
    auto rest = route_to_with(*nearer, destination, unbounded);
    if (!rest) return std::nullopt;
    rest->insert(rest->begin(), *nearer);
    return rest;
  }

  // 2.-3. The descent toward the field's goal.
  const std::vector<Cell> descent = descend(start).cells;
  std::vector<Cell> route;
  if (destination == goal) {
    route = descent;
  } else {
    // 4. The destination, or the nearest reachable cell around it.
    Cell target = destination;
    if (!reaches(destination)) {
      const auto near = best_in_rings(*this, destination, kDestinationRings, [&](Cell a, Cell b) {
        const auto square = [&](Cell c) {
          const std::int64_t dx = std::int64_t{c.x} - destination.x;
          const std::int64_t dz = std::int64_t{c.z} - destination.z;
          return dx * dx + dz * dz;
        };
        const std::int64_t sa = square(a);
        const std::int64_t sb = square(b);
        return sa != sb ? sa < sb : (a.z != b.z ? a.z < b.z : a.x < b.x);
      });
      if (!near) return std::nullopt;
      target = *near;
    }

    // 5.-7. Turn off the descent toward the target at the first probed point that sees it.
    const std::int64_t limit =
        unbounded ? std::numeric_limits<std::int64_t>::max() : 2 * chebyshev(goal, target) + kLimitSlack;
    const auto walked = [&](std::size_t k) { return k == 0 ? start : descent[k - 1]; };
    std::vector<std::size_t> candidates;
    for (std::size_t k = 0; k <= descent.size(); ++k) {
      if (chebyshev(walked(k), target) <= limit) candidates.push_back(k);
    }
    bool turned = false;
    if (!candidates.empty()) {
      const std::size_t stride = (candidates.size() + kMaxProbes - 1) / kMaxProbes;
      for (std::size_t position = 0; position < candidates.size(); position += stride) {
        const std::size_t k = candidates[position];
        if (!line_open(walked(k), target)) continue;
        route.assign(descent.begin(), descent.begin() + static_cast<std::ptrdiff_t>(k));
        route.push_back(target);
        turned = true;
        break;
      }
    }

    // 8. Otherwise walk down until the target's own descent is met, then up that descent.
    if (!turned) {
      const std::vector<Cell> from_target = descend(target).cells;
      std::vector<Cell> meeting_set = from_target;
      meeting_set.push_back(target);
      std::sort(meeting_set.begin(), meeting_set.end());
      const auto meets = [&](Cell c) { return std::binary_search(meeting_set.begin(), meeting_set.end(), c); };
      Cell meeting = start;
      if (!meets(start)) {
        const auto found = std::find_if(descent.begin(), descent.end(), meets);
        if (found == descent.end()) return std::nullopt;
        meeting = *found;
        route.assign(descent.begin(), found + 1);
      }
      if (meeting != target) {
        const auto j = std::find(from_target.begin(), from_target.end(), meeting);
        if (j == from_target.end()) return std::nullopt;
        for (auto back = j; back != from_target.begin();) route.push_back(*--back);
        route.push_back(target);
      }
    }
  }

  // 9. Pull tight: from each kept point jump to the farthest of the next 8 corners in sight.
  const std::size_t n = route.size();
  std::vector<std::size_t> corners;
  for (std::size_t k = 0; k < n; ++k) {
    const Cell previous = k == 0 ? start : route[k - 1];
    if (k + 1 == n) {
      corners.push_back(k);
      continue;
    }
    const Cell next = route[k + 1];
    if (std::int64_t{previous.x} + next.x != 2 * std::int64_t{route[k].x} ||
        std::int64_t{previous.z} + next.z != 2 * std::int64_t{route[k].z}) {
      corners.push_back(k);
    }
  }
  std::vector<Cell> tight;
  Cell from = start;
  std::size_t unconsumed = 0;
  for (std::size_t at = 0; at < corners.size();) {
    std::size_t chosen = std::min(corners.size() - 1, at + kLookAheadCorners);
    if (at + 1 < corners.size()) {
      while (chosen > at && !line_open(from, route[corners[chosen]])) --chosen;
    }
    if (chosen == at && !line_open(from, route[corners[at]])) {
      tight.insert(tight.end(), route.begin() + static_cast<std::ptrdiff_t>(unconsumed),
                   route.begin() + static_cast<std::ptrdiff_t>(corners[at]));
    }
    tight.push_back(route[corners[chosen]]);
    from = route[corners[chosen]];
    unconsumed = corners[chosen] + 1;
    at = chosen + 1;
  }
  return tight;
}

}  // namespace zarn_sim::path
