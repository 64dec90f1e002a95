// One unit's way: a route through a shared flow field, a cached path, an A* search within the
// tick's budget, or a detour field after a full search ran out; and storing a path found elsewhere.
#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

#include "sim_internal.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

using path::FlowField;
using world::Cell;

// Flow-willing moves to one goal in a tick from which it gets a field.
constexpr std::uint32_t kFlowDemand = 12;
// How far a neighbouring field's goal may lie, in cells (Chebyshev).
constexpr std::int64_t kNeighbourCells = 160;
// No search starts with fewer expansions left in the tick.
constexpr std::uint32_t kLeastBudget = 2000;

path::Window whole_map(const world::World& world) {
  const auto side = [](std::uint32_t cells) { return detail::side(cells); };
  return {0, 0, side(world.width()), side(world.height())};
}

}  // namespace

void Sim::plan_way(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type,
                   const world::MoveSpec& spec, const FxVec3& target, std::int32_t near,
                   std::optional<std::uint32_t> pass_through, Aim aim, bool use_flow) {
  const Cell start = aim.start;
  const Cell goal = aim.goal;
  const FxVec3 goal_pos = aim.goal_pos;
  const std::uint64_t now = frame;
  const auto [fx, fz] = type.footprint;
  const auto centre = [&](Cell cell) { return world.anchor_to_pos(cell, fx, fz); };
  const auto store = [&](std::vector<Cell> cells, FxVec3 end) {
    if (near > 0 && !cells.empty()) end = centre(cells.back());
    if (unit::Unit* walker = unit(unit::UnitId{slot, generation})) {
      detail::store_way(*walker, std::move(cells), end, target, false);
    }
  };

  // 1. A route through a shared flow field.
  if (near == 0 && use_flow && !pass_through) {
    const Demand demand = flow_demand.add(spec, goal, start);
    const bool wanted = demand.count >= kFlowDemand;
    FlowHandle own = current_flow(FlowKey{spec, goal});
    std::optional<path::Window> former;
    bool build = !own && wanted;
    if (own && wanted && !own->in_window(start) && own->built_at != now) {
      build = true;
      former = own->window();
    }
    if (build) {
      const WayClock::time_point began = WayClock::now();
      const path::Window window =
          flow_window(world.width(), world.height(), goal, path::CellBox{demand.least, demand.greatest}, former);
      auto field = std::make_shared<FlowField>(FlowField::build_within(world, spec, goal, now, window));
      way_stats.flows_built += 1;
      const std::uint64_t spent = micros_between(began, WayClock::now());
      way_stats.planning_micros += spent;
      way_stats.flow_micros += spent;
      keep_flow(FlowKey{spec, goal}, field);
      own = std::move(field);
    }

    FlowHandle chosen = own;
    if (!own || !own->in_window(start)) {
      // A fresh field of a goal nearby that holds the start and reaches this goal.
      std::optional<FlowKey> neighbour;
      std::tuple<std::int64_t, std::int32_t, std::int32_t> best{};
      flow_cache.scan([&](const FlowKey& key, const FlowField& field) {
        if (key.spec != spec || key.goal == goal) return;
        const std::int64_t distance = detail::chebyshev(key.goal, goal);
        if (distance > kNeighbourCells || !detail::fresh(now, field.built_at, FlowCache::kMaxAgeTicks)) return;
        if (!field.in_window(start) || !field.reaches(goal)) return;
        const auto rank = std::tuple{distance, key.goal.z, key.goal.x};
        if (!neighbour || rank < best) {
          neighbour = key;
          best = rank;
        }
      });
      if (neighbour) {
        const FlowHandle near_field = current_flow(*neighbour);
        if (near_field && near_field->in_window(start) && near_field->in_window(goal) &&
            near_field->distance(goal) != path::kUnreachable) {
          chosen = near_field;
        }
      }
    }
    if (chosen) {
      const WayClock::time_point began = WayClock::now();
      std::optional<std::vector<Cell>> route = chosen->route_to_with(start, goal, false);
      const std::uint64_t spent = micros_between(began, WayClock::now());
      way_stats.planning_micros += spent;
      way_stats.route_micros += spent;
      if (route) {
        way_stats.routes_found += 1;
        store(std::move(*route), goal_pos);
        return;
      }
    }
  }

  // 2. A cached path that still holds.
  const PathKey key = PathCache::key(spec, start, goal, near);
  if (!pass_through) {
    if (const CachedPath* cached = path_cache.find(key, world, now)) {
      const bool usable = cached->path.empty() ? start == goal
                                               : path::line_clear(world, spec, start, cached->path.front(), std::nullopt);
      if (usable) {
        const bool short_end = !cached->path.empty() && cached->path.back() != goal;
        store(cached->path, short_end ? cached->end : goal_pos);
        return;
      }
    }
  }

  // 3. A search within the tick's budget.
  if (path_budget < kLeastBudget) return;
  const std::uint64_t limit = std::min<std::uint64_t>(path_budget, aim.limit);
  const path::PathQuery query{pass_through.has_value(), pass_through.value_or(0), spec, start.x, start.z, goal.x,
                              goal.z, limit, near};
  const WayClock::time_point searched = WayClock::now();
  path::PathResult found = pathfinder.find(world, query);
  path_budget = found.expansions >= path_budget ? 0 : path_budget - static_cast<std::uint32_t>(found.expansions);
  way_stats.searches += 1;
  way_stats.planning_micros += micros_between(searched, WayClock::now());

  const auto cache = [&](const FxVec3& end, bool reached) {
    const std::uint64_t stamp = reached ? world.block_serial() : world.change_serial();
    path_cache.store(key, CachedPath{found.cells, end, now, stamp, !reached}, now);
  };
  if (found.reached) {
    cache(goal_pos, true);
    store(std::move(found.cells), goal_pos);
    return;
  }
  const bool ran_out = found.expansions >= limit;
  if (near == 0 && aim.component != 0 && limit == kFullSearch && ran_out) {
    if (world.component(spec, goal) == aim.component && path_budget != 0) {
      // A detour field over the moves' start box, or the whole map when that gives no route.
      const Demand* demand = flow_demand.find(spec, goal);
      const path::CellBox box = demand ? path::CellBox{demand->least, demand->greatest} : path::CellBox{start, start};
      const WayClock::time_point began = WayClock::now();
      auto field = std::make_shared<FlowField>(FlowField::build_within(
          world, spec, goal, now, detour_window(world.width(), world.height(), goal, box)));
      std::optional<std::vector<Cell>> route = field->route_to_with(start, goal, false);
      if (!route) {
        field = std::make_shared<FlowField>(FlowField::build_within(world, spec, goal, now, whole_map(world)));
        route = field->route_to_with(start, goal, false);
      }
      path_budget = 0;
      way_stats.flows_built += 1;
      const std::uint64_t spent = micros_between(began, WayClock::now());
      way_stats.planning_micros += spent;
      way_stats.flow_micros += spent;
      keep_flow(FlowKey{spec, goal}, std::move(field));
      if (route) {
        way_stats.routes_found += 1;
        set_path(slot, generation, std::move(*route), target, false);
        return;
      }
    }
  } else if (!found.cells.empty() && ran_out && limit < kFullSearch) {
    // A small search ran out: go as far as it got, and search again on arrival.
    set_path(slot, generation, std::move(found.cells), target, true);
    return;
  }

  FxVec3 end = goal_pos;
  if (!found.cells.empty()) {
    end = centre(found.cells.back());
  } else if (const unit::Unit* walker = unit(unit::UnitId{slot, generation})) {
    end = walker->position;
  }
  cache(end, false);
  store(std::move(found.cells), end);
}

void Sim::set_path(std::uint32_t slot, std::uint32_t generation, std::vector<world::Cell> path, const FxVec3& target,
                   bool partial) {
  unit::Unit* walker = unit(unit::UnitId{slot, generation});
  if (walker == nullptr) return;
  const auto [fx, fz] = unit_types->types[walker->type_index].footprint;
  const FxVec3 end = path.empty() ? target : world.anchor_to_pos(path.back(), fx, fz);
  detail::store_way(*walker, std::move(path), end, target, partial);
}

}  // namespace zarn_sim::sim
