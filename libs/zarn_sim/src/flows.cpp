#include "zarn_sim/flows.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <variant>

#include "economy_internal.hpp"
#include "sim_internal.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::flows {

namespace {

constexpr std::int64_t kTicksPerSecond = 30;
constexpr Fx kOne = Fx::from_int(1);

const defs::UnitType& type_at(const sim::Sim& sim, std::uint64_t index) {
  if (!sim.unit_types || index >= sim.unit_types->types.size()) std::abort();  // callers pass known types
  return sim.unit_types->types[index];
}

Fx per_second(Fx per_tick) { return per_tick * kTicksPerSecond; }

// rate x 30 x cost / ticks in 128 bits, truncated, clamped (a product past 128 bits clamps too).
Fx paid_per_second(std::uint64_t rate, Fx cost, std::uint64_t ticks) {
  __int128 product = 0;
  if (__builtin_mul_overflow(static_cast<__int128>(rate) * kTicksPerSecond, static_cast<__int128>(cost.raw()),
                             &product)) {
    return Fx::from_raw(cost < Fx() ? fixed::kFxClampMin : fixed::kFxClampMax);
  }
  return Fx::from_raw(fixed::detail::clamp_raw(product / static_cast<__int128>(std::max<std::uint64_t>(ticks, 1))));
}

// A builder's work a tick: its raw work rate, half as much again for a commander with the first
// perk, times the build-speed mutator.
std::uint64_t work_rate(const sim::Sim& sim, const unit::Unit& builder, const defs::UnitType& type) {
  const Fx rate = builder.boost ? builder.boost->work_rate : type.work_rate;
  const unit::Player* owner = builder.owner < sim.players.size() ? &sim.players[builder.owner] : nullptr;
  const std::uint64_t work =
      sim::detail::perk_work_rate(owner, type, rate > Fx() ? static_cast<std::uint64_t>(rate.raw()) : 0);
  std::uint64_t scaled = 0;
  if (__builtin_mul_overflow(work, std::max<std::uint64_t>(sim.mutators.build_speed, 1), &scaled)) {
    scaled = std::numeric_limits<std::uint64_t>::max();
  }
  return scaled;
}

bool switched_on(const unit::Unit& unit, const defs::UnitType& type) { return unit.active || !type.def.on_offable; }

}  // namespace

Flows& Flows::operator+=(const Flows& other) {
  metal_made += other.metal_made;
  metal_used += other.metal_used;
  energy_made += other.energy_made;
  energy_used += other.energy_used;
  return *this;
}

Flows flows_of(const sim::Sim& sim, std::uint64_t type_index, const unit::Boost* boost, bool in_use, bool powered,
               std::optional<std::pair<std::int32_t, std::int32_t>> placement, const unit::Adjacency* adjacency) {
  const defs::UnitType& type = type_at(sim, type_index);
  Fx made = boost ? boost->energy_make : type.energy_make;
  if (type.wind_make > Fx()) made += Fx::from_raw(std::min(sim.wind_speed, type.wind_make).raw() / kTicksPerSecond);
  if (type.tidal_make > Fx()) made += Fx::from_raw((sim.tidal_strength * type.tidal_make).raw() / kTicksPerSecond);
  Fx metal = boost ? boost->metal_make : type.metal_make;
  Fx used;
  const auto running = [&] {
    if (!in_use) {
      if (powered && boost) used = boost->energy_upkeep;
      return false;
    }
    Fx upkeep = type.energy_use;
    if (upkeep < Fx()) {
      made = made - upkeep;
      upkeep = Fx();
    }
    if (!powered) return false;
    if (adjacency) upkeep = sim::detail::with_bonus(upkeep, adjacency->energy_use);
    used = upkeep;
    if (boost) used += boost->energy_upkeep;
    const std::optional<defs::Shield>& shield = boost ? boost->shield : type.shield;
    if (shield) used += shield->energy_per_tick;
    return true;
  };
  if (running()) {
    if (type.extraction.raw() >= 1 && placement) {
      metal += sim::detail::extracted(
          type.extraction, sim::detail::metal_under(sim.world, *placement, type.footprint[0], type.footprint[1]));
    }
    if (type.metal_maker > Fx()) metal += type.metal_maker;
  }
  if (adjacency) {
    made = sim::detail::with_bonus(made, adjacency->energy_make);
    metal = sim::detail::with_bonus(metal, adjacency->metal_make);
  }
  made = sim::detail::with_resources(made, sim.mutators.resources);
  metal = sim::detail::with_resources(metal, sim.mutators.resources);
  return {per_second(metal), Fx(), per_second(made), per_second(used)};
}

Flows own_flows(const sim::Sim& sim, const unit::Unit& unit) {
  Flows flows;
  if (unit.dead || sim.frame < unit.start_frame) return flows;
  const defs::UnitType& type = type_at(sim, unit.type_index);
  const bool complete = unit.build_progress >= kOne;
  const unit::Boost* boost = unit.boost ? &*unit.boost : nullptr;
  const unit::Adjacency* adjacency = unit.adjacency ? &*unit.adjacency : nullptr;
  if (complete) {
    const bool in_use = unit.active || (!type.def.on_offable && type.energy_use == Fx());
    flows = flows_of(sim, unit.type_index, boost, in_use, unit.powered, unit.placement, adjacency);
  }
  const std::optional<defs::RemoteView>& view = boost ? boost->remote_view : type.remote_view;
  if (unit.remote_viewing && view) flows.energy_used += per_second(view->energy_per_tick);
  if (unit.wants_cloak && !unit.carrier) {
    if (const auto costs = unit.cloak_costs(type)) {
      flows.energy_used += (costs->moving_cost > Fx() && unit.speed != Fx()) ? costs->moving_cost : costs->still_cost;
    }
  }
  if (!complete || unit.carrier) return flows;

  if (unit.work_target) {
    const unit::Unit* target = sim.unit(*unit.work_target);
    const bool reclaiming = target != nullptr && target->completed && target->reclaimed_at &&
                            (*target->reclaimed_at > UINT64_MAX - 30 || sim.frame < *target->reclaimed_at + 30);
    if (target != nullptr && !target->dead && !target->carrier && target->build_progress < kOne && !reclaiming) {
      const defs::UnitType& built = type_at(sim, target->type_index);
      Fx metal = built.metal_cost;
      Fx energy = built.energy_cost;
      if (adjacency) {
        metal = sim::detail::with_bonus(metal, adjacency->build_metal);
        energy = sim::detail::with_bonus(energy, adjacency->build_energy);
      }
      const std::uint64_t rate = work_rate(sim, unit, type);
      flows.metal_used += paid_per_second(rate, metal, built.build_cost);
      flows.energy_used += paid_per_second(rate, energy, built.build_cost);
    }
  }

  if (unit.in_build_stance && unit.work_target && !unit.orders.empty()) {
    if (const auto* raise = std::get_if<unit::Order::Resurrect>(&unit.orders.front())) {
      const auto wreck = sim.wreck_type(static_cast<std::size_t>(std::min<std::uint64_t>(raise->feature, SIZE_MAX)));
      const bool allowed = wreck && (!sim.allowed_types ||
                                     (*wreck < sim.allowed_types->size() && (*sim.allowed_types)[*wreck]));
      if (allowed && *wreck < sim.unit_types->types.size()) {
        const defs::UnitType& raised = sim.unit_types->types[*wreck];
        const std::uint64_t ticks = std::max<std::uint64_t>(raised.build_cost, 1);
        if (sim.features[raise->feature].resurrect_work < ticks) {
          flows.energy_used += paid_per_second(work_rate(sim, unit, type), raised.energy_cost, ticks);
        }
      }
    }
  }

  if (unit.stockpile <= 9 && switched_on(unit, type) && sim.weapon_types) {
    const defs::WeaponSlots& weapons = boost ? boost->weapons : type.weapons;
    for (const defs::WeaponSlot& slot : weapons) {
      if (!slot || *slot >= sim.weapon_types->types.size()) continue;
      const defs::WeaponType& weapon = sim.weapon_types->types[*slot];
      if (!weapon.def.stockpile) continue;
      Fx metal = weapon.metal_per_shot;
      Fx energy = weapon.energy_per_shot;
      if (adjacency) {
        metal = sim::detail::with_bonus(metal, adjacency->build_metal);
        energy = sim::detail::with_bonus(energy, adjacency->build_energy);
      }
      const std::int64_t ticks = std::max<std::int64_t>(weapon.reload_ticks, 1);
      flows.metal_used += metal.mul_div(kTicksPerSecond, ticks);
      flows.energy_used += energy.mul_div(kTicksPerSecond, ticks);
      break;
    }
  }
  return flows;
}

Flows unit_flows(const sim::Sim& sim, const unit::Unit& unit) {
  if (unit.carrier) return {};
  Flows flows = own_flows(sim, unit);
  if (type_at(sim, unit.type_index).capacity != 0) return flows;
  for (const unit::UnitId passenger : unit.passengers) {
    const unit::Unit* rider = sim.unit(passenger);
    if (rider != nullptr && rider->carrier == unit.id()) flows += own_flows(sim, *rider);
  }
  return flows;
}

Flows type_flows_beside(const sim::Sim& sim, std::uint64_t type_index, const fixed::FxVec3& position,
                        std::uint8_t owner) {
  const defs::UnitType& type = type_at(sim, type_index);
  const std::optional<unit::Adjacency> adjacency =
      sim.seam ? sim.seam->adjacency_preview(sim, type_index, position, owner) : std::nullopt;
  const auto corner = [](Fx centre, std::uint32_t cells) {
    const Fx edge = centre - Fx::from_int(8) * static_cast<std::int64_t>(cells) + Fx::from_raw(fixed::kFxOneRaw / 2);
    const std::int64_t units = edge.floor();
    const std::int64_t cell = units / 16 - ((units % 16 != 0 && units < 0) ? 1 : 0);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(cell, INT32_MIN, INT32_MAX));
  };
  return flows_of(sim, type_index, nullptr, true, true,
                  std::pair{corner(position.x, type.footprint[0]), corner(position.z, type.footprint[1])},
                  adjacency ? &*adjacency : nullptr);
}

}  // namespace zarn_sim::flows
