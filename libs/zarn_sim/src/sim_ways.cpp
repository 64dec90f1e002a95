// Way planning per tick: the moves queued during the orders pass are planned together. Requests
// whose goals lie close together form flow groups that share one flow field; the fields, the
// nearest-cell and open-goal answers and the routes are computed item by item from read-only state
// (on the data-parallel pool when allowed) and collected in item order; every change to the
// simulation is then made on the calling thread, in request order.
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sim_internal.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

using path::CellBox;
using path::FlowField;
using world::Cell;

constexpr std::int64_t kSectorCells = 160;
constexpr std::int64_t kGroupReach = 160;  // Chebyshev cells between goals that share a group
constexpr std::size_t kFlowGroup = 12;     // members from which a group wants a field of its own
constexpr std::size_t kMaxBuilds = 12;
constexpr std::size_t kMaxWidenings = 12;
constexpr std::size_t kWideningFactor = 8;  // a group widens while at least one member in 8 failed
constexpr std::size_t kPooledItems = 2;
constexpr std::size_t kPooledRoutes = 64;
constexpr std::int32_t kNearestRings = 96;

// Runs `work(index)` for every index below `count`, on the pool when `pooled`. `work` writes only
// the answer of its own index.
template <typename Work>
void run_items(std::size_t count, bool pooled, const Work& work) {
  if (pooled) {
    tbb::parallel_for(std::size_t{0}, count, [&](std::size_t index) { work(index); });
    return;
  }
  for (std::size_t index = 0; index < count; ++index) work(index);
}

// a / b rounded toward minus infinity (b > 0).
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t quotient = a / b;
  return quotient * b == a || a >= 0 ? quotient : quotient - 1;
}

void widen(CellBox& box, Cell cell) {
  box.least = {std::min(box.least.x, cell.x), std::min(box.least.z, cell.z)};
  box.greatest = {std::max(box.greatest.x, cell.x), std::max(box.greatest.z, cell.z)};
}

bool holds(const FlowField& field, const CellBox& box) {
  return field.in_window(box.least) && field.in_window(box.greatest);
}

bool holds(const path::Window& outer, const path::Window& inner) {
  return inner.x0 >= outer.x0 && inner.z0 >= outer.z0 && inner.x1 <= outer.x1 && inner.z1 <= outer.z1;
}

struct SectorKey {
  world::MoveSpec spec;
  std::int64_t x = 0;
  std::int64_t z = 0;
  friend bool operator==(const SectorKey&, const SectorKey&) = default;
};
struct SectorKeyHash {
  std::size_t operator()(const SectorKey& key) const noexcept {
    return FlowKeyHash{}(FlowKey{key.spec, Cell{static_cast<std::int32_t>(key.x), static_cast<std::int32_t>(key.z)}});
  }
};

struct Group {
  std::vector<std::size_t> members;  // request indices, ascending
  world::MoveSpec spec;
  Cell goal;
  CellBox box;
  FlowHandle field;
  bool deferred = false;
};

enum class Outcome : std::uint8_t { NotRouted, Failed, Routed };

struct Planned {
  Cell start;
  Cell goal;
  std::uint32_t component = 0;
  Aim aim;
  bool failed_recently = false;
  bool skipped = false;
  std::optional<std::size_t> group;
  Outcome outcome = Outcome::NotRouted;
  std::vector<Cell> route;
};

struct Build {
  std::size_t group = 0;
  Cell target;
  path::Window window;
};

}  // namespace

void Sim::plan_ways() {
  std::vector<WayRequest> requests = std::move(way_requests);
  way_requests.clear();
  if (requests.empty()) return;
  const WayClock::time_point began = WayClock::now();
  const std::uint64_t now = frame;
  const std::size_t count = requests.size();
  const auto stage_time = [](WayClock::time_point since) { return micros_between(since, WayClock::now()); };

  // Cells.
  std::vector<Planned> planned(count);
  for (std::size_t i = 0; i < count; ++i) {
    const WayRequest& request = requests[i];
    const auto [fx, fz] = request.footprint;
    planned[i].start = world::World::pos_to_anchor(request.pos, fx, fz);
    planned[i].goal = world::World::pos_to_anchor(request.goal, fx, fz);
    planned[i].component = world.component(request.spec, planned[i].start);
  }

  // Nearest cells of the start's region for goals outside it, computed once per key.
  const auto outside = [&](std::size_t i) {
    return planned[i].component != 0 && world.component(requests[i].spec, planned[i].goal) != planned[i].component;
  };
  std::vector<NearestKey> nearest_keys;
  std::unordered_map<NearestKey, std::size_t, NearestKeyHash> nearest_index;
  for (std::size_t i = 0; i < count; ++i) {
    if (!outside(i)) continue;
    const NearestKey key{requests[i].spec, planned[i].component, planned[i].goal};
    if (nearest_cells.find(key) != nullptr || nearest_index.contains(key)) continue;
    nearest_index.emplace(key, nearest_keys.size());
    nearest_keys.push_back(key);
  }
  std::vector<std::optional<Cell>> nearest(nearest_keys.size());
  run_items(nearest_keys.size(), parallel && nearest_keys.size() >= kPooledItems, [&](std::size_t k) {
    const NearestKey& key = nearest_keys[k];
    nearest[k] = world.nearest_in_component(key.spec, key.component, key.goal, kNearestRings);
  });

  // Aims.
  for (std::size_t i = 0; i < count; ++i) {
    NearestAnswer answer;
    if (outside(i)) {
      const NearestKey key{requests[i].spec, planned[i].component, planned[i].goal};
      if (const auto computed = nearest_index.find(key); computed != nearest_index.end()) {
        answer.emplace(nearest[computed->second]);
      } else {
        answer.emplace(*nearest_cells.find(key));
      }
    }
    planned[i].aim = aim_free(requests[i].spec, requests[i].footprint, planned[i].start, planned[i].goal,
                              planned[i].component, answer, std::nullopt, requests[i].goal);
  }
  for (std::size_t k = 0; k < nearest_keys.size(); ++k) nearest_cells.insert(nearest_keys[k], nearest[k]);
  way_stats.planning_micros += stage_time(began);

  // Recent failures, then groups by goal sector.
  std::vector<Group> groups;
  std::unordered_map<SectorKey, std::vector<std::size_t>, SectorKeyHash> sectors;
  for (std::size_t i = 0; i < count; ++i) {
    Planned& request = planned[i];
    request.failed_recently = failed_routes.failed_recently(requests[i].unit, requests[i].goal, now);
    if (request.failed_recently) continue;
    const world::MoveSpec& spec = requests[i].spec;
    const Cell goal = request.aim.goal;
    const std::int64_t sx = floor_div(goal.x, kSectorCells);
    const std::int64_t sz = floor_div(goal.z, kSectorCells);
    std::optional<std::size_t> joined;
    for (std::int64_t dz = -1; dz <= 1; ++dz) {
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        const auto found = sectors.find(SectorKey{spec, sx + dx, sz + dz});
        if (found == sectors.end()) continue;
        for (const std::size_t number : found->second) {
          if (detail::chebyshev(groups[number].goal, goal) <= kGroupReach && (!joined || number < *joined)) joined = number;
        }
      }
    }
    if (joined) {
      Group& group = groups[*joined];
      group.members.push_back(i);
      widen(group.box, request.aim.start);
      widen(group.box, goal);
    } else {
      joined = groups.size();
      CellBox box{request.aim.start, request.aim.start};
      widen(box, goal);
      groups.push_back(Group{{i}, spec, goal, box, nullptr, false});
      sectors[SectorKey{spec, sx, sz}].push_back(*joined);
    }
    request.group = joined;
  }

  // A field per group: a fresh cached one that covers it, else one built when the group wants it.
  std::vector<Build> builds;
  for (std::size_t number = 0; number < groups.size(); ++number) {
    Group& group = groups[number];
    const auto n = static_cast<std::int64_t>(group.members.size());
    std::int64_t sum_x = 0;
    std::int64_t sum_z = 0;
    for (const std::size_t i : group.members) {
      sum_x += planned[i].aim.goal.x;
      sum_z += planned[i].aim.goal.z;
    }
    const Cell mean{static_cast<std::int32_t>(floor_div(sum_x, n)), static_cast<std::int32_t>(floor_div(sum_z, n))};

    std::optional<FlowKey> reused;
    std::tuple<std::int64_t, std::int32_t, std::int32_t> best{};
    flow_cache.scan([&](const FlowKey& key, const FlowField& field) {
      if (key.spec != group.spec || !detail::fresh(now, field.built_at, FlowCache::kMaxAgeTicks)) return;
      const std::int64_t distance = detail::chebyshev(key.goal, mean);
      if (distance > kGroupReach || !holds(field, group.box)) return;
      const auto rank = std::tuple{distance, key.goal.z, key.goal.x};
      if (!reused || rank < best) {
        reused = key;
        best = rank;
      }
    });
    if (reused) {
      if (FlowHandle field = current_flow(*reused)) {
        group.field = std::move(field);
        continue;
      }
    }

    Cell representative = planned[group.members.front()].aim.goal;
    __int128 nearest_square = -1;
    for (const std::size_t i : group.members) {
      const Cell goal = planned[i].aim.goal;
      const __int128 dx = std::int64_t{goal.x} - mean.x;
      const __int128 dz = std::int64_t{goal.z} - mean.z;
      const __int128 square = dx * dx + dz * dz;
      if (nearest_square < 0 || square < nearest_square) {
        nearest_square = square;
        representative = goal;
      }
    }
    const Cell target = open_goal(group.spec, representative);
    CellBox box = group.box;
    widen(box, target);
    FlowHandle existing = current_flow(FlowKey{group.spec, target});
    const bool wanted = group.members.size() >= kFlowGroup ||
                        std::ranges::any_of(group.members, [&](std::size_t i) { return requests[i].in_formation; });
    if (existing && (holds(*existing, box) || existing->built_at == now)) {
      group.field = std::move(existing);
    } else if (!wanted) {
      continue;
    } else if (builds.size() == kMaxBuilds) {
      group.deferred = true;
    } else {
      std::optional<path::Window> former;
      if (existing) former = existing->window();
      builds.push_back(Build{number, target, flow_window(world.width(), world.height(), target, box, former)});
    }
  }

  const auto build_fields = [&](const std::vector<Build>& jobs) {
    const WayClock::time_point start = WayClock::now();
    std::vector<FlowField> fields(jobs.size());
    run_items(jobs.size(), parallel && jobs.size() >= kPooledItems, [&](std::size_t j) {
      fields[j] = FlowField::build_within(world, groups[jobs[j].group].spec, jobs[j].target, now, jobs[j].window);
    });
    for (std::size_t j = 0; j < jobs.size(); ++j) {
      Group& group = groups[jobs[j].group];
      auto field = std::make_shared<FlowField>(std::move(fields[j]));
      keep_flow(FlowKey{group.spec, jobs[j].target}, field);
      group.field = std::move(field);
    }
    way_stats.flows_built += jobs.size();
    const std::uint64_t spent = stage_time(start);
    way_stats.planning_micros += spent;
    way_stats.flow_micros += spent;
  };
  build_fields(builds);

  // Open goals for the requests a field does not serve.
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < count; ++i) {
    const Planned& request = planned[i];
    bool candidate = request.failed_recently;
    if (request.group) {
      const Group& group = groups[*request.group];
      candidate = !group.deferred && (!group.field || group.field->distance(request.aim.goal) == path::kUnreachable);
    }
    if (candidate) candidates.push_back(i);
  }
  {
    const WayClock::time_point start = WayClock::now();
    const std::uint64_t stamp = world.change_serial();
    std::vector<SpecCellKey> open_keys;
    std::unordered_map<SpecCellKey, std::size_t, SpecCellKeyHash> open_index;
    for (const std::size_t i : candidates) {
      const SpecCellKey key{requests[i].spec, planned[i].aim.goal};
      if (open_goals.find(key.spec, key.cell, stamp) || open_index.contains(key)) continue;
      open_index.emplace(key, open_keys.size());
      open_keys.push_back(key);
    }
    std::vector<Cell> open(open_keys.size());
    run_items(open_keys.size(), parallel && open_keys.size() >= kPooledItems, [&](std::size_t k) {
      open[k] = path::open_goal(world, open_keys[k].spec, open_keys[k].cell);
    });
    for (const std::size_t i : candidates) {
      Aim& aimed = planned[i].aim;
      const SpecCellKey key{requests[i].spec, aimed.goal};
      const auto computed = open_index.find(key);
      const Cell cell = computed != open_index.end() ? open[computed->second] : *open_goals.find(key.spec, key.cell, stamp);
      if (cell != aimed.goal) {
        aimed.goal = cell;
        aimed.goal_pos = world.anchor_to_pos(cell, requests[i].footprint[0], requests[i].footprint[1]);
      }
    }
    for (std::size_t k = 0; k < open_keys.size(); ++k) open_goals.insert(open_keys[k].spec, open_keys[k].cell, open[k], stamp);
    way_stats.planning_micros += stage_time(start);
  }

  // Routes of the members of groups with a field.
  const auto route_members = [&](const std::vector<std::size_t>& members) {
    const WayClock::time_point start = WayClock::now();
    std::vector<std::optional<std::vector<Cell>>> routes(members.size());
    run_items(members.size(), parallel && members.size() >= kPooledRoutes, [&](std::size_t j) {
      const std::size_t i = members[j];
      const Planned& request = planned[i];
      routes[j] = groups[*request.group].field->route_to_with(request.aim.start, request.aim.goal,
                                                              requests[i].in_formation);
    });
    for (std::size_t j = 0; j < members.size(); ++j) {
      Planned& request = planned[members[j]];
      request.outcome = routes[j] ? Outcome::Routed : Outcome::Failed;
      if (routes[j]) request.route = std::move(*routes[j]);
    }
    const std::uint64_t spent = stage_time(start);
    way_stats.planning_micros += spent;
    way_stats.route_micros += spent;
  };
  std::vector<std::size_t> routed;
  for (const Group& group : groups) {
    if (group.field) routed.insert(routed.end(), group.members.begin(), group.members.end());
  }
  route_members(routed);

  // Widening: groups whose field left many members without a route get it rebuilt over a detour.
  std::vector<Build> widenings;
  for (std::size_t number = 0; number < groups.size() && widenings.size() < kMaxWidenings; ++number) {
    const Group& group = groups[number];
    if (!group.field) continue;
    const auto failed = static_cast<std::size_t>(std::ranges::count_if(
        group.members, [&](std::size_t i) { return planned[i].outcome == Outcome::Failed; }));
    if (failed < kFlowGroup || group.members.size() > kWideningFactor * failed) continue;
    const path::Window detour = detour_window(world.width(), world.height(), group.field->goal, group.box);
    const path::Window window = group.field->window();
    if (holds(window, detour)) continue;
    widenings.push_back(Build{number, group.field->goal,
                              path::Window{std::min(window.x0, detour.x0), std::min(window.z0, detour.z0),
                                           std::max(window.x1, detour.x1), std::max(window.z1, detour.z1)}});
  }
  if (!widenings.empty()) {
    build_fields(widenings);
    std::vector<std::size_t> again;
    for (const Build& widening : widenings) {
      for (const std::size_t i : groups[widening.group].members) {
        if (planned[i].outcome == Outcome::Failed) again.push_back(i);
      }
    }
    route_members(again);
  }

  // Apply, in request order.
  for (const Group& group : groups) {
    if (!group.deferred) continue;
    for (const std::size_t i : group.members) planned[i].skipped = true;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const WayRequest& request = requests[i];
    Planned& outcome = planned[i];
    unit::Unit* walker = unit(request.unit);
    if (walker == nullptr || outcome.skipped) continue;
    const defs::UnitType& type = unit_types->types[walker->type_index];
    Aim limited = outcome.aim;
    limited.limit = std::min(limited.limit, kHopelessSearch);
    switch (outcome.outcome) {
      case Outcome::Routed: {
        way_stats.routes_found += 1;
        const auto [fx, fz] = request.footprint;
        const bool to_goal = outcome.route.empty() || outcome.route.back() == outcome.aim.goal;
        const FxVec3 end = to_goal ? outcome.aim.goal_pos : world.anchor_to_pos(outcome.route.back(), fx, fz);
        detail::store_way(*walker, std::move(outcome.route), end, request.goal, false);
        break;
      }
      case Outcome::Failed:
        failed_routes.record(request.unit, request.goal, now);
        plan_way(request.unit.slot, request.unit.generation, type, request.spec, request.goal, 0, std::nullopt, limited,
                 false);
        break;
      case Outcome::NotRouted:
        if (outcome.failed_recently) {
          plan_way(request.unit.slot, request.unit.generation, type, request.spec, request.goal, 0, std::nullopt,
                   limited, false);
        } else {
          plan_way(request.unit.slot, request.unit.generation, type, request.spec, request.goal, 0, std::nullopt,
                   outcome.aim, true);
        }
        break;
    }
  }
}

}  // namespace zarn_sim::sim
