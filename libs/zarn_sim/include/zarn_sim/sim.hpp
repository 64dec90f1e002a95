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
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zarn_data/game_data.hpp"
#include "zarn_sim/avoid.hpp"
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
inline constexpr std::size_t kMaxSignals = 32;
// Slot counts from which a copy of the units uses the data-parallel pool.
inline constexpr std::size_t kPooledCloneSlots = 2048;
// Slot counts from which the script phase runs on the data-parallel pool, and its smallest piece.
inline constexpr std::size_t kPooledScriptSlots = 1500;
inline constexpr std::size_t kScriptPiece = 64;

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

// A fixed hash of a key alone (no seed) for the state's memo tables, so every machine builds the
// same tables.
struct KeyHash {
  std::size_t operator()(const unit::UnitId& key) const noexcept;
  std::size_t operator()(std::uint64_t key) const noexcept;
};

// The top-left cell of a footprint of (fx, fz) cells centred at (x, z): floor(round(x - 8 fx) / 16)
// and likewise for z, the difference and the rounding saturating, the cell clamped to 32 bits.
world::Cell footprint_cell(Fx x, Fx z, std::uint32_t fx, std::uint32_t fz) noexcept;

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

  // Sets a live unit's health to `health` kept within 1.0 and its maximum (the boost's when it has
  // one, else its type's). A stale id does nothing.
  void set_health(unit::UnitId id, Fx health);
  // Switches a live unit off; a unit that was on and has a script starts its "Deactivate". A stale
  // id does nothing.
  void set_active(unit::UnitId id);
  // The unit type a present wreck feature came from; none for a bad index, a feature gone or a
  // kind no unit leaves.
  std::optional<std::uint64_t> wreck_type(std::size_t feature) const;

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

  // The team of player `player`; none for a number that is not a player.
  std::optional<std::uint8_t> team_of(std::uint8_t player) const noexcept;
  // Players of one team are allies; a number that is not a player is an ally only of itself.
  bool allies(std::uint8_t a, std::uint8_t b) const noexcept;

 private:
  Sim(const detail::SimFields& fields, Slots slots) : detail::SimFields(fields), slots(std::move(slots)) {}
};

}  // namespace zarn_sim::sim
