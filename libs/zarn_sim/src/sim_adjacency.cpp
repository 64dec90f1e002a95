// The tick's adjacency refresh: buildings whose placed footprint changed, and their old and new
// neighbours, get their adjacency bonuses recomputed.
#include <algorithm>
#include <cstdlib>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

void Sim::refresh_adjacency() {
  if (!unit_types || !unit_types->any_adjacency) return;
  const auto& types = unit_types->types;
  const auto type_of = [&types](const unit::Unit& unit) -> const defs::UnitType& {
    if (unit.type_index >= types.size()) std::abort();  // types never shrink
    return types[unit.type_index];
  };

  std::vector<unit::Footprint> changed;
  std::vector<std::uint32_t> refresh;
  for (std::uint32_t slot = 0; slot < slots.units.size(); ++slot) {
    std::optional<unit::Unit>& held = slots.units[slot];
    if (!held) continue;
    unit::Unit& building = *held;
    const defs::UnitType& type = type_of(building);
    std::optional<unit::Footprint> current;
    if (type.kind == defs::move_kind::kStructure && building.build_progress >= Fx::from_int(1) && !building.dead &&
        !building.carrier && building.placement) {
      current = unit::Footprint{building.placement->first, building.placement->second, building.owner,
                                static_cast<std::int32_t>(type.footprint[0]),
                                static_cast<std::int32_t>(type.footprint[1])};
    }
    if (current == building.recorded_footprint) continue;
    if (building.recorded_footprint) changed.push_back(*building.recorded_footprint);
    if (current) changed.push_back(*current);
    building.recorded_footprint = current;
    refresh.push_back(slot);
  }
  if (refresh.empty()) return;

  if (seam) {
    for (const unit::Footprint& footprint : changed) {
      const std::vector<std::uint32_t> near = seam->touching(*this, footprint, std::nullopt);
      refresh.insert(refresh.end(), near.begin(), near.end());
    }
  }
  std::sort(refresh.begin(), refresh.end());
  refresh.erase(std::unique(refresh.begin(), refresh.end()), refresh.end());

  for (const std::uint32_t slot : refresh) {
    if (slot >= slots.units.size() || !slots.units[slot]) continue;
    unit::Unit& building = *slots.units[slot];
    if (!building.recorded_footprint || !seam) {
      building.adjacency.reset();
      continue;
    }
    const unit::Footprint footprint = *building.recorded_footprint;
    std::optional<unit::Adjacency> taken =
        seam->adjacency_taken(*this, type_of(building), &building, footprint.owner, footprint, slot);
    if (slots.units[slot]) slots.units[slot]->adjacency = std::move(taken);
  }
}

}  // namespace zarn_sim::sim
