// Feature definitions: one section of a feature file (trees, rocks, wrecks, vents) as typed fields
// with their defaults and limits. Numbers stay in the units of the file. Pure apart from the
// footprint warning (target "zarn_data"): any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarn_formats/tdf.hpp"

namespace zarn_data::feature {

// A light given at night: red, green, blue, radius and height above the feature.
using Light = std::array<float, 5>;

struct FeatureDef {
  // Identity.
  std::string name;  // the section's name, trimmed, case kept
  std::string world;
  std::string description;
  std::string category;
  std::string object;  // the 3D model

  // Sprites.
  std::string filename;
  std::string seqname;
  std::string seqname_shad;
  std::string seqname_burn;
  std::string seqname_burn_shad;
  std::string seqname_die;
  std::string seqname_reclamate;

  // Footprint and body.
  std::uint32_t footprint_x = 1;
  std::uint32_t footprint_z = 1;
  double height = 0;
  bool blocking = true;
  double hit_density = 0;

  // Damage, reclaim and burning.
  double damage = 1;
  bool indestructible = false;
  bool reclaimable = false;
  bool auto_reclaimable = false;
  double metal = 0;
  double energy = 0;
  bool flamable = false;
  double burn_min = 0;
  double burn_max = 0;
  double spark_time = 0;
  double spread_chance = 0;
  std::string burn_weapon;
  bool geothermal = false;
  std::string feature_dead;
  std::string feature_burnt;
  std::string feature_reclamate;

  // Display.
  bool animating = false;
  bool anim_trans = false;
  bool shad_trans = false;
  bool no_display_info = false;
  bool permanent = false;

  // The engine's own keys.
  std::string engine_model;
  std::optional<Light> light;
  bool fireworks = false;

  // Reads one feature section; `world` is the world the caller assigns to its file, used only
  // when the section has no "world" key at all. Never fails.
  static FeatureDef from_tdf(const zarn_formats::tdf::TdfSection& section, std::string_view world);

  friend bool operator==(const FeatureDef&, const FeatureDef&) = default;
};

}  // namespace zarn_data::feature
