// Building beside a neighbour: the edge-sharing site search, the storage beside a producer and the
// power plant beside a factory.
#include "zarn_ai/adjacency.hpp"

#include <algorithm>
#include <tuple>
#include <vector>

#include "economy_shared.hpp"
#include "shared.hpp"
#include "zarn_ai/checked.hpp"
#include "zarn_sim/adjacency.hpp"
#include "zarn_sim/flows.hpp"

namespace zarn_ai::adjacency {

namespace {

using info::Role;
using shared::ground_distance2;
using shared::within;
using zarn_sim::defs::UnitType;
using zarn_sim::sim::adjacency::Affect;
using zarn_sim::world::OccupantKind;

struct Box {
  std::int64_t x0, z0, x1, z1;  // squares, ends exclusive
};

const UnitType& type_of(const Sim& sim, std::uint64_t t) { return checked(sim.unit_types->types, t, "unit type"); }

Box footprint_at(const Sim& sim, std::uint64_t t, const FxVec3& pos) {
  const auto [fx, fz] = type_of(sim, t).footprint;
  const auto corner = zarn_sim::sim::footprint_cell(pos.x, pos.z, fx, fz);
  return {corner.x, corner.z, std::int64_t{corner.x} + fx, std::int64_t{corner.z} + fz};
}

std::int64_t overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
  return std::min(a1, b1) - std::max(a0, b0);
}

// The length of the edge two boxes share; 0 or less when they only meet at a corner or not at all.
std::int64_t contact(const Box& a, const Box& b) {
  if (a.x1 == b.x0 || a.x0 == b.x1) return overlap(a.z0, a.z1, b.z0, b.z1);
  if (a.z1 == b.z0 || a.z0 == b.z1) return overlap(a.x0, a.x1, b.x0, b.x1);
  return 0;
}

// The unit slot a square names: the factory whose yard covers it, else the structure on it.
std::optional<std::uint32_t> named_by(const Sim& sim, std::int64_t x, std::int64_t z) {
  const auto& world = sim.world;
  if (!world.in_map(x, z)) return std::nullopt;
  const std::size_t i = world.index(x, z);
  if (const auto& yard = world.yards()[i]) return *yard;
  const auto& occupant = world.occupants()[i];
  if (occupant.kind != OccupantKind::Unit || occupant.id >= sim.slots.units.size()) return std::nullopt;
  const auto& slot = sim.slots.units[occupant.id];
  if (!slot || type_of(sim, slot->type_index).kind != zarn_sim::defs::move_kind::kStructure) return std::nullopt;
  return occupant.id;
}

// Whether the neighbour has room for another giver: no size class, no record, or fewer givers.
bool has_room(const Sim& sim, const Unit& u) {
  const std::uint32_t size = type_of(sim, u.type_index).adjacency_size;
  return size == 0 || !u.adjacency || u.adjacency->givers.size() < size;
}

zarn_sim::sim::adjacency::Bonuses bonuses(const Sim& sim, std::uint64_t giver, const Unit& receiver) {
  return zarn_sim::sim::adjacency::bonuses_for(*sim.weapon_types, type_of(sim, giver).adjacency,
                                               type_of(sim, receiver.type_index), &receiver);
}

}  // namespace

std::optional<FxVec3> site_beside(const SkirmishAi& ai, const Sim& sim, const Unit& constructor, std::uint64_t type,
                                  const Unit& n, const Plan& plan) {
  const UnitType& t = type_of(sim, type);
  const auto fx = static_cast<std::int64_t>(t.footprint[0]);
  const auto fz = static_cast<std::int64_t>(t.footprint[1]);
  const Box current = footprint_at(sim, n.type_index, n.position);
  Box reserved = current;
  for (const std::uint64_t next : sim.unit_types->upgrade_chain(n.type_index)) {
    if (next >= sim.unit_types->types.size()) continue;
    const Box b = footprint_at(sim, next, n.position);
    reserved = {std::min(reserved.x0, b.x0), std::min(reserved.z0, b.z0), std::max(reserved.x1, b.x1),
                std::max(reserved.z1, b.z1)};
  }

  std::vector<std::uint32_t> ids{n.id().slot};
  const auto collect = [&](std::int64_t x, std::int64_t z) {
    if (const auto id = named_by(sim, x, z)) ids.push_back(*id);
  };
  for (std::int64_t c = reserved.x0; c < reserved.x1; ++c) {
    collect(c, reserved.z0 - 1);
    collect(c, reserved.z1);
  }
  for (std::int64_t r = reserved.z0; r < reserved.z1; ++r) {
    collect(reserved.x0 - 1, r);
    collect(reserved.x1, r);
  }

  std::vector<Box> candidates;
  for (std::int64_t r = reserved.z0 - fz + 1; r <= reserved.z1 - 1; ++r) {
    candidates.push_back({reserved.x0 - fx, r, reserved.x0, r + fz});
    candidates.push_back({reserved.x1, r, reserved.x1 + fx, r + fz});
  }
  for (std::int64_t c = reserved.x0 - fx + 1; c <= reserved.x1 - 1; ++c) {
    candidates.push_back({c, reserved.z0 - fz, c + fx, reserved.z0});
    candidates.push_back({c, reserved.z1, c + fx, reserved.z1 + fz});
  }

  const std::int64_t half = 8 * std::max(fx, fz);
  const auto spacing2 = shared::square_of(Fx::from_int(half + 40));
  const Fx clearance = shared::clearance(sim, type);
  const auto& world = sim.world;
  const auto band_clear = [&](const Box& b) {
    for (std::int64_t z = b.z0 - 3; z < b.z1 + 3; ++z) {
      for (std::int64_t x = b.x0 - 3; x < b.x1 + 3; ++x) {
        if (x >= b.x0 && x < b.x1 && z >= b.z0 && z < b.z1) continue;
        if (!world.in_map(x, z)) return false;
        const auto& occupant = world.occupants()[world.index(x, z)];
        if (occupant.kind != OccupantKind::Unit || occupant.id >= sim.slots.units.size()) continue;
        const auto& slot = sim.slots.units[occupant.id];
        if (!slot || type_of(sim, slot->type_index).kind != zarn_sim::defs::move_kind::kStructure) continue;
        if (std::find(ids.begin(), ids.end(), occupant.id) == ids.end()) return false;
      }
    }
    return true;
  };

  std::optional<std::tuple<std::int64_t, std::int64_t, FxVec3>> best;  // contact, distance, site
  for (const Box& b : candidates) {
    const std::int64_t f = contact(b, current);
    if (f <= 0) continue;
    if (b.x0 < 0 || b.z0 < 0 || b.x0 > 0x7fffffff || b.z0 > 0x7fffffff) continue;
    const FxVec3 site{Fx::from_int(b.x0 * 16 + fx * 8),
                      world.footprint_top(static_cast<std::int32_t>(b.x0), static_cast<std::int32_t>(b.z0),
                                          static_cast<std::int32_t>(fx), static_cast<std::int32_t>(fz)),
                      Fx::from_int(b.z0 * 16 + fz * 8)};
    const std::int64_t distance = economy::whole_ground_distance(site, constructor.position);
    if (best && !(f > std::get<0>(*best) || (f == std::get<0>(*best) && distance < std::get<1>(*best)))) continue;
    if (sim.placement_error(type, site)) continue;
    const auto near = [&](const FxVec3& p) { return ground_distance2(p, site) <= spacing2; };
    if (std::any_of(ai.deposits.begin(), ai.deposits.end(),
                    [&](const map::Deposit& d) { return d.from_feature && !d.occupied && near(d.pos); }) ||
        std::any_of(ai.vents.begin(), ai.vents.end(), [&](const map::Vent& v) { return near(v.pos); })) {
      continue;
    }
    const Rect body{b.x0 * 16, b.z0 * 16, b.x1 * 16, b.z1 * 16};
    if (std::any_of(ai.keep_clear.begin(), ai.keep_clear.end(), [&](const Rect& r) {
          return body.x0 < r.x1 && body.x1 > r.x0 && body.z0 < r.z1 && body.z1 > r.z0;
        })) {
      continue;
    }
    if (!band_clear(b)) continue;
    if (!SkirmishAi::clear_of_claims(plan, site, clearance)) continue;
    if (ai.ground_threat.at(site) != 0) continue;
    if (ai.near_failed_site(type, site)) continue;
    if (!ai.builder_reaches(sim, constructor, site, type)) continue;
    best = std::tuple{f, distance, site};
  }
  if (!best) return std::nullopt;
  return std::get<2>(*best);
}

std::optional<Task> storage_beside_task(SkirmishAi& ai, const Sim& sim, std::span<const UnitId> own,
                                        const Unit& constructor, std::span<const std::uint64_t> options,
                                        const Plan& plan) {
  std::vector<std::uint64_t> storages;
  for (const std::uint64_t t : options) {
    if (checked(ai.info, t, "unit info").role == Role::Storage && !type_of(sim, t).adjacency.empty()) {
      storages.push_back(t);
    }
  }
  if (storages.empty()) return std::nullopt;

  struct Pair {
    std::int64_t score;
    std::uint64_t type;
    UnitId unit;
  };
  std::vector<Pair> pairs;
  for (const UnitId& id : own) {
    const Unit* u = shared::live(sim, id);
    if (u == nullptr || u->build_progress < Fx::from_int(1)) continue;
    const Role role = checked(ai.info, u->type_index, "unit info").role;
    if (role != Role::Extractor && role != Role::Generator && role != Role::MetalMaker) continue;
    if (!has_room(sim, *u)) continue;
    if (economy::whole_ground_distance(ai.home, u->position) > 1800) continue;
    if (ai.ground_threat.at(u->position) != 0) continue;
    const auto flows = zarn_sim::flows::unit_flows(sim, *u);
    for (const std::uint64_t t : storages) {
      const auto b = bonuses(sim, t, *u);
      const Fx gain = b.of(Affect::MetalMake) * flows.metal_made + b.of(Affect::EnergyMake) * flows.energy_made / Fx::from_int(60);
      const auto cost = static_cast<std::int64_t>(std::min<std::uint64_t>(checked(ai.info, t, "unit info").cost, INT64_MAX >> 17));
      if (gain <= Fx() || gain * 480 < Fx::from_int(cost)) continue;
      pairs.push_back({(gain * 1000).floor() / std::max<std::int64_t>(cost, 1), t, u->id()});
    }
  }
  std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
    return std::tuple{-a.score, a.unit.slot, a.type} < std::tuple{-b.score, b.unit.slot, b.type};
  });
  for (std::size_t k = 0; k < pairs.size() && k < 4; ++k) {
    const Unit* u = shared::live(sim, pairs[k].unit);
    if (u == nullptr) continue;
    const auto site = site_beside(ai, sim, constructor, pairs[k].type, *u, plan);
    if (site && economy::whole_ground_distance(*site, constructor.position) <= 1200) {
      return Task{Task::Build{pairs[k].type, *site}};
    }
  }
  return std::nullopt;
}

std::optional<FxVec3> plant_beside_factory(const SkirmishAi& ai, const Sim& sim, const Survey& survey,
                                           const Unit& constructor, std::uint64_t type, const Plan& plan) {
  if (type_of(sim, type).adjacency.empty()) return std::nullopt;
  std::vector<std::pair<std::int64_t, const Unit*>> factories;
  for (const UnitId& id : survey.factories) {
    const Unit* f = shared::live(sim, id);
    if (f == nullptr || !has_room(sim, *f)) continue;
    const auto b = bonuses(sim, type, *f);
    const auto build_kinds = (1u << static_cast<unsigned>(Affect::BuildEnergy)) |
                             (1u << static_cast<unsigned>(Affect::BuildMetal));
    if ((b.kinds & build_kinds) == 0) continue;
    factories.emplace_back(economy::whole_ground_distance(f->position, constructor.position), f);
  }
  std::sort(factories.begin(), factories.end(), [](const auto& a, const auto& b) {
    return std::tuple{a.first, a.second->id().slot} < std::tuple{b.first, b.second->id().slot};
  });
  for (std::size_t k = 0; k < factories.size() && k < 3; ++k) {
    if (auto site = site_beside(ai, sim, constructor, type, *factories[k].second, plan)) return site;
  }
  return std::nullopt;
}

}  // namespace zarn_ai::adjacency
