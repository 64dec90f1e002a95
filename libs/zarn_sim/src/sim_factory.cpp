// Factories: stopping the unit a factory is building, with the refund of what it cost so far.
#include <algorithm>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

void Sim::cancel_production(std::uint32_t slot, std::uint32_t generation) {
  const unit::UnitId id{slot, generation};
  unit::Unit* factory = unit(id);
  if (factory == nullptr || !factory->work_target) return;
  const unit::UnitId target = *factory->work_target;
  unit::Unit* product = unit(target);
  if (product == nullptr || product->built_by != id || product->dead ||
      product->build_progress >= Fx::from_int(1)) {
    return;
  }
  const defs::UnitType& type = unit_types->types[product->type_index];
  Fx paid = type.metal_cost;
  if (type.build_cost != 0) {
    const __int128 product_raw = static_cast<__int128>(type.metal_cost.raw()) * product->work_done;
    paid = Fx::from_raw(fixed::detail::clamp_raw(product_raw / static_cast<__int128>(type.build_cost)));
  }
  const Fx refund = std::max(Fx(), paid - product->waived_metal) + product->held_back_metal;
  if (product->owner < players.size()) {
    unit::Economy& economy = players[product->owner].economy;
    economy.metal = std::min(economy.metal + refund, std::max(economy.metal, economy.metal_storage));
  }
  product->dead = true;
  product->death_handled = true;
  product->quiet_removal = true;
  product->held_back_metal = Fx();

  factory = unit(id);
  if (factory == nullptr) return;
  factory->work_target.reset();
  factory->work_target_flag = 0;
  if (factory->script) start_script(slot, generation, "StopBuilding", {});
}

}  // namespace zarn_sim::sim
