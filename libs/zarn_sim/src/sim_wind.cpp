#include <algorithm>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

std::int32_t wind_speed_argument(Fx wind_speed) noexcept {
  const std::int64_t value = (wind_speed * std::int64_t{3000}).floor();
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, 0x7FFFFFFF));
}

std::vector<unit::UnitId> Sim::change_wind() {
  const std::uint32_t first = rng.next_u32();
  const Fx fraction = Fx::from_raw(first >> 16);
  wind_speed = wind_min + (wind_max - wind_min) * fraction;
  const std::uint32_t second = rng.next_u32();
  wind_heading = static_cast<std::int32_t>(second & 0xFFFF);

  std::vector<unit::UnitId> generators;
  if (!unit_types) return generators;
  for (const auto& slot : slots.units) {
    if (!slot || slot->dead || slot->build_progress < Fx::from_int(1)) continue;
    if (slot->type_index >= unit_types->types.size()) continue;
    if (unit_types->types[slot->type_index].wind_make > Fx()) generators.push_back(slot->id());
  }
  for (const unit::UnitId& id : generators) tell_wind(id);
  return generators;
}

bool Sim::submerged_at(std::uint64_t type_index, const FxVec3& position) const noexcept {
  if (!unit_types || type_index >= unit_types->types.size()) return false;
  const defs::UnitType& type = unit_types->types[type_index];
  const Fx sea = world.sea_level();
  switch (type.kind) {
    case defs::move_kind::kGround:
    case defs::move_kind::kStructure:
      if (type.kind == defs::move_kind::kGround || !type.submerged) {
        const Fx height = type.model ? std::max(type.model->height, Fx::from_int(8)) : Fx::from_int(8);
        return position.y + height < sea;
      }
      if (position.y >= sea) return false;
      break;
    case defs::move_kind::kNaval:
      if (type.waterline <= Fx() || position.y - type.waterline >= sea) return false;
      break;
    default:
      return false;
  }
  return world.height_at(position.x, position.z) < sea;
}

}  // namespace zarn_sim::sim
