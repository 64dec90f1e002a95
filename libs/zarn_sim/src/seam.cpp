#include "zarn_sim/seam.hpp"

#include <algorithm>
#include <limits>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

void Seam::update_orders(Sim& sim, unit::UnitId unit) {
  const unit::Unit* found = sim.unit(unit);
  if (found == nullptr) return;
  sim.update_orders(unit.slot, unit.generation, sim.unit_types->types[found->type_index]);
}

void Seam::order_unit(Sim& sim, std::uint8_t player, unit::UnitId unit, const unit::Order& order, bool queue) {
  sim.order_unit(player, unit, order, queue);
}

std::uint32_t Seam::transfer_size(const Sim& sim, unit::UnitId unit) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(sim.transfer_size(unit.slot, unit.generation), std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace zarn_sim::sim
