// Factory production: the turn's figures and counts, the hold and stop lists, the share of factories
// left idle while saving, and per ready factory at most one unit type queued (builders, scouts,
// anti-air, transports, ships and combat units), with its rally point.
#include <algorithm>
#include <limits>
#include <tuple>

#include "economy_shared.hpp"
#include "shared.hpp"
#include "zarn_ai/checked.hpp"
#include "zarn_ai/factories.hpp"
#include "zarn_base/log.hpp"

namespace zarn_ai::economy {

namespace {

using info::Domain;
using info::Role;
using info::UnitInfo;
using zarn_sim::unit::Order;

using I128 = __int128;

struct Context {
  SkirmishAi& ai;
  const Sim& sim;
  const Survey& s;
  const UnitInfo& info(std::uint64_t t) const { return checked(ai.info, t, "unit info"); }
  const zarn_sim::defs::UnitType& type(std::uint64_t t) const {
    return checked(sim.unit_types->types, t, "unit type");
  }
};

bool economy_builder(const UnitInfo& i) {
  return i.role == Role::Constructor && (i.builds_extractors || i.builds_generators);
}
bool plain_economy_builder(const UnitInfo& i) { return economy_builder(i) && !i.experimental; }
bool far_builder(const UnitInfo& i) {
  return i.role == Role::Constructor && i.builds_extractors && !i.commander &&
         (i.domain == Domain::Amphibious || i.domain == Domain::Air);
}
bool land(Domain d) { return d == Domain::Land || d == Domain::Amphibious; }
bool plain_air_scout(const UnitInfo& i) {
  return i.domain == Domain::Air && i.role == Role::Other && i.capacity == 0 && i.build_power == 0 &&
         i.ground_rate == 0 && i.air_rate == 0;
}
Fx build_rate(const UnitInfo& i) { return Fx::from_raw(i.build_power) * Fx::from_raw(i.speed); }

bool allowed(const Sim& sim, std::uint64_t t) {
  return !sim.allowed_types || (t < sim.allowed_types->size() && (*sim.allowed_types)[t]);
}

// The best option passing `test` by `key` (larger is better); ties to the lower type index.
template <typename Test, typename Key>
std::optional<std::uint64_t> best_of(std::span<const std::uint64_t> options, const Test& test, const Key& key) {
  std::optional<std::uint64_t> best;
  for (const std::uint64_t t : options) {
    if (!test(t)) continue;
    if (!best || key(t) > key(*best) || (key(t) == key(*best) && t < *best)) best = t;
  }
  return best;
}

// The collapse test: the enemy's base seen collapsing before a far stronger own army.
bool collapse(const SkirmishAi& ai, const Survey& s) {
  if (ai.difficulty == Difficulty::Easy || s.minute <= 9) return false;
  if (std::none_of(ai.start_seen.begin(), ai.start_seen.end(), [](bool b) { return b; })) return false;
  I128 enemy = 0;
  for (const KnownThreat& k : ai.known_threats) enemy += k.strength;
  const I128 own = s.army_strength;
  const bool stronger = ai.known_threats.empty() ? own >= 1500 && own >= 3000
                                                 : own >= enemy * 5 / 2 + 1500 && own >= enemy * 5 + 3000;
  return stronger && ai.known_structures.size() <= 12 && ai.peak_structures >= 20 &&
         static_cast<I128>(ai.peak_structures) >= static_cast<I128>(ai.known_structures.size()) * 4;
}

// Remaining metal or energy of a build beyond what 120 seconds of income pay.
bool cannot_pay(const Context& c, const Unit& u) {
  const Fx progress = std::clamp(u.build_progress, Fx(), Fx::from_int(1));
  const Fx left = Fx::from_int(1) - progress;
  const auto& t = c.type(u.type_index);
  const I128 metal = (t.metal_cost * left).floor();
  const I128 energy = (t.energy_cost * left).floor();
  return metal > I128{120} * std::max<std::int64_t>(1, c.s.metal_income.floor()) ||
         energy > I128{120} * std::max<std::int64_t>(1, c.s.energy_income.floor());
}

}  // namespace

void run_factories(SkirmishAi& ai, const Sim& sim, const Survey& s, std::vector<Command>& commands,
                   const Choosers& choosers) {
  const Context c{ai, sim, s};
  const auto& tune = ai.tuning;
  const std::uint64_t tick = s.tick;
  const std::uint64_t minutes = s.minute;
  const std::int64_t income = s.metal_income.floor();
  const auto logger = zarn_base::log::logger("zarn_ai::economy");
  const bool debug = logger->should_log(spdlog::level::debug);

  std::vector<const Unit*> ready;
  for (const UnitId& id : s.factories) {
    if (const Unit* f = shared::live(sim, id)) ready.push_back(f);
  }
  const auto first_upgrade = [](const Unit& f) {
    return !f.orders.empty() && std::holds_alternative<Order::Upgrade>(f.orders.front());
  };
  // Every queued type of the ready factories, the first left out while its unit is being built.
  const auto for_queued = [&](const auto& visit) {
    for (const Unit* f : ready) {
      std::size_t k = 0;
      for (const std::uint64_t t : f->factory_queue) {
        if (k++ == 0 && f->work_target) continue;
        if (t < ai.info.size()) visit(t);
      }
    }
  };
  const auto own_count = [&](const auto& test) {
    std::uint64_t n = 0;
    for (const UnitId& id : s.own) {
      const Unit* u = shared::live(sim, id);
      if (u != nullptr && test(c.info(u->type_index))) ++n;
    }
    for_queued([&](std::uint64_t t) { n += test(c.info(t)) ? 1 : 0; });
    return n;
  };
  const auto queued_any = [&](const auto& test) {
    bool found = false;
    for_queued([&](std::uint64_t t) { found = found || test(c.info(t)); });
    return found;
  };
  const auto own_any = [&](const auto& test) {
    return std::any_of(s.own.begin(), s.own.end(), [&](const UnitId& id) {
      const Unit* u = shared::live(sim, id);
      return u != nullptr && test(c.info(u->type_index));
    });
  };

  // 1. Turn figures.
  const std::uint64_t low_cap = std::min<std::uint64_t>(
      tune.builders_cap, tune.builders_base + (tune.builder_minutes == 0 ? 0 : minutes / tune.builder_minutes));
  const std::uint64_t advanced_cap =
      s.has_advanced_factory ? std::min<std::uint64_t>(minutes / 4 + 1, tune.advanced_builders_cap) : 0;
  std::uint8_t top_tier = 0;
  for (const Unit* f : ready) {
    for (const std::uint64_t t : c.type(f->type_index).builds) {
      if (t < ai.info.size() && plain_economy_builder(c.info(t))) top_tier = std::max(top_tier, c.info(t).tier);
    }
  }
  if (top_tier == 0) top_tier = 1;
  std::uint64_t top_wanted = 0;
  if (top_tier > 2 && ai.difficulty != Difficulty::Easy) {
    top_wanted = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(income, 0)) / 40, 2) + 1 +
                 (ai.difficulty == Difficulty::Hard ? 1 : 0) + (ai.persona == Persona::Tech ? 1 : 0);
  }
  std::uint64_t top_builders =
      own_count([&](const UnitInfo& i) { return plain_economy_builder(i) && i.tier >= top_tier; });
  bool path_wanted = false;
  bool experimental_wanted = false;
  if (ai.experimental_near && tune.experimentals != 0 && minutes + 10 >= tune.experimental_minute) {
    const bool maker = std::any_of(s.factory_types.begin(), s.factory_types.end(), [&](std::uint64_t t) {
      return c.info(t).makes_experimental_builders;
    });
    path_wanted = !maker && !own_any([](const UnitInfo& i) { return i.toward_experimentals; }) &&
                  !queued_any([](const UnitInfo& i) { return i.toward_experimentals; });
    experimental_wanted = !own_any([](const UnitInfo& i) { return i.builds_experimentals; }) &&
                          !queued_any([](const UnitInfo& i) { return i.builds_experimentals; });
  }
  const auto silo_builder = [](const UnitInfo& i) { return plain_economy_builder(i) && i.builds_strategic_silo; };
  bool silo_wanted = tune.silos != 0 && minutes + 6 >= tune.nuke_minute && s.strategic_silos < tune.silos &&
                     !own_any(silo_builder) && !queued_any(silo_builder);
  const bool alert = air_about(ai, tick);
  const std::uint64_t threat = bomber_threat(ai, tick);
  const bool hot = threat > 3 || raided(ai, tick);
  std::uint64_t aa_target = 0;
  if (alert) {
    aa_target = ai.difficulty != Difficulty::Easy && hot
                    ? std::min({std::max<std::uint64_t>(tune.army_cap / 5, 8), minutes + 8, threat + 2})
                    : std::min<std::uint64_t>(threat / 2, 7) + 1;
  }
  const bool strong_need = alert && ai.difficulty != Difficulty::Easy && hot;
  const auto lists_aa = [&](bool air) {
    return std::any_of(ready.begin(), ready.end(), [&](const Unit* f) {
      const auto& b = c.type(f->type_index).builds;
      return std::any_of(b.begin(), b.end(), [&](std::uint64_t t) {
        return t < ai.info.size() && allowed(sim, t) && c.info(t).role == Role::AntiAir &&
               (c.info(t).domain == Domain::Air) == air;
      });
    });
  };
  const bool ground_aa_possible = lists_aa(false);
  const std::uint64_t fighters_wanted = strong_need && lists_aa(true) ? std::max<std::uint64_t>(aa_target / 3, 1) : 0;
  const std::uint64_t ground_aa_target = aa_target - std::min(aa_target, fighters_wanted);
  std::uint64_t air_cap = 0;
  if (tick >= ai.air_pause_until || collapse(ai, s)) {
    air_cap = tune.air_bias + minutes / 2 + 4;
    if (tune.air_doctrine && ai.no_land_route) air_cap = std::max<std::uint64_t>(air_cap, 14);
  }
  const bool unconfirmed = std::any_of(ai.start_seen.begin(), ai.start_seen.end(), [](bool b) { return !b; });
  bool air_scout_wanted = !own_any(plain_air_scout) && ((tune.air_doctrine && ai.no_land_route && !ai.start_scout) ||
                                                        (ai.no_land_route && unconfirmed && !ai.base_scout));
  const auto army_info = [&](const UnitId& id) -> const UnitInfo* {
    const Unit* u = shared::live(sim, id);
    return u == nullptr ? nullptr : &c.info(u->type_index);
  };
  bool land_scout_wanted =
      !ai.base_scout && unconfirmed && (!ai.base_scout_dropped || tick >= *ai.base_scout_dropped + 2700) &&
      std::none_of(s.army.begin(), s.army.end(), [&](const UnitId& id) {
        const Unit* u = shared::live(sim, id);
        return u != nullptr && land(c.info(u->type_index).domain) && shared::within(u->position, ai.home, 1500);
      });
  std::uint64_t wet = 0;
  for (const map::Deposit& d : ai.deposits) {
    if (!d.occupied && sim.world.height_at(d.pos.x, d.pos.z) < sim.world.sea_level()) ++wet;
  }
  std::uint64_t deposit_factor = 0;
  if (wet >= 3) {
    deposit_factor = 1 + (wet > 7 && ai.difficulty != Difficulty::Easy ? 1 : 0) + (minutes > 5 && wet > 19 ? 1 : 0);
  }
  const auto sea_army = static_cast<std::uint64_t>(std::count_if(s.army.begin(), s.army.end(), [&](const UnitId& id) {
    const UnitInfo* i = army_info(id);
    return i != nullptr && i->domain == Domain::Sea;
  }));
  const std::uint64_t ship_builder_target = std::max<std::uint64_t>(deposit_factor, tune.micro && sea_army > 2 ? 1 : 0);
  const std::uint64_t naval_target =
      (ai.difficulty == Difficulty::Easy ? 4 : std::min<std::uint64_t>(minutes / 2, 18) + 6) + tune.naval_bias;
  bool enemies_remain = false;
  for (std::size_t p = 0; p < sim.players.size(); ++p) {
    if (p != ai.player && !shared::same_team(sim, p, ai.player) && !sim.players[p].out) enemies_remain = true;
  }
  const std::uint64_t far = far_deposits(ai, tick);
  const std::uint64_t far_wanted = minutes > 2 && far > 2 ? std::min<std::uint64_t>(tune.expanders, far / 6 + 1) : 0;
  std::uint8_t best_land_tier = 0;
  std::uint8_t best_land_factory_tier = 0;
  for (const Unit* f : ready) {
    const UnitInfo& i = c.info(f->type_index);
    if (!land(i.domain)) continue;
    best_land_tier = std::max(best_land_tier, i.tier);
    const bool stopped = std::any_of(ai.stopped_factories.begin(), ai.stopped_factories.end(),
                                     [&](const UnitTick& e) { return e.unit == f->id(); });
    if (!first_upgrade(*f) && !stopped) {
      best_land_factory_tier = std::max(best_land_factory_tier, ai.factory_tier(sim, f->type_index));
    }
  }
  if (best_land_tier == 0) best_land_tier = 1;

  // 2. Counts.
  std::uint64_t low_builders = s.economy_builders;
  std::uint64_t advanced_builders = s.advanced_economy_builders;
  for_queued([&](std::uint64_t t) {
    const UnitInfo& i = c.info(t);
    if (economy_builder(i)) ++(i.tier < 2 ? low_builders : advanced_builders);
  });
  std::uint64_t far_builders = own_count(far_builder);
  std::uint64_t ship_builders =
      own_count([](const UnitInfo& i) { return i.role == Role::Constructor && i.domain == Domain::Sea; });
  std::uint64_t combat_units =
      own_count([](const UnitInfo& i) { return i.role == Role::Combat || i.role == Role::AntiAir; });
  std::uint64_t aa_units = s.anti_air_count;
  for_queued([&](std::uint64_t t) { aa_units += c.info(t).role == Role::AntiAir ? 1 : 0; });
  std::uint64_t air_aa_units =
      own_count([](const UnitInfo& i) { return i.role == Role::AntiAir && i.domain == Domain::Air; });
  std::uint64_t naval_units = own_count([](const UnitInfo& i) { return i.role == Role::Combat && i.domain == Domain::Sea; });
  std::uint64_t air_army = s.strike_planes.size();
  for (const UnitId& id : s.own) {
    const Unit* u = shared::live(sim, id);
    if (u != nullptr && u->built_by && u->build_progress < Fx::from_int(1) && c.info(u->type_index).domain == Domain::Air) {
      const Unit* by = shared::live(sim, *u->built_by);
      if (by != nullptr && c.info(by->type_index).role == Role::Factory) ++air_army;
    }
  }
  for_queued([&](std::uint64_t t) {
    air_army += c.info(t).role == Role::Combat && c.info(t).domain == Domain::Air ? 1 : 0;
  });
  std::uint64_t carry = 0;
  for (const UnitId& id : s.own) {
    if (const Unit* u = shared::live(sim, id)) carry += c.info(u->type_index).capacity;
  }
  for_queued([&](std::uint64_t t) {
    const UnitInfo& i = c.info(t);
    if (i.role != Role::Constructor && i.role != Role::Combat && i.role != Role::AntiAir) carry += i.capacity;
  });

  // 3. List upkeep.
  std::erase_if(ai.held_factories, [&](const UnitTick& e) {
    return e.tick + tune.hold_ticks <= tick || shared::live(sim, e.unit) == nullptr;
  });
  std::erase_if(ai.stopped_factories, [&](const UnitTick& e) {
    const Unit* f = shared::live(sim, e.unit);
    return e.tick <= tick || f == nullptr || f->owner != ai.player;
  });

  // 4. Saving.
  std::vector<UnitId> saving;
  if (tune.save_share != 0 && (ai.metal_fill < Fx::from_raw(16384) || ai.energy_fill < Fx::from_raw(16384))) {
    std::int64_t enemy = 0;
    for (const KnownThreat& k : ai.known_threats) enemy = zarn_sim::fixed::detail::saturating_add(enemy, k.strength);
    bool save = false;
    if (s.army_strength >= enemy) {
      for (const auto& [unit, factory] : s.experimentals_building) {
        if (const Unit* u = shared::live(sim, unit); u != nullptr && cannot_pay(c, *u)) save = true;
      }
      for (const UnitId& id : s.unfinished) {
        const Unit* u = shared::live(sim, id);
        if (save || u == nullptr) continue;
        const UnitInfo& i = c.info(u->type_index);
        if ((i.experimental || (i.role == Role::Silo && (i.silo_kind & 1) != 0)) && cannot_pay(c, *u)) save = true;
      }
      if (!save) save = first_missile_due(ai.info, sim, s);
    }
    if (save) {
      std::vector<const Unit*> candidates;
      for (const Unit* f : ready) {
        const UnitInfo& i = c.info(f->type_index);
        const bool busy = std::any_of(s.experimentals_building.begin(), s.experimentals_building.end(),
                                      [&](const auto& e) { return e.second == f->id(); });
        if (i.domain != Domain::Sea && !i.project && !busy) candidates.push_back(f);
      }
      std::sort(candidates.begin(), candidates.end(), [&](const Unit* a, const Unit* b) {
        return std::tuple{c.info(a->type_index).tier, -whole_ground_distance(ai.home, a->position), a->id().slot} <
               std::tuple{c.info(b->type_index).tier, -whole_ground_distance(ai.home, b->position), b->id().slot};
      });
      const auto n = static_cast<std::uint64_t>(
          (static_cast<I128>(candidates.size()) * tune.save_share + 50) / 100);
      for (std::size_t k = 0; k < candidates.size() && k < n; ++k) saving.push_back(candidates[k]->id());
    }
  }

  // 5. Stopping factories under fire.
  for (const Unit* f : ready) {
    const auto losses = std::count_if(ai.yard_losses.begin(), ai.yard_losses.end(),
                                      [&](const UnitTick& e) { return e.unit == f->id(); });
    const bool stopped = std::any_of(ai.stopped_factories.begin(), ai.stopped_factories.end(),
                                     [&](const UnitTick& e) { return e.unit == f->id(); });
    if (losses < 2 || stopped) continue;
    if (debug) {
      logger->debug("{} min: P{} stops {} at ({}, {}): {} units lost in its yard", minutes, ai.player,
                    c.type(f->type_index).name, f->position.x.floor(), f->position.z.floor(), losses);
    }
    ai.stopped_factories.push_back({f->id(), tick + 2700});
    for (const std::uint64_t t : f->factory_queue) {
      commands.push_back(Command{Command::Produce{ai.player, f->id(), t, -1}});
    }
  }

  // 6 - 8. Each ready factory.
  const auto upgrade_ordered = [&](const UnitId& f) {
    return std::any_of(commands.begin(), commands.end(), [&](const Command& cmd) {
      const auto* o = std::get_if<Command::Order>(&cmd);
      return o != nullptr && std::holds_alternative<Order::Upgrade>(o->order) &&
             std::find(o->units.begin(), o->units.end(), f) != o->units.end();
    });
  };
  const auto listed = [&](const UnitId& f, const std::vector<UnitTick>& list) {
    return std::any_of(list.begin(), list.end(), [&](const UnitTick& e) { return e.unit == f; });
  };
  Plan plan;
  const std::uint64_t army_cap = tune.army_cap;
  for (const Unit* f : ready) {
    const UnitId id = f->id();
    const UnitInfo& fi = c.info(f->type_index);
    const auto& ft = c.type(f->type_index);
    if (f->factory_queue.size() >= (tune.hold_ticks != 0 ? 1u : 2u) || first_upgrade(*f) || upgrade_ordered(id) ||
        listed(id, ai.held_factories) || listed(id, ai.stopped_factories)) {
      continue;
    }
    std::vector<std::uint64_t> options;
    for (const std::uint64_t t : ft.builds) {
      if (t < sim.unit_types->types.size() && t < ai.info.size() && allowed(sim, t)) options.push_back(t);
    }
    const Ask ask{ai, sim, s, *f, plan};
    const auto rate_key = [&](std::uint64_t t) { return build_rate(c.info(t)); };
    const auto cheapest = [&](std::uint64_t t) { return -static_cast<I128>(c.info(t).cost); };
    const auto pick = [&](const auto& test, const auto& key) { return best_of(options, test, key); };
    const auto aa_pick = [&] { return pick_best(ai, options, Role::AntiAir); };
    const auto count_aa = [&](std::uint64_t t) {
      ++aa_units;
      if (c.info(t).domain == Domain::Air) ++air_aa_units;
    };
    const auto mission_pick = [&] {
      return pick_combat(ai, sim, s, f->type_index, options, choosers.factory_reaches);
    };

    if (fi.domain == Domain::Sea) {
      if (ship_builders < ship_builder_target && !(ship_builders > 0 && naval_units < 2)) {
        const auto t = pick([&](std::uint64_t o) { return c.info(o).role == Role::Constructor && c.info(o).domain == Domain::Sea; },
                            rate_key);
        if (t) {
          ++ship_builders;
          commands.push_back(Command{Command::Produce{ai.player, id, *t, 1}});
          continue;
        }
      }
      if (naval_units < naval_target && enemies_remain && combat_units < army_cap) {
        if (const auto t = mission_pick()) {
          if (tune.hold_ticks != 0) ai.held_factories.push_back({id, tick});
          commands.push_back(Command{Command::Produce{ai.player, id, *t, 1}});
          ++naval_units;
          ++combat_units;
        }
      }
      continue;
    }

    const bool air = fi.domain == Domain::Air;
    const auto split = [&] {
      return air ? !(ground_aa_possible && air_aa_units >= fighters_wanted)
                 : aa_units - std::min(aa_units, air_aa_units) < ground_aa_target;
    };
    std::optional<std::uint64_t> chosen;
    if (!chosen && (fi.domain == Domain::Amphibious || air) && far_builders < far_wanted) {
      chosen = pick([&](std::uint64_t o) { return far_builder(c.info(o)); }, rate_key);
      if (chosen) {
        ++far_builders;
        if (debug) {
          logger->debug("{} min: P{} makes {} for {} deposits out of reach", minutes, ai.player, c.type(*chosen).name,
                        far);
        }
      }
    }
    if (!chosen && strong_need && low_builders >= 2 && aa_units < aa_target && 2 * aa_units < aa_target && split()) {
      if ((chosen = aa_pick())) count_aa(*chosen);
    }
    if (!chosen && low_builders < low_cap && !(low_builders >= 2 && low_builders >= combat_units / 2 + 2)) {
      const bool other_domain = std::any_of(s.factory_domains.begin(), s.factory_domains.end(), [](std::uint8_t d) {
        return static_cast<Domain>(d) != Domain::Air;
      });
      if (!(air && other_domain)) {
        chosen = pick([&](std::uint64_t o) { return economy_builder(c.info(o)) && c.info(o).tier < 2; }, rate_key);
        if (chosen) ++low_builders;
      }
    }
    if (!chosen && advanced_builders < advanced_cap && !(advanced_builders > 0 && combat_units / 6 < advanced_builders)) {
      chosen = pick([&](std::uint64_t o) { return economy_builder(c.info(o)) && c.info(o).tier >= 2; }, rate_key);
      if (chosen) ++advanced_builders;
    }
    if (!chosen && path_wanted) {
      if ((chosen = pick([&](std::uint64_t o) { return c.info(o).toward_experimentals; }, cheapest))) path_wanted = false;
    }
    if (!chosen && experimental_wanted) {
      if ((chosen = pick([&](std::uint64_t o) { return c.info(o).builds_experimentals; }, cheapest))) {
        experimental_wanted = false;
      }
    }
    if (!chosen && silo_wanted) {
      if ((chosen = pick([&](std::uint64_t o) { return silo_builder(c.info(o)); }, cheapest))) silo_wanted = false;
    }
    if (!chosen && top_builders < top_wanted) {
      chosen = pick([&](std::uint64_t o) { return plain_economy_builder(c.info(o)) && c.info(o).tier >= top_tier; },
                    rate_key);
      if (chosen) ++top_builders;
    }
    if (!chosen && !air && low_builders > 1 && land_scout_wanted) {
      chosen = pick([&](std::uint64_t o) { return c.info(o).role == Role::Combat && land(c.info(o).domain); },
                    [&](std::uint64_t o) { return std::tuple{c.info(o).speed, -static_cast<I128>(c.info(o).cost)}; });
      if (chosen) land_scout_wanted = false;
    }
    if (!chosen && air && air_scout_wanted) {
      if ((chosen = pick([&](std::uint64_t o) { return plain_air_scout(c.info(o)); }, cheapest))) {
        air_scout_wanted = false;
      }
    }
    if (!chosen && air && air_army <= 2 && collapse(ai, s)) {
      if ((chosen = pick_combat(ai, sim, s, f->type_index, options, choosers.factory_reaches))) ++air_army;
    }
    if (!chosen) {
      const std::uint64_t wanted = choosers.want_transports(ask);
      if (carry < wanted) {
        if ((chosen = choosers.pick_transport(ask, options))) {
          carry += std::max<std::uint64_t>(1, c.info(*chosen).capacity);
        }
      }
    }
    if (!chosen && aa_units < aa_target && (!strong_need || split())) {
      if ((chosen = aa_pick())) count_aa(*chosen);
    }
    // 7. Combat units.
    if (!chosen && enemies_remain && (!air || air_army < air_cap) &&
        (fi.project || combat_units < army_cap || (combat_units < army_cap * 5 / 4 && fi.tier >= 2))) {
      const bool saving_here = std::find(saving.begin(), saving.end(), id) != saving.end();
      bool idle = saving_here;
      if (!idle && land(fi.domain) && ai.factory_tier(sim, f->type_index) < best_land_factory_tier &&
          ai.metal_fill < Fx::from_raw(16384) && ft.upgrades_to && allowed(sim, *ft.upgrades_to) &&
          *ft.upgrades_to < ai.info.size() &&
          ai.factory_tier(sim, *ft.upgrades_to) > ai.factory_tier(sim, f->type_index)) {
        idle = true;
      }
      if (!idle && !air && fi.tier < best_land_tier && s.free_advanced_factory) {
        const std::uint64_t count = s.army.size();
        std::uint64_t chance = 0;
        if (count >= army_cap) {
          chance = 100;
        } else if (static_cast<I128>(count) * 5 >= static_cast<I128>(army_cap) * 4) {
          chance = tune.top_tier;
        } else if (income >= 10) {
          chance = std::min<std::uint64_t>(static_cast<std::uint64_t>(3 * income - 30), tune.top_tier);
        }
        if (ai.rng.next_u32() % 100 < chance) idle = true;
      }
      if (!idle) {
        chosen = mission_pick();
        if (!chosen && fi.project && tick % 1800 <= 14 && debug) {
          logger->debug("{} min: P{}'s {} builds nothing (reaches {}, army {}, income {})", minutes, ai.player,
                        ft.name, choosers.factory_reaches(ai, sim, f->type_index), s.army.size(), income);
        }
        if (chosen) {
          ++combat_units;
          if (air) ++air_army;
        }
      }
    }
    if (!chosen) continue;
    // 8. Issuing.
    if (tune.hold_ticks != 0) ai.held_factories.push_back({id, tick});
    if (debug) logger->debug("{} min: P{}'s {} makes {}", minutes, ai.player, ft.name, c.type(*chosen).name);
    commands.push_back(Command{Command::Produce{ai.player, id, *chosen, 1}});
    const bool rallied = f->rally_orders.size() == 1 && f->rally_orders.front() == Order{Order::Move{ai.rally_point}};
    if (!rallied) commands.push_back(Command{Command::SetRally{ai.player, id, ai.rally_point}});
  }
}

}  // namespace zarn_ai::economy
