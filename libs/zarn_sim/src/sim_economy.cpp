// The tick's economy: storage, production, upkeep and power, targeting upgrades, overflow passed to
// team-mates, and the per-second figures.
#include <algorithm>
#include <cstdlib>

#include "economy_internal.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

constexpr Fx kOne = Fx::from_int(1);
constexpr std::int64_t kTicksPerSecond = 30;

// What a player offers his team: the stock above his threshold, when he shares that resource.
Fx overflow(bool shares, const std::optional<Fx>& keep, Fx cap, Fx stock) {
  if (!shares) return Fx();
  Fx threshold = cap;
  if (keep && std::max(*keep, Fx()) < cap) threshold = std::max(*keep, Fx());
  return stock < threshold ? Fx() : stock - threshold;
}

bool living_finished(const unit::Unit& unit) { return !unit.dead && unit.build_progress >= kOne; }

}  // namespace

void Sim::run_economy() {
  const std::size_t count = players.size();
  if (!unit_types) std::abort();  // a battle always has its types
  const auto& types = unit_types->types;
  const auto type_of = [&types](const unit::Unit& unit) -> const defs::UnitType& {
    if (unit.type_index >= types.size()) std::abort();  // types never shrink
    return types[unit.type_index];
  };

  // 1. Caps start at the base storage.
  std::vector<Fx> metal_cap(count);
  std::vector<Fx> energy_cap(count);
  for (std::size_t p = 0; p < count; ++p) {
    metal_cap[p] = players[p].economy.base_metal_storage;
    energy_cap[p] = players[p].economy.base_energy_storage;
  }

  // 2. Riders of a transport, or of a carrier that is gone, are idle.
  std::vector<std::uint32_t> idle;
  for (std::uint32_t slot = 0; slot < slots.units.size(); ++slot) {
    const std::optional<unit::Unit>& rider = slots.units[slot];
    if (!rider || !rider->carrier) continue;
    const unit::Unit* carrier = unit(*rider->carrier);
    if (carrier == nullptr || type_of(*carrier).capacity != 0) idle.push_back(slot);
  }
  const auto is_idle = [&idle](std::uint32_t slot) { return std::binary_search(idle.begin(), idle.end(), slot); };

  // 3. Storage and energy production.
  for (std::uint32_t slot = 0; slot < slots.units.size(); ++slot) {
    std::optional<unit::Unit>& held = slots.units[slot];
    if (!held || !living_finished(*held) || held->owner >= count) continue;
    unit::Unit& maker = *held;
    const defs::UnitType& type = type_of(maker);
    metal_cap[maker.owner] += type.metal_storage;
    energy_cap[maker.owner] += type.energy_storage;
    if (is_idle(slot) || frame < maker.start_frame) {
      maker.powered = false;
      continue;
    }
    Fx made = maker.boost ? maker.boost->energy_make : type.energy_make;
    if (type.wind_make > Fx()) made += Fx::from_raw(std::min(wind_speed, type.wind_make).raw() / kTicksPerSecond);
    if (type.tidal_make > Fx()) made += Fx::from_raw((type.tidal_make * tidal_strength).raw() / kTicksPerSecond);
    if (maker.active && type.energy_use < Fx()) made = made - type.energy_use;
    made = detail::with_resources(detail::with_bonus(made, maker.adjacency ? maker.adjacency->energy_make : Fx()),
                                  mutators.resources);
    unit::Economy& economy = players[maker.owner].economy;
    economy.energy += made;
    economy.tick_energy_made += made;
  }

  // 4. Upkeep, power and metal, greedily in slot order.
  std::uint64_t targeting = 0;
  for (std::uint32_t slot = 0; slot < slots.units.size(); ++slot) {
    std::optional<unit::Unit>& held = slots.units[slot];
    if (!held || !living_finished(*held) || held->owner >= count) continue;
    unit::Unit& worker = *held;
    if (is_idle(slot) || frame < worker.start_frame) continue;
    const defs::UnitType& type = type_of(worker);
    const Fx boost_upkeep = worker.boost ? worker.boost->energy_upkeep : Fx();
    const auto running_upkeep = [&] {
      Fx upkeep = std::max(type.energy_use, Fx());
      if (type.energy_use > Fx()) {
        upkeep = detail::with_bonus(upkeep, worker.adjacency ? worker.adjacency->energy_use : Fx());
      }
      upkeep += boost_upkeep;
      const std::optional<defs::Shield>& shield = worker.boost ? worker.boost->shield : type.shield;
      if (shield) upkeep += shield->energy_per_tick;
      return upkeep;
    };
    Fx upkeep;
    bool running = true;
    if (worker.active) {
      upkeep = running_upkeep();
    } else if (type.def.on_offable || type.energy_use != Fx()) {
      upkeep = boost_upkeep;
      running = false;
    } else {
      upkeep = running_upkeep();
    }
    unit::Economy& economy = players[worker.owner].economy;
    const bool powered = upkeep == Fx() || economy.energy >= upkeep;
    if (!powered) running = false;
    economy.tick_energy_wanted += upkeep;
    worker.powered = powered;
    if (upkeep.raw() >= 1 && powered) {
      economy.energy -= upkeep;
      economy.tick_energy_used += upkeep;
    }
    if (powered && type.def.is_targeting_upgrade && (worker.active || !type.def.on_offable) && worker.owner < 64) {
      targeting |= std::uint64_t{1} << worker.owner;
    }
    Fx metal = worker.boost ? worker.boost->metal_make : type.metal_make;
    if (running) {
      if (type.extraction > Fx() && worker.placement) {
        metal += detail::extracted(type.extraction,
                                   detail::metal_under(world, *worker.placement, type.footprint[0], type.footprint[1]));
      }
      if (type.metal_maker > Fx()) metal += type.metal_maker;
    }
    metal = detail::with_resources(detail::with_bonus(metal, worker.adjacency ? worker.adjacency->metal_make : Fx()),
                                   mutators.resources);
    economy.metal += metal;
    economy.tick_metal_made += metal;
  }

  // 5. Targeting upgrades.
  for (std::size_t p = 0; p < count; ++p) players[p].targeting_upgrade = p < 64 && ((targeting >> p) & 1u) != 0;

  // 6. What each player offers his team, from the stocks as they stand now.
  std::vector<std::pair<Fx, Fx>> offered(count);
  for (std::size_t p = 0; p < count; ++p) {
    const unit::Player& player = players[p];
    offered[p] = {overflow(player.sharing.share_metal, player.sharing.keep_metal, metal_cap[p], player.economy.metal),
                  overflow(player.sharing.share_energy, player.sharing.keep_energy, energy_cap[p],
                           player.economy.energy)};
  }

  // 7. Sharing with team-mates in player order, as far as their storage has room.
  const Fx least = Fx::from_raw(1);
  for (std::size_t giver = 0; giver < count; ++giver) {
    const auto [metal_offer, energy_offer] = offered[giver];
    if (metal_offer < least && energy_offer < least) continue;
    Fx metal_left = metal_offer;
    Fx energy_left = energy_offer;
    for (std::size_t taker = 0; taker < count; ++taker) {
      if (taker == giver || players[taker].team != players[giver].team || players[taker].out) continue;
      if (metal_left < least && energy_left < least) break;
      unit::Economy& economy = players[taker].economy;
      const Fx metal_room = std::max(metal_cap[taker] - economy.metal, Fx());
      const Fx energy_room = std::max(energy_cap[taker] - economy.energy, Fx());
      const Fx metal_given = std::min(metal_left, metal_room);
      const Fx energy_given = std::min(energy_left, energy_room);
      economy.metal += metal_given;
      economy.energy += energy_given;
      metal_left -= metal_given;
      energy_left -= energy_given;
    }
    unit::Economy& economy = players[giver].economy;
    economy.metal -= metal_offer - metal_left;
    economy.energy -= energy_offer - energy_left;
  }

  // 8. Storage, clamps, totals and the per-second figures.
  for (std::size_t p = 0; p < count; ++p) {
    unit::Player& player = players[p];
    unit::Economy& economy = player.economy;
    economy.metal_storage = metal_cap[p];
    economy.energy_storage = energy_cap[p];
    economy.metal = std::max(std::min(economy.metal, metal_cap[p]), Fx());
    economy.energy = std::max(std::min(economy.energy, energy_cap[p]), Fx());
    if (player.cheat_switches.flags[2]) {
      economy.metal = metal_cap[p];
      economy.energy = energy_cap[p];
    }
    player.metal_made += economy.tick_metal_made;
    player.energy_made += economy.tick_energy_made;
    player.metal_spent += economy.tick_metal_used;
    player.energy_spent += economy.tick_energy_used;
    economy.metal_income = economy.tick_metal_made * kTicksPerSecond;
    economy.energy_income = economy.tick_energy_made * kTicksPerSecond;
    economy.metal_expense = economy.tick_metal_used * kTicksPerSecond;
    economy.energy_expense = economy.tick_energy_used * kTicksPerSecond;
    economy.metal_wanted = economy.tick_metal_wanted * kTicksPerSecond;
    economy.energy_wanted = economy.tick_energy_wanted * kTicksPerSecond;
    economy.tick_metal_used = Fx();
    economy.tick_energy_used = Fx();
    economy.tick_metal_wanted = Fx();
    economy.tick_energy_wanted = Fx();
  }
}

}  // namespace zarn_sim::sim
