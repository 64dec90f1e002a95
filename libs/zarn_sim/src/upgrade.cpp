#include "zarn_sim/upgrade.hpp"

#include <algorithm>
#include <deque>
#include <string_view>
#include <vector>
#include <variant>

#include "zarn_sim/drones.hpp"
#include "zarn_sim/enhance.hpp"
#include "zarn_sim/perks.hpp"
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

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? UINT64_MAX : out;
}

Fx clamp_product(Fx value, std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return Fx();
  return Fx::from_raw(
      fixed::detail::clamp_raw(static_cast<__int128>(value.raw()) * static_cast<__int128>(part) / whole));
}

// cost x max(0, 1.0 + modifier), the product shifted right by 16 and clamped.
Fx adjusted(Fx cost, Fx modifier) {
  const Fx factor = std::max(Fx::from_int(1) + modifier, Fx());
  return Fx::from_raw(fixed::detail::clamp_raw((static_cast<__int128>(cost.raw()) * factor.raw()) >> 16));
}

void refuse(Sim& sim, unit::UnitId id, std::string_view reason, bool cancel) {
  sim.events.push_back(events::SimEvent::CannotComply{id, reason});
  if (cancel) cancel_self_work(sim, id);
  if (unit::Unit* u = sim.unit(id); u != nullptr && !u->orders.empty()) u->orders.pop_front();
}

void stop(unit::Unit& u) {
  u.route = unit::Route{};
  u.order_point.reset();
}

void complete_upgrade(Sim& sim, unit::UnitId old_id, std::uint64_t target);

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

std::uint64_t self_rate(const Sim& sim, unit::UnitId id, std::uint64_t worker_time) {
  const unit::Unit* u = sim.unit(id);
  if (u == nullptr) return 0;
  const defs::UnitType& type = sim.unit_types->types[u->type_index];
  const bool engineer = type.def.commander && u->owner < sim.players.size() &&
                        perks::has_perk(sim.players[u->owner], perks::Perk::Engineer);
  std::uint64_t rate = worker_time + (engineer ? worker_time / 2 : 0);
  if (rate < worker_time) rate = UINT64_MAX;
  return saturating_mul(rate, std::max<std::uint64_t>(sim.mutators.build_speed, 1));
}

namespace {

std::uint64_t own_worker_time(const Sim& sim, const unit::Unit& u) {
  const Fx power = u.boost ? u.boost->work_rate : sim.unit_types->types[u.type_index].work_rate;
  return power > Fx() ? static_cast<std::uint64_t>(power.raw()) : 0;
}

}  // namespace

void update_upgrade_order(Sim& sim, unit::UnitId id, std::uint64_t target) {
  unit::Unit* u = sim.unit(id);
  if (u == nullptr) return;
  const defs::UnitType& type = sim.unit_types->types[u->type_index];
  const std::uint64_t w = own_worker_time(sim, *u);
  if (type.upgrades_to != target || !allowed(sim, target)) {
    refuse(sim, id, w > 0 ? events::reasons::kCannotUpgrade : events::reasons::kNoBuildPower, true);
    return;
  }
  if (w == 0) {
    refuse(sim, id, events::reasons::kNoBuildPower, true);
    return;
  }
  if (!room_to_become(sim, id, target)) {
    refuse(sim, id, events::reasons::kNoRoomToUpgrade, true);
    return;
  }
  const auto* job = u->self_work ? std::get_if<std::uint64_t>(&u->self_work->job) : nullptr;
  if (job == nullptr || *job != target) {
    cancel_self_work(sim, id);
    u = sim.unit(id);
    stop(*u);
    u->self_work = unit::SelfWork{target, 0, Fx()};
  }
  work_on_self(sim, id, self_rate(sim, id, w), u->owner, id);
}

void update_enhance_order(Sim& sim, unit::UnitId id, std::uint64_t worker_time, std::uint16_t index, bool remove) {
  unit::Unit* u = sim.unit(id);
  if (u == nullptr) return;
  if (remove) {
    if (std::find(u->enhancements.begin(), u->enhancements.end(), index) != u->enhancements.end()) {
      enhance::set_enhancement(sim, id, index, false);
    }
    if ((u = sim.unit(id)) != nullptr && !u->orders.empty()) u->orders.pop_front();
    return;
  }
  using Kind = EnhancementFit::Kind;
  const EnhancementFit fit = sim.enhancement_fit(id, index);
  if (fit.kind == Kind::NeedsFirst || fit.kind == Kind::Unavailable) {
    refuse(sim, id, events::reasons::kNeedsEnhancement, true);
    return;
  }
  if (fit.kind == Kind::Installed) {
    if (!u->orders.empty()) u->orders.pop_front();
    return;
  }
  if (worker_time == 0) {
    refuse(sim, id, events::reasons::kNoBuildPower, false);
    return;
  }
  const auto* job = u->self_work ? std::get_if<std::uint16_t>(&u->self_work->job) : nullptr;
  if (job == nullptr || *job != index) {
    cancel_self_work(sim, id);
    u = sim.unit(id);
    stop(*u);
    u->self_work = unit::SelfWork{index, 0, Fx()};
    u->speed = Fx();
  }
  stop(*u);
  work_on_self(sim, id, self_rate(sim, id, worker_time), u->owner, id);
}

void work_on_self(Sim& sim, unit::UnitId id, std::uint64_t rate, std::uint8_t payer, unit::UnitId builder) {
  unit::Unit* u = sim.unit(id);
  if (u == nullptr || u->dead || !u->self_work || payer >= sim.players.size()) return;
  const unit::SelfWork work = *u->self_work;
  const auto& types = sim.unit_types->types;
  Fx metal;
  Fx energy;
  std::uint64_t total = 1;
  if (const auto* index = std::get_if<std::uint16_t>(&work.job)) {
    const auto& options = types[u->type_index].enhancements;
    if (*index < options.size()) {
      metal = options[*index].metal_cost;
      energy = options[*index].energy_cost;
      total = options[*index].build_cost;
    }
  } else if (const std::uint64_t target = std::get<std::uint64_t>(work.job); target < types.size()) {
    metal = types[target].metal_cost;
    energy = types[target].energy_cost;
    total = types[target].build_cost;
  }
  Fx metal_charged = metal;
  Fx energy_charged = energy;
  bool metal_adjusted = false;
  if (const unit::Unit* helper = sim.unit(builder); helper != nullptr && helper->adjacency) {
    if (helper->adjacency->build_metal != Fx()) {
      metal_charged = adjusted(metal, helper->adjacency->build_metal);
      metal_adjusted = true;
    }
    if (helper->adjacency->build_energy != Fx()) energy_charged = adjusted(energy, helper->adjacency->build_energy);
  }
  const std::uint64_t done = std::min(work.work_done, total);
  const std::uint64_t remaining = total - done;
  unit::Player& player = sim.players[payer];
  std::uint64_t paid = 0;
  if (player.cheat_switches.flags[1]) {
    paid = remaining;
  } else {
    const std::uint64_t want = std::min(remaining, rate);
    if (work.work_done < total && want == 0) return;
    paid = player.economy.spend_work(done, total, want, metal_charged, energy_charged, player.economy.share);
  }
  Fx saved = work.waived_metal;
  if (metal_adjusted && total > 0) {
    const auto cost = [&](Fx x) { return clamp_product(x, done + paid, total) - clamp_product(x, done, total); };
    saved = saved + (cost(metal) - cost(metal_charged));
  }
  u = sim.unit(id);
  if (u == nullptr) return;
  u->self_work = unit::SelfWork{work.job, done + paid, saved};
  if (done + paid < total) return;
  if (const auto* index = std::get_if<std::uint16_t>(&work.job)) {
    u->self_work.reset();
    if (!u->orders.empty() && u->orders.front() == unit::Order{unit::Order::Enhance{*index, false}}) {
      u->orders.pop_front();
    }
    enhance::set_enhancement(sim, id, *index, true);
  } else {
    complete_upgrade(sim, id, std::get<std::uint64_t>(work.job));
  }
}

namespace {

void complete_upgrade(Sim& sim, unit::UnitId old_id, std::uint64_t target) {
  unit::Unit* u = sim.unit(old_id);
  if (u == nullptr || target >= sim.unit_types->types.size()) return;
  const defs::UnitType& old_type = sim.unit_types->types[u->type_index];
  const defs::UnitType& new_type = sim.unit_types->types[target];

  // What the new unit takes over.
  FxVec3 position = u->position;
  const auto heading = static_cast<std::int16_t>(static_cast<std::uint16_t>(u->heading));
  const std::uint8_t owner = u->owner;
  const Fx most = u->boost ? u->boost->max_health : old_type.max_health;
  Fx fraction = Fx::from_int(1);
  if (most >= Fx::from_int(1)) {
    fraction = std::clamp(Fx::from_raw(fixed::detail::clamp_raw(static_cast<__int128>(u->health.raw()) * 65536 /
                                                                most.raw())),
                          Fx(), Fx::from_int(1));
  }
  const bool repeat = u->repeat;
  const std::uint8_t fire_state = u->fire_state;
  const std::uint8_t move_state = u->move_state;
  const bool was_active = u->active;
  const std::uint64_t kills = u->kills;
  const Fx experience = u->experience;
  const bool radar_guided = u->radar_guided;
  const Fx saved = u->self_work ? u->self_work->waived_metal : Fx();
  std::deque<unit::Order> orders = std::move(u->orders);
  u->orders.clear();
  if (!orders.empty() && orders.front() == unit::Order{unit::Order::Upgrade{target}}) orders.pop_front();
  std::deque<std::uint64_t> production = std::move(u->factory_queue);
  u->factory_queue.clear();
  std::vector<unit::Order> rally = std::move(u->rally_orders);
  u->rally_orders.clear();
  std::vector<unit::UnitId> products = std::move(u->products);
  u->products.clear();
  std::vector<unit::UnitId> passengers = std::move(u->passengers);
  u->passengers.clear();
  const std::optional<unit::UnitId> job = u->work_target;
  u->work_target.reset();

  // The old unit leaves without a death, freeing its cells.
  u->self_work.reset();
  u->dead = true;
  u->death_handled = true;
  u->quiet_removal = true;
  if (u->placement) {
    sim.world.release(world::OccupantKind::Unit, old_id.slot, u->placement->first, u->placement->second,
                      static_cast<std::int32_t>(old_type.footprint[0]), static_cast<std::int32_t>(old_type.footprint[1]));
    u->placement.reset();
  }

  const std::optional<unit::UnitId> made = sim.spawn_unit_inner(target, owner, position, heading, true, 0);
  if (!made) return;
  const unit::UnitId new_id = *made;

  if (sim.unit_types->any_drones) {
    unit::Unit* old_unit = sim.unit(old_id);
    const drones::Entitlement before = drones::drone_entitlement(sim, *old_unit);
    std::vector<unit::UnitId> kept;
    for (const unit::UnitId& drone : old_unit->drones) {
      unit::Unit* d = sim.unit(drone);
      if (d == nullptr || d->dead || d->drone_carrier != old_id) continue;
      d->drone_carrier = new_id;
      d->orders.clear();
      d->orders.push_back(unit::Order::Guard{new_id});
      kept.push_back(drone);
    }
    old_unit->drones.clear();
    const std::optional<unit::DroneBuild> rebuild = old_unit->drone_build;
    old_unit->drone_build.reset();
    unit::Unit& fresh = *sim.unit(new_id);
    fresh.drones = std::move(kept);
    fresh.drone_build = rebuild;
    drones::make_drones(sim, new_id, before);
  }

  unit::Unit* n = sim.unit(new_id);
  if (n == nullptr) return;
  const Fx new_most = new_type.max_health;
  const Fx share = Fx::from_raw(fixed::detail::clamp_raw((static_cast<__int128>(new_most.raw()) * fraction.raw()) >> 16));
  n->health = std::min(std::max(share, Fx::from_int(1)), new_most);
  n->waived_metal = saved;
  n->orders = std::move(orders);
  n->fire_state = fire_state;
  n->move_state = move_state;
  n->kills = kills;
  n->experience = experience;
  n->radar_guided = radar_guided;
  for (const unit::UnitId& p : passengers) {
    const unit::Unit* rider = sim.unit(p);
    if (rider != nullptr && !rider->dead && rider->carrier == old_id) n->passengers.push_back(p);
  }
  if (new_type.factory) {
    for (std::size_t i = 0; i < production.size(); ++i) {
      const std::uint64_t entry = production[i];
      const bool buildable = std::find(new_type.builds.begin(), new_type.builds.end(), entry) != new_type.builds.end();
      if ((i == 0 && job) || buildable) n->factory_queue.push_back(entry);
    }
    n->rally_orders = std::move(rally);
    n->repeat = repeat;
    n->products = products;
    n->work_target = job;
  }

  // Units tied to the old unit now hang on the new one.
  std::vector<unit::UnitId> tied = products;
  if (job) tied.push_back(*job);
  for (const unit::UnitId& t : tied) {
    unit::Unit* other = sim.unit(t);
    if (other == nullptr || other->built_by != old_id) continue;
    other->built_by = new_id;
    if (other->carrier == old_id) {
      if (new_type.mobile_factory) {
        other->carrier = new_id;
        other->attached_piece = new_type.build_piece;
      } else {
        other->carrier.reset();
        other->attached_piece.reset();
      }
    }
  }
  const std::size_t pieces = new_type.model ? new_type.model->pieces.size() : 0;
  for (const unit::UnitId& p : sim.unit(new_id)->passengers) {
    unit::Unit* rider = sim.unit(p);
    rider->carrier = new_id;
    if (rider->attached_piece && *rider->attached_piece >= pieces) rider->attached_piece.reset();
    if (new_type.slots.empty()) rider->boarding.reset();
  }

  // Switching: the new unit keeps the old one's off state; a factory with a job goes on building.
  n = sim.unit(new_id);
  if (new_type.def.on_offable && !was_active && n->active) {
    n->active = false;
    if (n->script) sim.start_script(new_id.slot, new_id.generation, "Deactivate", {});
  }
  if (job && new_type.factory) {
    if ((n = sim.unit(new_id)) != nullptr && !n->active) {
      n->active = true;
      if (n->script) sim.start_script(new_id.slot, new_id.generation, "Activate", {});
    }
    sim.start_script(new_id.slot, new_id.generation, "StartBuilding", {});
    sim.events.push_back(events::SimEvent::WorkStarted{new_id, *job});
  }
  if (owner < sim.players.size()) sim.players[owner].units_built += 1;

  // Guards and repairs of the old unit on its team now name the new one.
  for (auto& held : sim.slots.units) {
    if (!held || !sim.allies(held->owner, owner)) continue;
    for (unit::Order& order : held->orders) {
      if (auto* guard = std::get_if<unit::Order::Guard>(&order); guard && guard->unit == old_id) guard->unit = new_id;
      if (auto* repair = std::get_if<unit::Order::Repair>(&order); repair && repair->unit == old_id) {
        repair->unit = new_id;
      }
    }
  }
  sim.events.push_back(events::SimEvent::UnitUpgraded{old_id, new_id, target});
}

}  // namespace

}  // namespace zarn_sim::sim::upgrade
