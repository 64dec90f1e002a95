// The table of the choosers and services the constructors' work asks. The choosers of the economy's
// tasks, the forces' services and the simulation's upgrade room test that are not built yet answer
// nothing here (no task, no site, no type, 0, false); each entry becomes the real one as it lands.
#include "zarn_ai/economy.hpp"

namespace zarn_ai::economy {

namespace {

Choosers make_real() {
  const Chooser none = [](const Ask&, const ChooserArgs&) -> std::optional<Task> { return std::nullopt; };
  Choosers c;
  for (Chooser* entry : {&c.extractor, &c.geo, &c.plant, &c.energy, &c.fusion, &c.maker, &c.storage,
                         &c.storage_beside, &c.factory, &c.crossing_factory, &c.cheapest_factory, &c.transport_factory,
                         &c.tech_factory, &c.next_tier, &c.shipyard, &c.aa, &c.defense, &c.outpost, &c.upgrade,
                         &c.wreck, &c.clear, &c.assist, &c.factory_tower, &c.projects, &c.big_build_help, &c.shield}) {
    *entry = none;
  }
  c.factory_to_help = [](const Ask&, std::int64_t) -> std::optional<UnitId> { return std::nullopt; };
  c.far_deposits = [](const Ask&) -> std::uint64_t { return 0; };
  c.factory_reaches = [](const SkirmishAi&, const Sim&, std::uint64_t) { return false; };
  c.want_transports = [](const Ask&) -> std::uint64_t { return 0; };
  c.pick_transport = [](const Ask&, std::span<const std::uint64_t>) -> std::optional<std::uint64_t> {
    return std::nullopt;
  };
  c.pick_aa_tower = [](const SkirmishAi&, Fx, std::span<const std::uint64_t>) -> std::optional<std::uint64_t> {
    return std::nullopt;
  };
  c.aa_site = [](const Ask&, std::uint64_t, Fx, const FxVec3&, bool) { return false; };
  c.extractor_site = [](const SkirmishAi&, const Sim&, std::uint64_t, Fx, Fx) -> std::optional<FxVec3> {
    return std::nullopt;
  };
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
