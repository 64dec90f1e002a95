// The factory choosers: the next basic factory, advanced and next-tier factories on the tech site
// or around home, factories whose units cross to the enemy, factories of far-deposit builders and
// of transports; the reach test of a factory type and the busy factory worth helping.
#include "zarn_ai/factories.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

#include "economy_shared.hpp"
#include "shared.hpp"
#include "zarn_ai/checked.hpp"
#include "zarn_ai/map.hpp"

namespace zarn_ai::economy {

namespace {

using info::Domain;
using info::Role;
using info::UnitInfo;
using shared::ground_distance2;
using zarn_sim::defs::UnitType;
using zarn_sim::unit::Order;

const UnitInfo& info_of(const SkirmishAi& ai, std::uint64_t t) { return checked(ai.info, t, "unit info"); }
const UnitType& type_of(const Sim& sim, std::uint64_t t) { return checked(sim.unit_types->types, t, "unit type"); }

bool basic_factory(const SkirmishAi& ai, const Sim& sim, std::uint64_t t) {
  const UnitInfo& i = info_of(ai, t);
  return i.role == Role::Factory && !i.project && !ai.advanced_factory(sim, t);
}

// Whether a type's build list holds a constructor that builds extractors (and passes `more`).
bool builds_extractor_builder(const SkirmishAi& ai, const Sim& sim, std::uint64_t t, auto&& more) {
  const auto& list = type_of(sim, t).builds;
  return std::any_of(list.begin(), list.end(), [&](std::uint64_t o) {
    if (o >= ai.info.size()) return false;
    const UnitInfo& i = ai.info[o];
    return i.role == Role::Constructor && i.builds_extractors && more(i);
  });
}

std::uint64_t factory_distance(std::uint64_t owned) noexcept {
  return 170 + 40 * std::min<std::uint64_t>(owned, 1ull << 40);
}

std::optional<Task> placed(SkirmishAi& ai, const Sim& sim, const Unit& builder, std::optional<std::uint64_t> type,
                           std::uint64_t distance, const Plan& plan) {
  if (!type) return std::nullopt;
  const auto site = ai.place(sim, builder, *type, 2, distance, plan);
  if (!site) return std::nullopt;
  return Task{Task::Build{*type, *site}};
}

// The cheapest of the types passing `keep`: lower cost, then lower index.
std::optional<std::uint64_t> cheapest(const SkirmishAi& ai, std::span<const std::uint64_t> options, auto&& keep) {
  std::optional<std::uint64_t> best;
  for (const std::uint64_t t : options) {
    if (!keep(t)) continue;
    if (!best || std::pair{info_of(ai, t).cost, t} < std::pair{info_of(ai, *best).cost, *best}) best = t;
  }
  return best;
}

std::uint64_t owned_factories(const Survey& s) { return s.role_counts[static_cast<std::size_t>(Role::Factory)]; }

}  // namespace

bool factory_reaches(SkirmishAi& ai, const Sim& sim, std::uint64_t type) {
  const UnitInfo& i = info_of(ai, type);
  if (i.domain == Domain::Sea) return ai.yard_plan && ai.yard_plan->reaches_enemy;
  if (type < ai.type_reach.size() && ai.type_reach[type] <= 1) return ai.type_reach[type] == 1;
  bool answer = false;
  const auto base = ai.nearest_enemy_base(ai.home);
  if (!base) {
    answer = true;
  } else {
    for (const std::uint64_t o : type_of(sim, type).builds) {
      if (o >= ai.info.size() || ai.info[o].role != Role::Combat) continue;
      const auto& key = ai.info[o].move_key;
      if (!key || map::can_reach(sim, *key, ai.home, *base, 8)) {
        answer = true;
        break;
      }
    }
  }
  if (type < ai.type_reach.size()) ai.type_reach[type] = answer ? 1 : 0;
  return answer;
}

std::optional<UnitId> factory_to_help(const SkirmishAi& ai, const Sim& sim, const Survey& s, const Unit& builder,
                                      std::int64_t limit) {
  std::optional<std::tuple<std::int64_t, std::uint32_t, UnitId>> best;  // key, slot, factory
  for (const UnitId& id : s.factories) {
    const Unit* f = shared::live(sim, id);
    if (f == nullptr) continue;
    const bool busy = !f->factory_queue.empty() ||
                      (!f->orders.empty() && std::holds_alternative<Order::Upgrade>(f->orders.front()));
    if (!busy) continue;
    const std::int64_t distance = whole_ground_distance(builder.position, f->position);
    if (distance >= limit || !ai.unit_reaches(sim, builder, f->position)) continue;
    std::int64_t guards = 0;
    for (const UnitId& other : s.builders) {
      if (other == builder.id()) continue;
      const Unit* g = shared::live(sim, other);
      if (g == nullptr || g->orders.empty()) continue;
      const auto* guard = std::get_if<Order::Guard>(&g->orders.front());
      if (guard != nullptr && guard->unit == id) ++guards;
    }
    const std::int64_t key = guards * 400 + distance;
    const auto candidate = std::tuple{key, id.slot, id};
    if (!best || std::pair{key, id.slot} < std::pair{std::get<0>(*best), std::get<1>(*best)}) best = candidate;
  }
  if (!best) return std::nullopt;
  return std::get<2>(*best);
}

std::optional<Task> factory_task(SkirmishAi& ai, const Sim& sim, const Survey& s, const Unit& builder,
                                 std::span<const std::uint64_t> options, const Plan& plan) {
  const std::uint64_t owned = owned_factories(s);
  std::uint64_t air_factories = 0;
  for (const auto* list : {&s.factories, &s.unfinished}) {
    for (const UnitId& id : *list) {
      const Unit* u = shared::live(sim, id);
      if (u != nullptr && info_of(ai, u->type_index).role == Role::Factory &&
          info_of(ai, u->type_index).domain == Domain::Air) {
        ++air_factories;
      }
    }
  }
  const bool air_first = ai.tuning.air_first && s.minute > 2 && air_factories < 2;
  using Key = std::tuple<bool, bool, bool, bool, std::uint64_t, std::uint64_t>;
  std::optional<Key> best;
  for (const std::uint64_t t : options) {
    if (!basic_factory(ai, sim, t) || info_of(ai, t).domain == Domain::Sea) continue;
    const bool air = info_of(ai, t).domain == Domain::Air;
    Key key{false, false, false, false, info_of(ai, t).cost, t};
    if (owned == 0) {
      if (!builds_extractor_builder(ai, sim, t, [](const UnitInfo&) { return true; })) continue;
    } else if (!(air && air_first)) {
      const bool have = std::find(s.factory_types.begin(), s.factory_types.end(), t) != s.factory_types.end();
      key = Key{air_first, have, !air && !factory_reaches(ai, sim, t), air, info_of(ai, t).cost, t};
    }
    if (!best || key < *best) best = key;
  }
  if (!best) return std::nullopt;
  return placed(ai, sim, builder, std::get<5>(*best), factory_distance(owned), plan);
}

std::optional<Task> tech_factory_task(SkirmishAi& ai, const Sim& sim, const Survey& s, const Unit& builder,
                                      std::span<const std::uint64_t> candidates, const Plan& plan) {
  bool land_reach = false;
  for (const std::uint64_t t : s.factory_types) {
    const Domain d = info_of(ai, t).domain;
    if ((d == Domain::Land || d == Domain::Amphibious) && factory_reaches(ai, sim, t)) land_reach = true;
  }
  const auto domain_had = [&](Domain d) {
    return std::find(s.factory_domains.begin(), s.factory_domains.end(), static_cast<std::uint8_t>(d)) !=
           s.factory_domains.end();
  };
  using Key = std::tuple<bool, bool, bool, bool, std::uint64_t, std::uint64_t>;
  std::optional<Key> best;
  for (const std::uint64_t t : candidates) {
    const UnitInfo& i = info_of(ai, t);
    const bool air = i.domain == Domain::Air;
    const bool b3 = !air && !factory_reaches(ai, sim, t);
    const Key key{!land_reach && (air || b3), !domain_had(i.domain), b3, air, i.cost, t};
    if (!best || key < *best) best = key;
  }
  if (!best) return std::nullopt;
  const std::uint64_t t = std::get<5>(*best);
  if (ai.tech_site) {
    const UnitType& type = type_of(sim, t);
    const auto [fx, fz] = type.footprint;
    const FxVec3 site = sim.snap_to_grid(t, ai.tech_site->site);
    const zarn_sim::world::Cell corner = zarn_sim::sim::footprint_cell(site.x, site.z, fx, fz);
    const Fx radius = Fx::from_int(type.radius.floor());
    const bool clear = std::all_of(plan.claimed_sites.begin(), plan.claimed_sites.end(), [&](const ClaimedSite& c) {
      return ground_distance2(c.site, site) > shared::square_of(radius + c.radius);
    });
    if (!sim.world.placement_error(sim.placement_rule(t), sim.slope_limit(t), corner) &&
        ai.builder_reaches(sim, builder, site, t) && clear) {
      return Task{Task::Build{t, site}};
    }
  }
  return placed(ai, sim, builder, t, 220, plan);
}

std::optional<Task> next_tier_task(SkirmishAi& ai, const Sim& sim, const Survey& s, const Unit& builder,
                                   std::span<const std::uint64_t> options, std::uint8_t tier, const Plan& plan) {
  std::optional<std::uint8_t> target;
  for (const std::uint64_t t : options) {
    const std::uint8_t f = ai.factory_tier(sim, t);
    if (f > tier && (!target || f < *target)) target = f;
  }
  if (!target) return std::nullopt;
  // Payable from 300 seconds of income plus the stores, in 128 bits.
  const auto payable = [](Fx income, Fx stored, Fx cost) {
    return static_cast<__int128>(income.floor()) * 300 + stored.floor() >= static_cast<__int128>(cost.floor());
  };
  std::vector<std::uint64_t> candidates;
  for (const std::uint64_t t : options) {
    const UnitType& type = type_of(sim, t);
    if (ai.factory_tier(sim, t) == *target && payable(s.metal_income, s.metal_stored, type.metal_cost) &&
        payable(s.energy_income, s.energy_stored, type.energy_cost)) {
      candidates.push_back(t);
    }
  }
  if (candidates.empty()) return std::nullopt;
  return tech_factory_task(ai, sim, s, builder, candidates, plan);
}

std::optional<Task> crossing_factory_task(SkirmishAi& ai, const Sim& sim, const Survey& s, const Unit& builder,
                                          std::span<const std::uint64_t> options, const Plan& plan) {
  const auto t = cheapest(ai, options, [&](std::uint64_t o) {
    const Domain d = info_of(ai, o).domain;
    return basic_factory(ai, sim, o) && (d == Domain::Structure || d == Domain::Land || d == Domain::Amphibious) &&
           std::find(s.factory_types.begin(), s.factory_types.end(), o) == s.factory_types.end() &&
           factory_reaches(ai, sim, o);
  });
  return placed(ai, sim, builder, t, factory_distance(owned_factories(s)), plan);
}

std::optional<Task> cheapest_factory_task(SkirmishAi& ai, const Sim& sim, const Unit& builder,
                                          std::span<const std::uint64_t> options, std::uint64_t owned,
                                          const Plan& plan) {
  const auto t = cheapest(ai, options, [&](std::uint64_t o) {
    return basic_factory(ai, sim, o) && builds_extractor_builder(ai, sim, o, [](const UnitInfo& i) {
             return !i.commander && (i.domain == Domain::Amphibious || i.domain == Domain::Air);
           });
  });
  return placed(ai, sim, builder, t, factory_distance(owned), plan);
}

std::optional<Task> transport_factory_task(
    SkirmishAi& ai, const Sim& sim, const Survey& s, const Unit& builder, std::span<const std::uint64_t> options,
    const Plan& plan, const std::function<bool(std::span<const std::uint64_t> build_list)>& has_transport) {
  const auto t = cheapest(
      ai, options, [&](std::uint64_t o) { return basic_factory(ai, sim, o) && has_transport(type_of(sim, o).builds); });
  return placed(ai, sim, builder, t, factory_distance(owned_factories(s)), plan);
}

}  // namespace zarn_ai::economy
