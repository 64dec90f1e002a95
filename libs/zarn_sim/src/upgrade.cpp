#include "zarn_sim/upgrade.hpp"

#include <algorithm>
#include <variant>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim::upgrade {

namespace {

bool allowed(const Sim& sim, std::uint64_t type_index) {
  if (type_index >= sim.unit_types->types.size()) return false;
  return !sim.allowed_types || (type_index < sim.allowed_types->size() && (*sim.allowed_types)[type_index]);
}

// The self work's metal price and total work: the enhancement's (0 and 1 for an unknown one) or
// the target type's full price.
struct Price {
  Fx metal;
  std::uint64_t total = 1;
};

Price price_of(const Sim& sim, const unit::Unit& unit, const unit::SelfWork& work) {
  const auto& types = sim.unit_types->types;
  if (const auto* index = std::get_if<std::uint16_t>(&work.job)) {
    const auto& options = types[unit.type_index].enhancements;
    if (*index >= options.size()) return {};
    return {options[*index].metal_cost, options[*index].build_cost};
  }
  const std::uint64_t target = std::get<std::uint64_t>(work.job);
  if (target >= types.size()) return {};
  return {types[target].metal_cost, types[target].build_cost};
}

}  // namespace

std::optional<std::uint64_t> next_upgrade(const Sim& sim, unit::UnitId id) {
  const unit::Unit* u = sim.unit(id);
  if (u == nullptr || u->type_index >= sim.unit_types->types.size()) return std::nullopt;
  const std::optional<std::uint64_t> next = sim.unit_types->types[u->type_index].upgrades_to;
  if (!next || !allowed(sim, *next)) return std::nullopt;
  return next;
}

bool can_upgrade_into(const Sim& sim, unit::UnitId id, std::uint64_t type_index) {
  const unit::Unit* u = sim.unit(id);
  if (u == nullptr || !allowed(sim, type_index)) return false;
  const std::vector<std::uint64_t> chain = sim.unit_types->upgrade_chain(u->type_index);
  return std::find(chain.begin(), chain.end(), type_index) != chain.end();
}

bool room_to_become(const Sim& sim, unit::UnitId id, std::uint64_t type_index) {
  const unit::Unit* u = sim.unit(id);
  if (u == nullptr || type_index >= sim.unit_types->types.size()) return false;
  const defs::UnitType& now = sim.unit_types->types[u->type_index];
  const defs::UnitType& next = sim.unit_types->types[type_index];
  const bool takes_cells = next.kind == defs::move_kind::kStructure && !next.def.malformed;
  if (!u->placement || !takes_cells || next.footprint == now.footprint) return true;
  const world::World& world = sim.world;
  const auto [fx, fz] = next.footprint;
  const world::Cell anchor = world::World::pos_to_anchor(u->position, fx, fz);
  const std::int64_t x0 = std::int64_t{anchor.x} - fx / 2;
  const std::int64_t z0 = std::int64_t{anchor.z} - fz / 2;
  const auto occupants = world.occupants();
  const auto yards = world.yards();
  const auto voids = world.void_cells();
  for (std::int64_t z = z0; z < z0 + fz; ++z) {
    for (std::int64_t x = x0; x < x0 + fx; ++x) {
      if (!world.in_map(x, z)) return false;
      const std::size_t i = world.index(x, z);
      if (i < voids.size() && voids[i] != 0) return false;
      const world::Occupant& held = occupants[i];
      if (held.kind == world::OccupantKind::Feature) return false;
      if (held.kind == world::OccupantKind::Unit && held.id != id.slot) return false;
      if (yards[i] && *yards[i] != id.slot) return false;
    }
  }
  return true;
}

std::optional<SelfWorkProgress> self_work_progress(const Sim& sim, unit::UnitId id) {
  const unit::Unit* u = sim.unit(id);
  if (u == nullptr || !u->self_work) return std::nullopt;
  const unit::SelfWork& work = *u->self_work;
  SelfWorkProgress out;
  std::uint64_t total = 1;
  const auto& types = sim.unit_types->types;
  if (const auto* index = std::get_if<std::uint16_t>(&work.job)) {
    out.enhancement = *index;
    const auto& options = types[u->type_index].enhancements;
    if (*index < options.size()) total = options[*index].build_cost;
  } else {
    out.upgrading = true;
    out.target_type = std::get<std::uint64_t>(work.job);
    if (out.target_type < types.size()) total = types[out.target_type].build_cost;
  }
  const unsigned __int128 done = std::min(work.work_done, total);
  const unsigned __int128 progress = done * 65536 / std::max<std::uint64_t>(total, 1);
  out.progress = static_cast<std::uint64_t>(
      std::min<unsigned __int128>(progress, static_cast<unsigned __int128>(fixed::kFxClampMax)));
  return out;
}

void cancel_self_work(Sim& sim, unit::UnitId id) {
  unit::Unit* u = sim.unit(id);
  if (u == nullptr || !u->self_work) return;
  const unit::SelfWork work = *u->self_work;
  u->self_work.reset();
  if (u->owner >= sim.players.size()) return;
  const Price price = price_of(sim, *u, work);
  const std::uint64_t done = std::min(work.work_done, price.total);
  const __int128 paid = static_cast<__int128>(price.metal.raw()) * done / std::max<std::uint64_t>(price.total, 1);
  const Fx refund = std::max(Fx::from_raw(fixed::detail::clamp_raw(paid)) - work.waived_metal, Fx());
  unit::Economy& economy = sim.players[u->owner].economy;
  economy.metal = std::min(economy.metal + refund, std::max(economy.metal, economy.metal_storage));
}

}  // namespace zarn_sim::sim::upgrade
