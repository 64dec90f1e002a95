// Weapon definitions: one section of a weapon file (a TDF in "weapons") as typed fields with their
// defaults and limits, and the colour reader `rgb` that unit definitions share. Numbers stay in the
// units of the file; the simulation's compiler converts them. Pure, silent: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "zarn_formats/tdf.hpp"

namespace zarn_data::weapon {

// How the renderer draws the projectile. The renderer owns the meaning of kinds 0 to 7; kind 8 is
// the fallback look for a render type it does not draw.
enum class RenderKind : std::uint8_t { Kind0, Kind1, Kind2, Kind3, Kind4, Kind5, Kind6, Kind7, Fallback };

// The render kind of a "rendertype" number; numbers outside 0..7 give the fallback.
RenderKind render_kind_of(std::int32_t render_type);

// Red, green and blue, each in 0..1.
using Rgb = std::array<float, 3>;

// A colour written as exactly three numbers separated by blanks, commas or tabs, each clamped to
// 0..1 (no rescaling from 0..255); none for any other count, an unreadable or non-finite number.
std::optional<Rgb> rgb(std::string_view text);

struct WeaponDef {
  // Identity and look of the projectile.
  std::string name;  // the section's name, upper case: units name weapons by it
  std::string display_name;
  std::int32_t id = -1;
  std::int32_t render_type = 1;
  RenderKind render_kind = RenderKind::Kind0;
  std::string model;
  std::uint8_t color = 0;  // palette indices
  std::uint8_t color2 = 0;
  std::optional<Rgb> rgb_color;
  std::optional<Rgb> rgb_color2;
  std::optional<float> thickness;  // drawn width in pixels, 0 < thickness <= 256

  // Damage per upper-case unit name; other targets take `default_damage`.
  std::map<std::string, double> damage;
  double default_damage = 0;

  // Ranges, timing and motion.
  double range = 0;
  double min_range = 0;
  double reload_time = 1;
  std::uint32_t burst = 1;
  double burst_rate = 0.1;
  double duration = 0;
  double weapon_timer = 0;
  double flight_time = 0;
  double weapon_velocity = 0;
  double start_velocity = 0;
  double weapon_acceleration = 0;
  double turn_rate = 0;

  // Aiming and area.
  double spray_angle = 0;
  double accuracy = 0;
  double tolerance = 0;
  double pitch_tolerance = 0;
  double min_barrel_angle = 0;
  double area_of_effect = 8;
  double edge_effectiveness = 0;
  double fire_starter = 0;
  double coverage = 0;
  double energy_per_shot = 0;
  double metal_per_shot = 0;
  double shake_magnitude = 0;
  double shake_duration = 0;
  double smoke_delay = 0.1;

  // Switches.
  bool ballistic = false;
  bool line_of_sight = false;
  bool dropped = false;
  bool self_prop = false;
  bool vlaunch = false;
  bool tracks = false;
  bool guidance = false;
  bool turret = false;
  bool beam_weapon = false;
  bool water_weapon = false;
  bool fire_submersed = false;
  bool to_air_weapon = false;
  bool no_auto_range = false;
  bool no_explode = false;
  bool paralyzer = false;
  bool command_fire = false;
  bool stockpile = false;
  bool interceptor = false;
  bool targetable = false;
  bool start_smoke = false;
  bool end_smoke = false;
  bool smoke_trail = false;
  bool two_phase = false;
  bool cruise = false;
  bool units_only = false;
  bool sound_trigger = false;
  bool paralyze_on_fire = false;

  // Interception masks: a negative value sets every bit.
  std::uint32_t interceptor_mask = 0;
  std::uint32_t targetable_mask = 0;

  // Stun.
  double paralyze_time = 0;
  double paralyze_radius = 0;
  std::string paralyze_exempt;

  // Art, effect and sound names.
  std::string explosion_gaf;
  std::string explosion_art;
  std::string water_explosion_gaf;
  std::string water_explosion_art;
  std::string lava_explosion_gaf;
  std::string lava_explosion_art;
  std::string fire_gaf;
  std::string fire_art;
  std::string trail_gaf;
  std::string trail_art;
  std::string fire_effect;
  std::string trail_effect;
  std::string hit_effect;
  std::string water_hit_effect;
  std::string sound_start;
  std::string sound_hit;
  std::string sound_water;
  std::string sound_start_water;
  std::string sound_loop;
  std::string sound_stop;

  // Reads one weapon section. Never fails, logs nothing; looks at no other section.
  static WeaponDef from_tdf(const zarn_formats::tdf::TdfSection& section);

  friend bool operator==(const WeaponDef&, const WeaponDef&) = default;
};

}  // namespace zarn_data::weapon
