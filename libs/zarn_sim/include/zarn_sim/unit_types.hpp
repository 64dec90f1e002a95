// Compiled unit types: every unit definition of the loaded game data in the form the battle uses
// it, with fixed-point values, per-tick rates, ticks, indices instead of names, category sets, the
// shared model and the unit's script program, and the records that hang off a type (drones, factory
// exits, adjacency bonuses, enhancements). Compiled once when the game's assets are loaded, then
// shared read-only by the simulation, the interface and the computer players (any thread).
// Messages go to the target "zarn_sim::defs".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_data/adjacency.hpp"
#include "zarn_data/game_data.hpp"
#include "zarn_data/unit.hpp"
#include "zarn_sim/cob.hpp"
#include "zarn_sim/defs.hpp"
#include "zarn_sim/fixed.hpp"
#include "zarn_sim/teleport.hpp"
#include "zarn_sim/transport_slots.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_sim::defs {

using fixed::FxVec3;

// How a unit type moves.
namespace move_kind {
inline constexpr std::uint8_t kStructure = 0;
inline constexpr std::uint8_t kGround = 1;
inline constexpr std::uint8_t kHover = 2;
inline constexpr std::uint8_t kNaval = 3;
inline constexpr std::uint8_t kAircraft = 4;
}  // namespace move_kind

// ---- Records that hang off a unit type ------------------------------------------------------------

// One kind of drone a carrier keeps.
struct DroneKind {
  std::optional<std::uint64_t> piece;  // the carrier's model piece where drones appear
  std::uint64_t unit_type = 0;
  Fx build_work;  // whole ticks n as raw n x 65536, at least one tick; a carrier adds at most 1.0 a tick
  Fx metal_cost;
  Fx energy_cost;
  Fx leash;  // how far beyond the carrier's radius a drone may stray
  std::uint32_t count = 0;  // 0 ... 64
  friend bool operator==(const DroneKind&, const DroneKind&) = default;
};

// Where a factory releases a unit it has built.
struct Exit {
  Fx ramp_start;  // at least 0
  Fx ramp_end;    // never below `ramp_start`
  FxVec3 offset;  // in the factory's own frame: (x, 0, z)
  std::int32_t heading = 0;  // 16-bit angle relative to the factory's, sign-extended
  friend bool operator==(const Exit&, const Exit&) = default;
};

// A bonus a building gives to each touching building that matches it.
struct AdjacencyRule {
  std::optional<TokenSet> targets;  // categories the receiver must all have; none never matches
  Fx amount;                        // a fraction: 0.25 is 25 per cent
  std::uint32_t size = 0;           // the receiver's adjacency size; 0 accepts any
  zarn_data::adjacency::AdjacencyAffect affects = zarn_data::adjacency::AdjacencyAffect::BuildEnergy;
  friend bool operator==(const AdjacencyRule&, const AdjacencyRule&) = default;
};

struct Cloak {
  Fx still_cost;   // a second
  Fx moving_cost;  // a second
  Fx min_distance;
  friend bool operator==(const Cloak&, const Cloak&) = default;
};

struct RemoteView {
  Fx radius;
  Fx energy_per_tick;
  friend bool operator==(const RemoteView&, const RemoteView&) = default;
};

// A healing aura; it acts once a second, so the rate is a second's.
struct RegenAura {
  Fx radius;
  Fx rate;
  Fx share;
  friend bool operator==(const RegenAura&, const RegenAura&) = default;
};

// Two whole numbers: radar, then sonar.
using SenseRanges = std::array<std::int64_t, 2>;

// One enhancement a unit of the type can have installed; the definition's own entries (name,
// description, picture) are at the same position in the type's definition.
struct Enhancement {
  WeaponSlots weapons;  // per slot: the replacing weapon, or none to keep the type's
  std::optional<Cloak> cloak;
  std::optional<RemoteView> remote_view;
  std::optional<RegenAura> regen_aura;
  std::optional<Shield> shield;
  SenseRanges jam_ranges{};
  SenseRanges stealth_ranges{};
  std::optional<sim::teleport::Teleport> teleport;
  std::vector<std::uint64_t> builds;  // unit types it adds to what the unit can build
  std::vector<DroneKind> drones;
  Fx metal_cost;
  Fx energy_cost;
  std::uint64_t build_cost = 0;  // work units, on the scale of `UnitType::build_cost`
  Fx extra_health;
  Fx heal_rate;  // hit points a second
  Fx extra_work_rate;
  Fx extra_work_per_tick;
  Fx extra_sight;
  Fx extra_radar;
  Fx extra_sonar;
  Fx metal_make;   // a tick
  Fx energy_make;  // a tick
  Fx energy_use;   // a tick
  std::optional<std::uint16_t> needs;  // the enhancement to install first, by position
  bool stockpile = false;
  bool stealth = false;
  std::uint8_t group = 0;  // position in `UnitType::enhancement_groups`
  friend bool operator==(const Enhancement&, const Enhancement&) = default;
};

// ---- Unit types -----------------------------------------------------------------------------------

// What an aircraft needs to pick a landing spot: the landing rule of the terrain's landing test.
using Landing = world::LandingRule;

// The script functions of one weapon slot.
struct WeaponScripts {
  std::string aim;
  std::string aim_from;
  std::string query;
  std::string fire;
  friend bool operator==(const WeaponScripts&, const WeaponScripts&) = default;
};

struct UnitType {
  std::string name;  // upper case
  zarn_data::unit::UnitDef def;  // every key the compiled values leave out is read from here
  std::shared_ptr<const ModelDef> model;  // shared by the types of one object name
  std::shared_ptr<const cob::CobProgram> script;  // none without a readable script
  std::vector<std::optional<std::uint64_t>> piece_scripts;  // per model piece: its script piece
  std::vector<std::uint64_t> menu_builds;
  std::vector<std::uint64_t> builds;  // `menu_builds`, then the further buildable types
  std::vector<std::uint8_t> yard_closed;
  std::vector<std::uint8_t> yard_open;
  std::vector<sim::transport::Slot> slots;
  std::vector<DroneKind> drones;
  std::vector<Enhancement> enhancements;
  std::vector<std::string> enhancement_groups;  // distinct slot names, ASCII case ignored
  std::vector<Exit> exits;
  std::vector<AdjacencyRule> adjacency;

  // Identity and links.
  std::uint64_t index = 0;
  std::optional<std::uint64_t> move_class;
  WeaponSlots weapons;
  std::optional<std::uint64_t> upgrades_to;
  std::optional<std::uint64_t> build_piece;  // mobile factories: where the unit under construction sits

  // Body and movement.
  std::uint8_t kind = move_kind::kStructure;
  std::array<std::uint32_t, 2> footprint{1, 1};  // cells, each 1 ... 256
  Fx radius;
  Fx max_health;
  Fx max_speed;
  Fx acceleration;
  Fx brake_rate;
  Fx cruise_height;
  std::uint32_t turn_rate = 1;  // angle units, 1 ... 32768
  Fx waterline;
  bool submerged = false;
  bool stays_level = false;
  bool hover_attack = false;
  std::uint64_t heal_ticks = 0;

  // Building and economy; rates marked "a tick" are a second's divided by 30.
  Fx build_time;
  std::uint64_t build_cost = 30;  // work units; a builder adds its raw `work_rate` a tick
  Fx metal_cost;
  Fx energy_cost;
  Fx work_rate;
  Fx work_per_tick;
  Fx build_range;
  Fx energy_make;  // a tick
  Fx metal_make;   // a tick
  Fx energy_use;   // a tick
  Fx metal_maker;  // a tick
  Fx extraction;
  Fx energy_storage;
  Fx metal_storage;
  Fx wind_make;
  Fx tidal_make;
  bool builder = false;
  bool factory = false;
  bool mobile_factory = false;
  bool needs_geo = false;
  bool stockpile = false;

  // Senses.
  Fx sight_range;
  Fx radar_range;
  SenseRanges jam_ranges{};
  SenseRanges stealth_ranges{};

  // Transport.
  std::uint32_t capacity = 0;
  std::uint32_t transport_size = 0;
  std::uint32_t transport_class = 1;
  std::uint32_t adjacency_size = 0;

  // Targeting.
  TokenSet categories;
  TokenSet bad_targets;
  std::array<TokenSet, kWeaponSlots> weapon_bad_targets;
  std::array<bool, kWeaponSlots> own_bad_targets{};
  std::array<std::optional<TokenSet>, kWeaponSlots> only_targets;
  TokenSet no_chase;

  // Abilities.
  std::optional<sim::teleport::Teleport> teleport;
  std::optional<RemoteView> remote_view;
  std::optional<RegenAura> regen_aura;
  std::optional<Shield> shield;
  std::optional<Toggle> toggle_weapons;
  bool toggle_stockpile = false;
  std::optional<std::int32_t> build_heading;  // 16-bit angle, sign-extended

  // Script glue: per weapon slot the functions to call, and which optional functions exist.
  std::array<WeaponScripts, kWeaponSlots> weapon_scripts;
  std::array<bool, 4> has_move_rate{};  // "MoveRate0" ... "MoveRate3"
  bool has_set_speed = false;
  bool has_set_direction = false;
  bool has_set_max_reload_time = false;
  bool has_rock_unit = false;
  bool has_set_sfx_occupy = false;
  bool has_target_cleared = false;
  bool has_query_nano_piece = false;
  bool has_set_enhancement = false;
  bool has_set_toggle = false;

  Landing landing() const;
  // An aircraft with weapons that flies attack runs instead of hovering over its target.
  bool is_plane() const;
  // A factory whose class is "plant".
  bool is_plant() const;
  // Whether this transport takes `passenger` at all (not whether there is room now).
  bool can_carry(const UnitType& passenger) const;
  // Whether passengers of these sizes ride at once, placed one by one in the given order.
  bool fits(std::span<const std::uint32_t> passenger_sizes) const;
};

// Reads a file of the game's assets: its bytes, or none when it does not exist.
using FileReader = std::function<std::optional<zarn_base::Bytes>(std::string_view path)>;

struct UnitTypes {
  std::vector<UnitType> types;  // in the game data's unit order: a unit index selects here
  std::unordered_map<std::string, std::uint64_t> names;  // upper-case name; the later type of a name
  CategoryNumbers category_numbers;
  Fx pad_reach;    // air bases: the largest radius + 24.0
  Fx body_reach;   // the largest reach of a body (three quarters of its size)
  Fx max_radius;
  bool any_heals = false;
  bool any_adjacency = false;
  bool any_regen_aura = false;
  bool any_shield = false;
  bool any_drones = false;

  // One type per unit definition, reading models and scripts through `read` (a missing or broken
  // model warns once per object name and leaves an empty model; a missing or broken script leaves
  // none). Never fails. The calling thread only, reading in unit order.
  static UnitTypes compile(const zarn_data::GameData& data, const FileReader& read);

  // The index of the type of that name, ASCII letters in any case; none when unknown.
  std::optional<std::uint64_t> id(std::string_view name) const;
  // A factory of `type` that builds at least one type that is not a structure.
  bool makes_units(const UnitType& type) const;
  // The types `start` upgrades into, one after another, never `start` itself and without repeats.
  std::vector<std::uint64_t> upgrade_chain(std::uint64_t start) const;
};

}  // namespace zarn_sim::defs
