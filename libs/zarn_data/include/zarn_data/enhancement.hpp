// Enhancements: parts a unit installs on itself, one a slot, from the unit's "Enhancements"
// sub-section. An enhancement may bring its own shield, drones and teleporting. Warnings go to the
// target "zarn_data::enhancement". Any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "zarn_data/drones.hpp"
#include "zarn_data/shield.hpp"
#include "zarn_data/teleport.hpp"
#include "zarn_formats/tdf.hpp"

namespace zarn_data::enhancement {

inline constexpr std::size_t kMaxEnhancements = 64;
inline constexpr int kWeaponSlots = 8;

// Every number is kept as read, raised to its floor: 1 for `build_time`, 0 for the others.
struct EnhancementDef {
  std::string id;  // the sub-section's name, trimmed
  std::string name;
  std::string description;
  std::string slot;
  std::string prerequisite;
  double build_cost_metal = 0;
  double build_cost_energy = 0;
  double build_time = 1;
  std::string picture;
  double max_damage = 0;
  double heal_rate = 0;
  double worker_time = 0;
  double sight_distance = 0;
  double radar_distance = 0;
  double sonar_distance = 0;
  std::vector<std::string> build_options;  // upper case
  std::array<std::optional<std::string>, kWeaponSlots> weapons;  // upper case; blank is none
  double cloak_cost = 0;
  double cloak_cost_moving = 0;
  double min_cloak_distance = 0;
  bool stealth = false;
  double radar_jam_distance = 0;
  double sonar_jam_distance = 0;
  double radar_stealth_field = 0;
  double sonar_stealth_field = 0;
  double remote_view_radius = 0;
  double remote_view_energy = 0;
  double regen_aura_radius = 0;
  double regen_aura_rate = 0;
  double regen_aura_share = 0;
  double metal_make = 0;
  double energy_make = 0;
  double energy_use = 0;
  std::optional<shield::ShieldDef> shield;
  std::optional<teleport::Teleport> teleport;
  std::vector<drones::DroneDef> drones;

  // The enhancements of a unit's section in file order, at most 64; an id given twice (ASCII case
  // ignored) keeps the first.
  static std::vector<EnhancementDef> of_unit(const zarn_formats::tdf::TdfSection& section);
  // One enhancement from one child of "Enhancements"; none when its trimmed name is empty.
  static std::optional<EnhancementDef> from_tdf(const zarn_formats::tdf::TdfSection& section);

  friend bool operator==(const EnhancementDef&, const EnhancementDef&) = default;
};

}  // namespace zarn_data::enhancement
