// The constructors' work: constructor assignment (`start_builders`, `leave_alone`, `ledger`), the
// build-task chain (`builder_task`), handing a task out (`give_task`, `finish_task_of`) and the
// construction pass of the turn. The chain asks its task choosers through a table of callables
// (`Choosers`) whose defaults are the real choosers, so that each can be watched in a test.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "zarn_ai/lib.hpp"
#include "zarn_ai/task.hpp"

namespace zarn_ai::economy {

using zarn_sim::unit::Unit;

// What a chooser is asked about: the record, the simulation, the turn's census, the constructor
// and the turn's plan.
struct Ask {
  SkirmishAi& ai;
  const Sim& sim;
  const Survey& survey;
  const Unit& builder;
  Plan& plan;
};

// A chooser's further arguments: its option list (empty for the choosers that take none), the
// opening flag of the extractor chooser, a number (the extractor reach, the help distance of the
// assist chooser, the builder's tech for the next tier, the factories owned for the cheapest
// factory) and the metal-maker chooser's urgent flag.
struct ChooserArgs {
  std::span<const std::uint64_t> options;
  bool opening = false;
  std::int64_t number = 0;
  bool urgent = false;
};

using Chooser = std::function<std::optional<Task>(const Ask&, const ChooserArgs&)>;

// Every chooser and service the constructors' work asks, by name. `real()` holds the real ones.
struct Choosers {
  Chooser extractor;
  Chooser geo;
  Chooser plant;
  Chooser energy;
  Chooser fusion;
  Chooser maker;
  Chooser storage;
  Chooser storage_beside;
  Chooser factory;
  Chooser crossing_factory;
  Chooser cheapest_factory;
  Chooser transport_factory;
  Chooser tech_factory;
  Chooser next_tier;
  Chooser shipyard;
  Chooser aa;
  Chooser defense;
  Chooser outpost;
  Chooser upgrade;
  Chooser wreck;
  Chooser clear;
  Chooser assist;
  // The big projects' stages: the tower beside a factory under fire, the ranked projects, help
  // with a big build and the shield.
  Chooser factory_tower;
  Chooser projects;
  Chooser big_build_help;
  Chooser shield;

  // A factory for the builder to guard within `limit` whole units.
  std::function<std::optional<UnitId>(const Ask&, std::int64_t limit)> factory_to_help;
  // The number of deposits worth a far trip.
  std::function<std::uint64_t(const Ask&)> far_deposits;
  // Whether the products of a factory type reach the nearest enemy base.
  std::function<bool(SkirmishAi&, const Sim&, std::uint64_t type)> factory_reaches;
  // The transport capacity wanted, and a transport type among options.
  std::function<std::uint64_t(const Ask&)> want_transports;
  std::function<std::optional<std::uint64_t>(const Ask&, std::span<const std::uint64_t>)> pick_transport;
  // An anti-air tower among options for the metal income.
  std::function<std::optional<std::uint64_t>(const SkirmishAi&, Fx income, std::span<const std::uint64_t>)>
      pick_aa_tower;
  // The anti-air site test of a tower of clearance `clearance` (the reach test only with `reach`).
  std::function<bool(const Ask&, std::uint64_t type, Fx clearance, const FxVec3& site, bool reach)> aa_site;
  // The site of an extractor of `type` on a deposit at (x, z).
  std::function<std::optional<FxVec3>(const SkirmishAi&, const Sim&, std::uint64_t type, Fx x, Fx z)> extractor_site;

  // Whether a unit may turn into `type` where it stands.
  std::function<bool(const Sim&, const Unit& unit, std::uint64_t type)> room_to_become;
  // Rebuilds the record's clutter list from the given units.
  std::function<void(SkirmishAi&, const Sim&, std::span<const UnitId> units)> find_clutter;

  static const Choosers& real();
};

// The extractor's site on a deposit at (x, z): the footprint within one square of the nearest
// one with the most metal under it, then the nearer to the centre; none when none can be placed.
std::optional<FxVec3> extractor_site(const SkirmishAi& ai, const Sim& sim, std::uint64_t type, Fx x, Fx z);
using SiteOf = std::function<std::optional<FxVec3>(const SkirmishAi&, const Sim&, std::uint64_t, Fx, Fx)>;
// The best free, safe, reachable deposit for a constructor as a `Build` of an extractor, or a
// `ReclaimBuild` when a feature blocks it; `opening` keeps to deposits within `reach` of home.
std::optional<Task> extractor_task(SkirmishAi& ai, const Sim& sim, std::uint64_t tick, const Unit& constructor,
                                   std::span<const std::uint64_t> options, bool opening, std::int64_t reach,
                                   std::span<const ClaimedSite> claimed, const SiteOf& site_of = extractor_site);
// The usable deposits marked far.
std::uint64_t far_deposits(const SkirmishAi& ai, std::uint64_t tick);
// Marks far the deposits on land that no land constructor among `builders` can reach.
void mark_far_deposits(SkirmishAi& ai, const Sim& sim, std::span<const UnitId> builders);

// The power-plant type to build among options, and whether it is worth building.
struct GeneratorChoice {
  bool usable = false;
  std::uint64_t type = 0;
};
GeneratorChoice best_generator(const SkirmishAi& ai, const Sim& sim, const Survey& survey,
                               std::span<const std::uint64_t> options);
// A site for a power plant of `type` beside a factory that takes a bonus from it, or none.
using BesideFactory = std::function<std::optional<FxVec3>(const SkirmishAi&, const Sim&, const Survey&, const Unit&,
                                                          std::uint64_t type, const Plan&)>;
// A metal maker when energy is to spare (`urgent`: metal short and energy plentiful).
std::optional<Task> maker_task(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& constructor,
                               std::span<const std::uint64_t> options, const Plan& plan, bool urgent);
// An ordinary power plant, beside a factory where `beside` finds a site.
std::optional<Task> plant_task(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& constructor,
                               std::span<const std::uint64_t> options, const Plan& plan,
                               const BesideFactory& beside = {});
// A geothermal plant if one can be had, else an ordinary power plant.
std::optional<Task> energy_task(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& constructor,
                                std::span<const std::uint64_t> options, const Plan& plan,
                                const BesideFactory& beside = {});
// A big power plant when the energy income falls short of the need.
std::optional<Task> fusion_task(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& constructor,
                                std::span<const std::uint64_t> options, const Plan& plan);
// A geothermal plant on the best free, safe, reachable vent.
std::optional<Task> geo_task(SkirmishAi& ai, const Sim& sim, std::uint64_t tick, const Unit& constructor,
                             std::span<const std::uint64_t> options, std::span<const ClaimedSite> claimed);

// The cheapest energy storage when the stores overflow or the battle has gone on long enough.
std::optional<Task> storage_task(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& constructor,
                                 std::span<const std::uint64_t> options, const Plan& plan);

// Whether the products of a factory type reach the nearest enemy base.
using FactoryReaches = std::function<bool(SkirmishAi&, const Sim&, std::uint64_t type)>;
// The combat unit a factory of `factory_type` builds among its options, or none; may draw from the
// record's generator.
std::optional<std::uint64_t> pick_combat(SkirmishAi& ai, const Sim& sim, const Survey& survey,
                                         std::uint64_t factory_type, std::span<const std::uint64_t> options,
                                         const FactoryReaches& reaches);
// The strongest option of `role`: the higher of its threat and its air damage times durability per
// cost; ties to the lower type index.
std::optional<std::uint64_t> pick_best(const SkirmishAi& ai, std::span<const std::uint64_t> options, info::Role role);
// Whether a finished strategic silo waits for a first missile the income cannot pay in two minutes.
bool first_missile_due(std::span<const info::UnitInfo> infos, const Sim& sim, const Survey& survey);

// The build list of a unit (its override, else its type's) without types that are not valid or
// that the battle does not allow, in list order.
std::vector<std::uint64_t> build_options(const Sim& sim, const Unit& unit);
// The options a builder can place: types that cannot stand on land for a builder that moves on
// water, else types that can.
std::vector<std::uint64_t> placeable(const SkirmishAi& ai, const Unit& builder, std::span<const std::uint64_t> options);

// Whether a target unit needs work: finished once and upgrading with build work at least 30 ticks
// ago, or unfinished, or hurt. Not when dying.
bool needs_work(const Sim& sim, const Unit& target);

// The turn's plan from the work queued on the constructors and under construction; follows up
// the orders of earlier turns (refusals, given-up reclaims, trips home, extractor upgrades) and
// may order constructors itself.
Plan start_builders(SkirmishAi& ai, const Sim& sim, const Survey& survey, std::vector<Command>& commands,
                    const Choosers& choosers = Choosers::real());
// Whether the constructor keeps its present work this turn; may send it home or stop it.
bool leave_alone(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& constructor, bool energy_stalled,
                 std::vector<Command>& commands);
// The turn's five economy flags.
Ledger ledger(const SkirmishAi& ai, const Survey& survey);

// The next task of one constructor, or none.
std::optional<Task> builder_task(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& builder, Plan& plan,
                                 const Choosers& choosers = Choosers::real());
// Turns a task into the constructor's commands and books it in the plan and the record; with
// `extras`, an extractor order may bring a protective and an anti-air tower.
void give_task(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& constructor, const Task& task,
               bool extras, Plan& plan, std::vector<Command>& commands, const Choosers& choosers = Choosers::real());
// A protective tower beside a new extractor at `site`, queued on the constructor.
void outpost_tower(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& constructor, const FxVec3& site,
                   Plan& plan, std::vector<Command>& commands);
// An anti-air tower beside a new extractor at `site`, queued on the constructor.
void aa_beside(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& constructor, const FxVec3& site,
               Plan& plan, std::vector<Command>& commands, const Choosers& choosers = Choosers::real());
// The unfinished unit most worth helping within `limit` whole units, as a `Repair`.
std::optional<Task> finish_task_of(const SkirmishAi& ai, const Sim& sim, std::span<const UnitId> unfinished,
                                   const Unit& constructor, std::int64_t limit);

// The exit lane of a factory of w x d squares centred at (x, z) with `heading`, in whole units.
Rect exit_lane(Fx x, Fx z, std::int32_t heading, std::uint32_t w, std::uint32_t d);
// The turn's construction phases: the keep-clear rectangles, the tech site, the clutter upkeep,
// the tech site's rectangles and the constructor pass.
void keep_clear(SkirmishAi& ai, const Sim& sim, const Survey& survey);
void reserve_tech_site(SkirmishAi& ai, const Sim& sim, const Survey& survey);
void keep_clutter(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Choosers& choosers = Choosers::real());
void keep_tech_site_clear(SkirmishAi& ai, const Sim& sim);
void construct(SkirmishAi& ai, const Sim& sim, const Survey& survey, std::vector<Command>& commands,
               const Choosers& choosers = Choosers::real());

}  // namespace zarn_ai::economy
