// The construction phases of the turn: the rectangles new buildings leave free, the site kept for
// the first advanced factory, the clutter list's upkeep and the constructor pass.
#include <algorithm>
#include <variant>

#include "economy_shared.hpp"
#include "shared.hpp"
#include "zarn_ai/checked.hpp"
#include "zarn_ai/log.hpp"

namespace zarn_ai::economy {

namespace {

using info::Domain;
using info::Role;
using info::UnitInfo;

// The factory type meant for the tech site: of the land factories the constructors of the own
// factory types can build, one whose products include an advanced economy builder; the largest
// footprint, then the lower index.
std::optional<std::uint64_t> tech_candidate(const SkirmishAi& ai, const Sim& sim, const Survey& survey) {
  const auto& types = sim.unit_types->types;
  std::optional<std::uint64_t> best;
  std::uint32_t best_side = 0;
  for (const std::uint64_t f : survey.factory_types) {
    for (const std::uint64_t c : checked(types, f, "unit type").builds) {
      if (checked(ai.info, c, "unit info").role != Role::Constructor) continue;
      for (const std::uint64_t t : types[c].builds) {
        const UnitInfo& i = checked(ai.info, t, "unit info");
        if (i.domain == Domain::Air || !i.land_placeable || i.role != Role::Factory) continue;
        const bool advanced = std::any_of(types[t].builds.begin(), types[t].builds.end(), [&](std::uint64_t o) {
          const UnitInfo& built = checked(ai.info, o, "unit info");
          return built.role == Role::Constructor && built.tier > 1 && (built.builds_extractors || built.builds_generators);
        });
        if (!advanced) continue;
        const std::uint32_t side = std::max(types[t].footprint[0], types[t].footprint[1]);
        if (!best || side > best_side || (side == best_side && t < *best)) {
          best = t;
          best_side = side;
        }
      }
    }
  }
  return best;
}

}  // namespace

Rect exit_lane(Fx x, Fx z, std::int32_t heading, std::uint32_t w, std::uint32_t d) {
  const std::int64_t m = std::max(w, d);
  const std::int64_t near = 8 * m;
  const std::int64_t far = near + 150;
  const auto angle = static_cast<std::uint32_t>(heading) & 0xFFFFu;
  const Fx s = zarn_sim::fixed::sin(angle);
  const Fx c = zarn_sim::fixed::sin((angle + 16384) & 0xFFFFu);
  const std::int64_t xa = (x + s * near).floor();
  const std::int64_t xb = (x + s * far).floor();
  const std::int64_t za = (z + c * near).floor();
  const std::int64_t zb = (z + c * far).floor();
  const std::int64_t e = 8 * m + 16;
  return {std::min(xa, xb) - e, std::min(za, zb) - e / 2, std::max(xa, xb) + e, std::max(za, zb) + e / 2};
}

void keep_clear(SkirmishAi& ai, const Sim& sim, const Survey& survey) {
  ai.keep_clear.clear();
  for (const UnitId& id : survey.own) {
    const Unit* u = shared::live(sim, id);
    if (u == nullptr || checked(ai.info, u->type_index, "unit info").role != Role::Factory) continue;
    const auto [w, d] = sim.unit_types->types[u->type_index].footprint;
    ai.keep_clear.push_back(exit_lane(u->position.x, u->position.z, u->heading, w, d));
  }
}

void reserve_tech_site(SkirmishAi& ai, const Sim& sim, const Survey& survey) {
  if (survey.has_advanced_factory) {
    ai.tech_site.reset();
    return;
  }
  if (ai.tech_site || survey.factory_types.empty() || !on_period(survey.tick, 300)) return;
  const auto type = tech_candidate(ai, sim, survey);
  if (!type) return;
  const FxVec3 point = ai.zone_point(sim.world.width(), sim.world.height(), 2, 200);
  auto site = ai.find_site(sim, *type, point.x, point.z, 30, [&](const FxVec3& c) { return ai.ground_threat.at(c) == 0; });
  if (!site) site = ai.find_site(sim, *type, ai.home.x, ai.home.z, 64, [](const FxVec3&) { return true; });
  if (site) ai.tech_site = TechSite{*site, *type};
}

void keep_clutter(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Choosers& choosers) {
  if (on_period(survey.tick, 600)) choosers.find_clutter(ai, sim, survey.own);
  std::erase_if(ai.clutter, [&](std::uint64_t f) { return f >= sim.features.size() || !sim.features[f].present; });
}

void keep_tech_site_clear(SkirmishAi& ai, const Sim& sim) {
  if (!ai.tech_site) return;
  const FxVec3& site = ai.tech_site->site;
  const auto [w, d] = checked(sim.unit_types->types, ai.tech_site->type, "unit type").footprint;
  const std::int64_t x = site.x.floor();
  const std::int64_t z = site.z.floor();
  const std::int64_t hw = 8 * std::int64_t{w} + 48;
  const std::int64_t hd = 8 * std::int64_t{d} + 48;
  ai.keep_clear.push_back({x - hw, z - hd, x + hw, z + hd});
  ai.keep_clear.push_back(exit_lane(site.x, site.z, 0, w, d));
}

void construct(SkirmishAi& ai, const Sim& sim, const Survey& survey, std::vector<Command>& commands,
               const Choosers& choosers) {
  Plan plan = start_builders(ai, sim, survey, commands, choosers);
  const std::vector<UnitId> ordered = ordered_units(commands);
  const auto contains = [](const std::vector<UnitId>& list, const UnitId& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
  };
  const bool stalled = ai.energy_fill.raw() < 3932 && survey.energy_spending >= survey.energy_income;
  const auto logger = zarn_base::log::logger("zarn_ai::economy");
  for (const UnitId& id : survey.builders) {
    const Unit* b = shared::live(sim, id);
    if (b == nullptr || contains(ordered, id) || contains(plan.commanded_builders, id)) continue;
    if (std::any_of(ai.upgrade_jobs.begin(), ai.upgrade_jobs.end(), [&](const UpgradeJob& j) { return j.builder == id; })) {
      continue;
    }
    const auto& type = checked(sim.unit_types->types, b->type_index, "unit type");
    if (checked(ai.info, b->type_index, "unit info").commander && survey.tick < ai.commander_calm_until) continue;
    if (leave_alone(ai, sim, survey, *b, stalled, commands)) continue;
    const std::optional<Task> task = builder_task(ai, sim, survey, *b, plan, choosers);
    if (logger->should_log(spdlog::level::debug)) {
      std::string text = "nothing";
      if (task) {
        if (const auto* t = std::get_if<Task::Build>(&*task)) {
          text = fmt::format("build {} at ({}, {})", sim.unit_types->types[t->type].name, log::whole(t->site.x),
                             log::whole(t->site.z));
        } else if (const auto* r = std::get_if<Task::ReclaimBuild>(&*task)) {
          text = fmt::format("build {} at ({}, {})", sim.unit_types->types[r->type].name, log::whole(r->site.x),
                             log::whole(r->site.z));
        } else {
          text = debug_text(*task);
        }
      }
      logger->debug("{} min {}: P{} {} at ({}, {}) -> {}", survey.minute, survey.tick, ai.player, type.name,
                    log::whole(b->position.x), log::whole(b->position.z), text);
    }
    if (task) give_task(ai, sim, survey, *b, *task, true, plan, commands, choosers);
  }
}

}  // namespace zarn_ai::economy
