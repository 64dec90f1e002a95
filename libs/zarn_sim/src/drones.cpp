#include "zarn_sim/drones.hpp"

#include <algorithm>
#include <limits>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim::drones {

namespace {

using fixed::Fx;
using fixed::FxVec3;

constexpr std::uint32_t kKilledByUnit = 1;  // the death record's cause for a unit's kill
constexpr std::uint64_t kLeashTicks = 8;
constexpr std::uint64_t kPadTicks = 5;
constexpr std::uint64_t kRebuildPerTick = 65536;

const defs::UnitType& type_of(const Sim& sim, const unit::Unit& u) { return sim.unit_types->types[u.type_index]; }

bool any_drones(const Sim& sim) { return sim.unit_types->any_drones; }

Fx max_health(const Sim& sim, const unit::Unit& u) {
  return u.boost ? u.boost->max_health : type_of(sim, u).max_health;
}

bool below_limit(const Sim& sim, std::uint8_t owner) {
  return owner >= sim.players.size() || sim.players[owner].unit_count < sim.unit_limit;
}

// Marks a unit as leaving without a death: no wreck, no explosion.
void vanish(unit::Unit& u) {
  u.dead = true;
  u.death_handled = true;
  u.quiet_removal = true;
}

// The carrier's live drones, in launch order.
std::vector<unit::UnitId> live_drones(const Sim& sim, const unit::Unit& carrier) {
  std::vector<unit::UnitId> out;
  for (const unit::UnitId& id : carrier.drones) {
    const unit::Unit* d = sim.unit(id);
    if (d != nullptr && !d->dead && d->drone_carrier == carrier.id()) out.push_back(id);
  }
  return out;
}

std::uint32_t count_of(const Sim& sim, std::span<const unit::UnitId> drones, std::uint64_t type) {
  return static_cast<std::uint32_t>(std::count_if(
      drones.begin(), drones.end(), [&](const unit::UnitId& id) { return sim.unit(id)->type_index == type; }));
}

// Whether `at` lies within `reach` of `centre`, horizontally, with wide saturating squares.
bool within(const FxVec3& at, const FxVec3& centre, Fx reach) {
  const auto sq = [](std::int64_t a, std::int64_t b) {
    const __int128 d = static_cast<__int128>(a) - b;
    const unsigned __int128 m = static_cast<unsigned __int128>(d < 0 ? -d : d);
    return m >> 64 != 0 ? ~static_cast<unsigned __int128>(0) : m * m;
  };
  const unsigned __int128 dx = sq(at.x.raw(), centre.x.raw());
  const unsigned __int128 dz = sq(at.z.raw(), centre.z.raw());
  const unsigned __int128 sum = dx > ~static_cast<unsigned __int128>(0) - dz ? ~static_cast<unsigned __int128>(0) : dx + dz;
  return sum <= sq(reach.raw(), 0);
}

void stop(unit::Unit& u) {
  u.route = unit::Route{};
  u.order_point.reset();
  u.speed = Fx();
}

// Kills a drone whose carrier is gone: ten times its type's health of damage from itself, and
// dead even when that does not kill it.
void destroy(Sim& sim, unit::UnitId id) {
  const unit::Unit* d = sim.unit(id);
  if (d == nullptr) return;
  const Fx dose = Fx::from_raw(fixed::detail::clamp_raw(static_cast<__int128>(type_of(sim, *d).max_health.raw()) * 10));
  if (sim.seam) sim.seam->damage_unit(sim, id, dose, id, FxVec3{});
  unit::Unit* still = sim.unit(id);
  if (still == nullptr || still->dead) return;
  still->health = Fx();
  still->dead = true;
  still->death_record = unit::DeathRecord{kKilledByUnit, id.slot, id.generation};
}

void recall(Sim& sim, unit::UnitId drone, unit::UnitId carrier) {
  unit::Unit* d = sim.unit(drone);
  if (d == nullptr) return;
  d->orders.clear();
  stop(*d);
  d->orders.push_back(unit::Order::Guard{carrier});
  if (sim.seam) sim.seam->finish_build_job(sim, drone);
}

void leash(Sim& sim, unit::UnitId drone, unit::UnitId carrier_id) {
  const unit::Unit* d = sim.unit(drone);
  const unit::Unit* c = sim.unit(carrier_id);
  const std::vector<defs::DroneKind> kinds = wanted_drones(sim, *c);
  const auto kind = std::find_if(kinds.begin(), kinds.end(),
                                 [&](const defs::DroneKind& k) { return k.unit_type == d->type_index; });
  const Fx reach = (kind != kinds.end() ? kind->leash : Fx::from_int(512)) + type_of(sim, *c).radius;

  std::optional<unit::UnitId> help;
  if (type_of(sim, *d).builder && c->work_target && *c->work_target != drone) {
    const unit::Unit* j = sim.unit(*c->work_target);
    if (j != nullptr && !j->dead && j->build_progress >= Fx::from_int(1) && !j->carrier &&
        within(j->position, c->position, reach) && sim.allies(d->owner, j->owner) &&
        (j->self_work || j->health < max_health(sim, *j))) {
      help = j->id();
    }
  }
  if (d->carrier || d->direct_control) return;
  const bool guarding = !d->orders.empty() && d->orders.front() == unit::Order{unit::Order::Guard{carrier_id}};
  const bool near = within(d->position, c->position, reach);
  if (!d->orders.empty()) {
    if (near && help && guarding) {
      sim.unit(drone)->orders.push_front(unit::Order::Repair{*help});
    } else if (!near && !guarding) {
      recall(sim, drone, carrier_id);
    }
  } else if (near) {
    sim.unit(drone)->orders.push_back(unit::Order::Guard{carrier_id});
  } else {
    recall(sim, drone, carrier_id);
  }
}

void rebuild(Sim& sim, unit::UnitId carrier_id) {
  unit::Unit* c = sim.unit(carrier_id);
  const std::vector<defs::DroneKind> wanted = wanted_drones(sim, *c);
  if (wanted.empty()) {
    c->drone_build.reset();
    return;
  }
  const std::vector<unit::UnitId> live = live_drones(sim, *c);
  const auto lacking = [&](const defs::DroneKind& k) { return k.count > count_of(sim, live, k.unit_type); };
  auto chosen = wanted.end();
  if (c->drone_build) {
    chosen = std::find_if(wanted.begin(), wanted.end(), [&](const defs::DroneKind& k) {
      return k.unit_type == c->drone_build->type_index && lacking(k);
    });
  }
  if (chosen == wanted.end()) chosen = std::find_if(wanted.begin(), wanted.end(), lacking);
  const bool can = c->build_progress >= Fx::from_int(1) && !c->carrier && sim.frame >= c->start_frame &&
                   below_limit(sim, c->owner);
  c->drones = live;
  if (chosen == wanted.end()) {
    c->drone_build.reset();
    return;
  }
  if (!can || c->owner >= sim.players.size()) return;
  const defs::DroneKind kind = *chosen;
  const std::uint64_t total = static_cast<std::uint64_t>(std::max<std::int64_t>(kind.build_work.raw(), 0));
  const std::uint64_t work =
      c->drone_build && c->drone_build->type_index == kind.unit_type
          ? static_cast<std::uint64_t>(std::max<std::int64_t>(c->drone_build->work_done.raw(), 0))
          : 0;
  const std::uint64_t want = std::min(total > work ? total - work : 0, kRebuildPerTick);
  unit::Economy& economy = sim.players[c->owner].economy;
  const std::uint64_t paid = economy.spend_work(work, total, want, kind.metal_cost, kind.energy_cost, economy.share);
  if (work + paid < total) {
    c->drone_build = unit::DroneBuild{kind.unit_type, Fx::from_raw(static_cast<std::int64_t>(work + paid))};
  } else {
    c->drone_build.reset();
    spawn_drone(sim, carrier_id, kind);
  }
}

}  // namespace

std::vector<defs::DroneKind> wanted_drones(const Sim& sim, const unit::Unit& u) {
  std::vector<defs::DroneKind> out;
  if (u.drone_carrier || u.type_index >= sim.unit_types->types.size()) return out;
  const defs::UnitType& type = type_of(sim, u);
  const auto add = [&out](const defs::DroneKind& kind) {
    const auto same = std::find_if(out.begin(), out.end(),
                                   [&](const defs::DroneKind& k) { return k.unit_type == kind.unit_type; });
    if (same == out.end()) {
      out.push_back(kind);
      out.back().count = std::min(out.back().count, kMaxDrones);
    } else {
      same->count = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{same->count} + kind.count,
                                                                       kMaxDrones));
    }
  };
  for (const defs::DroneKind& kind : type.drones) add(kind);
  for (const std::uint16_t index : u.enhancements) {
    if (index >= type.enhancements.size()) continue;
    for (const defs::DroneKind& kind : type.enhancements[index].drones) add(kind);
  }
  return out;
}

Entitlement drone_entitlement(const Sim& sim, const unit::Unit& u) {
  Entitlement out;
  for (const defs::DroneKind& kind : wanted_drones(sim, u)) out.emplace_back(kind.unit_type, kind.count);
  return out;
}

void make_drones(Sim& sim, unit::UnitId carrier_id, const Entitlement& previous) {
  if (!any_drones(sim)) return;
  unit::Unit* c = sim.unit(carrier_id);
  if (c == nullptr || c->dead || c->build_progress < Fx::from_int(1) || c->drone_carrier) return;
  const std::vector<defs::DroneKind> wanted = wanted_drones(sim, *c);
  if (wanted.empty() && c->drones.empty()) return;

  std::vector<unit::UnitId> kept;
  for (const unit::UnitId& id : live_drones(sim, *c)) {
    unit::Unit& d = *sim.unit(id);
    const auto kind = std::find_if(wanted.begin(), wanted.end(),
                                   [&](const defs::DroneKind& k) { return k.unit_type == d.type_index; });
    const std::uint32_t allowed = kind == wanted.end() ? 0 : kind->count;
    if (count_of(sim, kept, d.type_index) >= allowed) {
      vanish(d);
    } else {
      kept.push_back(id);
    }
  }
  c->drones = kept;
  if (c->drone_build && std::none_of(wanted.begin(), wanted.end(), [&](const defs::DroneKind& k) {
        return k.unit_type == c->drone_build->type_index;
      })) {
    c->drone_build.reset();
  }
  for (const defs::DroneKind& kind : wanted) {
    const std::uint32_t live = count_of(sim, kept, kind.unit_type);
    const auto before = std::find_if(previous.begin(), previous.end(),
                                     [&](const auto& pair) { return pair.first == kind.unit_type; });
    const std::uint32_t old = before == previous.end() ? 0 : before->second;
    const std::uint32_t n = std::min(kind.count > live ? kind.count - live : 0, kind.count > old ? kind.count - old : 0);
    for (std::uint32_t i = 0; i < n; ++i) {
      if (!spawn_drone(sim, carrier_id, kind)) break;
    }
  }
}

std::optional<unit::UnitId> spawn_drone(Sim& sim, unit::UnitId carrier_id, const defs::DroneKind& kind) {
  const unit::Unit* c = sim.unit(carrier_id);
  if (c == nullptr || !below_limit(sim, c->owner) || kind.unit_type >= sim.unit_types->types.size()) {
    return std::nullopt;
  }
  const defs::UnitType& drone_type = sim.unit_types->types[kind.unit_type];
  FxVec3 point = kind.piece ? unit::piece_world_position(*c, type_of(sim, *c), c->script ? &*c->script : nullptr,
                                                         *kind.piece)
                            : c->position;
  const bool flies = drone_type.kind == defs::move_kind::kAircraft;
  if (!flies && sim.seam) {
    if (const auto spot = sim.seam->drop_spot(sim, kind.unit_type, point.x, point.z)) point = *spot;
  }
  const std::uint8_t owner = c->owner;
  const auto heading = static_cast<std::int16_t>(static_cast<std::uint16_t>(c->heading));
  const std::optional<unit::UnitId> made = sim.spawn_unit_inner(kind.unit_type, owner, point, heading, false, 1);
  if (!made) return std::nullopt;
  if (unit::Unit* d = sim.unit(*made)) {
    d->drone_carrier = carrier_id;
    d->orders.push_back(unit::Order::Guard{carrier_id});
    if (!d->dead && d->build_progress < Fx::from_int(1)) {
      d->work_done = drone_type.build_cost;
      d->build_progress = Fx::from_int(1);
      d->health = drone_type.max_health;
      if (sim.seam) sim.seam->on_completed_inner(sim, *made, 1);
    }
  }
  if (flies && sim.seam && sim.unit(*made)) sim.seam->put_in_flight(sim, *made, std::nullopt);
  if (unit::Unit* carrier = sim.unit(carrier_id)) carrier->drones.push_back(*made);
  return made;
}

void update_drones(Sim& sim) {
  if (!any_drones(sim)) return;
  std::vector<std::pair<unit::UnitId, unit::UnitId>> drones;
  for (const auto& held : sim.slots.units) {
    if (held && !held->dead && held->drone_carrier) drones.emplace_back(held->id(), *held->drone_carrier);
  }
  for (const auto& [drone, carrier_id] : drones) {
    unit::Unit* d = sim.unit(drone);
    if (d == nullptr || d->dead) continue;
    const unit::Unit* c = sim.unit(carrier_id);
    if (c != nullptr && d->owner != c->owner) {
      d->drone_carrier.reset();
      continue;
    }
    if (c != nullptr && c->dead) {
      if (c->quiet_removal) {
        vanish(*d);
      } else {
        destroy(sim, drone);
      }
      continue;
    }
    if (c == nullptr) {
      destroy(sim, drone);
      continue;
    }
    if (sim.frame % kLeashTicks == 0) leash(sim, drone, carrier_id);
  }

  std::vector<unit::UnitId> carriers;
  for (const auto& held : sim.slots.units) {
    if (!held || held->dead || held->drone_carrier) continue;
    const defs::UnitType& type = type_of(sim, *held);
    const bool kinds = !type.drones.empty() || std::any_of(held->enhancements.begin(), held->enhancements.end(),
                                                            [&](std::uint16_t i) {
                                                              return i < type.enhancements.size() &&
                                                                     !type.enhancements[i].drones.empty();
                                                            });
    if (!held->drones.empty() || held->drone_build || kinds) carriers.push_back(held->id());
  }
  for (const unit::UnitId& carrier_id : carriers) {
    if (sim.unit(carrier_id) != nullptr) rebuild(sim, carrier_id);
  }
}

void update_air_base(Sim& sim, unit::UnitId pad_id) {
  const unit::Unit* pad = sim.unit(pad_id);
  if (pad == nullptr || (sim.frame + pad_id.slot) % kPadTicks != 0 || pad->build_progress < Fx::from_int(1)) return;
  const defs::UnitType& type = type_of(sim, *pad);
  if (type.def.on_offable && !pad->active) return;
  if (!sim.seam) return;
  const Fx power = pad->boost ? pad->boost->work_rate : type.work_rate;
  const std::uint64_t w = power > Fx() ? static_cast<std::uint64_t>(power.raw()) : 0;
  const Fx reach = Fx::from_int(std::int64_t{std::max(type.footprint[0], type.footprint[1])} * 8 + 56);
  std::vector<std::uint32_t> found;
  sim.seam->query_units(sim, pad->position, reach, found);
  const auto team = sim.team_of(pad->owner);
  std::vector<unit::UnitId> mending;
  for (const std::uint32_t index : found) {
    if (index >= sim.slots.units.size() || !sim.slots.units[index]) continue;
    const unit::Unit& plane = *sim.slots.units[index];
    if (plane.dead || plane.build_progress < Fx::from_int(1) || plane.carrier || !plane.landed) continue;
    if (!plane.air_pad || plane.air_pad->pad != pad_id) continue;
    if (type_of(sim, plane).kind != defs::move_kind::kAircraft) continue;
    const auto plane_team = sim.team_of(plane.owner);
    if (!team || !plane_team || *team != *plane_team) continue;
    if (plane.health >= max_health(sim, plane)) continue;
    mending.push_back(plane.id());
  }
  if (mending.empty()) return;
  const bool engineer = type.def.commander && pad->owner < sim.players.size() && sim.players[pad->owner].perks &&
                        (*sim.players[pad->owner].perks & 1u) != 0;
  const auto mul = [](std::uint64_t a, std::uint64_t b) {
    std::uint64_t out = 0;
    return __builtin_mul_overflow(a, b, &out) ? std::numeric_limits<std::uint64_t>::max() : out;
  };
  std::uint64_t rate = w + (engineer ? w / 2 : 0);
  if (rate < w) rate = std::numeric_limits<std::uint64_t>::max();
  rate = mul(mul(rate, std::max<std::uint64_t>(sim.mutators.build_speed, 1)), kPadTicks);
  const std::uint64_t each = rate / mending.size();
  for (const unit::UnitId& plane : mending) sim.repair_health(plane.slot, plane.generation, each);
}

}  // namespace zarn_sim::sim::drones
