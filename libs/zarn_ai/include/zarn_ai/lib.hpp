// One computer player's AI: the record `SkirmishAi` with everything it keeps from one turn to the
// next, its construction at the start of a battle, its option setter, and its turn `think`, which
// reads the simulation and answers the commands of this tick. The record is a plain value: copying
// it mid-battle gives a record that decides exactly as the original. One thread at a time, while no
// simulation step runs.
#pragma once

#include <array>
#include <utility>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "zarn_ai/army.hpp"
#include "zarn_ai/clear.hpp"
#include "zarn_ai/info.hpp"
#include "zarn_ai/map.hpp"
#include "zarn_ai/persona.hpp"
#include "zarn_ai/task.hpp"
#include "zarn_ai/transport.hpp"
#include "zarn_sim/command.hpp"
#include "zarn_sim/fixed.hpp"
#include "zarn_sim/order.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/unit_id.hpp"

namespace zarn_ai {

using zarn_sim::sim::Command;
using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Sim;
using zarn_sim::unit::UnitId;

// Ticks: 30 a second, 1800 a minute.
inline constexpr std::uint64_t kTicksPerMinute = 1800;
// Every AI acts once in this many ticks.
inline constexpr std::uint64_t kTurnTicks = 15;

// An answer to an allied player's map signal, shown to the allies as a chat line.
struct SignalAnswer {
  std::uint8_t kind = 0;  // 0 ... 6
  std::uint8_t to = 0;    // the addressee's player index
  std::int32_t metal = 0;
  std::int32_t energy = 0;
  friend bool operator==(const SignalAnswer&, const SignalAnswer&) = default;
};

// An ally's request to attack or defend a place. State 0: received, not yet acted on; 1: being
// carried out; 2: no request.
struct Request {
  FxVec3 position;
  std::uint64_t until = 0;
  std::uint8_t sender = 0;
  std::uint8_t state = 2;
  friend bool operator==(const Request&, const Request&) = default;
};

// The census of one turn, taken first and dropped at the turn's end. Unit lists hold unit ids in
// the simulation's unit order.
struct Survey {
  std::vector<UnitId> own;                  // every live own unit, in every state
  std::vector<UnitId> builders;             // commandable mobile constructors, the Commander included
  std::vector<UnitId> factories;            // commandable factories
  std::vector<UnitId> army;                 // free combat units other than strike planes
  std::vector<UnitId> strike_planes;        // free combat aircraft that are not gunships
  std::vector<UnitId> anti_air;             // free anti-air units
  std::vector<UnitId> transports;           // free units that carry units
  std::vector<UnitId> unfinished;           // own units under construction outside a factory
  std::vector<FxVec3> tower_spots;          // positions of own defence towers
  std::vector<std::uint64_t> factory_types;
  std::vector<std::uint8_t> factory_domains;
  std::vector<UnitId> enemies;              // enemy units in full view
  std::vector<FxVec3> blips;                // enemy units known by radar only
  std::vector<UnitId> allies;               // live units of team-mates
  std::vector<std::pair<UnitId, UnitId>> experimentals_building;  // (unit, factory)
  std::uint64_t tick = 0;
  std::uint64_t minute = 0;
  std::array<std::uint64_t, info::kRoles> role_counts{};
  std::uint64_t economy_builders = 0;
  std::uint64_t advanced_economy_builders = 0;
  std::uint64_t anti_air_count = 0;
  std::optional<UnitId> commander;          // a commandable own Commander (the last in slot order)
  Fx metal_income;
  Fx energy_income;
  Fx energy_spending;
  Fx metal_stored;
  Fx energy_stored;
  Fx energy_storage;
  Fx makers_on_use;
  Fx makers_use;
  std::uint64_t makers = 0;
  std::uint64_t big_plants = 0;
  std::uint64_t radars = 0;
  std::int64_t army_strength = 0;
  std::int64_t base_value = 0;
  std::uint64_t heavy_towers = 0;
  std::uint64_t long_guns = 0;
  std::uint64_t projects = 0;
  std::uint64_t advanced_factories = 0;
  std::uint64_t strategic_silos = 0;
  std::uint64_t tactical_launchers = 0;
  std::uint64_t missile_covers = 0;
  std::uint64_t silo_stock_rate = 0;
  std::uint64_t empty_silos = 0;
  bool peace = false;  // the match's no-attack period has more than 1350 ticks left
  bool has_advanced_factory = false;
  bool free_advanced_factory = false;
  std::uint8_t top_factory_tier = 0;
};

// The acceptance test of a site search: given a candidate centre (x, footprint top height, z) that
// passed every fixed test, answers whether to take it.
using SiteTest = std::function<bool(const FxVec3&)>;

// The phases of a turn in their order, and the fleet's steps inside its phase.
enum class Phase : std::uint8_t {
  Survey = 1,
  Memory,
  AlliedSignals,
  GatheringPoints,
  FarDeposits,
  AirCover,
  EnergySwitches,
  CommanderSafety,
  ShipyardPlanning,
  BlockedWays,
  KeepClear,
  TechSite,
  Clutter,
  TechSiteKeepClear,
  Constructors,
  Upgrades,
  Enhancements,
  Toggles,
  Factories,
  MobileProducers,
  BaseScouting,
  Army,
  BlockedWaysFire,
  Transports,
  Fleet,
  AirStrikeReview,
  ScoutRound,
  AirStrikes,
  Sweep,
  Missiles,
  LongGuns,
  // Inside `Fleet`: on the AI's staggered turns.
  FleetEngage,
  FleetReview,
  FleetGathering,
  // Inside `BlockedWays` and `Clutter`: the searches on their periods.
  BlockedWaySearch,
  ClutterSearch,
};

// Whether a phase of period `period` runs on a turn at `tick`: tick mod period below 15.
constexpr bool on_period(std::uint64_t tick, std::uint64_t period) noexcept { return tick % period < kTurnTicks; }

struct EnemyStructure {
  UnitId unit;
  FxVec3 position;
  std::uint64_t type = 0;
  std::uint8_t owner = 0;
  friend bool operator==(const EnemyStructure&, const EnemyStructure&) = default;
};

struct KnownThreat {
  UnitId unit;
  std::int64_t strength = 0;
  std::uint64_t seen = 0;
  bool ship = false;
  std::uint8_t owner = 0;
  friend bool operator==(const KnownThreat&, const KnownThreat&) = default;
};

struct CommanderSighting {
  UnitId unit;
  FxVec3 position;
  std::uint64_t tick = 0;
  std::uint8_t owner = 0;
  friend bool operator==(const CommanderSighting&, const CommanderSighting&) = default;
};

// A place and a tick (when something happened there, or until when it holds).
struct PlaceTick {
  FxVec3 position;
  std::uint64_t tick = 0;
  friend bool operator==(const PlaceTick&, const PlaceTick&) = default;
};

// A unit and a tick (when something happened to it, or until when it holds).
struct UnitTick {
  UnitId unit;
  std::uint64_t tick = 0;
  friend bool operator==(const UnitTick&, const UnitTick&) = default;
};

struct UnitPlace {
  UnitId unit;
  FxVec3 position;
  friend bool operator==(const UnitPlace&, const UnitPlace&) = default;
};

struct UnitHealth {
  UnitId unit;
  Fx health;
  friend bool operator==(const UnitHealth&, const UnitHealth&) = default;
};

struct YardUnit {
  UnitId unit;
  UnitId factory;
  friend bool operator==(const YardUnit&, const YardUnit&) = default;
};

struct YardPlan {
  std::uint64_t type = 0;
  FxVec3 site;
  FxVec3 post;
  bool reaches_enemy = false;
  friend bool operator==(const YardPlan&, const YardPlan&) = default;
};

// An area new buildings keep out of, in whole map units.
struct Rect {
  std::int64_t x0 = 0;
  std::int64_t z0 = 0;
  std::int64_t x1 = 0;
  std::int64_t z1 = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct TechSite {
  FxVec3 site;
  std::uint64_t type = 0;
  friend bool operator==(const TechSite&, const TechSite&) = default;
};

struct WorkWatch {
  zarn_sim::unit::Order order;
  UnitId constructor;
  FxVec3 position;
  std::uint64_t tick = 0;
  friend bool operator==(const WorkWatch&, const WorkWatch&) = default;
};

struct FailedSite {
  std::uint64_t type = 0;
  FxVec3 position;
  std::uint64_t tick = 0;
  friend bool operator==(const FailedSite&, const FailedSite&) = default;
};

struct BuildOrder {
  UnitId constructor;
  std::uint64_t type = 0;
  FxVec3 site;
  std::uint64_t tick = 0;
  friend bool operator==(const BuildOrder&, const BuildOrder&) = default;
};

struct ReclaimOrder {
  UnitId constructor;
  std::uint64_t feature = 0;
  std::uint64_t tick = 0;
  friend bool operator==(const ReclaimOrder&, const ReclaimOrder&) = default;
};

struct AssistOrder {
  UnitId constructor;
  UnitId target;
  std::uint64_t tick = 0;
  friend bool operator==(const AssistOrder&, const AssistOrder&) = default;
};

struct Refusal {
  UnitId constructor;
  std::uint64_t tick = 0;
  FxVec3 position;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

// A feature, a unit type or a count with the tick until which an entry holds.
struct FeatureUntil {
  std::uint64_t feature = 0;
  std::uint64_t until = 0;
  friend bool operator==(const FeatureUntil&, const FeatureUntil&) = default;
};

struct FeatureCount {
  std::uint64_t feature = 0;
  std::uint8_t count = 0;
  friend bool operator==(const FeatureCount&, const FeatureCount&) = default;
};

struct TypeUntil {
  std::uint64_t type = 0;
  std::uint64_t until = 0;
  friend bool operator==(const TypeUntil&, const TypeUntil&) = default;
};

struct UpgradeJob {
  std::uint64_t deposit = 0;
  UnitId builder;
  UnitId old_structure;
  std::uint64_t type = 0;
  std::uint64_t tick = 0;
  std::uint8_t tries = 0;
  friend bool operator==(const UpgradeJob&, const UpgradeJob&) = default;
};

struct EngagedShip {
  UnitId ship;
  std::uint64_t expiry = 0;
  FxVec3 enemy;
  friend bool operator==(const EngagedShip&, const EngagedShip&) = default;
};

struct FleetWatch {
  FxVec3 centre;
  std::uint64_t tick = 0;
  std::int64_t enemy_health = 0;
  friend bool operator==(const FleetWatch&, const FleetWatch&) = default;
};

struct AirLedger {
  std::int64_t destroyed = 0;
  std::int64_t lost = 0;
  friend bool operator==(const AirLedger&, const AirLedger&) = default;
};

struct GunTarget {
  UnitId gun;
  FxVec3 target;
  std::uint64_t tick = 0;
  friend bool operator==(const GunTarget&, const GunTarget&) = default;
};

struct Wave {
  std::vector<UnitId> units;
  FxVec3 target;
  std::uint64_t started = 0;
  friend bool operator==(const Wave&, const Wave&) = default;
};

struct RosterEntry {
  UnitId unit;
  std::int64_t value = 0;
  friend bool operator==(const RosterEntry&, const RosterEntry&) = default;
};

// A spot of the air-cover plan.
struct CoverSpot {
  FxVec3 position;
  friend bool operator==(const CoverSpot&, const CoverSpot&) = default;
};

// A job of the transport planner, named by its transport.
struct LiftJob {
  UnitId transport;
  friend bool operator==(const LiftJob&, const LiftJob&) = default;
};

// The key of a remembered reach answer: the movement class's fields, the region, the column and the
// row.
using ReachKey = std::tuple<std::uint32_t, std::uint32_t, std::int32_t, std::int32_t, std::int32_t, bool, std::uint32_t,
                            std::int32_t, std::int32_t>;

struct SkirmishAi {
  // Identity and configuration.
  std::uint8_t player = 0;
  Difficulty difficulty = Difficulty::Normal;
  Persona persona = Persona::Balanced;  // never `Random`
  Tuning tuning;
  bool on_duty = false;
  zarn_sim::sim::Pcg32 rng;

  // Home, allies and the enemy's bases.
  FxVec3 home;
  std::vector<FxVec3> enemy_starts;
  std::vector<std::uint8_t> start_marks;  // 255: owner unknown
  std::vector<bool> start_seen;
  std::vector<std::uint8_t> ally_players;
  std::vector<FxVec3> ally_commanders;

  // Knowledge of the unit types.
  std::vector<info::UnitInfo> info;
  std::vector<bool> reaches_enemy;
  std::vector<std::uint8_t> type_reach;  // 0 does not reach, 1 reaches, 2 not yet known
  std::array<std::uint64_t, 4> energy_per_metal{};
  bool experimental_near = false;
  bool no_land_route = false;

  // Map knowledge.
  std::vector<map::Deposit> deposits;
  std::vector<map::Vent> vents;
  map::Grid ground_threat;
  map::Grid air_threat;
  map::Grid own_structures;
  map::Grid allied_structures;
  map::Grid air_cover;
  mutable std::map<ReachKey, bool> reach_memo;

  // Memory of the enemy.
  std::vector<EnemyStructure> known_structures;
  std::set<UnitId> unfinished_structures;
  std::uint64_t peak_structures = 0;
  std::vector<KnownThreat> known_threats;
  std::optional<CommanderSighting> commander_seen;
  std::uint64_t commander_seen_type = 0;
  std::optional<std::uint64_t> tactical_seen;
  bool strategic_seen = false;
  bool enemy_air_plant = false;
  std::optional<std::uint64_t> bombers_seen;
  std::uint64_t bomber_count = 0;
  std::uint64_t bomber_count_at = 0;
  std::vector<PlaceTick> air_raids;

  // Memory of the own side.
  Fx energy_fill = Fx::from_raw(Fx::from_int(1).raw() / 2);
  Fx metal_fill = Fx::from_raw(Fx::from_int(1).raw() / 2);
  Fx wind;
  Fx energy_full;
  Fx energy_surplus;
  std::vector<UnitPlace> structure_snapshot;
  std::vector<UnitHealth> last_health;
  std::vector<PlaceTick> losses;
  std::vector<PlaceTick> danger_spots;
  std::vector<YardUnit> in_yard;
  std::vector<UnitTick> yard_losses;  // factory, tick
  std::optional<std::uint64_t> commander_hit_at;

  // The turn's first half.
  std::uint64_t next_signal = 0;
  Request defend_request;
  Request attack_request;
  std::vector<SignalAnswer> answers;
  FxVec3 rally_point;
  std::vector<FxVec3> rally_points;
  std::uint64_t commander_calm_until = 0;
  std::optional<YardPlan> yard_plan;
  std::uint64_t yard_plan_tick = 0;
  std::uint8_t yard_plan_tries = 0;
  std::vector<clear::Blocker> blockers;
  std::vector<clear::Progress> unit_progress;
  std::vector<clear::StallMark> stall_marks;
  std::uint64_t clear_pause_until = 0;
  std::vector<Rect> keep_clear;
  std::optional<TechSite> tech_site;
  std::optional<UnitId> base_scout;
  std::optional<std::uint64_t> base_scout_dropped;

  // Construction book-keeping.
  std::vector<WorkWatch> work_watch;
  std::vector<FailedSite> failed_sites;
  std::vector<BuildOrder> build_orders;
  std::vector<ReclaimOrder> reclaim_orders;
  std::vector<AssistOrder> assist_orders;
  std::vector<Refusal> refusals;
  std::vector<FeatureUntil> feature_bans;
  std::vector<FeatureCount> feature_give_ups;
  std::vector<UnitTick> assist_bans;     // target unit, until tick
  std::vector<UnitTick> sent_home;       // constructor, tick
  std::vector<UnitTick> home_cooldowns;  // constructor, until tick
  std::vector<TypeUntil> site_cooldowns;
  std::vector<UpgradeJob> upgrade_jobs;
  std::vector<std::uint64_t> clutter;  // feature indices

  // Factories.
  std::vector<UnitTick> held_factories;     // factory, tick
  std::vector<UnitTick> stopped_factories;  // factory, until tick

  // Fleet, air strikes, missiles and guns.
  std::vector<UnitId> fleet;
  std::vector<EngagedShip> engaged_ships;
  std::vector<PlaceTick> stall_spots;     // position, expiry tick
  std::vector<PlaceTick> searched_spots;  // position, expiry tick
  std::optional<FleetWatch> fleet_watch;
  std::uint64_t last_fleet_strike = 0;
  std::uint64_t repelled_at = 0;
  std::int64_t repelled_by = 0;
  std::optional<UnitId> start_scout;
  std::optional<army::AirStrike> air_strike;
  AirLedger air_ledger;
  std::uint64_t air_pause_until = 0;
  std::optional<std::uint64_t> commander_strike_wait;
  std::uint64_t last_air_strike = 0;
  std::uint32_t air_strikes_sent = 0;
  std::uint32_t commander_strikes_sent = 0;
  std::uint64_t last_sweep = 0;
  std::optional<std::uint64_t> spotter_sent_at;
  std::vector<GunTarget> gun_targets;

  // Kept by the AI's forces.
  std::optional<std::uint64_t> last_defend_call;
  std::optional<std::uint64_t> last_attack_call;
  std::optional<Wave> wave;
  std::uint64_t last_wave = 0;
  std::uint32_t waves_sent = 0;
  std::vector<RosterEntry> army_roster;
  std::vector<UnitId> army_held;
  std::vector<CoverSpot> cover_spots;
  std::vector<FxVec3> air_cover_points;
  std::vector<UnitTick> duty_recent;
  std::vector<map::Reach> naval_reaches;
  std::optional<transport::Lift> lift;
  std::vector<LiftJob> lift_jobs;
  std::vector<UnitId> transport_units;
  std::uint64_t lift_tick = 0;
  std::uint64_t lift_notice_tick = 0;
  std::uint64_t lift_spot_tick = 0;

  // A ready record for player `player` of `sim` at the start of a battle; a `Random` persona is
  // drawn from the battle's seed. Never fails.
  static SkirmishAi with_persona(std::uint8_t player, const Sim& sim, Difficulty difficulty, Persona persona);

  // Sets the tuning value of an option key (exact case) and answers true; an unknown key answers
  // false and changes nothing.
  bool tweak(std::string_view key, std::int64_t value) noexcept;

  // Recomputes what depends on the guessed enemy base after it changed; nothing without one.
  void replan(const Sim& sim);

  // One call per tick: the commands of this tick, empty on the ticks the AI does not act on, for a
  // player outside the battle's players or defeated (the record unchanged then), and when the AI
  // owns no unit.
  std::vector<Command> think(const Sim& sim);
  // The same, noting each phase that runs, in order.
  std::vector<Command> think(const Sim& sim, std::vector<Phase>& trace);

  // The census of the turn at `sim`'s tick.
  Survey survey(const Sim& sim) const;
  // Whether the AI may give the unit a new order: finished, not held, possessed, a drone or run by
  // a mission script, and idle or on an order the AI may replace.
  static bool can_command(const Sim& sim, const zarn_sim::unit::Unit& unit);

  // A factory type's tier: the highest tier of the economy builders it makes, 1 without any, 0 for
  // a type that is no factory.
  std::uint8_t factory_tier(const Sim& sim, std::uint64_t type) const;
  // A factory type that makes an economy builder above tier 1.
  bool advanced_factory(const Sim& sim, std::uint64_t type) const;

  // Whether the unit can get within 6 squares of `target` (always for aircraft and structures).
  bool unit_reaches(const Sim& sim, const zarn_sim::unit::Unit& unit, const FxVec3& target) const;
  // Whether the builder can get within building distance of a site for a structure of `type`.
  bool builder_reaches(const Sim& sim, const zarn_sim::unit::Unit& builder, const FxVec3& site,
                       std::uint64_t type) const;
  // Turns the census into memory: the own side's trends, losses, damage and site marks, and the
  // enemy's structures, threats, Commander, bombers and base places, with the threat grids.
  void remember(const Sim& sim, const Survey& survey);
  // Drops what belongs to players who are out of the battle.
  void forget_defeated(const Sim& sim);
  // The strength of the complete enemy ground-hitting surface units within `radius` whole units of
  // `point`, plus 150 for each radar blip there.
  static std::int64_t enemies_near(const std::vector<info::UnitInfo>& info, const Sim& sim, const Survey& survey,
                                   const FxVec3& point, std::int64_t radius);
  // Whether `strength` overwhelms the remembered enemy threats, once an enemy base is confirmed.
  bool dominant(std::uint64_t minute, std::int64_t strength) const;
  // A point `distance` (plus up to 90) whole units from home: behind the base (zone 0), toward the
  // nearest enemy base (zone 1) or anywhere (other zones), kept off the map's edge.
  FxVec3 zone_point(std::uint32_t width, std::uint32_t height, std::uint8_t zone, std::int64_t distance);
  // The confirmed enemy base place nearest to `position` (any place when none is confirmed); ties
  // to the smaller x, then z.
  std::optional<FxVec3> nearest_enemy_base(const FxVec3& position) const;
  // The allied signals of the turn: requests to attack or defend, resource requests answered by
  // `Share` commands appended to `commands`, answers queued, requests retired.
  void answer_allies(const Sim& sim, const Survey& survey, std::vector<Command>& commands);

  // Build sites. The first candidate of a square spiral of `rings` rings of footprint positions
  // around (x, z) that passes the fixed tests (duty visibility, terrain, spacing, the factory exit
  // lane, failed sites) and then `accept`; its centre with the footprint's top height.
  std::optional<FxVec3> find_site(const Sim& sim, std::uint64_t type, Fx x, Fx z, std::uint32_t rings,
                                  const SiteTest& accept) const;
  // A site for `builder` to build `type` on, `distance` whole units from home in `zone` (0 behind
  // the base, 1 toward the enemy, else anywhere), then anywhere around home; a failure pauses the
  // type for 450 ticks.
  std::optional<FxVec3> place(const Sim& sim, const zarn_sim::unit::Unit& builder, std::uint64_t type,
                              std::uint8_t zone, std::uint64_t distance, const Plan& plan);
  // A site from which a structure of weapon reach `range` (whole units) reaches the nearest
  // confirmed enemy base; a failed search pauses the type for 900 ticks.
  std::optional<FxVec3> site_in_reach(const Sim& sim, const zarn_sim::unit::Unit& builder, std::uint64_t type,
                                      std::int64_t range, const Plan& plan);
  // The placement test of `place`, the reach test's shared steps: clear of the plan's claims, of
  // failed sites of the type, of ground threat and of recent losses, and reachable for the builder.
  static bool clear_of_claims(const Plan& plan, const FxVec3& site, Fx clearance);
  bool near_failed_site(std::uint64_t type, const FxVec3& site) const;
  // The shield task's site test: within `cover` whole units of `covered`, clear of claims and
  // threat, reachable for the builder.
  bool shield_site(const Sim& sim, const zarn_sim::unit::Unit& builder, std::uint64_t type, const FxVec3& covered,
                   std::int64_t cover, const Plan& plan, const FxVec3& site) const;
  // Whether `pos` lies under a remembered enemy shield (90% of its radius; unfinished ones not).
  bool under_enemy_dome(const FxVec3& pos) const;
  // Whether `p` lies within `radius` of the ground segment a-b (boundary within).
  static bool segment_near(const FxVec3& a, const FxVec3& b, const FxVec3& p, Fx radius) noexcept;
  // Whether a live `site_cooldowns` entry holds the type at `tick`.
  bool site_paused(std::uint64_t type, std::uint64_t tick) const noexcept;

  // The forces' planners, called by the turn; each appends its commands.
  void plan_air_cover(const Sim& sim, const Survey& survey, std::vector<Command>& commands);
  void run_army(const Sim& sim, const Survey& survey, std::vector<Command>& commands);
  void run_transports(const Sim& sim, const Survey& survey, std::vector<Command>& commands);

  friend bool operator==(const SkirmishAi&, const SkirmishAi&) = default;

 private:
  std::vector<Command> turn(const Sim& sim, std::vector<Phase>* trace);
};

}  // namespace zarn_ai
