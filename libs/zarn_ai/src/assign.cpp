// Constructor assignment: the turn's plan from the queued work, the follow-up of earlier orders
// (refusals, given-up reclaims, trips home, extractor upgrades), whether a constructor keeps its
// work, and the turn's economy flags.
#include <algorithm>
#include <variant>

#include "shared.hpp"
#include "zarn_ai/checked.hpp"
#include "zarn_ai/economy.hpp"
#include "zarn_ai/log.hpp"
#include "economy_shared.hpp"

namespace zarn_ai::economy {

namespace {

using info::Domain;
using info::Role;
using info::UnitInfo;
using shared::within;
using zarn_sim::unit::Order;

constexpr std::uint64_t kOrderGrace = 45;
constexpr std::uint64_t kDutyReclaimGrace = 10800;
constexpr std::uint64_t kHomeGrace = 90;
constexpr std::uint64_t kRefusalLife = 2700;
constexpr std::uint64_t kBan = 3600;
constexpr std::uint64_t kFeatureBan = 5400;
constexpr std::uint64_t kUpgradeLife = 2700;
constexpr std::uint64_t kStuck = 1200;

// The unit in the id's slot with the id's generation, dying or not.
const Unit* present(const Sim& sim, const UnitId& id) noexcept {
  if (id.slot >= sim.slots.units.size()) return nullptr;
  const auto& slot = sim.slots.units[id.slot];
  return slot && slot->generation == id.generation ? &*slot : nullptr;
}

// Present, not dying and the AI's.
const Unit* ours(const SkirmishAi& ai, const Sim& sim, const UnitId& id) noexcept {
  const Unit* u = present(sim, id);
  return u != nullptr && !u->dead && u->owner == ai.player ? u : nullptr;
}

bool working(const Unit& u) noexcept { return u.work_target.has_value(); }
bool busy(const Unit& u) noexcept { return !u.orders.empty() || working(u); }

std::uint64_t refusals_at(const SkirmishAi& ai, const Unit& c) {
  return static_cast<std::uint64_t>(std::count_if(ai.refusals.begin(), ai.refusals.end(), [&](const Refusal& r) {
    return r.constructor == c.id() && within(r.position, c.position, 24);
  }));
}

void avoid_deposits(SkirmishAi& ai, const FxVec3& site, std::uint64_t until) {
  for (auto& d : ai.deposits) {
    if (within(d.pos, site, 48)) d.avoid_until = std::max(d.avoid_until, until);
  }
}


bool large_project(const UnitInfo& i) noexcept {
  return i.role == Role::Silo || i.role == Role::AntiMissile || i.long_gun || i.experimental || i.project ||
         (i.role == Role::Defence && i.cost > 1499);
}

bool economy_builder(const UnitInfo& i) noexcept {
  return i.role == Role::Constructor && (i.builds_extractors || i.builds_generators);
}

// The deposit position moved onto the footprint grid of `type`: the simulation's footprint corner
// for that centre, then the footprint's centre on its highest ground.
FxVec3 snap_to_grid(const Sim& sim, std::uint64_t type, const FxVec3& pos) {
  const auto [fx, fz] = checked(sim.unit_types->types, type, "unit type").footprint;
  const auto cell = zarn_sim::sim::footprint_cell(pos.x, pos.z, fx, fz);
  return {Fx::from_int(std::int64_t{cell.x} * 16 + std::int64_t{fx} * 8),
          sim.world.footprint_top(cell.x, cell.z, static_cast<std::int32_t>(fx), static_cast<std::int32_t>(fz)),
          Fx::from_int(std::int64_t{cell.z} * 16 + std::int64_t{fz} * 8)};
}

}  // namespace

void book_build(const SkirmishAi& ai, const Sim& sim, Plan& plan, std::uint64_t type, const FxVec3& site,
                bool special) {
  const UnitInfo& i = checked(ai.info, type, "unit info");
  plan.claimed_sites.push_back({site, shared::clearance(sim, type)});
  ++plan.ordered_by_role[static_cast<std::size_t>(i.role)];
  if (!special) return;
  if (large_project(i)) {
    if (i.experimental || i.project) {
      plan.experimental_mark = true;
    } else {
      plan.big_project_mark = true;
    }
  }
  if (i.role == Role::Silo) {
    ++((i.silo_kind & 1u) != 0 ? plan.ordered_strategic_silos : plan.ordered_tactical_silos);
  } else if (i.domain == Domain::Structure && i.missile_cover && i.intercepts >= 2 && i.intercepts % 2 == 0) {
    ++plan.ordered_missile_covers;
  }
  if (i.shield_radius > 0 && i.domain == Domain::Structure) ++plan.ordered_shields;
  if (i.role == Role::AirDefence) plan.aa_sites.push_back(site);
}

bool needs_work(const Sim& sim, const Unit& target) {
  if (target.dead) return false;
  // The simulation keeps no tick of the last build work, so an upgrading unit counts as unfinished.
  const Fx most = target.boost ? target.boost->max_health
                               : checked(sim.unit_types->types, target.type_index, "unit type").max_health;
  return target.build_progress < Fx::from_int(1) || target.health < most;
}

Plan start_builders(SkirmishAi& ai, const Sim& sim, const Survey& survey, std::vector<Command>& commands,
                    const Choosers& choosers) {
  const std::uint64_t now = survey.tick;
  const bool duty = ai.on_duty;
  Plan plan;
  // 1. Site cool-downs.
  std::erase_if(ai.site_cooldowns, [&](const TypeUntil& e) { return e.until <= now; });
  // 2. Queued builds.
  for (const UnitId& id : survey.builders) {
    const Unit* b = shared::live(sim, id);
    if (b == nullptr) continue;
    for (const Order& o : b->orders) {
      const auto* build = std::get_if<Order::Build>(&o);
      if (build == nullptr) continue;
      book_build(ai, sim, plan, build->type_id, build->pos, true);
      const UnitInfo& i = checked(ai.info, build->type_id, "unit info");
      if (i.role != Role::Factory) continue;
      std::uint8_t top = 0;
      for (const std::uint64_t option : checked(sim.unit_types->types, build->type_id, "unit type").builds) {
        const UnitInfo& o_info = checked(ai.info, option, "unit info");
        if (!economy_builder(o_info)) continue;
        top = std::max(top, o_info.tier);
        if (o_info.tier >= 2) plan.tech_factory_mark = true;
      }
      plan.next_tier_floor = std::max<std::uint8_t>(plan.next_tier_floor, top == 0 ? 1 : top);
    }
  }
  // 3. Unfinished units.
  for (const UnitId& id : survey.unfinished) {
    const Unit* u = shared::live(sim, id);
    if (u == nullptr) continue;
    if (ai.advanced_factory(sim, u->type_index)) plan.tech_factory_mark = true;
    plan.next_tier_floor = std::max(plan.next_tier_floor, ai.factory_tier(sim, u->type_index));
  }
  // 4, 5.
  std::erase_if(ai.work_watch, [&](const WorkWatch& w) { return present(sim, w.constructor) == nullptr; });
  std::erase_if(ai.refusals, [&](const Refusal& r) { return r.tick + kRefusalLife <= now; });

  // 6. Refused builds.
  struct Refused {
    UnitId c;
    FxVec3 at;
    std::uint64_t type;
    FxVec3 site;
  };
  std::vector<Refused> refused;
  std::erase_if(ai.build_orders, [&](const BuildOrder& e) {
    const Unit* c = ours(ai, sim, e.constructor);
    if (c == nullptr || now > e.tick + kOrderGrace || c->direct_control) return true;
    if (now <= e.tick || busy(*c)) return false;
    refused.push_back({c->id(), c->position, e.type, e.site});
    return true;
  });
  for (const Refused& r : refused) {
    log::player_line("zarn_ai::economy", ai.player, "build of {} at ({}, {}) refused",
                     checked(sim.unit_types->types, r.type, "unit type").name, log::whole(r.site.x),
                     log::whole(r.site.z));
    ai.refusals.push_back({r.c, now, r.at});
    const Unit* c = present(sim, r.c);
    if (c != nullptr && refusals_at(ai, *c) > 2) continue;
    ai.failed_sites.push_back({r.type, r.site, now});
    if (checked(ai.info, r.type, "unit info").role == Role::Extractor) avoid_deposits(ai, r.site, now + kBan);
  }

  // 7. Given-up reclaims.
  struct GivenUp {
    UnitId c;
    FxVec3 at;
    std::uint64_t feature;
  };
  std::vector<GivenUp> given_up;
  const std::uint64_t grace = duty ? kDutyReclaimGrace : kOrderGrace;
  std::erase_if(ai.reclaim_orders, [&](const ReclaimOrder& e) {
    const Unit* c = ours(ai, sim, e.constructor);
    if (c == nullptr || now > e.tick + grace || c->direct_control) return true;
    if (duty && !c->orders.empty() &&
        std::none_of(c->orders.begin(), c->orders.end(), [&](const Order& o) {
          const auto* r = std::get_if<Order::Reclaim>(&o);
          return r != nullptr && r->feature == e.feature;
        })) {
      return true;
    }
    if (now <= e.tick || busy(*c)) return false;
    if (e.feature >= sim.features.size() || !sim.features[e.feature].present) return true;
    given_up.push_back({c->id(), c->position, e.feature});
    return true;
  });

  // 8, 9. Trips home and home cool-downs.
  std::vector<UnitId> stranded;
  std::erase_if(ai.sent_home, [&](const UnitTick& e) {
    const Unit* c = ours(ai, sim, e.unit);
    if (c == nullptr || now > e.tick + kHomeGrace || c->direct_control) return true;
    if (now <= e.tick || busy(*c)) return false;
    if (!within(c->position, ai.home, 400)) stranded.push_back(c->id());
    return true;
  });
  std::erase_if(ai.home_cooldowns, [&](const UnitTick& e) { return e.tick <= now; });
  for (const UnitId& c : stranded) {
    std::erase_if(ai.home_cooldowns, [&](const UnitTick& e) { return e.unit == c; });
    ai.home_cooldowns.push_back({c, now + kBan});
  }
  // 10.
  std::erase_if(ai.feature_bans, [&](const FeatureUntil& e) { return e.until <= now; });

  // 11. Refused assists.
  struct RefusedAssist {
    UnitId c;
    FxVec3 at;
    UnitId target;
  };
  std::vector<RefusedAssist> refused_assists;
  std::erase_if(ai.assist_orders, [&](const AssistOrder& e) {
    const Unit* c = ours(ai, sim, e.constructor);
    if (c == nullptr || now > e.tick + kOrderGrace) return true;
    if (now <= e.tick || busy(*c)) return false;
    const Unit* x = present(sim, e.target);
    if (x == nullptr || !needs_work(sim, *x)) return true;
    refused_assists.push_back({c->id(), c->position, e.target});
    return true;
  });
  // 12, 13.
  std::erase_if(ai.assist_bans, [&](const UnitTick& e) { return e.tick <= now; });
  const auto count_refusal = [&](const UnitId& id, const FxVec3& at) {
    ai.refusals.push_back({id, now, at});
    const Unit* c = present(sim, id);
    return c != nullptr && refusals_at(ai, *c) > 2;
  };
  for (const RefusedAssist& r : refused_assists) {
    if (count_refusal(r.c, r.at)) continue;
    ai.assist_bans.push_back({r.target, now + kBan});
  }
  // 14. Given-up reclaims.
  for (const GivenUp& g : given_up) {
    if (count_refusal(g.c, g.at)) continue;
    log::player_line("zarn_ai::economy", ai.player, "reclaim of feature {} given up", g.feature);
    std::uint64_t ban = kFeatureBan;
    if (duty) {
      auto found = std::find_if(ai.feature_give_ups.begin(), ai.feature_give_ups.end(),
                                [&](const FeatureCount& e) { return e.feature == g.feature; });
      if (found == ai.feature_give_ups.end()) {
        ai.feature_give_ups.push_back({g.feature, 0});
        found = std::prev(ai.feature_give_ups.end());
      }
      const std::uint8_t n = found->count;
      ban = kFeatureBan << (2 * std::min<std::uint8_t>(n, 4));
      found->count = n == 255 ? n : static_cast<std::uint8_t>(n + 1);
    }
    ai.feature_bans.push_back({g.feature, now + ban});
    for (auto& d : ai.deposits) {
      if (d.blocking_feature == g.feature) d.avoid_until = std::max(d.avoid_until, now + ban);
    }
  }

  // 15. Units commanded this turn.
  const std::vector<UnitId> commanded = ordered_units(commands);
  const auto was_commanded = [&](const UnitId& id) {
    return std::find(commanded.begin(), commanded.end(), id) != commanded.end();
  };

  // 16. Extractor upgrades.
  std::erase_if(ai.upgrade_jobs, [&](UpgradeJob& job) {
    const Unit* c = ours(ai, sim, job.builder);
    const map::Deposit& d = checked(ai.deposits, job.deposit, "deposit");
    if (c == nullptr || now > job.tick + kUpgradeLife || ai.ground_threat.at(d.pos) > 0) return true;
    if (was_commanded(c->id()) || !SkirmishAi::can_command(sim, *c)) return false;
    const Unit* old = present(sim, job.old_structure);
    if (old == nullptr || old->dead) {
      std::optional<FxVec3> site = choosers.extractor_site(ai, sim, job.type, d.pos.x, d.pos.z);
      if (!site && d.blocking_feature) site = snap_to_grid(sim, job.type, d.pos);
      if (!site) return true;
      bool reclaim = false;
      if (d.blocking_feature && *d.blocking_feature < sim.features.size()) {
        const auto& feature = sim.features[*d.blocking_feature];
        reclaim = feature.present && feature.kind < sim.data->features.size() &&
                  sim.data->features[feature.kind].reclaimable;
      }
      if (reclaim) {
        order(ai, commands, c->id(), Order::Reclaim{*d.blocking_feature});
        order(ai, commands, c->id(), Order::Build{job.type, *site}, true);
      } else {
        order(ai, commands, c->id(), Order::Build{job.type, *site});
      }
      plan.commanded_builders.push_back(c->id());
      return true;
    }
    if (old->owner != ai.player) return true;
    if (!c->orders.empty() || !within(c->position, d.pos, 260) || old->self_destruct_at) return false;
    const bool can_reclaim = checked(sim.unit_types->types, c->type_index, "unit type").def.can_reclamate;
    if (can_reclaim && job.tries < 2) {
      ++job.tries;
      order(ai, commands, c->id(), Order::ReclaimUnit{old->id()});
      return false;
    }
    if (duty) return true;
    commands.push_back(Command{Command::SelfDestruct{ai.player, {old->id()}}});
    return false;
  });
  return plan;
}

bool leave_alone(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& c, bool energy_stalled,
                 std::vector<Command>& commands) {
  const std::uint64_t now = survey.tick;
  const Order* front = c.orders.empty() ? nullptr : &c.orders.front();
  const auto* build = front != nullptr ? std::get_if<Order::Build>(front) : nullptr;
  const UnitInfo& i = checked(ai.info, c.type_index, "unit info");
  // 1. Danger.
  const auto* move = front != nullptr ? std::get_if<Order::Move>(front) : nullptr;
  if (!i.commander && !(move != nullptr && within(move->pos, ai.home, 64)) && !within(c.position, ai.home, 600) &&
      SkirmishAi::enemies_near(ai.info, sim, survey, c.position, 380) >= 100) {
    if (build != nullptr) {
      ai.failed_sites.push_back({build->type_id, build->pos, now});
      avoid_deposits(ai, build->pos, now + kRefusalLife);
    }
    order(ai, commands, c.id(), Order::Move{ai.home});
    return true;
  }
  if (front != nullptr) {
    // 3. Work watch.
    const bool watched = build != nullptr || std::holds_alternative<Order::Reclaim>(*front) ||
                         std::holds_alternative<Order::Repair>(*front);
    const auto entry = std::find_if(ai.work_watch.begin(), ai.work_watch.end(),
                                    [&](const WorkWatch& w) { return w.constructor == c.id(); });
    if (watched && !working(c)) {
      if (entry == ai.work_watch.end()) {
        ai.work_watch.push_back({*front, c.id(), c.position, now});
      } else if (entry->order != *front || !within(entry->position, c.position, 40)) {
        *entry = {*front, c.id(), c.position, now};
      } else if (now >= entry->tick + kStuck) {
        if (build != nullptr) {
          ai.failed_sites.push_back({build->type_id, build->pos, now});
          avoid_deposits(ai, build->pos, now + kBan);
        }
        std::erase_if(ai.work_watch, [&](const WorkWatch& w) { return w.constructor == c.id(); });
        order(ai, commands, c.id(), Order::Stop{});
        return true;
      }
    } else if (entry != ai.work_watch.end()) {
      ai.work_watch.erase(entry);
    }
    // 4. Guard.
    if (std::holds_alternative<Order::Guard>(*front)) {
      if ((now / kTurnTicks + c.slot) % (energy_stalled ? 4 : 40) != 0) return true;
    } else if (build != nullptr) {
      // 5. Build.
      const bool trouble = std::any_of(ai.losses.begin(), ai.losses.end(), [&](const PlaceTick& loss) {
        return loss.tick + 600 > now && within(loss.position, build->pos, 64);
      });
      if (working(c) && within(build->pos, ai.home, 500) && !trouble) return true;
      if (!trouble && SkirmishAi::enemies_near(ai.info, sim, survey, build->pos, 400) < 1) return true;
      ai.failed_sites.push_back({build->type_id, build->pos, now});
      avoid_deposits(ai, build->pos, now + kRefusalLife);
      order(ai, commands, c.id(), Order::Stop{});
      return true;
    } else {
      return true;
    }
  }
  // 6.
  return refusals_at(ai, c) > 2;
}

Ledger ledger(const SkirmishAi& ai, const Survey& survey) {
  const Fx e = ai.energy_fill;
  const Fx m = ai.metal_fill;
  const Fx v = ai.energy_full;
  const Fx stored = survey.energy_storage * e;
  const Fx mi = survey.metal_income;
  const Fx ei = survey.energy_income;
  const Fx eu = survey.energy_spending;
  Fx reserve;
  if (survey.has_advanced_factory) {
    if (mi >= Fx::from_int(20) && survey.minute + 8 >= ai.tuning.nuke_minute) {
      reserve = Fx::from_int(1800);
    } else if (survey.minute >= 16 && mi >= Fx::from_int(14)) {
      reserve = Fx::from_int(600);
    }
  }
  const std::size_t tier = std::clamp<std::size_t>(survey.top_factory_tier, 1, 3);
  const auto k = static_cast<std::int64_t>(std::max<std::uint64_t>(std::min<std::uint64_t>(ai.energy_per_metal[tier], 1u << 30), 10));
  const Fx need = std::max(mi * k + survey.makers_on_use + Fx::from_int(40), reserve);
  Ledger l;
  l.wants_energy = (e.raw() <= 13106 && stored < Fx::from_int(2500)) ||
                   (ei < need && e.raw() < 32768 && stored < Fx::from_int(1500) && v.raw() < 6554);
  l.energy_stalled = e.raw() < 3932 && eu >= ei;
  l.energy_overflowing = v.raw() >= 6554;
  l.metal_short = survey.minute >= 4 && m.raw() < 5242;
  l.energy_plenty = e.raw() > 36044 || (ei - eu > Fx::from_int(100) && survey.energy_stored >= Fx::from_int(1500));
  return l;
}

}  // namespace zarn_ai::economy
