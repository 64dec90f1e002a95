// Placement questions of the state: where a structure of a unit type may stand, which cells of
// its footprint pass, the nearest place a building fits, and free places for units to step to.
#include <algorithm>

#include "sim_internal.hpp"
#include "zarn_base/numeric.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

world::PlacementRule Sim::placement_rule(std::uint64_t type) const {
  world::PlacementRule rule;
  if (!unit_types || type >= unit_types->types.size()) return rule;
  const defs::UnitType& unit_type = unit_types->types[type];
  rule.footprint_x = unit_type.footprint[0];
  rule.footprint_z = unit_type.footprint[1];
  rule.min_water_depth = unit_type.def.min_water_depth;
  rule.max_water_depth = unit_type.def.max_water_depth;
  rule.needs_geothermal = unit_type.needs_geo;
  rule.metal_extraction = unit_type.extraction.raw();
  return rule;
}

std::int32_t Sim::slope_limit(std::uint64_t type) const noexcept {
  if (!unit_types || type >= unit_types->types.size()) return 0;
  const double own = unit_types->types[type].def.max_slope;
  const auto own_limit = zarn_base::saturate_cast<std::int32_t>(own);
  const std::int32_t rule_limit = type < move_specs.size() ? move_specs[type].max_slope : 0;
  return std::max(own_limit, rule_limit);
}

std::optional<world::PlacementError> Sim::placement_error(std::uint64_t type, const FxVec3& position) const {
  if (!unit_types || type >= unit_types->types.size()) return world::PlacementError::OutOfBounds;
  const world::PlacementRule rule = placement_rule(type);
  const world::Cell corner = footprint_cell(position.x, position.z, rule.footprint_x, rule.footprint_z);
  return world.placement_error(rule, slope_limit(type), corner);
}

namespace {

constexpr std::int64_t kCellUnits = 16;

// The centre of a footprint of (fx, fz) cells with corner `corner`, on its highest point.
FxVec3 footprint_centre(const world::World& world, world::Cell corner, std::uint32_t fx, std::uint32_t fz) {
  return {Fx::from_int(std::int64_t{corner.x} * kCellUnits + std::int64_t{fx} * 8),
          world.footprint_top(corner.x, corner.z, detail::side(fx), detail::side(fz)),
          Fx::from_int(std::int64_t{corner.z} * kCellUnits + std::int64_t{fz} * 8)};
}

// Visits the cells of the ring max(|dx|, |dz|) = d around `centre`, rows of increasing z, each of
// increasing x, until `take` accepts one.
template <typename Take>
std::optional<world::Cell> ring(world::Cell centre, std::int32_t d, const Take& take) {
  for (std::int64_t dz = -d; dz <= d; ++dz) {
    const bool edge = dz == -d || dz == d;
    for (std::int64_t dx = -d; dx <= d; dx += edge || dx == d || d == 0 ? 1 : 2 * std::int64_t{d}) {
      const world::Cell cell{zarn_base::saturate_cast<std::int32_t>(centre.x + dx),
                             zarn_base::saturate_cast<std::int32_t>(centre.z + dz)};
      if (take(cell)) return cell;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<bool> Sim::placement_cells(std::uint64_t type, const FxVec3& position) const {
  if (!unit_types || type >= unit_types->types.size()) return {};
  const world::PlacementRule rule = placement_rule(type);
  const std::int32_t slope = slope_limit(type);
  const world::Cell corner = footprint_cell(position.x, position.z, rule.footprint_x, rule.footprint_z);
  std::vector<bool> cells;
  cells.reserve(std::size_t{rule.footprint_x} * rule.footprint_z);
  for (std::int64_t z = 0; z < rule.footprint_z; ++z) {
    for (std::int64_t x = 0; x < rule.footprint_x; ++x) {
      const world::Cell cell{zarn_base::saturate_cast<std::int32_t>(corner.x + x),
                             zarn_base::saturate_cast<std::int32_t>(corner.z + z)};
      cells.push_back(!world.cell_placement_error(rule, slope, cell));
    }
  }
  if (std::ranges::all_of(cells, [](bool passes) { return passes; }) && world.placement_error(rule, slope, corner)) {
    cells.assign(cells.size(), false);
  }
  return cells;
}

std::optional<FxVec3> Sim::find_build_site(std::uint64_t type, const FxVec3& position, std::int32_t radius) const {
  if (!unit_types || type >= unit_types->types.size()) return std::nullopt;
  const world::PlacementRule rule = placement_rule(type);
  const std::int32_t slope = slope_limit(type);
  const world::Cell corner = footprint_cell(position.x, position.z, rule.footprint_x, rule.footprint_z);
  for (std::int32_t d = 0; d <= radius; ++d) {
    const std::optional<world::Cell> found =
        ring(corner, d, [&](world::Cell cell) { return !world.placement_error(rule, slope, cell); });
    if (found) return footprint_centre(world, *found, rule.footprint_x, rule.footprint_z);
  }
  return std::nullopt;
}

std::optional<world::Cell> Sim::clear_spot_where(world::Cell anchor, std::int32_t radius,
                                                 const std::function<bool(world::Cell)>& pred) const {
  const auto block_free = [&](world::Cell cell) {
    for (std::int32_t dz = -1; dz <= 1; ++dz) {
      for (std::int32_t dx = -1; dx <= 1; ++dx) {
        const world::Cell near{zarn_base::saturate_cast<std::int32_t>(std::int64_t{cell.x} + dx),
                               zarn_base::saturate_cast<std::int32_t>(std::int64_t{cell.z} + dz)};
        if (!pred(near)) return false;
      }
    }
    return true;
  };
  for (std::int32_t d = 1; d <= radius; ++d) {
    if (const std::optional<world::Cell> found = ring(anchor, d, block_free)) return found;
  }
  for (std::int32_t d = 1; d <= radius; ++d) {
    if (const std::optional<world::Cell> found = ring(anchor, d, pred)) return found;
  }
  return std::nullopt;
}

std::optional<FxVec3> Sim::clear_spot(unit::UnitId id, std::int32_t radius,
                                      std::span<const ReservedRect> reserved) const {
  const unit::Unit* walker = unit(id);
  if (walker == nullptr) return std::nullopt;
  const defs::UnitType& type = unit_types->types[walker->type_index];
  const std::uint32_t fx = type.footprint[0];
  const std::uint32_t fz = type.footprint[1];
  const std::int64_t half_x = fx / 2;
  const std::int64_t half_z = fz / 2;
  const world::Cell corner = footprint_cell(walker->position.x, walker->position.z, fx, fz);
  const world::Cell anchor{zarn_base::saturate_cast<std::int32_t>(corner.x + half_x),
                           zarn_base::saturate_cast<std::int32_t>(corner.z + half_z)};
  const bool flies = type.kind == defs::move_kind::kAircraft;
  const world::MoveSpec* spec = walker->type_index < move_specs.size() ? &move_specs[walker->type_index] : nullptr;
  const auto standable = [&](world::Cell q) {
    if (flies) {
      return world.in_map(q.x, q.z) && world.occupants()[world.index(q.x, q.z)].kind == world::OccupantKind::Free;
    }
    return spec != nullptr && world.passable(*spec, q);
  };
  const auto clear_of_reserved = [&](world::Cell q) {
    if (!standable(q)) return false;
    const std::int64_t x0 = q.x - half_x;
    const std::int64_t z0 = q.z - half_z;
    return std::ranges::none_of(reserved, [&](const ReservedRect& rect) {
      return x0 < std::int64_t{rect.x0} + rect.w && rect.x0 < x0 + fx && z0 < std::int64_t{rect.z0} + rect.h &&
             rect.z0 < z0 + fz;
    });
  };
  std::optional<world::Cell> found;
  if (!reserved.empty()) found = clear_spot_where(anchor, radius, clear_of_reserved);
  if (!found) found = clear_spot_where(anchor, radius, standable);
  if (!found) return std::nullopt;
  const world::Cell spot{zarn_base::saturate_cast<std::int32_t>(found->x - half_x),
                         zarn_base::saturate_cast<std::int32_t>(found->z - half_z)};
  return footprint_centre(world, spot, fx, fz);
}

}  // namespace zarn_sim::sim
