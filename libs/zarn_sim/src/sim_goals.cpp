// Movement goals: where the rest of the simulation tells a unit to go (`move_to`), how a wanted
// point becomes a goal the unit can reach (`aim`, `aim_free`), stepping out of the way, the attack
// lanes of planes, and where a unit type stands at a point.
#include <algorithm>
#include <limits>

#include "sim_internal.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

using world::Cell;

constexpr std::int32_t kNearestRings = 96;
constexpr std::int32_t kOpenRings = 12;
constexpr std::int32_t kStepAsideCells = 12;
constexpr std::int64_t kCellUnits = world::kCellUnits;

// The factory whose cells the unit may cross, by slot.
std::optional<std::uint32_t> pass_through_of(const unit::Unit& walker) {
  if (!walker.built_by) return std::nullopt;
  return walker.built_by->slot;
}

// The first cell of the rings 1 ... `rings` around `centre` that `accept` takes: rows from the
// top, every column in the first and last row of a ring, only its two sides in the others.
template <typename Accept>
std::optional<Cell> first_in_rings(Cell centre, std::int32_t rings, const Accept& accept) {
  const auto cell_at = [](std::int64_t x, std::int64_t z) -> std::optional<Cell> {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    if (x < lo || x > hi || z < lo || z > hi) return std::nullopt;
    return Cell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)};
  };
  for (std::int64_t d = 1; d <= rings; ++d) {
    for (std::int64_t z = centre.z - d; z <= centre.z + d; ++z) {
      const bool edge_row = z == centre.z - d || z == centre.z + d;
      const std::int64_t step = edge_row ? 1 : 2 * d;
      for (std::int64_t x = centre.x - d; x <= centre.x + d; x += step) {
        const auto cell = cell_at(x, z);
        if (cell && accept(*cell)) return cell;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

void Sim::move_to(unit::UnitId id, std::uint64_t type_index, const FxVec3& point, std::int32_t near) {
  if (!unit_types || type_index >= unit_types->types.size() || type_index >= move_specs.size()) return;
  const world::MoveSpec spec = move_specs[type_index];
  unit::Unit* walker = unit(id);
  if (walker == nullptr) return;
  const defs::UnitType& type = unit_types->types[type_index];

  if (type.kind == defs::move_kind::kAircraft) {
    const Fx east = Fx::from_int(kCellUnits * world.width());
    const Fx south = Fx::from_int(kCellUnits * world.height());
    const FxVec3 goal{std::clamp(point.x, Fx(), east), point.y, std::clamp(point.z, Fx(), south)};
    detail::store_way(*walker, {}, goal, point, false);
    return;
  }
  const std::optional<std::uint32_t> pass_through = pass_through_of(*walker);
  if (near == 0 && !pass_through && orders_pass) {
    const bool in_formation = formation::formation_for(*walker, point).has_value();
    way_requests.push_back(WayRequest{id, type.footprint, walker->position, point, spec, in_formation});
    return;
  }
  const Aim prepared = aim(type.footprint, spec, walker->position.x, walker->position.z, pass_through, point, near);
  plan_way(id.slot, id.generation, type, spec, point, near, pass_through, prepared, true);
}

void Sim::move_to_point(unit::UnitId id, const FxVec3& point) {
  if (const unit::Unit* walker = unit(id)) move_to(id, walker->type_index, point, 0);
}

Aim Sim::aim(std::array<std::uint32_t, 2> footprint, const world::MoveSpec& spec, Fx x, Fx z,
             std::optional<std::uint32_t> pass_through, const FxVec3& point, std::int32_t near) {
  const auto [fx, fz] = footprint;
  const Cell start = world::World::pos_to_anchor(FxVec3{x, Fx(), z}, fx, fz);
  const Cell goal = world::World::pos_to_anchor(point, fx, fz);
  const std::uint32_t component = world.component(spec, start);
  NearestAnswer nearest;
  if (component != 0 && world.component(spec, goal) != component) {
    const NearestKey key{spec, component, goal};
    if (const std::optional<Cell>* cached = nearest_cells.find(key)) {
      nearest.emplace(*cached);
    } else {
      const WayClock::time_point began = WayClock::now();
      const std::optional<Cell> found = world.nearest_in_component(spec, component, goal, kNearestRings);
      way_stats.planning_micros += micros_between(began, WayClock::now());
      nearest_cells.insert(key, found);
      nearest.emplace(found);
    }
  }
  Aim prepared = aim_free(spec, footprint, start, goal, component, nearest, pass_through, point);
  if (near == 0) {
    const Cell open = open_goal(spec, prepared.goal);
    if (open != prepared.goal) {
      prepared.goal = open;
      prepared.goal_pos = world.anchor_to_pos(open, fx, fz);
    }
  }
  return prepared;
}

Aim Sim::aim_free(const world::MoveSpec& spec, std::array<std::uint32_t, 2> footprint, Cell start, Cell goal,
                  std::uint32_t component, const NearestAnswer& nearest, std::optional<std::uint32_t> pass_through,
                  const FxVec3& point) const {
  const auto [fx, fz] = footprint;
  Aim prepared{start, goal, point, component != 0 ? kFullSearch : kLostSearch, component};
  if (nearest && !*nearest) {
    prepared.limit = kHopelessSearch;
  } else if (nearest) {
    prepared.goal = **nearest;
    prepared.goal_pos = world.anchor_to_pos(**nearest, fx, fz);
    prepared.limit = kFullSearch;
  }
  if (!world.passable(spec, prepared.goal, pass_through)) {
    const auto open = first_in_rings(prepared.goal, kOpenRings, [&](Cell cell) {
      return world.passable(spec, cell) && (component == 0 || world.component(spec, cell) == component);
    });
    if (open) {
      prepared.goal = *open;
      prepared.goal_pos = world.anchor_to_pos(*open, fx, fz);
    }
  }
  return prepared;
}

void Sim::step_aside(unit::UnitId id, std::span<const ReservedRect> reserved) {
  if (unit(id) == nullptr || !seam) return;
  const std::optional<FxVec3> spot = seam->clear_spot(*this, id, kStepAsideCells, reserved);
  unit::Unit* walker = unit(id);
  if (!spot || walker == nullptr) return;
  walker->orders.push_front(unit::Order{unit::Order::Move{*spot}});
  detail::store_way(*walker, {}, *spot, *spot, false);
}

void Sim::fan_out(std::uint8_t player, std::span<const unit::UnitId> units) {
  std::uint64_t lane = 0;
  for (const unit::UnitId& id : units) {
    unit::Unit* attacker = unit(id);
    if (attacker == nullptr || attacker->owner != player || attacker->dead) continue;
    if (!unit_types->types[attacker->type_index].is_plane()) {
      attacker->attack_side = 0;
      continue;
    }
    // 0, 1, -1, 2, -2, ...
    const std::int64_t side = lane % 2 == 0 ? -static_cast<std::int64_t>(std::min<std::uint64_t>(lane / 2, 128))
                                            : static_cast<std::int64_t>(std::min<std::uint64_t>((lane + 1) / 2, 127));
    attacker->attack_side = static_cast<std::int8_t>(side);
    ++lane;
  }
}

FxVec3 Sim::snap_to_grid(std::uint64_t type_index, const FxVec3& point) const {
  if (!unit_types || type_index >= unit_types->types.size()) return point;
  const auto [fx, fz] = unit_types->types[type_index].footprint;
  return world.anchor_to_pos(world::World::pos_to_anchor(point, fx, fz), fx, fz);
}

FxVec3 Sim::resting_pos(std::uint64_t type_index, const FxVec3& point) const {
  if (!unit_types || type_index >= unit_types->types.size()) return point;
  const defs::UnitType& type = unit_types->types[type_index];
  const FxVec3 rest{point.x, detail::surface_height(world, type, point.x, point.z), point.z};
  if (type.kind != defs::move_kind::kStructure || type.def.malformed) return rest;
  const FxVec3 snapped = snap_to_grid(type_index, point);
  return {snapped.x, std::max(detail::surface_height(world, type, snapped.x, snapped.z), snapped.y), snapped.z};
}

}  // namespace zarn_sim::sim
