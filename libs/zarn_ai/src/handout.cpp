// Handing out tasks: a task becomes the constructor's commands and is booked in the turn's plan and
// the record's order lists; towers beside new extractors; the choice of an unfinished unit to help.
#include <algorithm>
#include <limits>
#include <variant>

#include "economy_shared.hpp"
#include "shared.hpp"
#include "zarn_ai/checked.hpp"

namespace zarn_ai::economy {

namespace {

using info::Role;
using info::UnitInfo;
using shared::ground_distance2;
using shared::within;
using zarn_sim::unit::Order;

bool complete(const Unit& u) noexcept { return u.build_progress >= Fx::from_int(1); }

// The constructor's options that stand on land.
std::vector<std::uint64_t> land_options(const SkirmishAi& ai, const Sim& sim, const Unit& constructor) {
  std::vector<std::uint64_t> list = build_options(sim, constructor);
  std::erase_if(list, [&](std::uint64_t t) { return !checked(ai.info, t, "unit info").land_placeable; });
  return list;
}

// The unit vector from `from` toward the nearest enemy base; zero without one.
FxVec3 toward_enemy(const SkirmishAi& ai, const FxVec3& from) {
  const auto base = ai.nearest_enemy_base(from);
  if (!base) return {};
  return FxVec3{base->x - from.x, Fx(), base->z - from.z}.normalize();
}

FxVec3 moved(const FxVec3& p, const FxVec3& direction, std::int64_t units) {
  return {p.x + direction.x * units, p.y, p.z + direction.z * units};
}

}  // namespace

std::vector<UnitId> ordered_units(const std::vector<Command>& commands) {
  std::vector<UnitId> units;
  for (const Command& command : commands) {
    if (const auto* o = std::get_if<Command::Order>(&command)) units.insert(units.end(), o->units.begin(), o->units.end());
    if (const auto* f = std::get_if<Command::Formation>(&command)) {
      units.insert(units.end(), f->units.begin(), f->units.end());
    }
  }
  return units;
}

bool air_about(const SkirmishAi& ai, std::uint64_t now) noexcept {
  return (ai.bombers_seen && now - std::min(now, *ai.bombers_seen) < 7200) || ai.enemy_air_plant;
}

std::uint64_t bomber_threat(const SkirmishAi& ai, std::uint64_t now) noexcept {
  const std::uint64_t faded = (now - std::min(now, ai.bomber_count_at)) / 900;
  return ai.bomber_count - std::min(ai.bomber_count, faded);
}

bool raided(const SkirmishAi& ai, std::uint64_t now) noexcept {
  return std::any_of(ai.air_raids.begin(), ai.air_raids.end(),
                     [&](const PlaceTick& raid) { return raid.tick + 3600 > now; });
}

std::vector<std::uint64_t> build_options(const Sim& sim, const Unit& unit) {
  std::vector<std::uint64_t> list = checked(sim.unit_types->types, unit.type_index, "unit type").builds;
  const auto& types = sim.unit_types->types;
  std::erase_if(list, [&](std::uint64_t t) {
    return t >= types.size() || (sim.allowed_types && (t >= sim.allowed_types->size() || !(*sim.allowed_types)[t]));
  });
  return list;
}

std::vector<std::uint64_t> placeable(const SkirmishAi& ai, const Unit& builder, std::span<const std::uint64_t> options) {
  const bool water = checked(ai.info, builder.type_index, "unit info").domain == info::Domain::Sea;
  std::vector<std::uint64_t> list;
  for (const std::uint64_t t : options) {
    if (checked(ai.info, t, "unit info").land_placeable != water) list.push_back(t);
  }
  return list;
}

void give_task(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& constructor, const Task& task,
               bool extras, Plan& plan, std::vector<Command>& commands, const Choosers& choosers) {
  const UnitId c = constructor.id();
  const std::uint64_t now = survey.tick;
  const bool duty = ai.on_duty;
  if (const auto* t = std::get_if<Task::Build>(&task)) {
    book_build(ai, sim, plan, t->type, t->site, true);
    order(ai, commands, c, Order::Build{t->type, t->site});
    ai.build_orders.push_back({c, t->type, t->site, now});
    if (extras && checked(ai.info, t->type, "unit info").role == Role::Extractor) {
      outpost_tower(ai, sim, survey, constructor, t->site, plan, commands);
      aa_beside(ai, sim, survey, constructor, t->site, plan, commands, choosers);
    }
  } else if (const auto* t = std::get_if<Task::ReclaimBuild>(&task)) {
    book_build(ai, sim, plan, t->type, t->site, false);
    order(ai, commands, c, Order::Reclaim{t->feature});
    order(ai, commands, c, Order::Build{t->type, t->site}, true);
    ai.build_orders.push_back({c, t->type, t->site, now});
    ai.reclaim_orders.push_back({c, t->feature, now});
    if (duty) plan.duty_jobs.push_back({c, t->feature});
  } else if (const auto* t = std::get_if<Task::Repair>(&task)) {
    order(ai, commands, c, Order::Repair{t->target});
    ai.assist_orders.push_back({c, t->target, now});
    plan.helped_targets.push_back(t->target);
    const Unit* target = sim.slots.get(t->target);
    if (duty && target != nullptr && complete(*target)) plan.duty_jobs.push_back({c, t->target});
  } else if (const auto* t = std::get_if<Task::Guard>(&task)) {
    const bool guarding = !constructor.orders.empty() && constructor.orders.front() == Order{Order::Guard{t->target}};
    if (!guarding) order(ai, commands, c, Order::Guard{t->target});
    plan.helped_targets.push_back(t->target);
  } else if (const auto* t = std::get_if<Task::Move>(&task)) {
    order(ai, commands, c, Order::Move{t->point});
    if (duty && t->point == ai.home) ai.sent_home.push_back({c, now});
  } else if (const auto* t = std::get_if<Task::Upgrade>(&task)) {
    const FxVec3& deposit = checked(ai.deposits, t->deposit, "deposit").pos;
    const FxVec3 d = FxVec3{ai.home.x - deposit.x, Fx(), ai.home.z - deposit.z}.normalize();
    order(ai, commands, c, Order::Move{moved(deposit, d, 110)});
    ++plan.ordered_by_role[static_cast<std::size_t>(Role::Extractor)];
    ai.upgrade_jobs.push_back({t->deposit, c, t->structure, t->type, now, 0});
  } else if (const auto* t = std::get_if<Task::Reclaim>(&task)) {
    order(ai, commands, c, Order::Reclaim{t->feature});
    ai.reclaim_orders.push_back({c, t->feature, now});
    if (duty) plan.duty_jobs.push_back({c, t->feature});
  }
}

void outpost_tower(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& constructor, const FxVec3& site,
                   Plan& plan, std::vector<Command>& commands) {
  if (!ai.tuning.towers || survey.minute < 4 || survey.metal_income < Fx::from_int(5) ||
      checked(ai.info, constructor.type_index, "unit info").commander) {
    return;
  }
  const auto deposit = std::find_if(ai.deposits.begin(), ai.deposits.end(),
                                    [&](const map::Deposit& d) { return within(d.pos, site, 48); });
  if (deposit == ai.deposits.end()) return;
  const std::int64_t from_home = whole_ground_distance(deposit->pos, ai.home);
  if (from_home < 601) return;
  if (deposit->losses == 0) {
    const auto base = ai.nearest_enemy_base(deposit->pos);
    if (!base) return;
    const __int128 to_base = whole_ground_distance(deposit->pos, *base);
    if (13 * to_base >= 10 * static_cast<__int128>(from_home) + 6000) return;
  }
  if (std::any_of(survey.tower_spots.begin(), survey.tower_spots.end(),
                  [&](const FxVec3& spot) { return within(spot, site, 320); })) {
    return;
  }
  if (std::any_of(plan.claimed_sites.begin(), plan.claimed_sites.end(), [&](const ClaimedSite& claim) {
        return !within(claim.site, site, 24) && within(claim.site, site, 200);
      })) {
    return;
  }
  const std::uint64_t towers = survey.role_counts[static_cast<std::size_t>(Role::Defence)] + plan.ordered(Role::Defence);
  if (towers >= survey.minute / 2 + 2) return;
  std::optional<std::uint64_t> tower;
  for (const std::uint64_t t : land_options(ai, sim, constructor)) {
    const UnitInfo& i = ai.info[t];
    if (i.role != Role::Defence || i.cost > 800) continue;
    if (!tower || i.threat > ai.info[*tower].threat || (i.threat == ai.info[*tower].threat && t < *tower)) tower = t;
  }
  if (!tower) return;
  const FxVec3 point = moved(site, toward_enemy(ai, site), 56);
  const auto spot = ai.find_site(sim, *tower, point.x, point.z, 5, [](const FxVec3&) { return true; });
  if (!spot || !ai.builder_reaches(sim, constructor, *spot, *tower)) return;
  book_build(ai, sim, plan, *tower, *spot, false);
  order(ai, commands, constructor.id(), Order::Build{*tower, *spot}, true);
}

void aa_beside(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& constructor, const FxVec3& site,
               Plan& plan, std::vector<Command>& commands, const Choosers& choosers) {
  const std::uint64_t now = survey.tick;
  if (ai.difficulty == Difficulty::Easy || !air_about(ai, now)) return;
  const std::uint64_t e = bomber_threat(ai, now);
  if (e <= 3 && !raided(ai, now)) return;
  if (ai.air_cover.at(site) != 0) return;
  if (std::any_of(plan.aa_sites.begin(), plan.aa_sites.end(), [&](const FxVec3& s) { return within(s, site, 300); })) {
    return;
  }
  const std::uint64_t income = static_cast<std::uint64_t>(std::max<std::int64_t>(survey.metal_income.floor(), 0));
  const std::uint64_t owned = survey.role_counts[static_cast<std::size_t>(Role::AirDefence)];
  const std::uint64_t points = std::min<std::uint64_t>(ai.air_cover_points.size(), 4);
  const std::uint64_t limit = std::min(income / 2 + 3, std::max(owned + points, 2 * e / 3 + 2));
  if (owned + plan.ordered(Role::AirDefence) >= limit) return;
  const std::vector<std::uint64_t> options = land_options(ai, sim, constructor);
  const auto tower = choosers.pick_aa_tower(ai, survey.metal_income, options);
  if (!tower) return;
  const FxVec3 point = moved(site, toward_enemy(ai, site), 64);
  const Ask ask{ai, sim, survey, constructor, plan};
  const Fx clearance = shared::clearance(sim, *tower);
  const auto spot = ai.find_site(sim, *tower, point.x, point.z, 6, [&](const FxVec3& c) {
    return choosers.aa_site(ask, *tower, clearance, c, false);
  });
  if (!spot || !ai.builder_reaches(sim, constructor, *spot, *tower)) return;
  book_build(ai, sim, plan, *tower, *spot, false);
  plan.aa_sites.push_back(*spot);
  order(ai, commands, constructor.id(), Order::Build{*tower, *spot}, true);
}

std::optional<Task> finish_task_of(const SkirmishAi& ai, const Sim& sim, std::span<const UnitId> unfinished,
                                   const Unit& constructor, std::int64_t limit) {
  std::optional<UnitId> best;
  std::int64_t best_score = std::numeric_limits<std::int64_t>::min();
  for (const UnitId& id : unfinished) {
    const Unit* u = shared::live(sim, id);
    if (u == nullptr) continue;
    const std::int64_t distance = whole_ground_distance(constructor.position, u->position);
    if (distance > limit) continue;
    if (std::any_of(ai.assist_bans.begin(), ai.assist_bans.end(), [&](const UnitTick& ban) { return ban.unit == id; })) {
      continue;
    }
    const UnitInfo& i = checked(ai.info, u->type_index, "unit info");
    std::int64_t worth = 1000;
    if (i.experimental || i.long_gun) {
      worth = 6000;
    } else {
      switch (i.role) {
        case Role::Factory:
        case Role::Silo:
        case Role::AntiMissile: worth = 6000; break;
        case Role::MetalMaker:
        case Role::Defence:
        case Role::AirDefence: worth = 3000; break;
        case Role::Generator: worth = i.energy_net >= (std::int64_t{300} << 16) ? 6000 : 2000; break;
        case Role::Extractor: worth = i.tier > 1 ? 5000 : 1000; break;
        default: break;
      }
    }
    const std::int64_t score = worth - distance;
    if (score > best_score && ai.unit_reaches(sim, constructor, u->position)) {
      best = id;
      best_score = score;
    }
  }
  if (!best) return std::nullopt;
  return Task{Task::Repair{*best}};
}

}  // namespace zarn_ai::economy
