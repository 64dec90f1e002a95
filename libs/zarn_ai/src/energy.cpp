// Energy and metal-maker tasks: the choice of power-plant type, ordinary and big power plants,
// geothermal plants on free vents, and metal makers when energy is to spare.
#include <algorithm>
#include <tuple>

#include "economy_shared.hpp"
#include "shared.hpp"
#include "zarn_ai/checked.hpp"
#include "zarn_ai/economy.hpp"
#include "zarn_ai/sight.hpp"

namespace zarn_ai::economy {

namespace {

using info::Role;
using info::UnitInfo;
using shared::ground_distance2;
using zarn_sim::defs::UnitType;

constexpr std::int64_t kBigRaw = std::int64_t{300} << 16;

Fx real(std::int64_t whole) noexcept { return Fx::from_int(whole); }

bool plain_generator(const SkirmishAi& ai, const Sim& sim, std::uint64_t t) {
  return checked(ai.info, t, "unit info").role == Role::Generator &&
         !checked(sim.unit_types->types, t, "unit type").needs_geo;
}

bool is_big(const UnitInfo& i) noexcept { return i.role == Role::Generator && i.energy_net >= kBigRaw; }

// The estimated output a second: the net energy, plus the wind up to the type's wind figure, plus
// the tide times the type's tidal figure.
Fx output_of(const SkirmishAi& ai, const Sim& sim, std::uint64_t t) {
  const UnitType& type = checked(sim.unit_types->types, t, "unit type");
  Fx out = Fx::from_raw(checked(ai.info, t, "unit info").energy_net);
  if (type.wind_make > Fx()) out += std::min(ai.wind, type.wind_make);
  if (type.tidal_make > Fx()) out += type.tidal_make * sim.tidal_strength;
  return out;
}

Fx score_of(Fx output, std::uint64_t cost) {
  return output * 1000 / Fx::from_int(static_cast<std::int64_t>(std::min<std::uint64_t>(cost, 1ull << 40)));
}

// The highest score; ties to the smaller index.
std::optional<std::uint64_t> best_by(std::span<const std::uint64_t> list, auto&& score) {
  std::optional<std::uint64_t> best;
  Fx best_score;
  for (const std::uint64_t t : list) {
    const Fx s = score(t);
    if (!best || s > best_score || (s == best_score && t < *best)) {
      best = t;
      best_score = s;
    }
  }
  return best;
}

bool sight_known(const SkirmishAi& ai, const Sim& sim, const FxVec3& pos) {
  return !(ai.on_duty && sim.fog) ||
         (sight::team_bits(sim, ai.player, pos) & (sight::kInSight | sight::kExplored)) != 0;
}

}  // namespace

GeneratorChoice best_generator(const SkirmishAi& ai, const Sim& sim, const Survey& survey,
                               std::span<const std::uint64_t> options) {
  std::vector<std::uint64_t> big;
  std::vector<std::uint64_t> ordinary;
  // Whole energy the income buys in 180 seconds, in 128 bits so that no income overflows it.
  const __int128 budget = static_cast<__int128>(survey.energy_income.floor()) * 180;
  for (const std::uint64_t t : options) {
    if (!plain_generator(ai, sim, t)) continue;
    const UnitInfo& i = checked(ai.info, t, "unit info");
    if (i.energy_net < kBigRaw) {
      ordinary.push_back(t);
      continue;
    }
    const UnitType& type = checked(sim.unit_types->types, t, "unit type");
    const bool short_of_metal = survey.metal_stored * 3 < type.metal_cost && survey.metal_income < real(12);
    if (!short_of_metal && static_cast<__int128>(type.energy_cost.floor()) <= budget) big.push_back(t);
  }
  if (!big.empty()) {
    const auto t = best_by(big, [&](std::uint64_t b) {
      return score_of(Fx::from_raw(checked(ai.info, b, "unit info").energy_net), checked(ai.info, b, "unit info").cost);
    });
    return {true, *t};
  }
  if (ordinary.empty()) return {false, 0};
  const auto t = best_by(ordinary, [&](std::uint64_t o) {
    return score_of(output_of(ai, sim, o), checked(ai.info, o, "unit info").cost);
  });
  return {output_of(ai, sim, *t) > Fx(), *t};
}

std::optional<Task> maker_task(SkirmishAi& ai, const Sim& sim, const Survey& s, const Unit& constructor,
                               std::span<const std::uint64_t> options, const Plan& plan, bool urgent) {
  const bool spare = urgent ? ai.energy_fill.raw() >= 26214 ||
                                  (s.energy_stored >= real(1500) && s.energy_income - s.energy_spending > real(100))
                            : ai.energy_fill.raw() >= 45875;
  if (!spare || ai.metal_fill.raw() > 39321) return std::nullopt;
  const std::uint64_t k = plan.ordered(Role::MetalMaker);
  if (s.makers + k >= ai.tuning.max_makers || k >= (urgent ? 4u : 2u)) return std::nullopt;
  const UnitInfo& me = checked(ai.info, constructor.type_index, "unit info");
  if (!(me.tier >= 2 || s.makers < 20 || s.advanced_economy_builders == 0)) return std::nullopt;

  const Fx reserve = std::max(s.energy_storage / real(4), real(600));
  const Fx spare_store = std::max(Fx(), s.energy_storage * ai.energy_fill - reserve) / real(60);
  const Fx budget = ai.energy_surplus + spare_store - s.makers_use;
  const auto c = static_cast<__int128>(k) + 1;
  const bool full = k == 0 && ai.energy_full.raw() > 32768;
  std::vector<std::uint64_t> qualifying;
  for (const std::uint64_t t : options) {
    const UnitInfo& i = checked(ai.info, t, "unit info");
    const std::int64_t u = i.energy_drawn;
    if (i.role != Role::MetalMaker || u <= 0) continue;
    const bool fits = 4 * c * u <= 5 * static_cast<__int128>(budget.raw()) ||
                      (full && 4 * static_cast<__int128>(u) <= s.energy_income.raw());
    if (fits) qualifying.push_back(t);
  }
  if (qualifying.empty()) return std::nullopt;
  const auto key = [&](std::uint64_t t) {
    const UnitInfo& i = checked(ai.info, t, "unit info");
    return std::tuple{Fx::from_raw(i.metal_made) * 10000 / Fx::from_raw(i.energy_drawn), -static_cast<__int128>(i.cost),
                      -static_cast<__int128>(t)};
  };
  const std::uint64_t best = *std::max_element(qualifying.begin(), qualifying.end(),
                                               [&](std::uint64_t a, std::uint64_t b) { return key(a) < key(b); });
  const auto site = ai.place(sim, constructor, best, 0, 200, plan);
  if (!site) return std::nullopt;
  return Task{Task::Build{best, *site}};
}

std::optional<Task> plant_task(SkirmishAi& ai, const Sim& sim, const Survey& s, const Unit& constructor,
                               std::span<const std::uint64_t> options, const Plan& plan, const BesideFactory& beside) {
  const auto [usable, t] = best_generator(ai, sim, s, options);
  if (!usable) return std::nullopt;
  if (beside) {
    if (const auto site = beside(ai, sim, s, constructor, t, plan)) {
      if (whole_ground_distance(*site, constructor.position) <= 900) return Task{Task::Build{t, *site}};
    }
  }
  const auto distance_for = [&](std::uint64_t type) -> std::uint64_t {
    return is_big(checked(ai.info, type, "unit info")) ? 260 : 150;
  };
  const auto s1 = ai.place(sim, constructor, t, 0, distance_for(t), plan);
  if (s1 && whole_ground_distance(*s1, constructor.position) <= 600) return Task{Task::Build{t, *s1}};
  const bool land = checked(ai.info, t, "unit info").land_placeable;
  std::vector<std::uint64_t> other;
  for (const std::uint64_t o : options) {
    if (checked(ai.info, o, "unit info").land_placeable != land) other.push_back(o);
  }
  const auto [usable2, t2] = best_generator(ai, sim, s, other);
  if (!usable2) return s1 ? std::optional<Task>{Task{Task::Build{t, *s1}}} : std::nullopt;
  const auto s2 = ai.place(sim, constructor, t2, 0, distance_for(t2), plan);
  if (s1 && s2) {
    return whole_ground_distance(*s2, constructor.position) < whole_ground_distance(*s1, constructor.position)
               ? Task{Task::Build{t2, *s2}}
               : Task{Task::Build{t, *s1}};
  }
  if (s1) return Task{Task::Build{t, *s1}};
  if (s2) return Task{Task::Build{t2, *s2}};
  return std::nullopt;
}

std::optional<Task> geo_task(SkirmishAi& ai, const Sim& sim, std::uint64_t tick, const Unit& constructor,
                             std::span<const std::uint64_t> options, std::span<const ClaimedSite> claimed) {
  std::vector<std::uint64_t> geos;
  for (const std::uint64_t t : options) {
    if (checked(ai.info, t, "unit info").role == Role::Generator &&
        checked(sim.unit_types->types, t, "unit type").needs_geo) {
      geos.push_back(t);
    }
  }
  const auto g = best_by(geos, [&](std::uint64_t t) { return Fx::from_raw(checked(ai.info, t, "unit info").energy_net); });
  if (!g || ai.vents.empty()) return std::nullopt;
  const UnitInfo& me = checked(ai.info, constructor.type_index, "unit info");
  const UnitType& my_type = checked(sim.unit_types->types, constructor.type_index, "unit type");
  const UnitType& gt = checked(sim.unit_types->types, *g, "unit type");
  const std::int64_t home_limit = me.commander ? 650 : 2200;
  const std::int64_t reach = std::max<std::int64_t>(my_type.build_range.raw() >> 16, 0) / 16 +
                             (std::int64_t{std::max(gt.footprint[0], gt.footprint[1])} + 1) / 2;
  const std::uint32_t region = me.move_key ? map::region_at(sim, *me.move_key, constructor.position) : 0;
  std::optional<FxVec3> best_site;
  std::int64_t best_score = 0;
  for (map::Vent& v : ai.vents) {
    const std::int64_t dh = whole_ground_distance(ai.home, v.pos);
    const std::int64_t dk = whole_ground_distance(constructor.position, v.pos);
    if (tick < v.avoid_until || dh > home_limit) continue;
    const bool claimed_near = std::any_of(claimed.begin(), claimed.end(), [&](const ClaimedSite& c) {
      return ground_distance2(c.site, v.pos) <= shared::square_of(c.radius + real(48));
    });
    if (claimed_near || ai.ground_threat.at(v.pos) > 0 || !sight_known(ai, sim, v.pos)) continue;
    if (past_enemy_reach(ai, v.pos)) continue;
    const std::int64_t score = dk + dh / 2;
    if (best_site && score >= best_score) continue;
    if (me.move_key &&
        !map::reachable_cached(v.reach_cache, sim, *me.move_key, v.pos, region,
                               static_cast<std::int32_t>(std::min<std::int64_t>(reach + 1, 0x7fffffff)))) {
      continue;
    }
    const auto site = ai.find_site(sim, *g, v.pos.x, v.pos.z, 2, [](const FxVec3&) { return true; });
    if (!site) continue;
    best_site = site;
    best_score = score;
  }
  if (!best_site) return std::nullopt;
  return Task{Task::Build{*g, *best_site}};
}

std::optional<Task> energy_task(SkirmishAi& ai, const Sim& sim, const Survey& s, const Unit& constructor,
                                std::span<const std::uint64_t> options, const Plan& plan, const BesideFactory& beside) {
  if (auto t = geo_task(ai, sim, s.tick, constructor, options, plan.claimed_sites)) return t;
  return plant_task(ai, sim, s, constructor, options, plan, beside);
}

std::optional<Task> fusion_task(SkirmishAi& ai, const Sim& sim, const Survey& s, const Unit& constructor,
                                std::span<const std::uint64_t> options, const Plan& plan) {
  Fx reserve;
  if (s.has_advanced_factory) {
    if (s.metal_income >= real(20) && s.minute + 8 >= ai.tuning.nuke_minute) {
      reserve = real(1800);
    } else if (s.minute >= 16 && s.metal_income >= real(14)) {
      reserve = real(600);
    }
  }
  const std::size_t tier = std::clamp<std::size_t>(s.top_factory_tier, 1, 3);
  const auto q = static_cast<std::int64_t>(
      std::max<std::uint64_t>(std::min<std::uint64_t>(ai.energy_per_metal[tier], 1ull << 40), 10));
  const Fx silo = real(static_cast<std::int64_t>(std::min<std::uint64_t>(s.silo_stock_rate, 1ull << 40)));
  const Fx need = std::max(s.metal_income * q + s.makers_on_use + real(40), reserve) + silo;
  if (s.energy_income >= need) return std::nullopt;
  const bool low = s.silo_stock_rate >= 1 ||
                   (ai.energy_fill.raw() <= 36044 &&
                    (s.energy_stored < real(1500) || s.energy_income - s.energy_spending <= real(100)));
  if (!low) return std::nullopt;
  for (const UnitId& id : s.unfinished) {
    const Unit* u = shared::live(sim, id);
    if (u != nullptr && is_big(checked(ai.info, u->type_index, "unit info"))) return std::nullopt;
  }
  if (plan.ordered(Role::Generator) >= ai.tuning.power_plants) return std::nullopt;
  const auto [usable, t] = best_generator(ai, sim, s, options);
  if (!usable || !is_big(checked(ai.info, t, "unit info"))) return std::nullopt;
  const auto site = ai.place(sim, constructor, t, 0, 280, plan);
  if (!site) return std::nullopt;
  return Task{Task::Build{t, *site}};
}

}  // namespace zarn_ai::economy
