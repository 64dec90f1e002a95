#include "unit_type_extensions.hpp"

#include <algorithm>
#include <cmath>

#include "unit_conversions.hpp"
#include "zarn_base/numeric.hpp"
#include "zarn_base/text.hpp"

namespace zarn_sim::defs {

namespace {

using convert::clamp_real;
using convert::real;

constexpr double kMaxDroneSeconds = 1e7;
constexpr double kDefaultDroneSeconds = 30.0;
constexpr double kDefaultLeash = 512.0;
constexpr double kMinCloakDistance = 8.0;
constexpr std::uint64_t kMaxGroup = 255;

// Ticks to make one drone: whole ticks, at least one; an unreadable time gives one tick.
Fx drone_build_work(const zarn_data::drones::DroneDef& drone, const zarn_data::unit::UnitDef& drone_unit,
                    const zarn_data::unit::UnitDef& carrier) {
  double seconds = kDefaultDroneSeconds;
  if (drone.rebuild_time) {
    seconds = *drone.rebuild_time;
  } else if (carrier.worker_time > 0) {
    seconds = drone_unit.build_time / carrier.worker_time;
  }
  std::uint64_t ticks = 1;
  if (!std::isnan(seconds)) {
    ticks = zarn_base::saturate_cast<std::uint64_t>(
        std::round(std::clamp(seconds, 0.0, kMaxDroneSeconds) * convert::kTicksPerSecond));
  }
  return Fx::from_int(static_cast<std::int64_t>(std::max<std::uint64_t>(ticks, 1)));
}

// The category numbers of every word of `text`; none when a word is unknown or has no place in a
// set, so that such a rule never matches.
std::optional<TokenSet> all_categories(std::string_view text, const CategoryNumbers& numbers) {
  TokenSet set;
  for (const std::string_view word : split_tokens(text)) {
    const auto found = numbers.find(zarn_base::ascii_upper(word));
    if (found == numbers.end() || found->second >= TokenSet::kCapacity) return std::nullopt;
    set.insert(found->second);
  }
  return set;
}

Enhancement compile_enhancement(const zarn_data::enhancement::EnhancementDef& e, const zarn_data::unit::UnitDef& unit,
                                const zarn_data::GameData& data, std::vector<std::string>& groups) {
  Enhancement out;
  auto group = std::find_if(groups.begin(), groups.end(),
                            [&](const std::string& name) { return zarn_base::ascii_iequals(name, e.slot); });
  if (group == groups.end()) group = groups.insert(groups.end(), e.slot);
  out.group = static_cast<std::uint8_t>(std::min<std::uint64_t>(group - groups.begin(), kMaxGroup));

  for (std::size_t slot = 0; slot < kWeaponSlots; ++slot) {
    if (e.weapons[slot]) out.weapons[slot] = data.weapon_id(*e.weapons[slot]);
  }
  if (!e.prerequisite.empty()) {
    const auto& all = unit.enhancements;
    const auto needed = std::find_if(all.begin(), all.end(), [&](const zarn_data::enhancement::EnhancementDef& other) {
      return zarn_base::ascii_iequals(other.name, e.prerequisite);
    });
    if (needed != all.end()) out.needs = static_cast<std::uint16_t>(needed - all.begin());
  }
  out.build_cost = convert::build_cost(std::fmax(e.build_time, 1.0));
  for (const std::string& name : e.build_options) {
    if (const auto id = data.unit_id(name)) out.builds.push_back(*id);
  }
  out.stockpile = std::any_of(out.weapons.begin(), out.weapons.end(),
                              [&](const WeaponSlot& weapon) { return is_stockpile(weapon, data); });
  if (e.cloak_cost > 0) {
    out.cloak = Cloak{real(e.cloak_cost), real(std::fmax(e.cloak_cost_moving, e.cloak_cost)),
                      real(std::fmax(e.min_cloak_distance, kMinCloakDistance))};
  }
  if (e.remote_view_radius > 0) {
    out.remote_view = RemoteView{real(e.remote_view_radius), convert::per_tick(e.remote_view_energy)};
  }
  if (e.regen_aura_radius > 0 && (e.regen_aura_rate > 0 || e.regen_aura_share > 0)) {
    out.regen_aura = RegenAura{real(e.regen_aura_radius), real(e.regen_aura_rate), real(e.regen_aura_share)};
  }
  out.stealth = e.stealth;
  out.shield = Shield::of(e.shield);
  out.energy_use = convert::per_tick(e.energy_use);
  if (e.teleport) out.teleport = convert::teleport(*e.teleport);
  out.metal_cost = real(e.build_cost_metal);
  out.energy_cost = real(e.build_cost_energy);
  out.extra_health = real(e.max_damage);
  out.heal_rate = real(e.heal_rate);
  out.extra_work_rate = std::max(real(e.worker_time), Fx());
  out.extra_work_per_tick = convert::per_tick(e.worker_time);
  out.extra_sight = real(e.sight_distance);
  out.extra_radar = real(e.radar_distance);
  out.extra_sonar = real(e.sonar_distance);
  out.metal_make = convert::per_tick(e.metal_make);
  out.energy_make = convert::per_tick(e.energy_make);
  out.jam_ranges = {convert::sense_range(e.radar_jam_distance), convert::sense_range(e.sonar_jam_distance)};
  out.stealth_ranges = {convert::sense_range(e.radar_stealth_field), convert::sense_range(e.sonar_stealth_field)};
  return out;
}

}  // namespace

std::optional<std::uint64_t> piece_named(const ModelDef& model, std::string_view name) {
  for (std::size_t i = 0; i < model.pieces.size(); ++i) {
    if (zarn_base::ascii_iequals(model.pieces[i].name, name)) return i;
  }
  return std::nullopt;
}

bool is_stockpile(const WeaponSlot& weapon, const zarn_data::GameData& data) {
  return weapon && *weapon < data.weapons.size() && data.weapons[*weapon].stockpile;
}

std::vector<DroneKind> compile_drones(std::span<const zarn_data::drones::DroneDef> defs, const zarn_data::GameData& data,
                                      const zarn_data::unit::UnitDef& carrier, const ModelDef& carrier_model) {
  std::vector<DroneKind> kinds;
  for (const auto& drone : defs) {
    const auto id = data.unit_id(drone.unit);
    if (!id) continue;
    const zarn_data::unit::UnitDef& drone_unit = data.units[*id];
    // A unit never carries drones of its own type.
    if (zarn_base::ascii_iequals(drone_unit.unit_name, carrier.unit_name)) continue;
    DroneKind kind;
    if (!drone.piece.empty()) kind.piece = piece_named(carrier_model, drone.piece);
    kind.unit_type = *id;
    kind.build_work = drone_build_work(drone, drone_unit, carrier);
    kind.metal_cost = real(clamp_real(drone.rebuild_cost_metal.value_or(drone_unit.build_cost_metal), 0.0, convert::kMaxAmount));
    kind.energy_cost =
        real(clamp_real(drone.rebuild_cost_energy.value_or(drone_unit.build_cost_energy), 0.0, convert::kMaxAmount));
    kind.leash = real(clamp_real(drone.leash.value_or(kDefaultLeash), 0.0, convert::kMaxDistance));
    kind.count = std::min(drone.count, zarn_data::drones::kMaxDroneCount);
    kinds.push_back(kind);
  }
  return kinds;
}

std::vector<Exit> compile_exits(std::span<const zarn_data::unit::ExitDef> defs) {
  std::vector<Exit> exits;
  exits.reserve(defs.size());
  for (const auto& e : defs) {
    Exit exit;
    exit.ramp_start = real(std::fmin(std::fmax(e.ramp_min, 0.0), convert::kMaxDistance));
    exit.ramp_end = real(std::fmin(std::fmax(std::fmax(e.ramp_max, e.ramp_min), 0.0), convert::kMaxDistance));
    // z as the definition gives it: exits are written in the factory's own frame.
    exit.offset = {real(clamp_real(e.x, -convert::kMaxDistance, convert::kMaxDistance)), Fx(),
                   real(clamp_real(e.z, -convert::kMaxDistance, convert::kMaxDistance))};
    exit.heading = convert::heading(e.heading);
    exits.push_back(exit);
  }
  return exits;
}

std::vector<AdjacencyRule> compile_adjacency(std::span<const zarn_data::adjacency::AdjacencyDef> defs,
                                             const CategoryNumbers& numbers) {
  std::vector<AdjacencyRule> rules;
  for (const auto& def : defs) {
    if (!def.affect) continue;
    const Fx amount = real(def.add);
    if (amount.raw() == 0) continue;  // a bonus too small to count
    rules.push_back({all_categories(def.category, numbers), amount, def.size, *def.affect});
  }
  return rules;
}

std::vector<Enhancement> compile_enhancements(const zarn_data::unit::UnitDef& unit, const zarn_data::GameData& data,
                                              const ModelDef& model, std::vector<std::string>& groups) {
  std::vector<Enhancement> enhancements;
  enhancements.reserve(unit.enhancements.size());
  for (const auto& def : unit.enhancements) enhancements.push_back(compile_enhancement(def, unit, data, groups));
  for (std::size_t i = 0; i < enhancements.size(); ++i) {
    enhancements[i].drones = compile_drones(unit.enhancements[i].drones, data, unit, model);
  }
  return enhancements;
}

}  // namespace zarn_sim::defs
