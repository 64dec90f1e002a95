// The table of the choosers and services the constructors' work asks. The choosers of the economy's
// tasks, the forces' services and the simulation's upgrade room test that are not built yet answer
// nothing here (no task, no site, no type, 0, false); each entry becomes the real one as it lands.
#include "zarn_ai/economy.hpp"

namespace zarn_ai::economy {

namespace {

Choosers make_real() {
  const Chooser none = [](const Ask&, const ChooserArgs&) -> std::optional<Task> { return std::nullopt; };
  Choosers c;
  for (Chooser* entry : {&c.storage,
                         &c.storage_beside, &c.factory, &c.crossing_factory, &c.cheapest_factory, &c.transport_factory,
                         &c.tech_factory, &c.next_tier, &c.shipyard, &c.aa, &c.defense, &c.outpost, &c.upgrade,
                         &c.wreck, &c.clear, &c.assist, &c.factory_tower, &c.projects, &c.big_build_help, &c.shield}) {
    *entry = none;
  }
  c.factory_to_help = [](const Ask&, std::int64_t) -> std::optional<UnitId> { return std::nullopt; };
  c.extractor = [](const Ask& a, const ChooserArgs& args) {
    return extractor_task(a.ai, a.sim, a.survey.tick, a.builder, args.options, args.opening, args.number,
                          a.plan.claimed_sites);
  };
  c.geo = [](const Ask& a, const ChooserArgs& args) {
    return geo_task(a.ai, a.sim, a.survey.tick, a.builder, args.options, a.plan.claimed_sites);
  };
  c.plant = [](const Ask& a, const ChooserArgs& args) {
    return plant_task(a.ai, a.sim, a.survey, a.builder, args.options, a.plan);
  };
  c.energy = [](const Ask& a, const ChooserArgs& args) {
    return energy_task(a.ai, a.sim, a.survey, a.builder, args.options, a.plan);
  };
  c.fusion = [](const Ask& a, const ChooserArgs& args) {
    return fusion_task(a.ai, a.sim, a.survey, a.builder, args.options, a.plan);
  };
  c.maker = [](const Ask& a, const ChooserArgs& args) {
    return maker_task(a.ai, a.sim, a.survey, a.builder, args.options, a.plan, args.urgent);
  };
  c.far_deposits = [](const Ask& a) { return far_deposits(a.ai, a.survey.tick); };
  c.factory_reaches = [](const SkirmishAi&, const Sim&, std::uint64_t) { return false; };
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
