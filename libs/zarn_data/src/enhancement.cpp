#include "zarn_data/enhancement.hpp"

#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"
#include "zarn_data/read.hpp"

namespace zarn_data::enhancement {
namespace {

constexpr std::string_view kLogTarget = "zarn_data::enhancement";

}  // namespace

std::optional<EnhancementDef> EnhancementDef::from_tdf(const zarn_formats::tdf::TdfSection& section) {
  const std::string_view id = read::trim(section.name);
  if (id.empty()) {
    return std::nullopt;
  }
  const auto non_negative = [&](std::string_view key) { return read::number_at_least(section, key, 0.0, 0.0); };
  EnhancementDef e;
  e.id = std::string(id);
  e.name = read::text(section, "name");
  e.description = read::text(section, "description");
  e.slot = read::text(section, "slot");
  e.prerequisite = read::text(section, "prerequisite");
  e.build_cost_metal = non_negative("buildcostmetal");
  e.build_cost_energy = non_negative("buildcostenergy");
  e.build_time = read::number_at_least(section, "buildtime", 1.0, 1.0);
  e.picture = read::text(section, "picture");
  e.max_damage = non_negative("maxdamage");
  e.heal_rate = non_negative("healrate");
  e.worker_time = non_negative("workertime");
  e.sight_distance = non_negative("sightdistance");
  e.radar_distance = non_negative("radardistance");
  e.sonar_distance = non_negative("sonardistance");
  for (const auto option : read::split(section.get("buildoptions").value_or(""), read::kListSeparators)) {
    const std::string_view trimmed = read::trim(option);
    if (!trimmed.empty()) {
      e.build_options.push_back(zarn_base::ascii_upper(trimmed));
    }
  }
  for (int slot = 1; slot <= kWeaponSlots; ++slot) {
    e.weapons[static_cast<std::size_t>(slot - 1)] = read::optional_upper_text(section, read::slot_key("Weapon", slot));
  }
  e.cloak_cost = non_negative("cloakcost");
  e.cloak_cost_moving = non_negative("cloakcostmoving");
  e.min_cloak_distance = non_negative("mincloakdistance");
  e.stealth = read::switch_on(section, "Stealth");
  e.radar_jam_distance = non_negative("radardistancejam");
  e.sonar_jam_distance = non_negative("sonardistancejam");
  e.radar_stealth_field = non_negative("radarstealthfield");
  e.sonar_stealth_field = non_negative("sonarstealthfield");
  e.remote_view_radius = non_negative("remoteviewradius");
  e.remote_view_energy = non_negative("remoteviewenergy");
  e.regen_aura_radius = non_negative("regenauraradius");
  e.regen_aura_rate = non_negative("regenaurarate");
  e.regen_aura_share = non_negative("regenaurashare");
  e.metal_make = non_negative("metalmake");
  e.energy_make = non_negative("energymake");
  e.energy_use = non_negative("energyuse");
  e.shield = shield::ShieldDef::of(section);
  e.teleport = teleport::of(section);
  e.drones = drones::DroneDef::of(section);
  return e;
}

std::vector<EnhancementDef> EnhancementDef::of_unit(const zarn_formats::tdf::TdfSection& section) {
  const auto* enhancements = read::child(section, "Enhancements");
  if (enhancements == nullptr) {
    return {};
  }
  const auto logger = zarn_base::log::logger(kLogTarget);
  std::vector<EnhancementDef> kept;
  for (const auto& child : enhancements->sections) {
    auto enhancement = from_tdf(child);
    if (!enhancement) {
      continue;
    }
    const bool given_twice = std::any_of(kept.begin(), kept.end(), [&](const EnhancementDef& earlier) {
      return zarn_base::ascii_iequals(earlier.id, enhancement->id);
    });
    if (given_twice) {
      if (logger->should_log(spdlog::level::warn)) {
        logger->warn("{}: enhancement {} given twice; the first is kept", read::unit_label(section), enhancement->id);
      }
      continue;
    }
    if (kept.size() == kMaxEnhancements) {
      if (logger->should_log(spdlog::level::warn)) {
        logger->warn("{}: more than {} enhancements; the rest are left out", read::unit_label(section),
                     kMaxEnhancements);
      }
      break;
    }
    kept.push_back(std::move(*enhancement));
  }
  return kept;
}

}  // namespace zarn_data::enhancement
