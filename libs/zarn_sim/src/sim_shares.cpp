#include <algorithm>
#include <utility>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

void Sim::share_resources() {
  for (unit::Player& player : players) {
    unit::Economy& economy = player.economy;
    economy.last_metal_demand = std::exchange(economy.metal_demand, Fx());
    economy.last_energy_demand = std::exchange(economy.energy_demand, Fx());
    // A resource nobody asked for in the last tick does not limit the share.
    Fx share = Fx::from_int(1);
    if (economy.last_metal_demand > Fx()) share = std::min(economy.metal / economy.last_metal_demand, share);
    if (economy.last_energy_demand > Fx()) share = std::min(economy.energy / economy.last_energy_demand, share);
    economy.share = std::max(share, Fx());
    economy.tick_metal_made = Fx();
    economy.tick_energy_made = Fx();
  }
}

void Sim::repair_flows() {
  const WayStats before = way_stats;
  flow_cache.repair_step(world, frame, way_stats, parallel);
  const std::uint64_t repaired = way_stats.flow_repairs - before.flow_repairs;
  if (repaired == 0) return;
  const std::uint64_t spent = way_stats.flow_micros - before.flow_micros;
  profile.counters[StepProfile::kFlowRepairs] += repaired;
  profile.counters[StepProfile::kFlowRepairUs] += spent;
  profile.counters[StepProfile::kFlowFieldUs] += spent;
}

}  // namespace zarn_sim::sim
