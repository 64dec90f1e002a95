#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

// A 64-bit finaliser (splitmix64): the same on every machine, no seed.
std::uint64_t mix(std::uint64_t value) noexcept {
  value += 0x9E3779B97F4A7C15ULL;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
  return value ^ (value >> 31);
}

}  // namespace

std::size_t KeyHash::operator()(const unit::UnitId& key) const noexcept {
  return static_cast<std::size_t>(mix((std::uint64_t{key.generation} << 32) | key.slot));
}

std::size_t KeyHash::operator()(std::uint64_t key) const noexcept { return static_cast<std::size_t>(mix(key)); }

namespace detail {

SimFields::SimFields(std::shared_ptr<const defs::UnitTypes> unit_types_in,
                     std::shared_ptr<const defs::WeaponTypes> weapon_types_in,
                     std::shared_ptr<const zarn_data::GameData> data_in, world::World world_in)
    : unit_types(std::move(unit_types_in)),
      weapon_types(std::move(weapon_types_in)),
      data(std::move(data_in)),
      world(std::move(world_in)),
      feature_grid(features::FeatureGrid::for_map(world.width(), world.height())),
      unit_grid(world.width(), world.height()),
      rng(Pcg32::seeded(0)),
      pathfinder(world.width(), world.height()),
      vision(vision::Vision::empty(world.width(), world.height(), 0)) {
  if (unit_types) {
    const std::span<const zarn_data::MoveClass> classes =
        data ? std::span<const zarn_data::MoveClass>(data->move_classes) : std::span<const zarn_data::MoveClass>();
    move_specs.reserve(unit_types->types.size());
    for (const auto& type : unit_types->types) move_specs.push_back(world::MoveSpec::for_type(type, classes));
  }
}

}  // namespace detail

Sim::Sim(std::shared_ptr<const defs::UnitTypes> unit_types, std::shared_ptr<const defs::WeaponTypes> weapon_types,
         std::shared_ptr<const zarn_data::GameData> data, world::World world)
    : detail::SimFields(std::move(unit_types), std::move(weapon_types), std::move(data), std::move(world)) {}

Sim Sim::clone() const {
  const bool pooled = parallel && slots.units.size() >= kPooledCloneSlots;
  return Sim(static_cast<const detail::SimFields&>(*this), slots.copy(pooled));
}

void Sim::release_slot(std::uint32_t slot) {
  const std::optional<std::uint8_t> owner = slots.release(slot);
  if (owner && *owner < players.size() && players[*owner].unit_count > 0) players[*owner].unit_count -= 1;
}

std::optional<std::uint8_t> Sim::team_of(std::uint8_t player) const noexcept {
  if (player >= players.size()) return std::nullopt;
  return players[player].team;
}

bool Sim::allies(std::uint8_t a, std::uint8_t b) const noexcept {
  if (a == b) return true;
  const auto team_a = team_of(a);
  const auto team_b = team_of(b);
  return team_a && team_b && *team_a == *team_b;
}

}  // namespace zarn_sim::sim
