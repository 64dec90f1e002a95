#include <algorithm>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

void Sim::set_health(unit::UnitId id, Fx health) {
  unit::Unit* found = unit(id);
  if (!found) return;
  Fx most = found->boost ? found->boost->max_health : Fx();
  if (!found->boost) {
    if (!unit_types || found->type_index >= unit_types->types.size()) return;
    most = unit_types->types[found->type_index].max_health;
  }
  found->health = std::min(std::max(health, Fx::from_int(1)), most);
}

void Sim::set_active(unit::UnitId id) {
  unit::Unit* found = unit(id);
  if (!found || !found->active) return;
  found->active = false;
  if (found->script) found->script->start("Deactivate", {}, 0, 0);
}

std::optional<std::uint64_t> Sim::wreck_type(std::size_t feature) const {
  if (feature >= features.size() || !features[feature].present) return std::nullopt;
  const auto entry = wreck_units.find(features[feature].kind);
  if (entry == wreck_units.end()) return std::nullopt;
  return entry->second;
}

}  // namespace zarn_sim::sim
