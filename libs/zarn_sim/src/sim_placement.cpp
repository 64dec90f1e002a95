// Placement questions of the state: where a structure of a unit type may stand.
#include <algorithm>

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

}  // namespace zarn_sim::sim
