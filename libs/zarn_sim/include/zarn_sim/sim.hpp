// The whole state of one battle: the shared definitions it plays with, the terrain, every unit,
// player, map feature and projectile, the spatial indexes and caches that speed the tick up, the
// random generator, the wind, the frame counter and the match settings. The battle controller owns
// one `Sim` per battle; views, the AI and the effects read its fields directly and change it only
// through commands. Copies (`Sim::clone`) share the definitions and the cached flow fields and
// continue exactly as the original would. One thread at a time; `clone` may use the data-parallel
// pool inside its own call.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zarn_data/game_data.hpp"
#include "zarn_data/map.hpp"
#include "zarn_formats/tnt.hpp"
#include "zarn_sim/air.hpp"
#include "zarn_sim/avoid.hpp"
#include "zarn_sim/command.hpp"
#include "zarn_sim/crowd.hpp"
#include "zarn_sim/defs.hpp"
#include "zarn_sim/events.hpp"
#include "zarn_sim/features.hpp"
#include "zarn_sim/fixed.hpp"
#include "zarn_sim/formation.hpp"
#include "zarn_sim/host.hpp"
#include "zarn_sim/mission.hpp"
#include "zarn_sim/mutators.hpp"
#include "zarn_sim/path.hpp"
#include "zarn_sim/player.hpp"
#include "zarn_sim/projectile.hpp"
#include "zarn_sim/rng.hpp"
#include "zarn_sim/seam.hpp"
#include "zarn_sim/shield.hpp"
#include "zarn_sim/signal.hpp"
#include "zarn_sim/slots.hpp"
#include "zarn_sim/unit_grid.hpp"
#include "zarn_sim/unit_types.hpp"
#include "zarn_sim/vision.hpp"
#include "zarn_sim/way_caches.hpp"
#include "zarn_sim/way_request.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_sim::sim {

using fixed::Fx;
using fixed::FxVec3;

inline constexpr std::uint32_t kPathBudget = 60000;
inline constexpr std::uint32_t kNoUnitLimit = 0xFFFFFFFF;
inline constexpr std::size_t kMaxPlayers = 64;
// Path search numbers its cells in 28 bits.
inline constexpr std::uint64_t kMaxMapCells = std::uint64_t{1} << 28;
inline constexpr std::size_t kMaxSignals = 32;
// Slot counts from which a copy of the units uses the data-parallel pool.
inline constexpr std::size_t kPooledCloneSlots = 2048;
// Slot counts from which the script phase runs on the data-parallel pool, and its smallest piece.
inline constexpr std::size_t kPooledScriptSlots = 1500;
inline constexpr std::size_t kScriptPiece = 64;
// The smallest pieces of the pooled movement phases: ground moves, crowd bodies, pushes and their
// new positions.
inline constexpr std::size_t kGroundPiece = 256;
inline constexpr std::size_t kBodyPiece = 1024;
inline constexpr std::size_t kPushPiece = 256;

// One placed map feature.
struct Feature {
  std::uint64_t kind = 0;  // feature type index
  world::Cell cell;        // top-left cell of its footprint
  FxVec3 position;         // centre of the footprint on the ground
  Fx health;
  Fx reclaim_progress;
  std::uint64_t reclaim_work = 0;
  Fx resurrect_progress;
  std::uint64_t resurrect_work = 0;
  std::uint64_t burn_end = 0;  // 0 while not alight
  std::uint64_t next_spark = 0;
  std::int32_t heading = 0;
  bool present = true;
  friend bool operator==(const Feature&, const Feature&) = default;
};

// A map signal a player has placed.
struct SignalMark {
  signal::SignalKind kind = signal::SignalKind::Ping;
  FxVec3 place;
  std::uint8_t player = 0;
  std::uint64_t time = 0;
  friend bool operator==(const SignalMark&, const SignalMark&) = default;
};

// Timing counters of the step: only ever added to, read by no rule, left out of the checksum.
struct StepProfile {
  enum Counter : std::size_t {
    kTicks,
    kVisionUs,
    kFlowRepairs,
    kFlowRepairUs,
    kFlowFields,
    kFlowFieldUs,
    kOrdersNs,
    kMovementNs,
    kWeaponsNs,
    kScriptsNs,
    kPlanToCrowdUs,
    kCrowdUs,
    kShieldsToDronesUs,
    kDecayToMissionUs,
    kAdjacencyToEndUs,
    kPathSearches,
    kPathNodes,
    kFlowBuilds,
    kCounters,
  };
  std::array<std::uint64_t, kCounters> counters{};
  friend bool operator==(const StepProfile&, const StepProfile&) = default;
};

// Whether an enhancement can go on a unit: the kind, and for `Replaces` the installed enhancement
// that would make way, for `NeedsFirst` the one to install first (0 otherwise).
struct EnhancementFit {
  enum class Kind : std::uint16_t { Fits = 0, Replaces = 1, Installed = 2, Installing = 3, NeedsFirst = 4, Unavailable = 5 };
  Kind kind = Kind::Unavailable;
  std::uint16_t index = 0;
  friend bool operator==(const EnhancementFit&, const EnhancementFit&) = default;
};

// Why a battle cannot be built; `message` is the text that stops the program when a caller builds it
// anyway.
struct SetupError {
  enum class Kind : std::uint8_t { TooManyPlayers, MapTooLarge };
  Kind kind = Kind::TooManyPlayers;
  std::string message;
  friend bool operator==(const SetupError&, const SetupError&) = default;
};

// A fixed hash of a key alone (no seed) for the state's memo tables, so every machine builds the
// same tables.
struct KeyHash {
  std::size_t operator()(const unit::UnitId& key) const noexcept;
  std::size_t operator()(std::uint64_t key) const noexcept;
};

// The top-left cell of a footprint of (fx, fz) cells centred at (x, z): floor(round(x - 8 fx) / 16)
// and likewise for z, the difference and the rounding saturating, the cell clamped to 32 bits.
world::Cell footprint_cell(Fx x, Fx z, std::uint32_t fx, std::uint32_t fz) noexcept;

// Where a mobile factory of `type` holds the unit it builds: its build piece as its script poses
// it, else its position; the origin for a stale id.
FxVec3 build_piece_place(const Slots& units, unit::UnitId factory, const defs::UnitType& type);
// Whether `product` is alive and held by `factory` on its own back while being built.
bool built_on(const Slots& units, unit::UnitId factory, unit::UnitId product);

// The argument "SetSpeed" gets for a wind speed: speed x 3000 floored, clamped to 0 ... 2^31 - 1.
std::int32_t wind_speed_argument(Fx wind_speed) noexcept;

namespace detail {

// Every field of the state except the unit slots, so that a copy can copy the slots its own way.
// Fields are in the order of the state's description.
struct SimFields {
  std::uint64_t frame = 0;
  std::shared_ptr<const defs::UnitTypes> unit_types;
  std::shared_ptr<const defs::WeaponTypes> weapon_types;
  std::shared_ptr<const zarn_data::GameData> data;
  world::World world;
  // `slots`: in `Sim`.
  std::vector<unit::Player> players;
  std::vector<FxVec3> start_positions;
  std::vector<Feature> features;
  features::FeatureGrid feature_grid;
  std::vector<combat::Projectile> projectiles;
  std::vector<std::pair<combat::Projectile, Fx>> projectile_view;  // presentation only
  std::uint32_t next_projectile_id = 1;
  combat::UnitGrid unit_grid;
  crowd::CrowdGrid crowd;
  std::vector<std::uint32_t> query_scratch;
  std::map<std::pair<std::uint64_t, std::uint8_t>, std::pair<bool, std::uint32_t>> aim_from_cache;
  PathCache path_cache;
  Fx gravity;
  std::uint64_t seed = 0;
  Pcg32 rng;
  std::uint32_t path_budget = kPathBudget;
  std::vector<std::uint64_t> burning;
  std::vector<events::SimEvent> events;
  std::vector<SignalMark> signals;
  path::Pathfinder pathfinder;
  std::vector<world::MoveSpec> move_specs;
  StepProfile profile;
  bool commander_rule = false;
  std::uint32_t unit_limit = kNoUnitLimit;
  std::map<std::uint64_t, std::uint64_t> wreck_units;
  std::vector<bool> wreck_kinds;
  std::unordered_map<std::uint64_t, std::uint64_t, KeyHash> reach_memo;
  std::unordered_map<std::uint64_t, std::uint64_t, KeyHash> footprint_memo;
  bool parallel = true;
  Fx wind_speed;
  std::int32_t wind_heading = 0;
  vision::Vision vision;
  std::optional<mission::MissionRules> mission;
  std::optional<std::vector<bool>> allowed_types;
  mutators::Mutators mutators;
  bool cheats_allowed = false;
  std::map<std::pair<std::uint8_t, std::uint64_t>, std::uint64_t> losses;
  std::set<std::pair<std::uint8_t, std::uint64_t>> built_types;
  std::set<std::pair<std::uint8_t, std::uint64_t>> received_types;
  std::set<std::uint64_t> mission_types;
  std::set<std::uint32_t> intercepted;
  std::vector<host::HostRequest> deferred_requests;
  FlowCache flow_cache;  // its fields are shared between copies until one side repairs its own
  OpenGoals open_goals;
  NearestCells nearest_cells;
  FlowDemand flow_demand;  // emptied every tick
  FailedRoutes failed_routes;
  WayStats way_stats;
  std::unordered_map<std::uint64_t, std::uint64_t, KeyHash> way_memo;  // emptied every tick
  std::vector<WayRequest> way_requests;
  bool orders_pass = false;
  bool auto_formation = false;
  std::vector<formation::Formation> formations;
  std::vector<std::optional<Fx>> speed_caps;  // one per unit slot
  std::uint32_t next_formation_id = 1;
  std::unordered_map<unit::UnitId, std::uint64_t, KeyHash> unit_memo;
  std::vector<avoid::Steer> avoidance;  // one per unit slot
  bool fog = true;
  bool avoid_units = false;
  std::vector<shield::Bubble> shield_bubbles;
  Fx wind_min;
  Fx wind_max;
  Fx tidal_strength;
  Fx water_damage;
  // Not state: where the tick and spawning reach movement and orders until those modules are
  // built. Copies share it; without one, those calls are skipped.
  std::shared_ptr<Seam> seam;

  SimFields(std::shared_ptr<const defs::UnitTypes> unit_types, std::shared_ptr<const defs::WeaponTypes> weapon_types,
            std::shared_ptr<const zarn_data::GameData> data, world::World world);
};

}  // namespace detail

struct Sim : detail::SimFields {
  Slots slots;

  // The state with its construction values over the given definitions and terrain: frame 0, no
  // players, units, features or projectiles, one movement rule per unit type, a path search, unit
  // grid and feature grid sized to the map, the generator seeded with 0. Building a battle fills
  // the rest.
  Sim(std::shared_ptr<const defs::UnitTypes> unit_types, std::shared_ptr<const defs::WeaponTypes> weapon_types,
      std::shared_ptr<const zarn_data::GameData> data, world::World world);

  // Whether a battle of `players` seats on `map` can be built: at most 64 players and at most 2^28
  // map cells. Callers check this before `create`, which stops the program otherwise. Any thread.
  static std::expected<void, SetupError> check_setup(const zarn_formats::tnt::TntMap& map, std::size_t players);
  // A fresh battle at frame 0 on `map` with the battle's game data (the map's features included),
  // the compiled unit types, the map's header, schema number `schema` (surface metal and start
  // positions; past the list: no surface metal, the first schema's starts), one player per setup
  // and `seed`: the terrain with its movement regions, metal and vents, the map's features, the
  // weapon types, gravity, wrecks, wind bounds, tide and water damage, and a first wind (two draws
  // of the generator). A pure function of its arguments. Stops the program when `check_setup`
  // fails.
  static Sim create(std::shared_ptr<const defs::UnitTypes> unit_types, std::shared_ptr<const zarn_data::GameData> data,
                    const zarn_formats::tnt::TntMap& map, const zarn_data::map::MapInfo& info, std::uint64_t schema,
                    std::span<const unit::PlayerSetup> players, std::uint64_t seed);

  // An independent copy that continues exactly as this state would under the same commands; the
  // definitions and flow fields are shared. With `parallel` set and 2,048 slots or more the units
  // are copied on the data-parallel pool.
  Sim clone() const;

  // The unit of a live id, else null.
  unit::Unit* unit(unit::UnitId id) noexcept { return slots.get(id); }
  const unit::Unit* unit(unit::UnitId id) const noexcept { return slots.get(id); }

  // Removes the unit of slot `slot` for good: the slot becomes empty and free, and its owner's
  // unit count drops by one (never below 0).
  void release_slot(std::uint32_t slot);

  // Places a feature of the named type at (x, ground height, z) with `heading`: its footprint is
  // taken when the type blocks, it joins the feature grid and a `FeatureAdded` event is sent.
  // Answers its index; none for a name the game data does not know (nothing changes then).
  std::optional<std::size_t> place_feature(std::string_view name, const FxVec3& position, std::int32_t heading);
  // Marks the feature not present, frees its footprint and sends `FeatureRemoved` (whether it was
  // present or not). An index outside the list does nothing.
  void take_off_map(std::size_t index);
  // Takes a present feature off the map and, when its type names a known reclaimed form, appends
  // that form at the same cell and position with the old heading. An index outside the list or a
  // feature not present does nothing.
  void remove_feature(std::size_t index);

  // Draws a new wind from exactly two values of the generator: the speed between `wind_min` and
  // `wind_max` from the first value's upper 16 bits, the heading from the second's lower 16 bits.
  // Tells the finished wind generators the new wind, in slot order, and answers their ids.
  std::vector<unit::UnitId> change_wind();
  // Whether a unit of type `type` at `position` is under water: ground units and plain structures
  // when their top is below the sea level, submerged structures and naval units (with a waterline)
  // when they reach below the sea level over ground below it; hover and aircraft never. An unknown
  // type is not.
  bool submerged_at(std::uint64_t type, const FxVec3& position) const noexcept;

  // Tells a live unit the wind through its script's "SetSpeed" (speed x 3000) and "SetDirection"
  // (the heading), each when the type's script has it. A stale id does nothing.
  void tell_wind(unit::UnitId id);

  // Script time: the frame x 1000 / 30 in milliseconds, truncated.
  std::int64_t script_now() const noexcept;
  // Player `player` and every player of its team (players below 64); 0 for a number that is not a
  // player.
  std::uint64_t ally_mask(std::uint8_t player) const noexcept;
  // The script phase of a tick: animates every unit's script and runs its ready threads (on the
  // data-parallel pool with `parallel` set and 1,500 slots or more), other units seen as they
  // stood before the phase; then, in slot order, adds each unit's events and requests and applies
  // the requests. Units not carried skip it before their start frame.
  void run_scripts();
  // Runs the named function of a live unit's script at once, with the unit's host: events and
  // requests go to `events` and `deferred_requests`, which are applied afterwards. None for a
  // stale id, a unit without a script or a function that gives no result.
  std::optional<cob::CallResult> call_script(std::uint32_t slot, std::uint32_t generation, std::string_view name,
                                             std::vector<std::int32_t> arguments);
  // Starts the named function of a live unit's script as a new thread (signal mask 0, plain tag);
  // answers its id. None for a stale id, no script, an unknown function or a refused start.
  std::optional<std::uint32_t> start_script(std::uint32_t slot, std::uint32_t generation, std::string_view name,
                                            std::vector<std::int32_t> arguments);
  // Starts "TransportPickup" with `argument` as a transport thread; as `start_script` otherwise.
  std::optional<std::uint32_t> start_tagged(std::uint32_t slot, std::uint32_t generation, std::int32_t argument);
  // Whether a live unit's script has a live transport thread.
  bool transport_script_running(std::uint32_t slot, std::uint32_t generation) const;
  // A trial run: the named function called on a copy of a live unit's script with a host that
  // answers like the unit's own and changes nothing (draws come from a copy of the unit's
  // generator). Answers the call's result and the copy, whose pieces stand where the call left
  // them; none for a stale id or a unit without a script.
  struct Trial {
    std::optional<cob::CallResult> result;
    cob::CobInstance instance;
  };
  std::optional<Trial> trial_script(std::uint32_t slot, std::uint32_t generation, std::string_view name,
                                    std::vector<std::int32_t> arguments) const;
  // Feeds a live unit's script what its type wants: every 8th frame (counted with the slot) the
  // water under it through "SetSFXoccupy" when that changed (0 carried, 1 shallow, 2 deep, 4 dry);
  // every 3rd frame, while it builds or works, the piece its nano stream leaves from
  // ("QueryNanoPiece").
  void feed_script(std::uint32_t slot, std::uint32_t generation, bool occupancy, bool nano);
  // Script pieces: none when the unit has no script or the piece is not one of the script's or maps
  // to no model piece. The heading adds the script's turns about y of every mapped piece up the
  // model's parents (at most 257 steps) to the unit's heading; the position is the world position
  // of the mapped model piece.
  static std::optional<std::int32_t> cob_piece_heading(const unit::Unit& unit, const defs::UnitType& type,
                                                       std::int32_t piece);
  static std::optional<FxVec3> cob_piece_position(const unit::Unit& unit, const defs::UnitType& type,
                                                  std::int32_t piece);
  // The model piece a live unit's script piece maps to; none for a stale id, no script or a piece
  // outside the script's or unmapped.
  std::optional<std::uint64_t> cob_to_model_piece(std::uint32_t slot, std::uint32_t generation,
                                                  std::int32_t piece) const;
  // Applies the requests the scripts recorded, in order, from a list taken whole: switching on or
  // off starts "Activate" or "Deactivate"; opening or closing a yard changes the footprint's
  // occupancy. Loading and unloading requests stay in the list for the transports. Requests of
  // units that are gone or dead are dropped.
  void apply_host_requests();

  // Makes a unit of type `type_index` (an index the caller guarantees) for `owner` at `position`
  // facing `heading`: in the last freed slot or a new one, on its surface, a structure snapped to
  // the map grid on its footprint (small features under it taken off the map), complete or at 1 %
  // of its health; its "Create" script runs, then "SetMaxReloadTime", then a complete unit's
  // completion with `completion`. Writes the settled position back into `position`. None, with
  // nothing changed, when `owner` is not a player.
  std::optional<unit::UnitId> spawn_unit_inner(std::uint64_t type_index, std::uint8_t owner, FxVec3& position,
                                               std::int16_t heading, bool complete, std::uint32_t completion);
  // Hands a live unit that is not dead to player `owner` with what it carries, its drones and the
  // unit it builds on its own pad: orders, paths, targets and queues are dropped, other build jobs
  // end, the unit counts move. Nothing for a stale id or an owner that is not a player.
  void change_owner(std::uint32_t slot, std::uint32_t generation, std::uint8_t owner);
  // Shows an unfinished unit `work` units of work along (never backwards, never complete), its
  // health rising with it; no completion. Nothing for a stale id, a dead or a complete unit.
  void advance_frame(std::uint32_t slot, std::uint32_t generation, std::uint64_t work);

  // Sets a live unit's health to `health` kept within 1.0 and its maximum (the boost's when it has
  // one, else its type's). A stale id does nothing.
  void set_health(unit::UnitId id, Fx health);
  // Switches a live unit off; a unit that was on and has a script starts its "Deactivate". A stale
  // id does nothing.
  void set_active(unit::UnitId id);
  // The unit type a present wreck feature came from; none for a bad index, a feature gone or a
  // kind no unit leaves.
  std::optional<std::uint64_t> wreck_type(std::size_t feature) const;

  // The start of a tick's economy: every player's requests of the last tick become its previous
  // requests, its share of this tick's requests is what its stocks cover of them (0 ... 1.0; a
  // resource nobody asked for does not limit it), and this tick's production restarts at 0.
  void share_resources();
  // Repairs the cached flow fields the terrain's changes made stale and that are still used (on the
  // data-parallel pool with `parallel` set), drops those that cannot be repaired, and adds the count
  // and the time to the step profile.
  void repair_flows();

  // The orders pass of a tick, over the slots that exist when it starts, units looked up again after
  // every call: direct control ends where it must, carried units (unless they work while carried)
  // and units before their start frame sit out, kamikaze units are checked every third tick, and
  // every complete, living unit runs its orders (unless parked or steered), its factory and its
  // flight. `orders_pass` is set while it runs; one tick in eight is timed.
  void orders_pass_units();
  // The combat pass: carried units follow their carrier (or die with it), landed aircraft sit on
  // their pads, units before their start frame stand, unfinished units follow their build pads, and
  // complete units update their weapons, stockpiles, cloak and air base; every unit that takes
  // part is fed to its script.
  void combat_pass_units();
  // Whether this tick is one of the one in eight whose orders and weapons are timed.
  bool profiled_tick() const noexcept;

  // The pace of formations, after way planning: a gathering formation starts marching once three
  // members in four stand in their places (or at its deadline); a marching one gets a common
  // deadline from its members' estimated arrivals, and each member that is not hopelessly late a
  // speed cap in `speed_caps` that brings it there on time. Every 30 ticks members that left and
  // formations without members are dropped.
  void pace_formations();

  // One tick: the frame advances, the path budget is renewed, the way memo and flow demand emptied; the
  // commands are applied in order; then wind (every 240th frame), resource shares, the unit grid,
  // vision (frames 1, 7, 13, ...), flow repair, the orders pass, way planning, formation pace,
  // ground movement, the combat pass, the unit scripts, crowding, shields, interceptors (every 5th
  // frame), projectiles, burning, healing, drones, decay and deaths, the mission's phases,
  // adjacency, the economy, statistics and removal. Adds its timings to `profile`.
  void step(std::span<const Command> commands);

  // Applies one player's command: orders, production, states, sharing, handing units over,
  // resigning, cheats, signals, queue edits and direct control. Commands of a player who may not
  // give them, for units that are not the player's, with stale ids or positions out of range do
  // nothing (for the units concerned); nothing is reported and nothing is drawn.
  void apply(const Command& command);

  // The ground movement of a tick: local avoidance (when `avoid_units` is set; else no steering),
  // then every complete, living, free ground, hover or naval unit whose start frame has come takes
  // its step (a formation's speed cap lowers its steering cap; a unit steered directly takes the
  // driver's step instead), computed on the data-parallel pool with `parallel` set and 1,500
  // slots or more; then, in slot order, the units that got stuck are planned a new way to their
  // goal. One tick in eight is timed.
  void move_ground_units();
  // The crowding of a tick: a body for every free, living, complete ground unit and every landed
  // aircraft without a pad; the crowd grid built from them; each body's push; crowded frames
  // stamped; pushed units moved where the ground lets them (aircraft to their landing height),
  // written directly in body order. Pooled like the ground movement.
  void crowd_units();
  // One tick of a ground, hover or naval unit that nothing else steers: along its stored way toward
  // its goal (passed cells skipped, corners cut, turning and speed within its type's limits and the
  // `steer`'s offset and cap, sliding along what blocks it), or braking, turning to its arrival
  // heading and leaving a structure it stands in when it has no goal. Changes only `walker` (it
  // runs on the pool); answers the goal when the unit is stuck and wants a new way to it.
  std::optional<FxVec3> ground_step(unit::Unit& walker, const defs::UnitType& type, const world::MoveSpec& spec,
                                    const avoid::Steer& steer, std::uint64_t tick) const;
  // Puts a unit on its surface: its height (the sea for hover and naval types when it is higher,
  // the factory's exit lane while it leaves), and its pitch and roll from the ground under its
  // footprint unless it is a ship or stays upright. Changes only `walker`.
  static void settle(unit::Unit& walker, const defs::UnitType& type, const world::World& world);

  // One value of the battle's generator.
  std::uint32_t draw() noexcept { return rng.next_u32(); }

  // What the placement tests read of unit type `type`: its footprint, its own water depths,
  // whether it needs a vent and its raw extraction; an unknown type gives the rule's defaults.
  world::PlacementRule placement_rule(std::uint64_t type) const;
  // The steepest cell slope a structure of `type` may stand on: the larger of its definition's
  // maximum slope (truncated) and its movement rule's; 0 for an unknown type.
  std::int32_t slope_limit(std::uint64_t type) const noexcept;
  // Why a unit of `type` cannot stand at `position` (its footprint's corner as `footprint_cell`
  // finds it, under `slope_limit`); none when it can. An unknown type is out of bounds.
  std::optional<world::PlacementError> placement_error(std::uint64_t type, const FxVec3& position) const;
  // One entry per footprint cell of a unit of `type` at `position` (rows of increasing z, each of
  // increasing x): whether the cell passes on its own; all false when each passes but the whole
  // footprint does not (no vent, no metal under it). For the placement preview.
  std::vector<bool> placement_cells(std::uint64_t type, const FxVec3& position) const;
  // The first place within `radius` rings of cells around the footprint of `type` at `position`
  // where a unit of that type can stand (ring by ring, rows of increasing z), as its footprint's
  // centre on the footprint's highest point; none when there is none.
  std::optional<FxVec3> find_build_site(std::uint64_t type, const FxVec3& position, std::int32_t radius) const;
  // A free place for a live unit within `radius` cells of where it stands, its footprint kept off
  // `reserved` when that is possible; none when there is no such place or the unit is stale.
  std::optional<FxVec3> clear_spot(unit::UnitId id, std::int32_t radius, std::span<const ReservedRect> reserved) const;
  // The first anchor cell in the rings 1 ... `radius` around `anchor` (rows of increasing z) whose
  // whole 3 x 3 block satisfies `pred`, else the first that satisfies it alone; never `anchor`.
  std::optional<world::Cell> clear_spot_where(world::Cell anchor, std::int32_t radius,
                                              const std::function<bool(world::Cell)>& pred) const;

  // ---- Vision, cloak, adjacency and the economy ----------------------------------------------

  // Rebuilds every team's vision from the units' sight, radar, sonar, jamming and stealth fields
  // (and remote views); only the explored bits survive.
  void rebuild_vision();
  // Switches sight blocked by terrain on (heights taken from the ground and the sea) or off; on a
  // running battle (frame above 0) vision is rebuilt at once.
  void set_true_sight(bool on);
  // How well player `viewer` sees `unit`: 0 hidden, 1 a radar or sonar blip, 2 fully seen.
  std::uint8_t seen_by(const unit::Unit& unit, std::uint8_t viewer) const;
  // Whether player `player` has ever seen the vision cell of `position` (always without fog).
  bool explored(std::uint8_t player, const FxVec3& position) const;
  // Whether a unit's radar, sonar, jamming and stealth fields count: alive, complete, not carried,
  // past its start frame, powered, and switched on unless its type cannot be switched.
  bool sensors_active(const unit::Unit& unit) const;
  // One tick of a live unit's cloak: its owner pays the cost, it cloaks when paid, and the enemies
  // close enough are noted as detecting it. A stale id does nothing.
  void update_cloak(unit::UnitId id);
  // Recomputes the adjacency bonuses of the buildings whose placed footprint changed since the last
  // call and of every building touching their old or new footprints.
  void refresh_adjacency();
  // The tick's economy: storage, production, upkeep and power, targeting upgrades, overflow shared
  // with team-mates, stocks clamped to storage, and the per-second figures.
  void run_economy();
  // ---- The order machine and work operations -------------------------------------------------

  // Gives a unit of `player` an order: appended (`queue`), replacing its queue, or, for a factory
  // that cannot move, kept among the orders of its products. Dropped without a trace when a point
  // lies beyond +-2^36 raw, the unit is stale, not the player's, unfinished, dead or steered
  // directly, or the order does not suit it; a build the ceasefire bars leaves a message.
  void order_unit(std::uint8_t player, unit::UnitId id, const unit::Order& order, bool queue);
  // Remembers that a unit abandoned a work target (key: `unit::feature_work_key` or
  // `unit::unit_work_key`; the last 8 are kept) and says "unreachable" unless the unit gave itself
  // the order or patrols or guards next. A stale id does nothing.
  void give_up(unit::UnitId id, std::uint64_t target);
  // One tick of a unit's order machine: its head order, or what it does on its own when idle.
  // A stale id does nothing.
  void update_orders(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type);

  // Whether a builder of `type` may build units of type `type_id`: a builder type, a known type
  // the battle allows, in its build list or added by its installed enhancements.
  bool can_build(const unit::Unit& builder, const defs::UnitType& type, std::uint64_t type_id) const;

  // Whether enhancement `index` of the unit's type can be installed on it now. Unavailable for an
  // unknown index or a unit that is missing, unfinished or dying.
  EnhancementFit enhancement_fit(unit::UnitId id, std::uint16_t index) const;

  // ---- Construction --------------------------------------------------------------------------
  // One tick of a builder's Build order of `type_id` at `pos`: the site snapped to the grid, an
  // unfinished frame of that type resumed (mobile types by their site, structures by the cells
  // they take), the walk into reach, the site checked ("build site blocked", "can't reach the
  // build site"), a wait at the unit limit, a new frame with own units on it stepping aside, then
  // build power tick by tick. Pops the order when it ends. A stale id does nothing.
  void update_build_order(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type,
                          std::uint64_t type_id, const FxVec3& pos);
  // Spends `rate` work units of a worker with the builder flag `builder` on `target`: builds a
  // frame, paid by the worker's owner through `Economy::spend_work` so that any split of the work
  // costs the full price, raising its health with its progress and completing it once; or
  // restores the health of a complete or lately reclaimed unit at no cost. Nothing for stale ids,
  // a dead target, a held product of another carrier, or a target of another team.
  void apply_build_power(std::uint32_t slot, std::uint32_t generation, std::uint64_t rate, bool builder,
                         unit::UnitId target);
  // Ends a unit's build job (its "StopBuilding" script when it had one), unless it holds the
  // product it builds on its own build piece.
  void finish_build_job(std::uint32_t slot, std::uint32_t generation);
  // A unit's completion, once: the completion event, hold fire for types that never fire on their
  // own, cloaking, the completed kinds, wind, and activation of types switched on when built.
  void on_completed_inner(std::uint32_t slot, std::uint32_t generation, bool drones);
  // Stops the unfinished unit a factory builds on its pad: the metal paid for it so far (less
  // what adjacency saved, plus what reclaiming took out of it) goes back to its owner without
  // filling storage beyond its capacity, the unit vanishes without a death, and the factory's job
  // ends. The production queue is left alone. Nothing when the factory builds nothing.
  void cancel_production(std::uint32_t slot, std::uint32_t generation);

  // ---- Factories -----------------------------------------------------------------------------
  // One tick of a factory of `type`: products that left its yard are let go; an idle plant
  // switches itself off once its pad is clear; otherwise it opens ("Activate"), waits for its
  // build stance, a clear pad and room under the unit limit, makes the front entry of its queue
  // on the piece "QueryBuildInfo" names, pays for it with its build power and releases it through
  // the chosen exit with a move out and the rally orders. A mobile factory holds its product on
  // its build piece and sets it down behind itself. Nothing while it upgrades or enhances itself.
  void update_factory(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type);
  // The exit of a factory of `type` that a unit of `product` leaves by: unblocked exits first,
  // then the one whose end lies nearest the first rally move, fight or patrol (else the factory's
  // front point), then the lowest index. 0 without exits or for a stale id.
  std::uint64_t choose_exit(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type,
                            std::uint64_t product) const;
  // Puts an unfinished unit on the piece its factory's "QueryBuildInfo" names, turned as that
  // piece and its exit are. Nothing for stale ids or a factory without such a piece.
  void follow_build_pad(std::uint32_t slot, std::uint32_t generation, std::uint32_t factory_slot,
                        std::uint32_t factory_generation);
  // Sets a mobile factory's finished product down behind it (an aircraft at the build piece, put
  // in flight) with the rally orders, and ends the factory's job. Nothing while there is no place
  // to set it down.
  void release_product(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type,
                       unit::UnitId product);
  // Whether player `watcher` is warned of a strategic missile `owner` launches at `point`: none
  // without fog of war, for the launcher's own team or when the watcher sees the point anyway;
  // else whether the watcher has radar there that the launcher's team does not jam.
  std::optional<bool> missile_seen_at(std::uint8_t owner, const FxVec3& point, std::uint8_t watcher) const;

  // Walks a worker of `type` until a target footprint of (fx, fz) cells at `target` is in reach,
  // planning its way at once. A stale id does nothing.
  void move_to_work(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type, const FxVec3& target,
                    std::uint32_t fx, std::uint32_t fz);
  // Whether a footprint of (fx, fz) cells centred at `point` lies within the worker's reach.
  bool in_build_range(const unit::Unit& worker, const FxVec3& point, std::uint32_t fx, std::uint32_t fz) const;
  // A tick of a worker of `type` on `target`: walking back into reach, starting the job (its
  // "StartBuilding" script and a work-started event), hovering beside it for aircraft, and
  // spending build power once started. Nothing for a stale target.
  void work_on(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type, unit::UnitId target,
               bool started);
  // Restores health for `work` units of repair at no cost: a whole build time of work restores
  // the whole maximum health, however it is split. A stale, dead, carried or unfinished unit that
  // was never complete does nothing.
  void repair_health(std::uint32_t slot, std::uint32_t generation, std::uint64_t work);
  // The units standing on the blocking squares of a footprint of `type` with corner square (x, z),
  // in ascending id order.
  std::vector<unit::UnitId> units_on_site(std::uint64_t type, std::int32_t x, std::int32_t z);
  // The ground units standing where a footprint of `type` at `point` would be, in ascending id order.
  std::vector<unit::UnitId> on_pad(std::uint64_t type, const FxVec3& point);
  // Where a factory's exit ends in the world. The factory must be live.
  FxVec3 exit_end(std::uint32_t slot, std::uint32_t generation, const defs::Exit& exit) const;
  // The number of units that change owner with a unit: itself, its passengers, the product on its
  // own pad and its drones, each counted once; 0 for a stale or dead unit.
  std::uint64_t transfer_size(std::uint32_t slot, std::uint32_t generation) const;
  // Hands a unit to `owner` with what goes with it, records its type as captured by `owner` and
  // reports the change. Nothing for a stale id or the unit's own owner.
  void transfer_unit(std::uint32_t slot, std::uint32_t generation, std::uint8_t owner);
  // ---- Movement goals and way planning -------------------------------------------------------
  // `orders_pass` is the switch that makes `move_to` queue ground moves; `path_budget` the search
  // expansions left in the tick; `built_by` a unit's pass-through: the factory whose cells it may
  // cross; a unit's stored way is its `route` (`state` 1: the way is partial).

  // The one entry point of a move for a live unit of type `type_index` (an unknown type or a stale
  // id does nothing): an aircraft heads straight for the point (clamped onto the map); a ground,
  // hover or naval move with `near` 0 and no pass-through is queued during the orders pass;
  // anything else is aimed and planned at once. `near` is an arrival tolerance in cells.
  void move_to(unit::UnitId id, std::uint64_t type_index, const FxVec3& point, std::int32_t near);
  // `move_to` with the unit's own type and `near` 0.
  void move_to_point(unit::UnitId id, const FxVec3& point);
  // The move of a unit of `footprint` and `spec` standing at (x, z) towards `point`: its anchor
  // cell, its region, a goal outside the region moved to the region's nearest cell (cached), then
  // `aim_free`, then for `near` 0 the goal moved out of a small walled-in pocket.
  Aim aim(std::array<std::uint32_t, 2> footprint, const world::MoveSpec& spec, Fx x, Fx z,
          std::optional<std::uint32_t> pass_through, const FxVec3& point, std::int32_t near);
  // The move from prepared cells: the limit and goal from the nearest-cell answer, then a goal the
  // unit cannot stand on moved to the first open cell of its region within 12 rings.
  Aim aim_free(const world::MoveSpec& spec, std::array<std::uint32_t, 2> footprint, world::Cell start,
               world::Cell goal, std::uint32_t component, const NearestAnswer& nearest,
               std::optional<std::uint32_t> pass_through, const FxVec3& point) const;
  // Sends a live unit to a free place within 12 cells (kept off `reserved` when possible) with a
  // `Move` at the front of its queue; nothing when there is none.
  void step_aside(unit::UnitId id, std::span<const ReservedRect> reserved);
  // Spreads the planes among `units` (the live ones of `player` that are not dying) over attack
  // lanes 0, 1, -1, 2, -2, ... in list order; the player's other units get lane 0.
  void fan_out(std::uint8_t player, std::span<const unit::UnitId> units);
  // Where a unit of a type would stand on the map grid at `point`: its anchor cell's centre on the
  // footprint top. An unknown type gives the point back.
  FxVec3 snap_to_grid(std::uint64_t type_index, const FxVec3& point) const;
  // Where a unit of a type rests at `point`: on the ground, the sea for floating kinds, a structure
  // snapped to the grid (unless it takes no cells). An unknown type gives the point back.
  FxVec3 resting_pos(std::uint64_t type_index, const FxVec3& point) const;

  // Finds and stores the way of one unit (slot, generation) of `type` towards `target` from a
  // prepared `aim`: a shared flow field's route when `use_flow` and enough moves of the tick head
  // for the goal, a still valid cached path, an A* search within the tick's budget, or a detour
  // field after a full search ran out. With fewer than 2,000 expansions left the unit keeps its way.
  void plan_way(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type,
                const world::MoveSpec& spec, const FxVec3& target, std::int32_t near,
                std::optional<std::uint32_t> pass_through, Aim aim, bool use_flow);
  // Stores a path found elsewhere as the way of a live unit; `partial` marks a way that ends short.
  void set_path(std::uint32_t slot, std::uint32_t generation, std::vector<world::Cell> path, const FxVec3& target,
                bool partial);
  // Plans the tick's queued moves together: shared flow fields for groups with nearby goals (at
  // most 12 built and 12 widened a call), routes through them, and `plan_way` for the rest;
  // applied in request order, the same with or without the pool.
  void plan_ways();

  // The cached flow field of `key` (repaired first when due), or none.
  FlowHandle current_flow(const FlowKey& key) { return flow_cache.current(key, world, frame, way_stats); }
  void keep_flow(const FlowKey& key, std::shared_ptr<path::FlowField> field) { flow_cache.keep(key, std::move(field)); }
  // The cell to aim at for a goal cell: out of a small pocket, cached per occupancy change.
  world::Cell open_goal(const world::MoveSpec& spec, world::Cell cell) {
    return open_goals.open_goal(world, spec, cell, way_stats);
  }

  // ---- Aircraft ------------------------------------------------------------------------------
  // A unit's `air_pad` is its claimed pad place, `parked` its repair visit (the order machine skips
  // it), `idle_ticks` its idle time, `flight_state` the flight state its script was last told,
  // `move_record` the centre of its idle circle, and `route.pickup` (raw `Fx`) the height a
  // transport hovers at over a pick-up or drop.

  // One tick of flight of a live aircraft of `type` (a stale id does nothing): repair visits
  // begun and ended, pad places claimed and dropped, resting on a pad, on the ground or circling
  // over water, flight toward its goal at cruise height above the ground and the way there,
  // touchdown and take-off, the map edge, leaving its factory, and its switch and "MoveRate"
  // scripts.
  void update_air(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type);
  // Puts a live aircraft into the air at once at `cruise` (at least 1.0) above the ground or sea,
  // else its type's cruise height: full speed, switched on, its script told it moves. Any other
  // unit is left alone.
  void put_in_flight(std::uint32_t slot, std::uint32_t generation, std::optional<Fx> cruise);
  // Whether `pad` is an air base that aircraft of `owner` may use now: finished, alive, not
  // carried, of the owner or an ally, and switched on unless its type cannot be switched.
  bool usable_air_base(std::uint8_t owner, const unit::Unit& pad) const;
  // Where an aircraft of `owner` sets down on place `spot` of `pad` (its top, or the top of a model
  // piece); none when the pad cannot serve it or the piece is not the model's.
  std::optional<FxVec3> air_pad_point(std::uint8_t owner, unit::UnitId pad, std::optional<std::uint64_t> spot) const;
  // The first free place on `pads` (in their order, each pad's places as its "QueryLandingPad"
  // names them, else its top) for `claimant`; with `may_bump` also a place held by a resting
  // aircraft at full health, which is then named for bumping.
  std::optional<air::Deck> free_deck(unit::UnitId claimant, std::uint8_t owner, std::span<const unit::UnitId> pads,
                                     bool may_bump);
  // Carries out a place found by `free_deck`: the bumped aircraft loses its claim (and its way there
  // when idle, and takes off when it stood), then the claimant holds the place.
  void take_deck(unit::UnitId claimant, const air::Deck& deck);
  // A free place on a usable pad within reach of a live aircraft of `type` (a plane reaches its
  // stopping distance further), nearest first; bumping only when it is damaged.
  std::optional<air::Deck> reserve_air_pad(unit::UnitId aircraft, const defs::UnitType& type);
  // Where a resting aircraft stands or is going to stand, or hangs in the air after idling 60
  // ticks; none for any other unit.
  std::optional<air::Parking> parking_spot(const unit::Unit& unit) const;
  // The parking room the resting aircraft near `centre` (within `half_side`) take from `aircraft`,
  // at height `height` in slot `slot`: those in the air count only below it (or level with it in
  // a lower slot).
  std::vector<air::Room> parked_near(unit::UnitId aircraft, const FxVec3& centre, Fx half_side, Fx height,
                                     std::uint32_t slot);
  // The nearest ground spot within 16 cells where a live aircraft of `type` can set down clear of
  // the other resting aircraft, at its landing height; none when there is none.
  std::optional<FxVec3> nearby_air_landing(unit::UnitId aircraft, const defs::UnitType& type);

  // The team of player `player`; none for a number that is not a player.
  std::optional<std::uint8_t> team_of(std::uint8_t player) const noexcept;
  // Players of one team are allies; a number that is not a player is an ally only of itself.
  bool allies(std::uint8_t a, std::uint8_t b) const noexcept;

 private:
  // A carried builder that repairs from its carrier's back keeps working: its idle behaviour is
  // "RepairPatrol" and its carrier is alive and no transport.
  bool works_while_carried(const unit::Unit& passenger) const;
  // A member still follows its formation: its unit is alive and its first order is a move, fight or
  // patrol to the member's goal.
  bool follows_formation(const formation::Member& member) const;
  // The way left along a unit's route: through its waypoints' centres to the route's end.
  Fx remaining_distance(const unit::Unit& walker) const;
  void pace_formation(formation::Formation& pending);
  // Takes off the map the present features inside a new building's footprint that are small enough
  // to be cleared: not blocking, without metal, destructible, not a vent, not a metal patch.
  void clear_small_features(world::Cell cell, std::uint32_t fx, std::uint32_t fz);
  // The other units in their current state for a script of the unit in slot `slot`.
  host::OtherLookup live_lookup(std::uint32_t slot) const;
  // Takes a live unit's script instance out, hands it with the unit's host (events and requests go
  // to `events` and `deferred_requests`) to `use`, puts it back when the unit is still there, and
  // applies the requests. False, with the requests still applied, for a unit without a script.
  bool with_script(unit::UnitId id, const std::function<void(cob::CobInstance&, host::UnitHost&)>& use);

  Sim(const detail::SimFields& fields, Slots slots) : detail::SimFields(fields), slots(std::move(slots)) {}
};

}  // namespace zarn_sim::sim
