#include "zarn_sim/unit_types.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <fmt/format.h>

#include "unit_conversions.hpp"
#include "unit_type_extensions.hpp"
#include "weapon_reach.hpp"
#include "zarn_base/log.hpp"
#include "zarn_base/numeric.hpp"
#include "zarn_base/text.hpp"
#include "zarn_formats/cob.hpp"
#include "zarn_formats/model3do.hpp"

namespace zarn_sim::defs {

namespace {

using convert::clamp_real;
using convert::real;
using zarn_data::GameData;
using zarn_data::unit::UnitDef;

constexpr std::string_view kLogTarget = "zarn_sim::defs";

constexpr double kMinAcceleration = 0.01;
constexpr double kMinBrakeRate = 0.02;
constexpr double kMinTurnRate = 1.0;
constexpr std::int32_t kMaxTurnRate = 32768;
constexpr double kMinBuildRange = 32.0;
constexpr std::uint32_t kMaxFootprint = 256;
constexpr int kRadiusShiftPerCell = 19;  // a side of n cells is n x 16 units across: radius n x 8.0
constexpr std::int64_t kTallWalkerHeightRaw = 0x3C0000;  // 60.0
constexpr double kClimbsAnySlope = 255.0;
constexpr std::int64_t kPadReachRaw = 0x180000;  // 24.0
constexpr std::int64_t kMinBodySizeRaw = 8 * fixed::kFxOneRaw;
constexpr std::int64_t kLargestScalableBodyRaw = 0x0AAAAAAAAAAAAAAA;  // three times this still fits
constexpr std::int64_t kLargestBodyReachRaw = 0x07FFFFFFFFFFFFFF;

using ModelCache = std::map<std::string, std::shared_ptr<const ModelDef>, std::less<>>;

// The classic names of the first three weapons' functions, then the numbered ones.
constexpr std::array<std::string_view, 3> kClassicSlotNames = {"Primary", "Secondary", "Tertiary"};

std::shared_ptr<const ModelDef> load_model(const UnitDef& def, const FileReader& read, ModelCache& cache) {
  std::string key = zarn_base::ascii_lower(def.object_name);
  if (const auto found = cache.find(key); found != cache.end()) return found->second;
  std::shared_ptr<const ModelDef> model;
  if (const auto bytes = read(fmt::format("objects3d/{}.3do", key))) {
    if (const auto parsed = zarn_formats::model3do::Model3do::parse(*bytes)) {
      model = std::make_shared<const ModelDef>(ModelDef::from_3do(*parsed));
    }
  }
  if (!model) {
    // Reported once per object name: every later type of the name finds the empty model cached.
    zarn_base::log::logger(kLogTarget)->warn("{}: model {}.3do missing or invalid", def.unit_name, key);
    model = std::make_shared<const ModelDef>();
  }
  cache.emplace(std::move(key), model);
  return model;
}

// The first candidate file decides: a script that does not parse is not replaced by a later one.
std::shared_ptr<const cob::CobProgram> load_script(const UnitDef& def, const ModelDef& model, const FileReader& read) {
  for (const std::string& path : def.script_paths()) {
    const auto bytes = read(path);
    if (!bytes) continue;
    auto script = zarn_formats::cob::CobScript::parse(*bytes);
    if (!script) return nullptr;
    std::vector<std::string> piece_names;
    piece_names.reserve(model.pieces.size());
    for (const PieceDef& piece : model.pieces) piece_names.push_back(piece.name);
    return std::make_shared<const cob::CobProgram>(std::move(*script), piece_names);
  }
  return nullptr;
}

std::uint8_t movement_kind(const UnitDef& def) {
  if (def.can_fly) return move_kind::kAircraft;
  if (!def.can_move || !(def.max_velocity > 0) || def.no_acceleration) return move_kind::kStructure;
  if (def.can_hover) return move_kind::kHover;
  if (def.min_water_depth > 0 || (def.floater && !(def.max_water_depth > 0))) return move_kind::kNaval;
  return move_kind::kGround;
}

std::vector<std::uint64_t> unit_ids(const std::vector<std::string>& names, const GameData& data) {
  std::vector<std::uint64_t> ids;
  for (const std::string& name : names) {
    if (const auto id = data.unit_id(name)) ids.push_back(*id);
  }
  return ids;
}

void find_script_names(UnitType& type) {
  const cob::CobProgram* script = type.script.get();
  const auto has = [&](std::string_view name) { return script != nullptr && script->function(name).has_value(); };
  const auto pick = [&](std::string classic, std::string numbered) {
    if (has(classic) || !has(numbered)) return classic;
    return numbered;
  };
  for (std::size_t slot = 0; slot < kWeaponSlots; ++slot) {
    const std::string number = std::to_string(slot + 1);
    WeaponScripts& names = type.weapon_scripts[slot];
    if (slot < kClassicSlotNames.size()) {
      const std::string_view classic = kClassicSlotNames[slot];
      names.aim = pick(fmt::format("Aim{}", classic), "AimWeapon" + number);
      names.aim_from = pick(fmt::format("AimFrom{}", classic), "AimFromWeapon" + number);
      names.query = pick(fmt::format("Query{}", classic), "QueryWeapon" + number);
      names.fire = pick(fmt::format("Fire{}", classic), "FireWeapon" + number);
    } else {
      names = {"AimWeapon" + number, "AimFromWeapon" + number, "QueryWeapon" + number, "FireWeapon" + number};
    }
  }
  for (std::size_t i = 0; i < type.has_move_rate.size(); ++i) type.has_move_rate[i] = has(fmt::format("MoveRate{}", i));
  type.has_set_speed = has("SetSpeed");
  type.has_set_direction = has("SetDirection");
  type.has_set_max_reload_time = has("SetMaxReloadTime");
  type.has_rock_unit = has("RockUnit");
  type.has_set_sfx_occupy = has("SetSFXoccupy");
  type.has_target_cleared = has("TargetCleared");
  type.has_query_nano_piece = has("QueryNanoPiece");
  type.has_set_enhancement = has("SetEnhancement");
  type.has_set_toggle = has("SetToggle");
}

void convert_values(const UnitDef& def, UnitType& type) {
  type.max_health = real(def.max_damage);
  type.max_speed = real(def.max_velocity);
  type.acceleration = real(std::fmax(def.acceleration, kMinAcceleration));
  type.brake_rate = real(std::fmax(def.brake_rate, kMinBrakeRate));
  type.cruise_height = real(def.cruise_alt);
  const std::int32_t turn = zarn_base::saturate_cast<std::int32_t>(std::fmax(def.turn_rate, kMinTurnRate));
  type.turn_rate = static_cast<std::uint32_t>(std::min(turn, kMaxTurnRate));
  type.waterline = type.kind == move_kind::kNaval ? real(std::fmax(def.water_line, 0.0)) : Fx();
  // A structure standing on the sea floor.
  type.submerged = type.kind == move_kind::kStructure && !(def.max_velocity > 0) && def.min_water_depth > 0 &&
                   !def.floater && !(def.water_line > 0);
  type.build_time = real(def.build_time);
  type.build_cost = convert::build_cost(def.build_time);
  type.metal_cost = real(def.build_cost_metal);
  type.energy_cost = real(def.build_cost_energy);
  type.work_per_tick = convert::per_tick(def.worker_time);
  type.work_rate = std::max(real(def.worker_time), Fx());
  type.build_range = real(std::fmax(def.build_distance, kMinBuildRange));
  type.sight_range = real(def.sight_distance);
  type.radar_range = real(def.radar_distance);
  type.energy_make = convert::per_tick(def.energy_make);
  type.metal_make = convert::per_tick(def.metal_make);
  type.energy_use = convert::per_tick(def.energy_use);
  type.extraction = real(def.extracts_metal);
  type.metal_maker = convert::per_tick(def.makes_metal);
  type.energy_storage = real(def.energy_storage);
  type.metal_storage = real(def.metal_storage);
  type.wind_make = real(def.wind_generator);
  type.tidal_make = real(def.tidal_generator);
  type.hover_attack = def.hover_attack;
  type.needs_geo = def.yard_map.find_first_of("Gg") != std::string::npos;
}

void compile_targets(const UnitDef& def, const CategoryNumbers& numbers, UnitType& type) {
  type.categories = token_set(numbers, def.category);
  type.bad_targets = token_set(numbers, target_tags(type.name, def.bad_target_category));
  for (std::size_t slot = 0; slot < kWeaponSlots; ++slot) {
    const std::string& own = def.bad_target_categories[slot];
    // Only a text with a word in it counts as the slot's own.
    type.own_bad_targets[slot] = !split_tokens(own).empty();
    type.weapon_bad_targets[slot] =
        token_set(numbers, target_tags(type.name, type.own_bad_targets[slot] ? own : def.bad_target_category));
    if (def.only_target_categories[slot]) type.only_targets[slot] = token_set(numbers, *def.only_target_categories[slot]);
  }
  type.no_chase = token_set(numbers, target_tags(type.name, def.no_chase_category));
}

std::uint32_t transport_capacity(const UnitDef& def, const UnitType& type) {
  if (type.slots.empty()) {
    if (def.transport_capacity == 0) return 0;
    return def.can_fly ? 1 : def.transport_capacity;
  }
  std::vector<std::uint8_t> occupied;
  while (const auto slot = sim::transport::slot_for(type.slots, occupied, 1)) occupied.push_back(*slot);
  return static_cast<std::uint32_t>(occupied.size());
}

std::optional<Toggle> toggle_weapons(const UnitDef& def, const GameData& data, bool& stockpile) {
  if (!def.toggle) return std::nullopt;
  Toggle toggle;
  bool overrides = false;
  for (std::size_t slot = 0; slot < kWeaponSlots; ++slot) {
    const auto& name = def.toggle->weapons[slot];
    if (!name) continue;
    if (name->empty()) {
      toggle.weapons[slot] = WeaponSlot();
    } else if (const auto id = data.weapon_id(*name)) {
      toggle.weapons[slot] = WeaponSlot(*id);
      stockpile = stockpile || is_stockpile(WeaponSlot(*id), data);
    } else {
      continue;  // an unknown weapon changes nothing
    }
    overrides = true;
  }
  if (!overrides) return std::nullopt;
  return toggle;
}

// Per model piece, the first script piece the program maps to it.
void map_script_pieces(UnitType& type) {
  const std::size_t pieces = type.model->pieces.size();
  type.piece_scripts.resize(pieces);
  if (!type.script) return;
  const auto& piece_map = type.script->piece_map;
  for (std::size_t i = 0; i < pieces; ++i) {
    const auto found = std::find(piece_map.begin(), piece_map.end(), std::optional<std::uint64_t>(i));
    if (found != piece_map.end()) type.piece_scripts[i] = static_cast<std::uint64_t>(found - piece_map.begin());
  }
}

void compile_body(const UnitDef& def, const GameData& data,
                  const std::unordered_map<std::string, std::uint64_t>& move_class_by_name, UnitType& type) {
  type.kind = movement_kind(def);
  type.footprint = {std::clamp<std::uint32_t>(def.footprint_x, 1, kMaxFootprint),
                    std::clamp<std::uint32_t>(def.footprint_z, 1, kMaxFootprint)};
  const std::uint32_t larger_side = std::max(type.footprint[0], type.footprint[1]);
  type.radius = Fx::from_raw(std::int64_t{larger_side} << kRadiusShiftPerCell);
  const auto [width, depth] = type.footprint;
  if (def.malformed) {
    type.yard_closed.assign(std::size_t{width} * depth, 0);
    type.yard_open = type.yard_closed;
  } else {
    type.yard_closed = yard_blocking(def.yard_map, width, depth, false);
    type.yard_open = yard_blocking(def.yard_map, width, depth, true);
  }
  for (std::size_t slot = 0; slot < kWeaponSlots; ++slot) {
    if (def.weapons[slot]) type.weapons[slot] = data.weapon_id(*def.weapons[slot]);
  }
  if (const auto found = move_class_by_name.find(def.movement_class); found != move_class_by_name.end()) {
    type.move_class = found->second;
  }
  const bool walker_class = def.ted_class == "KBOT" || def.ted_class == "COMMANDER" || def.has_category("KBOT") ||
                            (type.move_class && data.move_classes[*type.move_class].max_slope >= kClimbsAnySlope);
  type.stays_level =
      type.kind == move_kind::kGround && type.model->height.raw() >= kTallWalkerHeightRaw && walker_class;
}

void compile_building(const UnitDef& def, const GameData& data, UnitType& type) {
  const ModelDef& model = *type.model;
  if (def.worker_time > 0) {
    type.menu_builds = unit_ids(def.build_options, data);
    type.builds = type.menu_builds;
    const auto extra = unit_ids(def.build_options_extra, data);
    type.builds.insert(type.builds.end(), extra.begin(), extra.end());
    type.builder = def.builder || !type.builds.empty();
    type.factory = type.builder && !type.builds.empty() && (type.kind == move_kind::kStructure || def.mobile_factory);
  }
  type.enhancements = compile_enhancements(def, data, model, type.enhancement_groups);
  type.drones = compile_drones(def.drones, data, def, model);
  if (type.factory && type.kind != move_kind::kStructure) {
    type.mobile_factory = true;
    type.build_piece = piece_named(model, def.build_piece);
    if (!type.build_piece && !model.pieces.empty()) type.build_piece = 0;
  }
}

void compile_abilities(const UnitDef& def, const GameData& data, UnitType& type) {
  if (def.teleport) type.teleport = convert::teleport(*def.teleport);
  if (def.heal_time > 0) {
    const auto ticks = zarn_base::saturate_cast<std::uint64_t>(std::round(def.heal_time * convert::kTicksPerSecond));
    type.heal_ticks = std::max<std::uint64_t>(ticks, 1);
  }
  if (def.build_heading) type.build_heading = convert::heading(*def.build_heading);
  type.toggle_weapons = toggle_weapons(def, data, type.toggle_stockpile);
  if (def.remote_view_radius > 0) {
    type.remote_view = RemoteView{real(def.remote_view_radius), convert::per_tick(def.remote_view_energy)};
  }
  if (def.regen_aura_radius > 0 && (def.regen_aura_rate > 0 || def.regen_aura_share > 0)) {
    type.regen_aura = RegenAura{real(def.regen_aura_radius), real(def.regen_aura_rate), real(def.regen_aura_share)};
  }
  type.shield = Shield::of(def.shield);
  type.jam_ranges = {convert::sense_range(def.radar_jam_distance), convert::sense_range(def.sonar_jam_distance)};
  type.stealth_ranges = {convert::sense_range(def.radar_stealth_field), convert::sense_range(def.sonar_stealth_field)};
}

// The files are read first, in a fixed order (the model, then the script candidates); the rest
// depends on the definition and the game data alone.
UnitType compile_one(const UnitDef& def, std::uint64_t index, const GameData& data, const CategoryNumbers& numbers,
                     const std::unordered_map<std::string, std::uint64_t>& move_class_by_name, const FileReader& read,
                     ModelCache& models) {
  UnitType type;
  type.index = index;
  type.name = def.unit_name;
  type.model = load_model(def, read, models);
  type.script = load_script(def, *type.model, read);
  map_script_pieces(type);
  compile_body(def, data, move_class_by_name, type);
  compile_building(def, data, type);
  type.slots = sim::transport::compile_slots(def, *type.model, type.kind);
  find_script_names(type);
  convert_values(def, type);
  type.stockpile = std::any_of(type.weapons.begin(), type.weapons.end(),
                               [&](const WeaponSlot& weapon) { return is_stockpile(weapon, data); });
  compile_targets(def, numbers, type);
  type.capacity = transport_capacity(def, type);
  type.transport_size = def.transport_size;
  type.transport_class = std::max<std::uint32_t>(def.transport_class, 1);
  type.adjacency_size = def.adjacency_size;
  if (const auto target = data.unit_id(def.upgrades_to); target && *target != index) type.upgrades_to = *target;
  if (type.factory) type.exits = compile_exits(def.exits);
  type.adjacency = compile_adjacency(def.adjacency, numbers);
  compile_abilities(def, data, type);
  type.def = def;
  return type;
}

// The types a side can ever field: those reachable from the sides' commanders through build
// lists, upgrades and enhancements' build lists; every type when no commander is known.
std::vector<bool> fielded_types(const UnitTypes& compiled, const GameData& data) {
  const std::size_t count = compiled.types.size();
  std::vector<std::uint64_t> pending;
  for (const auto& side : data.sides) {
    if (const auto id = data.unit_id(side.commander); id && *id < count) pending.push_back(*id);
  }
  if (pending.empty()) return std::vector<bool>(count, true);
  std::vector<bool> fielded(count, false);
  const auto visit = [&](std::uint64_t id) {
    if (id < count && !fielded[id]) {
      fielded[id] = true;
      pending.push_back(id);
    }
  };
  std::vector<std::uint64_t> roots;
  roots.swap(pending);
  for (const std::uint64_t root : roots) visit(root);
  while (!pending.empty()) {
    const UnitType& type = compiled.types[pending.back()];
    pending.pop_back();
    for (const std::uint64_t id : type.builds) visit(id);
    if (type.upgrades_to) visit(*type.upgrades_to);
    for (const Enhancement& enhancement : type.enhancements) {
      for (const std::uint64_t id : enhancement.builds) visit(id);
    }
  }
  return fielded;
}

// Clears the weapon bad-target sets that name every unit the weapon could hit: such a weapon would
// never fire, which no mod means.
void lift_total_bad_targets(UnitTypes& compiled, const GameData& data) {
  const std::vector<bool> fielded = fielded_types(compiled, data);
  std::vector<std::pair<std::uint64_t, std::size_t>> lifted;
  for (const UnitType& type : compiled.types) {
    for (std::size_t slot = 0; slot < kWeaponSlots; ++slot) {
      const TokenSet& bad = type.weapon_bad_targets[slot];
      const WeaponSlot& weapon = type.weapons[slot];
      if (!weapon || *weapon >= data.weapons.size() || bad.empty()) continue;
      const bool air = hits_air(data.weapons[*weapon]);
      const bool surface = hits_surface(data.weapons[*weapon]);
      if (!air && !surface) continue;
      bool some_target = false;
      for (std::size_t u = 0; u < compiled.types.size() && !some_target; ++u) {
        const UnitType& target = compiled.types[u];
        const bool reachable = target.kind == move_kind::kAircraft ? air : surface;
        some_target = fielded[u] && reachable && !target.categories.intersects(bad);
      }
      if (!some_target) lifted.emplace_back(type.index, slot);
    }
  }
  if (lifted.empty()) return;
  const auto logger = zarn_base::log::logger(kLogTarget);
  if (logger->should_log(spdlog::level::info)) {
    std::string pairs;
    for (const auto& [index, slot] : lifted) {
      if (!pairs.empty()) pairs += ", ";
      pairs += fmt::format("{} {}", compiled.types[index].name, slot + 1);
    }
    logger->info("{} weapons' bad targets are every unit they could hit: lifted ({})", lifted.size(), pairs);
  }
  for (const auto& [index, slot] : lifted) compiled.types[index].weapon_bad_targets[slot] = TokenSet();
}

// The reach of a body: three quarters of max(8.0, radius, half the model's height of at least 8.0).
Fx body_reach_of(const UnitType& type) {
  const std::int64_t half_height = std::max(type.model->height.raw(), kMinBodySizeRaw) / 2;
  const std::int64_t size = std::max({kMinBodySizeRaw, type.radius.raw(), half_height});
  if (size > kLargestScalableBodyRaw) return Fx::from_raw(kLargestBodyReachRaw);
  return Fx::from_raw((size * 3) >> 2);
}

void summarise(UnitTypes& compiled) {
  for (const UnitType& type : compiled.types) {
    if (type.def.is_air_base) {
      compiled.pad_reach = std::max(compiled.pad_reach, type.radius + Fx::from_raw(kPadReachRaw));
    }
    compiled.body_reach = std::max(compiled.body_reach, body_reach_of(type));
    compiled.max_radius = std::max(compiled.max_radius, type.radius);
    compiled.any_heals = compiled.any_heals || type.heal_ticks > 0;
    compiled.any_adjacency = compiled.any_adjacency || !type.adjacency.empty();
    compiled.any_regen_aura = compiled.any_regen_aura || type.regen_aura.has_value();
    compiled.any_shield = compiled.any_shield || type.shield.has_value();
    compiled.any_drones = compiled.any_drones || !type.drones.empty();
    for (const Enhancement& e : type.enhancements) {
      compiled.any_heals = compiled.any_heals || e.heal_rate > Fx();
      compiled.any_regen_aura = compiled.any_regen_aura || e.regen_aura.has_value();
      compiled.any_shield = compiled.any_shield || e.shield.has_value();
      compiled.any_drones = compiled.any_drones || !e.drones.empty();
    }
  }
}

}  // namespace

UnitTypes UnitTypes::compile(const GameData& data, const FileReader& read) {
  UnitTypes compiled;
  compiled.category_numbers = defs::category_numbers(data.units);
  if (compiled.category_numbers.size() > TokenSet::kCapacity) {
    zarn_base::log::logger(kLogTarget)
        ->warn("the units name {} category tokens; only the first {} count for targeting (BadTargetCategory)",
               compiled.category_numbers.size(), TokenSet::kCapacity);
  }
  std::unordered_map<std::string, std::uint64_t> move_class_by_name;  // the first class of a name
  for (std::size_t i = 0; i < data.move_classes.size(); ++i) move_class_by_name.try_emplace(data.move_classes[i].name, i);

  ModelCache models;
  compiled.types.reserve(data.units.size());
  for (std::size_t i = 0; i < data.units.size(); ++i) {
    compiled.types.push_back(
        compile_one(data.units[i], i, data, compiled.category_numbers, move_class_by_name, read, models));
  }
  lift_total_bad_targets(compiled, data);
  for (const UnitType& type : compiled.types) compiled.names.insert_or_assign(type.name, type.index);
  summarise(compiled);
  return compiled;
}

std::optional<std::uint64_t> UnitTypes::id(std::string_view name) const {
  if (names.empty()) return std::nullopt;
  const auto found = names.find(zarn_base::ascii_upper(name));
  if (found == names.end()) return std::nullopt;
  return found->second;
}

bool UnitTypes::makes_units(const UnitType& type) const {
  return type.factory && std::any_of(type.builds.begin(), type.builds.end(), [&](std::uint64_t id) {
           return id < types.size() && types[id].kind != move_kind::kStructure;
         });
}

std::vector<std::uint64_t> UnitTypes::upgrade_chain(std::uint64_t start) const {
  std::vector<std::uint64_t> chain;
  if (start >= types.size()) return chain;
  std::optional<std::uint64_t> next = types[start].upgrades_to;
  while (next && *next != start && *next < types.size() &&
         std::find(chain.begin(), chain.end(), *next) == chain.end()) {
    chain.push_back(*next);
    next = types[*next].upgrades_to;
  }
  return chain;
}

Landing UnitType::landing() const {
  Landing landing;
  // Only amphibious aircraft set down on water, as deep as their own max water depth.
  if (def.amphibious) {
    landing.can_float = true;
    landing.max_float_depth = zarn_base::saturate_cast<std::int64_t>(clamp_real(def.max_water_depth, 0.0, 255.0));
  }
  landing.footprint_x = footprint[0];
  landing.footprint_z = footprint[1];
  landing.clearance = std::clamp<std::int64_t>(model ? model->radius.raw() >> fixed::kFxFractionBits : 0, 0, 96);
  landing.max_slope = zarn_base::saturate_cast<std::int64_t>(clamp_real(def.max_slope, 0.0, 255.0));
  return landing;
}

bool UnitType::is_plane() const {
  return kind == move_kind::kAircraft && !hover_attack &&
         std::any_of(weapons.begin(), weapons.end(), [](const WeaponSlot& weapon) { return weapon.has_value(); });
}

bool UnitType::is_plant() const { return factory && zarn_base::ascii_iequals(def.ted_class, "plant"); }

bool UnitType::can_carry(const UnitType& passenger) const {
  if (capacity == 0) return false;
  if (passenger.kind != move_kind::kGround && passenger.kind != move_kind::kHover) return false;
  const auto size_limit = static_cast<std::int32_t>(transport_size);
  if (size_limit > 0) {
    const std::uint64_t larger_side = std::max(passenger.footprint[0], passenger.footprint[1]);
    if (larger_side > 2 * static_cast<std::uint64_t>(size_limit)) return false;
  }
  if (slots.empty()) return true;
  return std::any_of(slots.begin(), slots.end(), [&](const sim::transport::Slot& slot) {
    return slot.size >= 0 && static_cast<std::uint32_t>(slot.size) >= passenger.transport_class;
  });
}

}  // namespace zarn_sim::defs
