// Unit definitions: the "unitinfo" section of an FBI file as typed fields with their defaults and
// limits, including the engine's extension records, the unit's ways out, its category test and the
// paths of its script. Numbers stay in the units of the file; the simulation's compiler converts
// them. The game data loader reads many units at once: every function here is pure apart from
// warnings (targets "zarn_data" and "zarn_data::unit") and may run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_data/adjacency.hpp"
#include "zarn_data/drones.hpp"
#include "zarn_data/enhancement.hpp"
#include "zarn_data/shield.hpp"
#include "zarn_data/teleport.hpp"
#include "zarn_data/toggle.hpp"
#include "zarn_data/transport.hpp"
#include "zarn_data/weapon.hpp"
#include "zarn_formats/tdf.hpp"

namespace zarn_data::unit {

inline constexpr std::uint32_t kMaxFootprintCells = 256;
inline constexpr std::size_t kMaxExits = 16;
inline constexpr int kWeaponSlots = 8;

// A footprint side in map cells: the key read as a whole number, 1 when absent or unreadable,
// clamped to 1..256; above 256 also logs a warning (target "zarn_data") naming the section, the key
// as the caller spells it, the value and the limit.
std::uint32_t read_footprint(const zarn_formats::tdf::TdfSection& section, std::string_view key);

// One way out of a unit, from a child of its "exits" section.
struct ExitDef {
  double ramp_min = 0;
  double ramp_max = 0;
  double x = 0;
  double z = 0;
  double heading = 0;

  // The ways out of a unit's section: the children of its first "exits" child, at most 16.
  static std::vector<ExitDef> of_unit(const zarn_formats::tdf::TdfSection& section);
  // One way out.
  static ExitDef from_tdf(const zarn_formats::tdf::TdfSection& section);

  friend bool operator==(const ExitDef&, const ExitDef&) = default;
};

// The beam drawn between adjacent buildings.
struct AdjacencyBeam {
  weapon::Rgb colour{};
  float thickness = 2.5f;

  friend bool operator==(const AdjacencyBeam&, const AdjacencyBeam&) = default;
};

struct UnitDef {
  // Identity and side.
  std::string unit_name;  // trimmed, upper case; never empty
  std::string name;
  std::string description;
  std::string side;  // upper case
  std::string object_name;
  std::string ted_class;  // upper case
  std::string category;   // white-space separated tokens, see `has_category`
  std::string sound_category;  // upper case
  std::string corpse;
  std::string default_mission_type;
  std::uint32_t unit_number = 0;
  bool commander = false;
  bool is_feature = false;

  // Economy.
  double build_cost_energy = 0;
  double build_cost_metal = 0;
  double build_time = 1;
  double energy_use = 0;
  double energy_make = 0;
  double metal_make = 0;
  double makes_metal = 0;
  double extracts_metal = 0;
  double energy_storage = 0;
  double metal_storage = 0;
  double wind_generator = 0;
  double tidal_generator = 0;

  // Construction.
  bool builder = false;
  double worker_time = 0;
  double build_distance = 64;
  std::string yard_map;
  double build_angle = 0;
  std::optional<double> build_heading;
  std::string build_piece;
  std::string upgrades_to;  // upper case
  bool mobile_factory = false;
  std::vector<std::string> build_options;        // filled by the game data loader
  std::vector<std::string> build_options_extra;  // filled by the game data loader

  // Movement and footprint.
  std::uint32_t footprint_x = 1;
  std::uint32_t footprint_z = 1;
  std::string movement_class;  // upper case
  double max_velocity = 0;
  double acceleration = 0;
  double brake_rate = 0;
  double turn_rate = 0;
  double cruise_alt = 0;
  double maneuver_leash_length = 640;
  double max_water_depth = 0;
  double min_water_depth = -10000;
  double max_slope = 255;
  double water_line = 0;
  double bank_scale = 1;
  double pitch_scale = 1;
  std::uint32_t steering_mode = 1;
  bool can_move = false;
  bool can_fly = false;
  bool can_hover = false;
  bool hover_attack = false;
  bool floater = false;
  bool amphibious = false;
  bool upright = false;
  bool no_acceleration = false;  // has speed but an unusable acceleration
  bool malformed = false;        // `no_acceleration`, or a footprint given below 1

  // Weapons and target categories, per slot 1..8 (index 0 is slot 1).
  std::array<std::optional<std::string>, kWeaponSlots> weapons;  // upper case
  std::string bad_target_category;
  std::array<std::string, kWeaponSlots> bad_target_categories;
  std::array<std::optional<std::string>, kWeaponSlots> only_target_categories;
  std::string no_chase_category;

  // Health, damage and targeting.
  double max_damage = 1;
  double heal_time = 0;
  double damage_modifier = 1;
  bool immune_to_paralyzer = false;
  bool hide_damage = false;
  bool no_auto_fire = false;
  bool shoot_me = false;
  bool is_targeting_upgrade = false;

  // Death and self-destruction.
  std::string explode_as;        // upper case
  std::string self_destruct_as;  // upper case
  double self_destruct_countdown = 5;
  bool kamikaze = false;
  double kamikaze_distance = 0;

  // Sensors, stealth and cloak.
  double sight_distance = 0;
  double radar_distance = 0;
  double sonar_distance = 0;
  double radar_jam_distance = 0;
  double sonar_jam_distance = 0;
  bool stealth = false;
  double cloak_cost = 0;
  double cloak_cost_moving = 0;
  double min_cloak_distance = 0;
  bool init_cloaked = false;
  double radar_stealth_field = 0;
  double sonar_stealth_field = 0;
  double remote_view_radius = 0;
  double remote_view_energy = 0;

  // Orders.
  bool on_offable = false;
  bool activate_when_built = false;
  bool can_attack = false;
  bool can_guard = false;
  bool can_patrol = false;
  bool can_stop = false;
  bool can_reclamate = false;
  bool can_capture = false;
  bool can_resurrect = false;
  bool can_dgun = false;
  bool can_load = false;
  bool is_air_base = false;
  std::uint32_t standing_fire_order = 2;  // 0..2
  std::uint32_t standing_move_order = 1;  // 0..2

  // Transport.
  std::uint32_t transport_capacity = 0;
  std::uint32_t transport_size = 0;
  std::uint32_t transport_class = 1;  // 1..255
  std::vector<transport::TransportSlotDef> transport_slots;

  // Teleport, adjacency, regeneration aura and effects.
  std::optional<teleport::Teleport> teleport;
  std::vector<adjacency::AdjacencyDef> adjacency;
  std::uint32_t adjacency_size = 0;
  std::optional<AdjacencyBeam> adjacency_beam;
  double regen_aura_radius = 0;
  double regen_aura_rate = 0;
  double regen_aura_share = 0;
  std::vector<std::string> sfx_effects;  // upper case

  // Records of the extension readers.
  std::optional<toggle::ToggleDef> toggle;
  std::optional<shield::ShieldDef> shield;
  std::vector<drones::DroneDef> drones;
  std::vector<enhancement::EnhancementDef> enhancements;

  // Ways out.
  std::vector<ExitDef> exits;

  // Reads a unit's section. None only when "unitname" is absent or blank; every other key falls
  // back to its default.
  static std::optional<UnitDef> from_tdf(const zarn_formats::tdf::TdfSection& section);

  // Whether a white-space separated token of `category` equals `token` (ASCII case ignored). An
  // empty token never matches.
  bool has_category(std::string_view token) const;

  // The normalised paths at which the unit's script may lie, to be tried in order: the one named
  // after `unit_name`, then the one after `object_name` when it differs.
  std::vector<std::string> script_paths() const;

  friend bool operator==(const UnitDef&, const UnitDef&) = default;
};

}  // namespace zarn_data::unit
