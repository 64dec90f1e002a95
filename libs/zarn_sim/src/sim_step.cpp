#include <chrono>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kWindTicks = 240;
constexpr std::uint64_t kVisionTicks = 6;
constexpr std::uint64_t kInterceptorTicks = 5;

// Microseconds from `from` to `to`; 0 when the clock went backwards.
std::uint64_t micros(Clock::time_point from, Clock::time_point to) {
  const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
  return spent > 0 ? static_cast<std::uint64_t>(spent) : 0;
}

std::uint64_t nanos(Clock::time_point from, Clock::time_point to) {
  const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
  return spent > 0 ? static_cast<std::uint64_t>(spent) : 0;
}

}  // namespace

void Sim::step(std::span<const Command> commands) {
  auto& counters = profile.counters;
  frame += 1;
  path_budget = kPathBudget;
  if (!way_memo.empty()) way_memo.clear();
  flow_demand.clear();

  for (const Command& command : commands) apply(command);
  if (frame % kWindTicks == 0) change_wind();
  share_resources();
  if (seam) seam->rebuild_unit_grid(*this);

  const Clock::time_point vision_start = Clock::now();
  if (frame % kVisionTicks == 1) rebuild_vision();
  const Clock::time_point vision_end = Clock::now();
  counters[StepProfile::kVisionUs] += micros(vision_start, vision_end);

  repair_flows();
  orders_pass_units();
  plan_ways();
  pace_formations();
  move_ground_units();
  combat_pass_units();
  const Clock::time_point scripts_start = Clock::now();
  run_scripts();
  const Clock::time_point crowd_start = Clock::now();
  counters[StepProfile::kScriptsNs] += nanos(scripts_start, crowd_start);
  counters[StepProfile::kPlanToCrowdUs] += micros(vision_end, crowd_start);

  crowd_units();
  const Clock::time_point shields_start = Clock::now();
  counters[StepProfile::kCrowdUs] += micros(crowd_start, shields_start);

  if (seam) {
    seam->update_shields(*this);
    if (frame % kInterceptorTicks == 0) seam->run_interceptors(*this);
    seam->fly_projectiles(*this);
    seam->hit_projectiles(*this);
    seam->burn_features(*this);
    seam->heal_and_harm(*this);
    seam->update_drones(*this);
  }
  const Clock::time_point decay_start = Clock::now();
  counters[StepProfile::kShieldsToDronesUs] += micros(shields_start, decay_start);

  if (seam) {
    seam->decay_and_defeat(*this);
    seam->process_deaths(*this);
    seam->run_unit_scripts(*this);
    seam->mission_waves(*this);
    seam->mission_end(*this);
  }
  const Clock::time_point adjacency_start = Clock::now();
  counters[StepProfile::kDecayToMissionUs] += micros(decay_start, adjacency_start);

  refresh_adjacency();
  run_economy();
  if (seam) seam->statistics_and_removal(*this);
  counters[StepProfile::kAdjacencyToEndUs] += micros(adjacency_start, Clock::now());
  counters[StepProfile::kTicks] += 1;
}

}  // namespace zarn_sim::sim
