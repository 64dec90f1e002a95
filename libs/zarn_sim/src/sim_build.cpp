#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "sim_internal.hpp"
#include "zarn_base/log.hpp"
#include "zarn_base/numeric.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

using zarn_base::saturate_cast;

constexpr double kTicksSquaredPerSecondSquared = 900.0;  // 30 ticks a second, squared
constexpr double kWindPercent = 100.0;

// The larger of two reals; a side that is not a number loses.
double larger(double a, double b) noexcept {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

std::uint64_t cell_count(const zarn_formats::tnt::TntMap& map) noexcept {
  return std::uint64_t{map.width} * map.height;
}

[[noreturn]] void refuse(const SetupError& error) {
  zarn_base::log::logger("zarn_sim::sim")->critical("{}", error.message);
  std::abort();
}

// Raises every metal-map cell of the footprint at (x, z) that lies on the map to at least `metal`.
void raise_metal(world::World& world, std::uint32_t x, std::uint32_t z, std::uint32_t fx, std::uint32_t fz,
                 std::uint32_t metal) {
  const std::uint64_t x_end = std::min<std::uint64_t>(std::uint64_t{x} + fx, world.width());
  const std::uint64_t z_end = std::min<std::uint64_t>(std::uint64_t{z} + fz, world.height());
  for (std::uint64_t row = z; row < z_end; ++row) {
    for (std::uint64_t column = x; column < x_end; ++column) {
      std::uint32_t& cell = world.ore[world.index(static_cast<std::int64_t>(column), static_cast<std::int64_t>(row))];
      cell = std::max(cell, metal);
    }
  }
}

// The map's features: metal patches raise the metal map, blocking features take their cells,
// vents are marked, and every known feature joins the list.
void place_map_features(Sim& sim, const zarn_formats::tnt::TntMap& map) {
  const zarn_data::GameData& data = *sim.data;
  if (map.width == 0) return;
  for (std::size_t i = 0; i < map.features.size(); ++i) {
    const std::uint16_t spot = map.features[i];
    if (spot >= map.feature_names.size()) continue;
    const std::optional<std::size_t> kind = data.feature_id(map.feature_names[spot]);
    if (!kind || *kind >= data.features.size()) continue;
    const zarn_data::feature::FeatureDef& def = data.features[*kind];
    const auto x = static_cast<std::uint32_t>(i % map.width);
    const auto z = static_cast<std::uint32_t>(i / map.width);
    const std::int32_t x0 = detail::side(x);
    const std::int32_t z0 = detail::side(z);
    const std::int32_t fx = detail::side(def.footprint_x);
    const std::int32_t fz = detail::side(def.footprint_z);
    if (detail::marks_metal(def)) {
      if (def.footprint_x >= 1 && def.footprint_z >= 1) {
        raise_metal(sim.world, x, z, def.footprint_x, def.footprint_z, saturate_cast<std::uint32_t>(def.metal));
      }
    } else if (def.blocking && !def.geothermal) {
      sim.world.occupy(world::OccupantKind::Feature, static_cast<std::uint32_t>(sim.features.size()), x0, z0, fx, fz);
    }
    if (def.geothermal) sim.world.mark_geo(x0, z0, fx, fz);
    Feature feature;
    feature.kind = *kind;
    feature.cell = {x0, z0};
    const Fx px = Fx::from_int(std::int64_t{def.footprint_x} * 8 + std::int64_t{x} * 16);
    const Fx pz = Fx::from_int(std::int64_t{def.footprint_z} * 8 + std::int64_t{z} * 16);
    feature.position = {px, sim.world.height_at(px, pz), pz};
    feature.health = detail::feature_health(def.damage);
    sim.features.push_back(feature);
  }
}

// Which unit type each corpse feature came from (the first in type order), and every feature type
// a corpse of a unit with a metal cost turns into, through any chain of destroyed forms.
void find_wrecks(Sim& sim) {
  const zarn_data::GameData& data = *sim.data;
  const auto corpse_of = [&data](const defs::UnitType& type) -> std::optional<std::size_t> {
    const std::optional<std::size_t> kind = data.feature_id(type.def.corpse);
    if (!kind || *kind >= data.features.size()) return std::nullopt;
    return kind;
  };
  std::vector<std::uint64_t> stack;
  for (std::size_t index = 0; index < sim.unit_types->types.size(); ++index) {
    const defs::UnitType& type = sim.unit_types->types[index];
    const std::optional<std::size_t> corpse = corpse_of(type);
    if (!corpse) continue;
    sim.wreck_units.try_emplace(*corpse, index);
    if (type.metal_cost > Fx()) stack.push_back(*corpse);
  }
  sim.wreck_kinds.assign(data.features.size(), false);
  // Each kind is expanded once, so chains that loop end.
  while (!stack.empty()) {
    const std::uint64_t kind = stack.back();
    stack.pop_back();
    if (sim.wreck_kinds[kind]) continue;
    sim.wreck_kinds[kind] = true;
    const std::optional<std::size_t> dead = data.feature_id(data.features[kind].feature_dead);
    if (dead && *dead < data.features.size()) stack.push_back(*dead);
  }
}

}  // namespace

std::expected<void, SetupError> Sim::check_setup(const zarn_formats::tnt::TntMap& map, std::size_t players) {
  if (players > kMaxPlayers) {
    return std::unexpected(
        SetupError{SetupError::Kind::TooManyPlayers, fmt::format("{} players: a game holds at most 64", players)});
  }
  if (cell_count(map) > kMaxMapCells) {
    return std::unexpected(
        SetupError{SetupError::Kind::MapTooLarge,
                   fmt::format("a map of {} x {} cells is more than routes can be found on", map.width, map.height)});
  }
  return {};
}

Sim Sim::create(std::shared_ptr<const defs::UnitTypes> unit_types, std::shared_ptr<const zarn_data::GameData> data,
                const zarn_formats::tnt::TntMap& map, const zarn_data::map::MapInfo& info, std::uint64_t schema,
                std::span<const unit::PlayerSetup> players, std::uint64_t seed) {
  // Both limits are checked before anything is built: the path search of a map that is too large
  // would not fit in memory.
  if (auto checked = check_setup(map, players.size()); !checked) refuse(checked.error());

  auto weapon_types = std::make_shared<const defs::WeaponTypes>(defs::WeaponTypes::compile(*data));
  Sim sim(std::move(unit_types), std::move(weapon_types), std::move(data), world::World(map));

  std::vector<world::MoveSpec> movers;
  for (std::size_t i = 0; i < sim.unit_types->types.size(); ++i) {
    const std::uint8_t kind = sim.unit_types->types[i].kind;
    if (kind >= defs::move_kind::kGround && kind <= defs::move_kind::kNaval) movers.push_back(sim.move_specs[i]);
  }
  const auto started = std::chrono::steady_clock::now();
  sim.world.prepare_all(movers);
  const auto logger = zarn_base::log::logger("zarn_sim::sim");
  if (logger->should_log(spdlog::level::info)) {
    const auto elapsed = std::chrono::steady_clock::now() - started;
    const double ms = std::max(0.0, std::chrono::duration<double, std::milli>(elapsed).count());
    logger->info("movement regions for {} unit types in {:.1f} ms", movers.size(), ms);
  }

  const std::uint32_t surface_metal =
      schema < info.schemas.size() ? saturate_cast<std::uint32_t>(info.schemas[schema].surface_metal) : 0;
  sim.world.ore_floor = surface_metal;
  for (std::uint32_t& cell : sim.world.ore) cell = std::max(cell, surface_metal);
  place_map_features(sim, map);

  if (!info.schemas.empty()) {
    const zarn_data::map::MapSchema& chosen = info.schemas[schema < info.schemas.size() ? schema : 0];
    for (const zarn_data::map::StartPosition& start : chosen.start_positions) {
      sim.start_positions.push_back({Fx::from_real(start.x), Fx(), Fx::from_real(start.z)});
    }
  }
  for (std::size_t index = 0; index < players.size(); ++index) {
    const unit::PlayerSetup& setup = players[index];
    unit::Player player;
    player.index = static_cast<std::uint8_t>(index);
    player.team = player.index;
    player.name = setup.side;
    player.start = setup.start;
    player.human = setup.human;
    player.color = setup.color;
    player.economy.metal = setup.metal;
    player.economy.energy = setup.energy;
    sim.players.push_back(std::move(player));
  }

  sim.feature_grid.sort(sim.features);
  sim.gravity = Fx::from_real(larger(info.gravity, 1.0) / kTicksSquaredPerSecondSquared);
  sim.vision = vision::Vision::empty(sim.world.width(), sim.world.height(), players.size());
  find_wrecks(sim);
  sim.wind_min = Fx::from_real(info.min_wind_speed / kWindPercent);
  sim.wind_max = Fx::from_real(larger(info.max_wind_speed, info.min_wind_speed) / kWindPercent);
  sim.seed = seed;
  sim.rng = Pcg32::seeded(seed);
  sim.tidal_strength = Fx::from_real(info.tidal_strength);
  sim.water_damage = info.water_does_damage ? Fx::from_real(larger(info.water_damage, 0.0)) : Fx();
  sim.change_wind();
  return sim;
}

}  // namespace zarn_sim::sim
