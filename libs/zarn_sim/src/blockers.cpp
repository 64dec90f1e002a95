#include "zarn_sim/blockers.hpp"

#include <algorithm>
#include <array>
#include <queue>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "world_internal.hpp"

namespace zarn_sim::sim {

namespace {

using world::Cell;
using world::World;

// This search's own neighbour order (the diagonals in a different order from the path search's).
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 8> kBlockerNeighbours = {
    {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}}};

constexpr std::int32_t kStartRings = 3;  // rings searched for a labelled cell near the start
constexpr std::int32_t kGoalRings = 8;   // rings searched for the start's region near the goal
constexpr std::size_t kTerrainClosedLimit = 20000;
constexpr std::uint32_t kBeyondStartCost = 480;  // 48 side steps
constexpr std::uint32_t kNearGoalCost = 61;      // closer than this, the unit is as good as there
constexpr std::uint32_t kReachPopLimit = 10000;
constexpr std::uint32_t kReachStaleLimit = 1500;

using TerrainEntry = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // f, g, cell
using ReachEntry = std::pair<std::uint32_t, std::uint32_t>;                    // g, cell

std::uint32_t terrain_heuristic(std::int64_t x, std::int64_t z, Cell target) noexcept {
  const std::int64_t dx = x > target.x ? x - target.x : target.x - x;
  const std::int64_t dz = z > target.z ? z - target.z : target.z - z;
  const std::int64_t low = std::min(dx, dz);
  const std::int64_t high = std::max(dx, dz);
  return static_cast<std::uint32_t>(world::kDiagonalStepCost * low + world::kSideStepCost * (high - low));
}

std::uint64_t squared_distance(const fixed::FxVec3& a, std::int64_t centre_x, std::int64_t centre_z) noexcept {
  const auto square = [](std::int64_t d) { return static_cast<unsigned __int128>(static_cast<__int128>(d) * d); };
  const unsigned __int128 sum = square(fixed::detail::saturating_sub(a.x.raw(), centre_x)) +
                                square(fixed::detail::saturating_sub(a.z.raw(), centre_z));
  constexpr unsigned __int128 kCap = static_cast<unsigned __int128>(INT64_MAX);
  return static_cast<std::uint64_t>(std::min(sum, kCap));
}

}  // namespace

std::vector<std::uint64_t> way_blockers(const World& world, const LiveFeature& live_feature,
                                        const world::MoveSpec& spec, const fixed::FxVec3& start,
                                        const fixed::FxVec3& goal) {
  const std::uint32_t fx = spec.footprint_x;
  const std::uint32_t fz = spec.footprint_z;

  // 1. The start's region and the goal's nearest cell of it. A start on a cell without a region
  //    (a unit standing on a steep spot, say) starts from the first cell of a region around it:
  //    the searches below only walk cells of the region, so they could never reach its own cell.
  const Cell anchor = World::pos_to_anchor(start, fx, fz);
  Cell s = anchor;
  std::uint32_t region = 0;
  for (std::int64_t r = 0; r <= kStartRings && region == 0; ++r) {
    world::for_each_ring_cell(world, anchor, r, [&](std::int64_t x, std::int64_t z) {
      if (region != 0) return;
      const Cell cell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)};
      region = world.component(spec, cell);
      if (region != 0) s = cell;
    });
  }
  if (region == 0) return {};
  const auto goal_cell = world.nearest_in_component(spec, region, World::pos_to_anchor(goal, fx, fz), kGoalRings);
  if (!goal_cell) return {};
  const Cell t = *goal_cell;
  const auto* labels = world.components_of(spec);
  if (labels == nullptr || !world.in_map(s.x, s.z) || !world.in_map(t.x, t.z)) return {};
  const auto labelled = [&](std::int64_t x, std::int64_t z) {
    return world.in_map(x, z) && (*labels)[world.index(x, z)] == region;
  };

  // 2. The goal-side search over the region's terrain, occupancy ignored: g is the cost to the goal.
  std::unordered_map<std::uint32_t, std::uint32_t> closed;
  std::unordered_map<std::uint32_t, std::uint32_t> best_g;
  std::priority_queue<TerrainEntry, std::vector<TerrainEntry>, std::greater<>> terrain_heap;
  const auto start_index = static_cast<std::uint32_t>(world.index(s.x, s.z));
  const auto goal_index = static_cast<std::uint32_t>(world.index(t.x, t.z));
  best_g[goal_index] = 0;
  terrain_heap.emplace(terrain_heuristic(t.x, t.z, s), 0, goal_index);
  bool found = false;
  std::uint32_t best = 0;
  std::optional<std::uint32_t> bound;
  while (!terrain_heap.empty()) {
    const auto [f, g, c] = terrain_heap.top();
    terrain_heap.pop();
    if (closed.size() >= kTerrainClosedLimit || (bound && f > *bound)) break;
    if (closed.contains(c) || best_g[c] < g) continue;
    closed[c] = g;
    if (c == start_index && !found) {
      found = true;
      best = g;
      bound = g + kBeyondStartCost;
    }
    const std::int64_t cx = c % world.width();
    const std::int64_t cz = c / world.width();
    for (const auto& [dx, dz] : kBlockerNeighbours) {
      const std::int64_t nx = cx + dx;
      const std::int64_t nz = cz + dz;
      if (!labelled(nx, nz)) continue;
      const bool diagonal = dx != 0 && dz != 0;
      if (diagonal && !(labelled(cx + dx, cz) && labelled(cx, cz + dz))) continue;
      const auto n = static_cast<std::uint32_t>(world.index(nx, nz));
      if (closed.contains(n)) continue;
      const std::uint32_t next_g =
          g + static_cast<std::uint32_t>(diagonal ? world::kDiagonalStepCost : world::kSideStepCost);
      const auto known = best_g.find(n);
      if (known != best_g.end() && known->second <= next_g) continue;
      best_g[n] = next_g;
      terrain_heap.emplace(next_g + terrain_heuristic(nx, nz, s), next_g, n);
    }
  }
  if (!found || best < kNearGoalCost) return {};

  // 3. The reach search: from the start, over the closed cells the unit can stand on now, toward
  //    the smallest cost to the goal.
  const world::PassView view = world.passable_for(spec);
  const auto passes = world::passes_through(view);
  std::priority_queue<ReachEntry, std::vector<ReachEntry>, std::greater<>> reach_heap;
  std::unordered_set<std::uint32_t> pushed{start_index};
  reach_heap.emplace(best, start_index);
  std::uint32_t least = best;
  std::uint32_t blockage = start_index;
  std::uint32_t pops = 0;
  std::uint32_t stale = 0;
  while (!reach_heap.empty()) {
    const auto [g, c] = reach_heap.top();
    reach_heap.pop();
    if (pops >= kReachPopLimit || stale > kReachStaleLimit) break;
    if (g < least) {
      least = g;
      blockage = c;
      stale = 0;
    } else {
      ++stale;
    }
    if (g < kNearGoalCost) return {};  // the unit can already get close to the goal
    ++pops;
    const std::int64_t cx = c % world.width();
    const std::int64_t cz = c / world.width();
    for (const auto& [dx, dz] : kBlockerNeighbours) {
      const std::int64_t nx = cx + dx;
      const std::int64_t nz = cz + dz;
      if (!world.in_map(nx, nz)) continue;
      const auto n = static_cast<std::uint32_t>(world.index(nx, nz));
      const auto closed_n = closed.find(n);
      if (closed_n == closed.end() || pushed.contains(n) || !passes(nx, nz)) continue;
      if (dx != 0 && dz != 0 && !(passes(cx + dx, cz) && passes(cx, cz + dz))) continue;
      pushed.insert(n);
      reach_heap.emplace(closed_n->second, n);
    }
  }

  // 4. The live features in the footprints of the blocked cells around the blockage that lie
  //    nearer to the goal, nearest to the blockage's footprint centre first.
  const Cell blocked{static_cast<std::int32_t>(blockage % world.width()),
                     static_cast<std::int32_t>(blockage / world.width())};
  const std::int64_t rings = std::max(fx, fz) / 2 + 2;
  const std::int64_t centre_x =
      (world::kCellUnits * world::footprint_start(blocked.x, fx) + 8 * std::int64_t{fx}) * fixed::kFxOneRaw;
  const std::int64_t centre_z =
      (world::kCellUnits * world::footprint_start(blocked.z, fz) + 8 * std::int64_t{fz}) * fixed::kFxOneRaw;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> candidates;  // (squared distance, index)
  for (std::int64_t r = 1; r <= rings; ++r) {
    world::for_each_ring_cell(world, blocked, r, [&](std::int64_t x, std::int64_t z) {
      const auto closed_a = closed.find(static_cast<std::uint32_t>(world.index(x, z)));
      if (closed_a == closed.end() || closed_a->second >= least || passes(x, z)) return;
      const world::Rect r2 = world::clip(world, world::footprint_start(x, fx), world::footprint_start(z, fz), fx, fz);
      for (std::int64_t cz = r2.z0; cz < r2.z1; ++cz) {
        for (std::int64_t cx = r2.x0; cx < r2.x1; ++cx) {
          const world::Occupant& occupant = world.occupants()[world.index(cx, cz)];
          if (occupant.kind != world::OccupantKind::Feature) continue;
          const auto position = live_feature(occupant.id);
          if (!position) continue;
          const bool listed = std::any_of(candidates.begin(), candidates.end(),
                                          [&](const auto& candidate) { return candidate.second == occupant.id; });
          if (!listed) candidates.emplace_back(squared_distance(*position, centre_x, centre_z), occupant.id);
        }
      }
    });
  }
  std::sort(candidates.begin(), candidates.end());
  std::vector<std::uint64_t> result;
  result.reserve(candidates.size());
  for (const auto& candidate : candidates) result.push_back(candidate.second);
  return result;
}

}  // namespace zarn_sim::sim
