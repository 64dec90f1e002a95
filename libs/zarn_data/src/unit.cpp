#include "zarn_data/unit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"
#include "zarn_data/read.hpp"
#include "zarn_vfs/vfs.hpp"

namespace zarn_data::unit {
namespace {

using zarn_formats::tdf::TdfSection;

constexpr std::string_view kFootprintLogTarget = "zarn_data";
constexpr std::string_view kUnitLogTarget = "zarn_data::unit";
constexpr std::uint32_t kMaxTransportClass = 255;
constexpr std::uint32_t kMaxStandingOrder = 2;
constexpr double kDefaultBeamThickness = 2.5;
constexpr double kMaxBeamThickness = 64.0;
constexpr double kAircraftCruiseAlt = 100.0;

std::uint32_t wide_count(const TdfSection& section, std::string_view key, std::uint32_t fallback) {
  return read::count<std::uint32_t>(section, key, fallback, 0, UINT32_MAX);
}

// Whether the key is present and reads as a whole number below 1.
bool given_below_one(const TdfSection& section, std::string_view key) {
  const auto value = section.get_i64(key);
  return value && *value < 1;
}

void read_identity(const TdfSection& s, UnitDef& u) {
  u.name = read::text(s, "name");
  u.description = read::text(s, "description");
  u.side = read::upper_text(s, "side");
  u.object_name = read::optional_text(s, "objectname").value_or(u.unit_name);
  u.ted_class = read::upper_text(s, "tedclass");
  u.category = read::text(s, "category");
  u.sound_category = read::upper_text(s, "soundcategory");
  u.corpse = read::text(s, "corpse");
  u.default_mission_type = read::text(s, "defaultmissiontype");
  u.unit_number = wide_count(s, "UnitNumber", 0);
  u.commander = read::switch_on(s, "Commander");
  u.is_feature = read::switch_on(s, "IsFeature");
}

void read_economy(const TdfSection& s, UnitDef& u) {
  u.build_cost_energy = read::number_or(s, "buildcostenergy", 0);
  u.build_cost_metal = read::number_or(s, "buildcostmetal", 0);
  u.build_time = read::number_at_least(s, "buildtime", 1, 1);
  u.energy_use = read::number_or(s, "energyuse", 0);
  u.energy_make = read::number_or(s, "energymake", 0);
  u.metal_make = read::number_or(s, "metalmake", 0);
  u.makes_metal = read::number_or(s, "makesmetal", 0);
  u.extracts_metal = read::number_or(s, "extractsmetal", 0);
  u.energy_storage = read::number_or(s, "energystorage", 0);
  u.metal_storage = read::number_or(s, "metalstorage", 0);
  u.wind_generator = read::number_or(s, "windgenerator", 0);
  u.tidal_generator = read::number_or(s, "tidalgenerator", 0);
}

void read_construction(const TdfSection& s, UnitDef& u) {
  u.builder = read::switch_on(s, "Builder");
  u.worker_time = read::number_or(s, "workertime", 0);
  u.build_distance = read::number_or(s, "builddistance", 64);
  u.yard_map = read::text(s, "yardmap");
  u.build_angle = read::number_or(s, "buildangle", 0);
  if (const auto heading = read::number(s, "buildheading"); heading && std::isfinite(*heading)) {
    u.build_heading = heading;
  }
  u.build_piece = read::text(s, "buildpiece");
  u.upgrades_to = read::upper_text(s, "upgradesto");
  u.mobile_factory = read::switch_on(s, "MobileFactory");
}

void read_movement(const TdfSection& s, UnitDef& u) {
  u.footprint_x = read_footprint(s, "FootprintX");
  u.footprint_z = read_footprint(s, "FootprintZ");
  u.movement_class = read::upper_text(s, "movementclass");
  u.max_velocity = read::number_or(s, "maxvelocity", 0);
  u.acceleration = read::number_or(s, "acceleration", 0);
  u.brake_rate = read::number_or(s, "brakerate", 0);
  u.turn_rate = read::number_or(s, "turnrate", 0);
  u.can_fly = read::switch_on(s, "CanFly");
  u.cruise_alt = read::number_or(s, "cruisealt", u.can_fly ? kAircraftCruiseAlt : 0.0);
  u.maneuver_leash_length = read::number_or(s, "maneuverleashlength", 640);
  u.max_water_depth = read::number_or(s, "maxwaterdepth", 0);
  u.min_water_depth = read::number_or(s, "minwaterdepth", -10000);
  u.max_slope = read::number_or(s, "maxslope", 255);
  u.water_line = read::number_or(s, "waterline", 0);
  u.bank_scale = read::number_or(s, "bankscale", 1);
  u.pitch_scale = read::number_or(s, "pitchscale", 1);
  u.steering_mode = wide_count(s, "SteeringMode", 1);
  u.can_move = read::switch_either(s, "CanMove", "BMcode");
  u.can_hover = read::switch_on(s, "CanHover");
  u.hover_attack = read::switch_on(s, "HoverAttack");
  u.floater = read::switch_on(s, "Floater");
  u.amphibious = read::switch_on(s, "Amphibious");
  u.upright = read::switch_on(s, "Upright");

  // Only a key that is written and unusable counts: an absent "acceleration" is plain 0.
  const auto speed = read::number(s, "maxvelocity");
  if (!u.can_fly && speed && *speed > 0 && s.get("acceleration")) {
    const auto acceleration = read::number(s, "acceleration");
    u.no_acceleration = !acceleration || *acceleration <= 0;
  }
  u.malformed = u.no_acceleration || given_below_one(s, "FootprintX") || given_below_one(s, "FootprintZ");
}

// The bad target categories of a slot: its older key first (slots 1 to 3 only), then the
// numbered one.
std::string bad_target_categories(const TdfSection& s, int slot) {
  std::optional<std::string> older;
  switch (slot) {
    case 1:
      older = read::optional_text(s, "wpri_badTargetCategory");
      break;
    case 2:
      older = read::optional_text(s, "wsec_badTargetCategory");
      break;
    case 3:
      older = read::optional_text(s, "wspe_badTargetCategory");
      if (!older) {
        older = read::optional_text(s, "wthi_badTargetCategory");
      }
      break;
    default:
      break;
  }
  if (older) {
    return std::move(*older);
  }
  return read::text(s, read::slot_key("BadTargetCategory", slot));
}

void read_combat(const TdfSection& s, UnitDef& u) {
  for (int slot = 1; slot <= kWeaponSlots; ++slot) {
    const auto index = static_cast<std::size_t>(slot - 1);
    u.weapons[index] = read::optional_upper_text(s, read::slot_key("Weapon", slot));
    u.bad_target_categories[index] = bad_target_categories(s, slot);
    u.only_target_categories[index] = read::optional_text(s, read::slot_key("OnlyTargetCategory", slot));
  }
  u.bad_target_category = read::text(s, "badtargetcategory");
  u.no_chase_category = read::text(s, "nochasecategory");

  u.max_damage = read::number_at_least(s, "maxdamage", 1, 1);
  u.heal_time = read::number_or(s, "healtime", 0);
  u.damage_modifier = read::number_or(s, "damagemodifier", 1);
  u.immune_to_paralyzer = read::switch_on(s, "ImmuneToParalyzer");
  u.hide_damage = read::switch_on(s, "HideDamage");
  u.no_auto_fire = read::switch_on(s, "NoAutoFire");
  u.shoot_me = read::switch_on(s, "ShootMe");
  u.is_targeting_upgrade = read::switch_on(s, "IsTargetingUpgrade");

  u.explode_as = read::upper_text(s, "explodeas");
  u.self_destruct_as = read::upper_text(s, "selfdestructas");
  u.self_destruct_countdown = read::number_or(s, "selfdestructcountdown", 5);
  u.kamikaze = read::switch_on(s, "Kamikaze");
  u.kamikaze_distance = read::number_or(s, "kamikazedistance", 0);

  u.sight_distance = read::number_or(s, "sightdistance", 0);
  u.radar_distance = read::number_or(s, "radardistance", 0);
  u.sonar_distance = read::number_or(s, "sonardistance", 0);
  u.radar_jam_distance = read::number_or(s, "radardistancejam", 0);
  u.sonar_jam_distance = read::number_or(s, "sonardistancejam", 0);
  u.stealth = read::switch_on(s, "Stealth");
  u.cloak_cost = read::number_or(s, "cloakcost", 0);
  u.cloak_cost_moving = read::number_or(s, "cloakcostmoving", 0);
  u.min_cloak_distance = read::number_or(s, "mincloakdistance", 0);
  u.init_cloaked = read::switch_either(s, "init_cloaked", "InitCloaked");
  u.radar_stealth_field = read::number_at_least(s, "radarstealthfield", 0, 0);
  u.sonar_stealth_field = read::number_at_least(s, "sonarstealthfield", 0, 0);
  u.remote_view_radius = read::number_at_least(s, "remoteviewradius", 0, 0);
  u.remote_view_energy = read::number_at_least(s, "remoteviewenergy", 0, 0);
}

std::uint32_t transport_capacity(const TdfSection& s) {
  const std::int64_t max_units = s.get_i64("TransportMaxUnits").value_or(0);
  if (max_units > 0) {
    return zarn_base::saturate_cast<std::uint32_t>(max_units);
  }
  return wide_count(s, "TransportCapacity", 0);
}

std::optional<AdjacencyBeam> adjacency_beam(const TdfSection& s) {
  const auto colour_text = s.get("adjacencybeamcolor");
  if (!colour_text) {
    return std::nullopt;
  }
  const auto colour = weapon::rgb(*colour_text);
  if (!colour) {
    return std::nullopt;
  }
  double thickness = kDefaultBeamThickness;
  if (const auto value = read::number(s, "AdjacencyBeamThickness"); value && std::isfinite(*value) && *value > 0) {
    thickness = std::min(*value, kMaxBeamThickness);
  }
  return AdjacencyBeam{.colour = *colour, .thickness = static_cast<float>(thickness)};
}

void read_abilities(const TdfSection& s, UnitDef& u) {
  u.on_offable = read::switch_on(s, "OnOffable");
  u.activate_when_built = read::switch_on(s, "ActivateWhenBuilt");
  u.can_attack = read::switch_on(s, "CanAttack");
  u.can_guard = read::switch_on(s, "CanGuard");
  u.can_patrol = read::switch_on(s, "CanPatrol");
  u.can_stop = read::switch_on(s, "CanStop");
  u.can_reclamate = read::switch_on(s, "CanReclamate");
  u.can_capture = read::switch_on(s, "CanCapture");
  u.can_resurrect = read::switch_on(s, "CanResurrect");
  u.can_dgun = read::switch_on(s, "CanDgun");
  u.can_load = read::switch_on(s, "CanLoad");
  u.is_air_base = read::switch_on(s, "IsAirBase");
  u.standing_fire_order = read::count<std::uint32_t>(s, "StandingFireOrder", 2, 0, kMaxStandingOrder);
  u.standing_move_order = read::count<std::uint32_t>(s, "StandingMoveOrder", 1, 0, kMaxStandingOrder);

  u.transport_capacity = transport_capacity(s);
  u.transport_size = wide_count(s, "TransportSize", 0);
  u.transport_class = read::count<std::uint32_t>(s, "TransportClass", 1, 1, kMaxTransportClass);
  u.transport_slots = transport::TransportSlotDef::of_unit(s);

  u.teleport = teleport::of(s);
  u.adjacency = adjacency::AdjacencyDef::of_unit(s);
  u.adjacency_size = wide_count(s, "AdjacencySize", 0);
  u.adjacency_beam = adjacency_beam(s);
  u.regen_aura_radius = read::number_at_least(s, "regenauraradius", 0, 0);
  u.regen_aura_rate = read::number_at_least(s, "regenaurarate", 0, 0);
  u.regen_aura_share = read::number_at_least(s, "regenaurashare", 0, 0);
  // Only blanks, commas and tabs separate: a line feed stays inside a name.
  for (const auto effect : read::split(s.get("sfxeffects").value_or(""), read::kListSeparators)) {
    u.sfx_effects.push_back(zarn_base::ascii_upper(effect));
  }

  u.toggle = toggle::ToggleDef::of_unit(s);
  u.shield = shield::ShieldDef::of(s);
  u.drones = drones::DroneDef::of(s);
  u.enhancements = enhancement::EnhancementDef::of_unit(s);
}

}  // namespace

std::uint32_t read_footprint(const TdfSection& section, std::string_view key) {
  const auto value = section.get_i64(key);
  if (!value) {
    return 1;
  }
  if (*value > kMaxFootprintCells) {
    const auto logger = zarn_base::log::logger(kFootprintLogTarget);
    if (logger->should_log(spdlog::level::warn)) {
      logger->warn("[{}] {}={} exceeds the {}-cell footprint limit; clamped", section.name, key, *value,
                   kMaxFootprintCells);
    }
  }
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(*value, 1, kMaxFootprintCells));
}

ExitDef ExitDef::from_tdf(const TdfSection& section) {
  ExitDef exit;
  std::vector<double> ramp;
  for (const auto piece : read::split(section.get("ramp").value_or(""), read::kListSeparators)) {
    const auto value = read::parse_decimal(read::trim(piece));
    if (value && std::isfinite(*value)) {
      ramp.push_back(*value);
    }
  }
  if (!ramp.empty()) {
    exit.ramp_min = std::max(ramp[0], 0.0);
    exit.ramp_max = ramp.size() > 1 ? std::max(ramp[1], exit.ramp_min) : exit.ramp_min;
  }
  exit.x = read::number_or(section, "x", 0);
  exit.z = read::number_or(section, "z", 0);
  exit.heading = read::number_or(section, "heading", 0);
  return exit;
}

std::vector<ExitDef> ExitDef::of_unit(const TdfSection& section) {
  const auto* exits = read::child(section, "exits");
  if (exits == nullptr) {
    return {};
  }
  if (exits->sections.size() > kMaxExits) {
    const auto logger = zarn_base::log::logger(kUnitLogTarget);
    if (logger->should_log(spdlog::level::warn)) {
      logger->warn("{}: more than {} ways out; the rest are left out", read::unit_label(section), kMaxExits);
    }
  }
  std::vector<ExitDef> ways_out;
  const std::size_t kept = std::min(exits->sections.size(), kMaxExits);
  for (std::size_t i = 0; i < kept; ++i) {
    ways_out.push_back(from_tdf(exits->sections[i]));
  }
  return ways_out;
}

std::optional<UnitDef> UnitDef::from_tdf(const TdfSection& section) {
  auto unit_name = read::optional_upper_text(section, "unitname");
  if (!unit_name) {
    return std::nullopt;
  }
  UnitDef u;
  u.unit_name = std::move(*unit_name);
  read_identity(section, u);
  read_economy(section, u);
  read_construction(section, u);
  read_movement(section, u);
  read_combat(section, u);
  read_abilities(section, u);
  u.exits = ExitDef::of_unit(section);
  return u;
}

bool UnitDef::has_category(std::string_view token) const {
  if (token.empty()) {
    return false;
  }
  const auto tokens = read::split_white(category);
  return std::any_of(tokens.begin(), tokens.end(),
                     [&](std::string_view candidate) { return zarn_base::ascii_iequals(candidate, token); });
}

std::vector<std::string> UnitDef::script_paths() const {
  const auto path_of = [](std::string_view name) {
    std::string path = "scripts/";
    path += read::trim(name);
    path += ".cob";
    return zarn_vfs::normalize(path);
  };
  std::vector<std::string> paths{path_of(unit_name)};
  std::string second = path_of(object_name);
  if (second != paths.front()) {
    paths.push_back(std::move(second));
  }
  return paths;
}

}  // namespace zarn_data::unit
