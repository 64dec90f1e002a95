// The build-task chain: the fixed order of stages, each with its gate, that asks the task choosers
// for one constructor's next task.
#include <algorithm>
#include <limits>

#include "economy_shared.hpp"
#include "shared.hpp"
#include "zarn_ai/checked.hpp"

namespace zarn_ai::economy {

namespace {

using info::Domain;
using info::Role;
using info::UnitInfo;

constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

std::size_t at(Role role) noexcept { return static_cast<std::size_t>(role); }

// The chain's state for one call.
struct Chain {
  SkirmishAi& ai;
  const Sim& sim;
  const Survey& s;
  const Unit& builder;
  Plan& plan;
  const Choosers& choosers;
  Ask ask;
  std::vector<std::uint64_t> options;
  std::vector<std::uint64_t> placeable;

  std::optional<Task> asks(const Chooser& chooser, std::span<const std::uint64_t> list, bool opening = false,
                           std::int64_t number = 0, bool urgent = false) const {
    return chooser(ask, ChooserArgs{list, opening, number, urgent});
  }
  std::uint64_t owned(Role role) const noexcept { return s.role_counts[at(role)]; }
  std::uint64_t ordered(Role role) const noexcept { return plan.ordered(role); }
};

// A unit's allowed upgrade target: a valid type the battle allows.
std::optional<std::uint64_t> upgrade_target(const Sim& sim, const Unit& unit) {
  const auto& types = sim.unit_types->types;
  const auto& target = checked(types, unit.type_index, "unit type").upgrades_to;
  if (!target || *target >= types.size()) return std::nullopt;
  if (sim.allowed_types && (*target >= sim.allowed_types->size() || !(*sim.allowed_types)[*target])) return std::nullopt;
  return target;
}

}  // namespace

std::optional<Task> builder_task(SkirmishAi& ai, const Sim& sim, const Survey& s, const Unit& builder, Plan& plan,
                                 const Choosers& choosers) {
  Chain c{ai, sim, s, builder, plan, choosers, Ask{ai, sim, s, builder, plan}, build_options(sim, builder), {}};
  c.placeable = placeable(ai, builder, c.options);
  const UnitInfo& me = checked(ai.info, builder.type_index, "unit info");
  const std::uint8_t tech = me.tier;
  const bool commander = me.commander;
  const Tuning& tune = ai.tuning;
  // The ledger reads only the record and the census, which the chain leaves alone: computing it
  // again before the projects stage would give the same flags.
  const Ledger lg = ledger(ai, s);
  const Fx income = s.metal_income;
  const std::uint64_t whole_income = static_cast<std::uint64_t>(std::max<std::int64_t>(income.floor(), 0));
  const std::uint64_t minute = s.minute;
  const std::uint64_t now = s.tick;
  const std::uint64_t energy_cap = s.economy_builders + (tech >= 2 ? 2 : 1);
  const auto energy_room = [&] { return c.ordered(Role::Generator) < energy_cap; };
  const bool opening = commander;
  const std::int64_t reach =
      minute < 6 && c.owned(Role::Extractor) + c.ordered(Role::Extractor) < 3 ? 1000 : 650;
  const auto extractor = [&](bool open) { return c.asks(choosers.extractor, c.options, open && opening, reach); };
  const auto first = [](std::optional<Task> a, auto&& next) { return a ? a : next(); };
  const auto factories = c.owned(Role::Factory);

  // 1. The Commander's opening.
  if (commander && minute <= 4) {
    const auto extractors = c.owned(Role::Extractor) + c.ordered(Role::Extractor);
    if (extractors == 0) {
      if (auto t = extractor(true)) return t;
    }
    const auto power = [&] {
      return first(c.asks(choosers.geo, c.options), [&] { return c.asks(choosers.plant, c.options); });
    };
    if (c.ordered(Role::Generator) == 0 && c.owned(Role::Generator) == 0) {
      if (auto t = power()) return t;
    }
    if (factories + c.ordered(Role::Factory) == 0) {
      if (auto t = c.asks(choosers.factory, c.placeable)) return t;
      if (auto t = c.asks(choosers.shipyard, {})) return t;
    }
    if (c.owned(Role::Extractor) + c.ordered(Role::Extractor) < 3) {
      if (auto t = extractor(true)) return t;
    }
    if (c.ordered(Role::Generator) == 0 && c.owned(Role::Generator) < 3) {
      if (auto t = power()) return t;
    }
  }
  // 2. Energy stall.
  if (lg.energy_stalled && c.ordered(Role::Generator) < 2) {
    if (auto t = c.asks(choosers.geo, c.options)) return t;
    if (auto t = c.asks(choosers.plant, c.options)) return t;
  }
  // 3. A tower by a factory under fire.
  if (!ai.stopped_factories.empty() && tune.towers && c.ordered(Role::Defence) == 0 && !commander) {
    if (auto t = c.asks(choosers.factory_tower, c.placeable)) return t;
  }
  // 4. Anti-air.
  {
    const bool air = air_about(ai, now);
    const bool alert = ai.difficulty != Difficulty::Easy && air && (bomber_threat(ai, now) >= 4 || raided(ai, now));
    std::uint64_t limit = 1;
    bool affordable = true;
    if (alert) {
      limit = s.builders.size() / 3 + 1;
    } else if (air) {
      const auto tower = choosers.pick_aa_tower(ai, income, c.placeable);
      affordable = tower && checked(ai.info, *tower, "unit info").cost <= 20 * whole_income;
    }
    if (air && income >= Fx::from_int(3) && c.ordered(Role::AirDefence) < limit && affordable) {
      if (auto t = c.asks(choosers.aa, c.placeable)) return t;
    }
  }
  // 5. Far extractors.
  if (me.role == Role::Constructor && me.builds_extractors && !commander &&
      (me.domain == Domain::Amphibious || me.domain == Domain::Air) && choosers.far_deposits(c.ask) >= 1) {
    if (auto t = extractor(false)) return t;
  }
  // 6, 7. First factory; the shipyard.
  if (factories + c.ordered(Role::Factory) == 0) {
    if (auto t = c.asks(choosers.factory, c.placeable)) return t;
  }
  if (auto t = c.asks(choosers.shipyard, {})) return t;
  // 8. Crossing factory.
  const auto is_ground = [&](std::uint64_t type) {
    const Domain d = checked(ai.info, type, "unit info").domain;
    return d == Domain::Structure || d == Domain::Land || d == Domain::Amphibious;
  };
  if (c.ordered(Role::Factory) == 0 && !s.factory_types.empty() && factories < tune.max_factories && !commander) {
    const bool reaches = std::any_of(s.factory_types.begin(), s.factory_types.end(), [&](std::uint64_t type) {
      return is_ground(type) && choosers.factory_reaches(ai, sim, type);
    });
    if (!reaches) {
      const bool yard = ai.yard_plan && ai.yard_plan->reaches_enemy;
      const std::uint64_t minute_gate = yard ? 7 : 4;
      const Fx income_gate = Fx::from_int(yard ? 10 : 5);
      if (minute >= minute_gate && income >= income_gate) {
        if (auto t = c.asks(choosers.crossing_factory, c.placeable)) return t;
      }
      const bool air = std::any_of(s.factory_types.begin(), s.factory_types.end(), [&](std::uint64_t type) {
        return checked(ai.info, type, "unit info").domain == Domain::Air;
      });
      if (minute >= minute_gate && !air && income >= income_gate) {
        if (auto t = c.asks(choosers.factory, c.placeable)) return t;
      }
    }
  }
  // 9. An expansion factory for far deposits.
  if (minute >= 4 && income >= Fx::from_int(6) && c.ordered(Role::Factory) == 0 && !commander &&
      factories < tune.max_factories && tune.expanders != 0) {
    const bool has_expander = std::any_of(s.factory_types.begin(), s.factory_types.end(), [&](std::uint64_t type) {
      const auto& builds = checked(sim.unit_types->types, type, "unit type").builds;
      return std::any_of(builds.begin(), builds.end(), [&](std::uint64_t option) {
        const UnitInfo& i = checked(ai.info, option, "unit info");
        return i.role == Role::Constructor && i.builds_extractors && !i.commander &&
               (i.domain == Domain::Amphibious || i.domain == Domain::Air);
      });
    });
    if (!has_expander && choosers.far_deposits(c.ask) >= 4) {
      if (auto t = c.asks(choosers.cheapest_factory, c.placeable, false, static_cast<std::int64_t>(std::min<std::uint64_t>(factories, kNoLimit)))) {
        return t;
      }
    }
  }
  // 10. A transport factory.
  if (minute >= 6 && income >= Fx::from_int(8) && c.ordered(Role::Factory) == 0 && !commander &&
      factories <= tune.max_factories && choosers.want_transports(c.ask) != 0) {
    const bool found = std::any_of(s.factory_types.begin(), s.factory_types.end(), [&](std::uint64_t type) {
      return choosers.pick_transport(c.ask, checked(sim.unit_types->types, type, "unit type").builds).has_value();
    });
    if (!found) {
      if (auto t = c.asks(choosers.transport_factory, c.placeable)) return t;
    }
  }
  // 11, 12. The tech gate; a factory upgrade in reach.
  const bool tech_gate = minute >= tune.tech_minute &&
                         (income >= Fx::from_int(static_cast<std::int64_t>(std::min<std::uint64_t>(tune.tech_income, kNoLimit))) ||
                          s.metal_stored >= Fx::from_int(1200));
  const auto factory_units = [&](auto&& test) {
    return std::any_of(s.factories.begin(), s.factories.end(), [&](const UnitId& id) {
      const Unit* f = shared::live(sim, id);
      return f != nullptr && test(*f);
    });
  };
  const bool upgrade_in_reach = factory_units([&](const Unit& f) {
    const Fx power = f.boost ? f.boost->work_rate : checked(sim.unit_types->types, f.type_index, "unit type").work_rate;
    const auto target = upgrade_target(sim, f);
    return power != Fx() && target && s.top_factory_tier < ai.factory_tier(sim, *target) &&
           choosers.room_to_become(sim, f, *target);
  });
  const auto accepted = [&](std::span<const std::uint64_t> list) {
    std::vector<std::uint64_t> out;
    for (const std::uint64_t t : list) {
      if (ai.advanced_factory(sim, t)) out.push_back(t);
    }
    return out;
  };
  const auto tech_factory = [&](std::span<const std::uint64_t> list) {
    auto t = c.asks(choosers.tech_factory, list);
    if (t) plan.tech_factory_mark = true;
    return t;
  };
  if (tech < 2) {
    // 13. Second-tier factories; a step that ends the stage goes on with stage 15.
    const auto second_tier = [&]() -> std::optional<Task> {
      if (tech_gate && !upgrade_in_reach && !s.has_advanced_factory && !plan.tech_factory_mark) {
        if (auto t = tech_factory(accepted(c.placeable))) return t;
      }
      if (!s.free_advanced_factory || plan.tech_factory_mark) return std::nullopt;
      std::uint64_t quota = 1;
      if (ai.difficulty != Difficulty::Easy) {
        const std::uint64_t cap = ai.persona == Persona::Tech ? 3 : 2;
        quota = std::min<std::uint64_t>((whole_income - std::min<std::uint64_t>(whole_income, 25)) / 25, cap) + 1;
      }
      const bool experimentals_near =
          ai.experimental_near && tune.experimentals != 0 && minute + 10 >= tune.experimental_minute;
      const bool no_experimental_plant = std::none_of(s.factory_types.begin(), s.factory_types.end(), [&](std::uint64_t t) {
        return checked(ai.info, t, "unit info").makes_experimental_builders;
      });
      const bool enough = s.advanced_factories >= quota;
      if (enough ? !(experimentals_near && no_experimental_plant && tech_gate) : !tech_gate) return std::nullopt;
      const std::vector<std::uint64_t> candidates = accepted(c.placeable);
      if (experimentals_near && no_experimental_plant) {
        if (factory_units([&](const Unit& f) {
              const auto target = upgrade_target(sim, f);
              return target && ai.info[*target].makes_experimental_builders;
            })) {
          return std::nullopt;
        }
        std::vector<std::uint64_t> makers;
        for (const std::uint64_t t : candidates) {
          if (ai.info[t].makes_experimental_builders) makers.push_back(t);
        }
        if (!makers.empty()) return tech_factory(makers);
        if (std::any_of(s.builders.begin(), s.builders.end(), [&](const UnitId& id) {
              const Unit* b = shared::live(sim, id);
              return b != nullptr && checked(ai.info, b->type_index, "unit info").toward_experimentals;
            })) {
          return std::nullopt;
        }
      }
      if (enough) return std::nullopt;
      if (factory_units([&](const Unit& f) {
            const auto target = upgrade_target(sim, f);
            return target && ai.advanced_factory(sim, *target);
          })) {
        return std::nullopt;
      }
      return tech_factory(candidates);
    };
    if (auto t = second_tier()) return t;
  } else {
    // 14. Builders of tech 2 or more: the next tier, energy for missiles, the projects.
    if (tech == s.top_factory_tier && tech >= plan.next_tier_floor && tech_gate && !upgrade_in_reach) {
      if (auto t = c.asks(choosers.next_tier, c.placeable, false, tech)) {
        plan.next_tier_floor = static_cast<std::uint8_t>(tech + 1);
        return t;
      }
    }
    if (s.empty_silos != 0) {
      const std::size_t tier = std::clamp<std::size_t>(s.top_factory_tier, 1, 3);
      const auto f = static_cast<std::int64_t>(std::clamp<std::uint64_t>(ai.energy_per_metal[tier], 10, 1u << 30));
      Fx reserve;
      if (s.has_advanced_factory) {
        if (income >= Fx::from_int(20) && minute + 8 >= tune.nuke_minute) {
          reserve = Fx::from_int(1800);
        } else if (income >= Fx::from_int(14) && minute >= 16) {
          reserve = Fx::from_int(600);
        }
      }
      const Fx stock = Fx::from_raw(static_cast<std::int64_t>(std::min<std::uint64_t>(s.silo_stock_rate, kNoLimit)));
      const Fx need = std::max(reserve, s.makers_on_use + income * f + Fx::from_int(40)) + stock;
      if (s.energy_income < need) {
        if (auto t = c.asks(choosers.fusion, c.placeable)) return t;
      }
    }
    if (auto t = c.asks(choosers.projects, c.placeable)) return t;
  }
  // 15. Help with a big build.
  if (auto t = c.asks(choosers.big_build_help, c.placeable)) return t;
  // 16. Energy and shields.
  if (lg.wants_energy) {
    if (energy_room()) {
      if (auto t = c.asks(choosers.geo, c.placeable)) return t;
    }
  } else {
    if (auto t = c.asks(choosers.shield, c.placeable)) return t;
    const bool on_vent = std::any_of(s.own.begin(), s.own.end(), [&](const UnitId& id) {
      const Unit* u = shared::live(sim, id);
      return u != nullptr && checked(sim.unit_types->types, u->type_index, "unit type").needs_geo;
    });
    if (minute >= 4 && ai.energy_fill.raw() < 39321 && energy_room() && !on_vent) {
      if (auto t = c.asks(choosers.geo, c.placeable)) return t;
    }
  }
  // 17. More factories.
  const std::uint64_t army = s.army.size();
  const bool army_behind =
      minute >= 6 &&
      static_cast<__int128>(s.army_strength) * 100 <
          static_cast<__int128>(s.base_value) * static_cast<std::int64_t>(tune.army_ratio) &&
      army < tune.army_cap;
  const bool metal_piling = minute >= 4 && ai.metal_fill.raw() > 39321;
  bool factory_wanted = false;
  if (minute >= 4 && !commander) {
    const std::uint64_t bonus = minute >= 4 && ai.difficulty != Difficulty::Easy && ai.metal_fill.raw() > 39321 &&
                                        income >= Fx::from_int(15)
                                    ? std::min<std::uint64_t>(whole_income / 12, 6)
                                    : 0;
    const std::uint64_t allowance =
        std::min(tune.max_factories + bonus,
                 whole_income / (ai.difficulty == Difficulty::Easy ? 14 : 8) + (army_behind ? 2 : 1));
    if (factories + c.ordered(Role::Factory) < allowance) {
      factory_wanted = army < tune.army_cap;
      if (metal_piling && c.ordered(Role::Factory) == 0 && army < tune.army_cap) {
        if (auto t = c.asks(choosers.factory, c.placeable)) return t;
      }
    }
  }
  // 18. Makers and storage.
  if (lg.metal_short && lg.energy_plenty) {
    if (auto t = c.asks(choosers.maker, c.placeable, false, 0, true)) return t;
    if (lg.energy_overflowing) {
      if (auto t = c.asks(choosers.storage, c.placeable)) return t;
    }
  }
  // 19. Extractors and their upgrades.
  const auto second_pass = [&]() -> std::optional<Task> {
    if ((s.metal_stored >= Fx::from_int(1500) || income >= Fx::from_int(10)) && c.ordered(Role::Extractor) < 2) {
      if (auto t = extractor(true)) return t;
      return c.asks(choosers.upgrade, c.placeable);
    }
    return std::nullopt;
  };
  if (ai.metal_fill.raw() <= 52428) {
    if (auto t = tech < 2 ? extractor(true) : second_pass()) return t;
  } else if (income < Fx::from_int(20)) {
    if (auto t = tech >= 2 ? second_pass() : extractor(true)) return t;
  }
  // 20. Wrecks.
  if (lg.metal_short) {
    if (auto t = c.asks(choosers.wreck, {})) return t;
  }
  // 21. Energy.
  const bool late_low_tech = s.advanced_economy_builders != 0 && minute >= 15 && tech < 2;
  if (lg.wants_energy && energy_room() && !(ai.energy_fill.raw() > 6552 && late_low_tech)) {
    if (auto t = c.asks(choosers.energy, c.options)) return t;
  }
  // 22. Fusion and upgrades for builders of tech 2 or more.
  if (tech >= 2) {
    if (auto t = c.asks(choosers.fusion, c.placeable)) return t;
    if (!army_behind) {
      if (auto t = c.asks(choosers.upgrade, c.placeable)) return t;
    }
  }
  // 23. Storage beside.
  if (!lg.wants_energy && minute >= 5 && c.ordered(Role::Storage) == 0) {
    if (auto t = c.asks(choosers.storage_beside, c.placeable)) return t;
  }
  // 24. Anti-air and radar.
  if (auto t = c.asks(choosers.aa, c.placeable)) return t;
  if (minute >= 3 && s.radars < (minute < 10 ? 1u : 2u)) {
    std::optional<std::uint64_t> radar;
    for (const std::uint64_t t : c.placeable) {
      const UnitInfo& i = ai.info[t];
      if (i.role != Role::Other || sim.unit_types->types[t].radar_range <= Fx()) continue;
      if (!radar || i.cost < ai.info[*radar].cost) radar = t;
    }
    if (radar) {
      if (auto site = ai.place(sim, builder, *radar, 1, 220, plan)) return Task{Task::Build{*radar, *site}};
    }
  }
  // 25. A factory when wanted.
  if (factory_wanted) {
    if (auto t = c.asks(choosers.factory, c.placeable)) return t;
  }
  // 26. Outposts, defences and helping.
  if (auto t = c.asks(choosers.outpost, c.placeable)) return t;
  if (tune.defence_first) {
    if (auto t = c.asks(choosers.defense, c.placeable)) return t;
  }
  if (!commander && (army_behind || lg.metal_short || metal_piling)) {
    if (auto f = choosers.factory_to_help(c.ask, kNoLimit)) return Task{Task::Guard{*f}};
  }
  if (auto t = c.asks(choosers.defense, c.placeable)) return t;
  if (auto t = c.asks(choosers.maker, c.placeable)) return t;
  if (minute >= 4 && ai.metal_fill.raw() < 16384 && s.makers < tune.max_makers && !late_low_tech) {
    if (auto t = c.asks(choosers.maker, c.placeable, false, 0, true)) return t;
    if (energy_room() && ai.energy_fill.raw() < 52428 && !lg.energy_overflowing) {
      if (auto t = c.asks(choosers.energy, c.options)) return t;
    }
  }
  if (auto t = c.asks(choosers.storage, c.placeable)) return t;
  const std::int64_t help = commander ? 700 : 1600;
  const bool straight = !metal_piling && (!commander || ai.metal_fill.raw() <= 6552);
  if (!straight) {
    if (auto t = finish_task_of(ai, sim, s.unfinished, builder, help)) return t;
    if (auto f = choosers.factory_to_help(c.ask, help)) return Task{Task::Guard{*f}};
  }
  if (auto t = c.asks(choosers.clear, {})) return t;
  return c.asks(choosers.assist, {}, false, help);
}

}  // namespace zarn_ai::economy
