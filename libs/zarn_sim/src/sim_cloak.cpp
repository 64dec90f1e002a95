// Cloaking: the owner pays for it every tick, and enemies close enough detect the cloaked unit.
#include <cstdlib>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

constexpr Fx kLeastCloakDistance = Fx::from_int(8);
constexpr Fx kQueryMargin = Fx::from_int(48);

unsigned __int128 square(std::int64_t v) {
  const unsigned __int128 magnitude = v < 0 ? static_cast<unsigned __int128>(-static_cast<__int128>(v))
                                            : static_cast<unsigned __int128>(v);
  return magnitude * magnitude;
}

// a + b, sticking at the largest value.
unsigned __int128 saturating_sum(unsigned __int128 a, unsigned __int128 b) {
  const unsigned __int128 sum = a + b;
  return sum < a ? ~static_cast<unsigned __int128>(0) : sum;
}

}  // namespace

void Sim::update_cloak(unit::UnitId id) {
  unit::Unit* cloaker = unit(id);
  if (cloaker == nullptr) return;
  if (!unit_types || cloaker->type_index >= unit_types->types.size()) std::abort();  // types never shrink
  if (cloaker->owner >= players.size()) std::abort();  // units belong to players
  const defs::UnitType& type = unit_types->types[cloaker->type_index];
  const bool was = cloaker->cloaked;
  if (!cloaker->wants_cloak || frame < cloaker->decloaked_until) {
    cloaker->cloaked = false;
    if (was) events.push_back(events::SimEvent::CloakChanged{0, id});
    return;
  }
  const std::optional<unit::CloakCosts> costs = cloaker->cloak_costs(type);
  const Fx still = costs ? costs->still_cost : Fx();
  const Fx moving = costs ? costs->moving_cost : Fx();
  const Fx distance = costs ? std::max(costs->min_distance, kLeastCloakDistance) : kLeastCloakDistance;
  const Fx cost = Fx::from_raw(((moving > Fx() && cloaker->speed != Fx()) ? moving : still).raw() / 30);

  unit::Economy& economy = players[cloaker->owner].economy;
  economy.tick_energy_wanted += cost;
  const bool enough = economy.energy >= cost;
  if (enough) {
    economy.energy -= cost;
    economy.tick_energy_used += cost;
  }

  const FxVec3 centre = cloaker->position;
  const std::uint8_t owner = cloaker->owner;
  std::vector<std::uint32_t> found = std::move(query_scratch);
  if (seam) {
    seam->query_units(*this, centre, distance + kQueryMargin, found);
  } else {
    found.clear();
    for (std::uint32_t slot = 0; slot < slots.units.size(); ++slot) {
      if (slots.units[slot]) found.push_back(slot);
    }
  }
  std::uint64_t mask = 0;
  for (const std::uint32_t slot : found) {
    if (slot >= slots.units.size() || !slots.units[slot]) continue;
    const unit::Unit& other = *slots.units[slot];
    if (other.dead || other.owner == owner || other.owner >= 64) continue;
    if (other.owner < players.size() && players[other.owner].team == players[owner].team) continue;
    if (other.type_index >= unit_types->types.size()) std::abort();
    const Fx reach = distance + unit_types->types[other.type_index].radius;
    const unsigned __int128 apart =
        saturating_sum(square((other.position.x - centre.x).raw()), square((other.position.z - centre.z).raw()));
    if (square(reach.raw()) >= apart) mask |= std::uint64_t{1} << other.owner;
  }
  query_scratch = std::move(found);

  if (unit::Unit* still_there = unit(id)) {
    still_there->cloaked = enough;
    still_there->detected_by = mask;
  }
  if (enough != was) events.push_back(events::SimEvent::CloakChanged{static_cast<std::uint8_t>(enough ? 1 : 0), id});
}

}  // namespace zarn_sim::sim
