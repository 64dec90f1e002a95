// The table of the choosers and services the constructors' work asks. The choosers of the forces'
// services and the simulation's upgrade room test that are not built yet answer nothing here (no
// task, no site, no type, 0, false); each entry becomes the real one as it lands.
#include <algorithm>

#include "zarn_ai/adjacency.hpp"
#include "zarn_ai/economy.hpp"
#include "zarn_ai/factories.hpp"

namespace zarn_ai::economy {

namespace {

Choosers make_real() {
  const Chooser none = [](const Ask&, const ChooserArgs&) -> std::optional<Task> { return std::nullopt; };
  Choosers c;
  for (Chooser* entry : {&c.shipyard, &c.aa, &c.defense, &c.outpost, &c.upgrade, &c.wreck,
                         &c.clear, &c.assist, &c.factory_tower, &c.projects, &c.big_build_help, &c.shield}) {
    *entry = none;
  }
  c.extractor = [](const Ask& a, const ChooserArgs& args) {
    return extractor_task(a.ai, a.sim, a.survey.tick, a.builder, args.options, args.opening, args.number,
                          a.plan.claimed_sites);
  };
  c.geo = [](const Ask& a, const ChooserArgs& args) {
    return geo_task(a.ai, a.sim, a.survey.tick, a.builder, args.options, a.plan.claimed_sites);
  };
  c.plant = [](const Ask& a, const ChooserArgs& args) {
    return plant_task(a.ai, a.sim, a.survey, a.builder, args.options, a.plan, adjacency::plant_beside_factory);
  };
  c.energy = [](const Ask& a, const ChooserArgs& args) {
    return energy_task(a.ai, a.sim, a.survey, a.builder, args.options, a.plan, adjacency::plant_beside_factory);
  };
  c.fusion = [](const Ask& a, const ChooserArgs& args) {
    return fusion_task(a.ai, a.sim, a.survey, a.builder, args.options, a.plan);
  };
  c.maker = [](const Ask& a, const ChooserArgs& args) {
    return maker_task(a.ai, a.sim, a.survey, a.builder, args.options, a.plan, args.urgent);
  };
  c.storage = [](const Ask& a, const ChooserArgs& args) {
    return storage_task(a.ai, a.sim, a.survey, a.builder, args.options, a.plan);
  };
  c.storage_beside = [](const Ask& a, const ChooserArgs& args) {
    return adjacency::storage_beside_task(a.ai, a.sim, a.survey.own, a.builder, args.options, a.plan);
  };
  c.factory = [](const Ask& a, const ChooserArgs& args) {
    return factory_task(a.ai, a.sim, a.survey, a.builder, args.options, a.plan);
  };
  c.crossing_factory = [](const Ask& a, const ChooserArgs& args) {
    return crossing_factory_task(a.ai, a.sim, a.survey, a.builder, args.options, a.plan);
  };
  c.cheapest_factory = [](const Ask& a, const ChooserArgs& args) {
    return cheapest_factory_task(a.ai, a.sim, a.builder, args.options,
                                 static_cast<std::uint64_t>(std::max<std::int64_t>(args.number, 0)), a.plan);
  };
  c.transport_factory = [](const Ask& a, const ChooserArgs& args) {
    return transport_factory_task(a.ai, a.sim, a.survey, a.builder, args.options, a.plan,
                                  [&](std::span<const std::uint64_t> list) {
                                    return Choosers::real().pick_transport(a, list).has_value();
                                  });
  };
  c.tech_factory = [](const Ask& a, const ChooserArgs& args) {
    return tech_factory_task(a.ai, a.sim, a.survey, a.builder, args.options, a.plan);
  };
  c.next_tier = [](const Ask& a, const ChooserArgs& args) {
    return next_tier_task(a.ai, a.sim, a.survey, a.builder, args.options,
                          static_cast<std::uint8_t>(std::clamp<std::int64_t>(args.number, 0, 255)), a.plan);
  };
  c.factory_to_help = [](const Ask& a, std::int64_t limit) {
    return factory_to_help(a.ai, a.sim, a.survey, a.builder, limit);
  };
  c.far_deposits = [](const Ask& a) { return far_deposits(a.ai, a.survey.tick); };
  c.factory_reaches = [](SkirmishAi& ai, const Sim& sim, std::uint64_t type) { return factory_reaches(ai, sim, type); };
  c.want_transports = [](const Ask&) -> std::uint64_t { return 0; };
  c.pick_transport = [](const Ask&, std::span<const std::uint64_t>) -> std::optional<std::uint64_t> {
    return std::nullopt;
  };
  c.pick_aa_tower = [](const SkirmishAi&, Fx, std::span<const std::uint64_t>) -> std::optional<std::uint64_t> {
    return std::nullopt;
  };
  c.aa_site = [](const Ask&, std::uint64_t, Fx, const FxVec3&, bool) { return false; };
  c.extractor_site = extractor_site;
  c.room_to_become = [](const Sim&, const Unit&, std::uint64_t) { return false; };
  c.find_clutter = [](SkirmishAi&, const Sim&, std::span<const UnitId>) {};
  return c;
}

}  // namespace

const Choosers& Choosers::real() {
  static const Choosers table = make_real();
  return table;
}

}  // namespace zarn_ai::economy
