// Combat unit choice: the combat unit a factory builds, the strongest option of one role, and the
// test that a strategic silo waits for a first missile the income cannot soon pay.
#include <algorithm>
#include <limits>

#include "shared.hpp"
#include "zarn_ai/checked.hpp"
#include "zarn_ai/economy.hpp"

namespace zarn_ai::economy {

namespace {

using info::Domain;
using info::Role;
using info::UnitInfo;

bool on_ground(const UnitInfo& i) noexcept { return i.domain == Domain::Land || i.domain == Domain::Amphibious; }

}  // namespace

std::optional<std::uint64_t> pick_combat(SkirmishAi& ai, const Sim& sim, const Survey& s, std::uint64_t factory_type,
                                         std::span<const std::uint64_t> options, const FactoryReaches& reaches) {
  const Domain d = checked(ai.info, factory_type, "unit info").domain;
  const auto reaches_enemy = [&](std::uint64_t t) {
    return t < ai.reaches_enemy.size() && ai.reaches_enemy[t];
  };
  const auto info_of = [&](std::uint64_t t) -> const UnitInfo& { return checked(ai.info, t, "unit info"); };
  const auto unit_info = [&](const UnitId& id) -> const UnitInfo* {
    const Unit* u = shared::live(sim, id);
    return u == nullptr ? nullptr : &info_of(u->type_index);
  };

  // 1. Reach: a factory whose products do not reach stops once the army is large, unless
  // transports can carry the stranded units; a land factory then keeps to units that reach.
  if (d != Domain::Air && s.army.size() >= 12 && !reaches(ai, sim, factory_type)) {
    std::uint64_t stranded = 0;
    for (const UnitId& id : s.army) {
      const Unit* u = shared::live(sim, id);
      if (u != nullptr && on_ground(info_of(u->type_index)) && !reaches_enemy(u->type_index)) ++stranded;
    }
    std::uint64_t capacity = 0;
    for (const UnitId& id : s.transports) {
      if (const UnitInfo* i = unit_info(id)) capacity += std::max<std::uint64_t>(1, i->capacity);
    }
    if (d == Domain::Sea || capacity == 0 ||
        static_cast<unsigned __int128>(stranded) >= static_cast<unsigned __int128>(capacity) * 3 + 8) {
      return std::nullopt;
    }
  }
  const bool reaching_only = d != Domain::Air && d != Domain::Sea &&
                             std::any_of(options.begin(), options.end(), [&](std::uint64_t t) {
                               const UnitInfo& i = info_of(t);
                               return i.role == Role::Combat && i.domain != Domain::Air && reaches_enemy(t);
                             });

  // 2. Candidates and their scores.
  struct Candidate {
    std::uint64_t type;
    std::uint64_t score;
  };
  const Tuning& tune = ai.tuning;
  std::vector<Candidate> candidates;
  for (const std::uint64_t t : options) {
    const UnitInfo& i = info_of(t);
    if (i.role != Role::Combat || i.capacity != 0 || (i.domain == Domain::Air) != (d == Domain::Air)) continue;
    if (d == Domain::Air && i.notair_plane) continue;
    if (reaching_only && !reaches_enemy(t)) continue;
    std::uint64_t score = 0;
    if (tune.efficient && on_ground(i)) {
      score = i.efficiency;
    } else {
      const std::uint64_t m = i.bomber ? (tune.air_doctrine && ai.no_land_route ? 4 : 2) : 1;
      score = i.threat > std::numeric_limits<std::uint64_t>::max() / m ? std::numeric_limits<std::uint64_t>::max()
                                                                        : i.threat * m;
    }
    candidates.push_back({t, score});
  }

  // 3. Experimentals.
  const std::int64_t income = s.metal_income.floor();
  const std::uint64_t built_experimentals =
      static_cast<std::uint64_t>(std::count_if(s.own.begin(), s.own.end(), [&](const UnitId& id) {
        const UnitInfo* i = unit_info(id);
        return i != nullptr && i->experimental;
      }));
  const bool wanted = built_experimentals < tune.experimentals && s.minute >= tune.experimental_minute &&
                      s.metal_income >= Fx::from_int(30);
  const std::int64_t k = ai.persona == Persona::Rush ? 6 : ai.persona == Persona::Tech ? 10 : 8;
  std::erase_if(candidates, [&](const Candidate& c) {
    const UnitInfo& i = info_of(c.type);
    if (!i.experimental) return false;
    const __int128 energy_cost = checked(sim.unit_types->types, c.type, "unit type").energy_cost.floor();
    return !(wanted && static_cast<__int128>(income) * k * 60 >= static_cast<__int128>(i.cost) &&
             static_cast<__int128>(s.energy_income.floor()) * k * 60 >= energy_cost);
  });

  // 4. Artillery share.
  if (d != Domain::Air && d != Domain::Sea) {
    const bool some_artillery =
        std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) { return info_of(c.type).artillery; });
    const bool some_other =
        std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) { return !info_of(c.type).artillery; });
    if (some_artillery && some_other) {
      std::uint64_t total = 0;
      std::uint64_t artillery = 0;
      const auto count = [&](const UnitInfo& i) {
        if (i.role != Role::Combat || !on_ground(i)) return;
        ++total;
        if (i.artillery) ++artillery;
      };
      for (const UnitId& id : s.own) {
        if (const UnitInfo* i = unit_info(id)) count(*i);
      }
      for (const UnitId& id : s.factories) {
        const Unit* f = shared::live(sim, id);
        if (f == nullptr) continue;
        const bool building = f->work_target && shared::live(sim, *f->work_target) != nullptr;
        std::size_t n = 0;
        for (const std::uint64_t t : f->factory_queue) {
          if (n++ == 0 && building) continue;
          if (t < ai.info.size()) count(ai.info[t]);
        }
      }
      if (static_cast<unsigned __int128>(artillery) * 100 >=
          static_cast<unsigned __int128>(std::max<std::uint64_t>(total, 4)) * 30) {
        std::erase_if(candidates, [&](const Candidate& c) { return info_of(c.type).artillery; });
      }
    }
  }

  // 5. Nothing left.
  if (candidates.empty()) return std::nullopt;

  // 6. Top tier.
  std::uint8_t top = 0;
  for (const Candidate& c : candidates) top = std::max(top, info_of(c.type).tier);
  std::int64_t b = 0;
  const auto army = static_cast<std::int64_t>(std::min<std::size_t>(s.army.size(), 1u << 30));
  const auto cap = static_cast<std::int64_t>(std::min<std::uint64_t>(tune.army_cap, 1u << 30));
  const auto top_tier = static_cast<std::int64_t>(std::min<std::uint64_t>(tune.top_tier, 1u << 30));
  if (army >= cap) {
    b = 100;
  } else {
    b = top_tier;
    if (5 * army < 4 * cap) b = income < 10 ? 0 : std::min(3 * std::min<std::int64_t>(income, 1 << 30) - 30, top_tier);
  }
  if (top > 2) b = std::min(std::max<std::int64_t>(b, 95), b * 4 / 3);
  const bool lower = std::any_of(candidates.begin(), candidates.end(),
                                 [&](const Candidate& c) { return info_of(c.type).tier < top; });
  if (top >= 2 && lower) {
    const std::uint32_t draw = ai.rng.next_u32();
    if (static_cast<std::int64_t>(draw % 100) < b) {
      std::erase_if(candidates, [&](const Candidate& c) { return info_of(c.type).tier != top; });
    }
  }

  // 7. Rank.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& c) {
    return a.score != c.score ? a.score > c.score : a.type < c.type;
  });

  // 8. Choose.
  const std::size_t count = candidates.size();
  if (tune.choose_best) {
    const std::size_t n = std::min<std::size_t>(count, 3);
    const std::uint32_t j = n == 1 ? 2 : n == 2 ? 4 : 5;
    const std::uint32_t r = ai.rng.next_u32() % (j + 1);
    const std::size_t pick = r <= 2 ? 0 : r <= 4 ? 1 : 2;
    return candidates[std::min(pick, count - 1)].type;
  }
  if (count == 1) return candidates.front().type;
  return candidates[ai.rng.next_u32() % count].type;
}

std::optional<std::uint64_t> pick_best(const SkirmishAi& ai, std::span<const std::uint64_t> options, info::Role role) {
  std::optional<std::uint64_t> best;
  std::uint64_t best_score = 0;
  for (const std::uint64_t t : options) {
    const UnitInfo& i = checked(ai.info, t, "unit info");
    if (i.role != role || i.capacity != 0) continue;
    const unsigned __int128 rate = static_cast<unsigned __int128>(i.air_rate) * i.durability / std::max<std::uint64_t>(i.cost, 1);
    const auto capped = static_cast<std::uint64_t>(
        std::min<unsigned __int128>(rate, static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())));
    const std::uint64_t score = std::max(i.threat, capped);
    if (!best || score > best_score || (score == best_score && t < *best)) {
      best = t;
      best_score = score;
    }
  }
  return best;
}

bool first_missile_due(std::span<const info::UnitInfo> infos, const Sim& sim, const Survey& s) {
  const auto whole_at_least_one = [](Fx v) { return std::max<std::int64_t>(1, v.floor()); };
  const __int128 metal_room = static_cast<__int128>(whole_at_least_one(s.metal_income)) * 120;
  const __int128 energy_room = static_cast<__int128>(whole_at_least_one(s.energy_income)) * 120;
  for (const UnitId& id : s.own) {
    const Unit* u = shared::live(sim, id);
    if (u == nullptr || u->type_index >= infos.size()) continue;
    const UnitInfo& i = infos[u->type_index];
    if (i.role != Role::Silo || (i.silo_kind & 1u) == 0 || u->build_progress < Fx::from_int(1) || u->stockpile > 0) {
      continue;
    }
    // The rest of the first missile, the progress taken between 0 and 1.
    const auto progress = static_cast<__int128>(std::min<std::uint64_t>(u->stockpile_progress, 65536));
    const __int128 metal_left = static_cast<__int128>(i.missile_metal) * (65536 - progress);
    const __int128 energy_left = static_cast<__int128>(i.missile_energy) * (65536 - progress);
    if (metal_left > metal_room * 65536 || energy_left > energy_room * 65536) return true;
  }
  return false;
}

}  // namespace zarn_ai::economy
