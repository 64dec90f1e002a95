// What the AI derives from each unit type, one `UnitInfo` per type in type order: its role, its
// domain, its tier and the figures its planners compare (cost, strength, damage rates, ranges,
// economy), plus the marks that need the whole list. Derived once per AI at battle start; plain
// values, pure functions of the simulation's unit and weapon types.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/unit_types.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_ai::info {

// What a unit type is for the AI, one byte.
enum class Role : std::uint8_t {
  Extractor = 0,
  Generator = 1,
  MetalMaker = 2,
  Factory = 3,
  Defence = 4,
  AirDefence = 5,
  Silo = 6,
  AntiMissile = 7,
  Storage = 8,
  Constructor = 9,
  Combat = 10,
  AntiAir = 11,
  Other = 12,
};
inline constexpr std::size_t kRoles = 13;

// Where a unit type moves: its mobility kind, except that a factory takes the kind of most of its
// products. `Amphibious` is the hover kind.
enum class Domain : std::uint8_t { Structure = 0, Land = 1, Amphibious = 2, Sea = 3, Air = 4 };

struct UnitInfo {
  std::optional<zarn_sim::fixed::Fx> missile_cover;      // radius its missile interceptors cover
  std::optional<zarn_sim::world::MoveSpec> move_key;     // none for structures and aircraft
  std::uint64_t cost = 1;           // max(1, whole(metal + energy / 60))
  std::uint64_t strength = 1;       // combat value: `cost`, or less for a commander
  std::uint64_t ground_rate = 0;    // ground damage per 300 ticks
  std::uint64_t air_rate = 0;       // air damage per 300 ticks
  std::uint64_t durability = 1;     // whole health plus a bubble-less shield's power
  std::uint64_t ground_range = 0;   // whole units
  std::uint64_t air_range = 0;      // whole units
  std::uint64_t min_range = 0;      // shortest minimum range of the ground weapons, whole units
  std::uint64_t shield_power = 0;
  std::uint64_t shield_radius = 0;
  std::uint64_t shield_upkeep = 0;  // energy a second
  std::uint64_t threat = 0;
  std::uint64_t efficiency = 0;
  std::int64_t energy_net = 0;      // (made - used) a second, raw Fx
  std::int64_t metal_made = 0;      // metal makers: a second, raw Fx
  std::int64_t energy_drawn = 0;    // metal makers: a second, raw Fx
  std::uint64_t missile_range = 0;
  std::uint64_t missile_metal = 0;
  std::uint64_t missile_energy = 0;
  std::uint64_t stockpile_rate = 0;  // energy a second building up missiles
  std::int64_t build_power = 0;      // a second, raw Fx
  std::int64_t speed = 0;            // a tick, raw Fx
  std::uint64_t firing_energy = 0;   // energy a second of its other weapons
  std::uint32_t intercepts = 0;
  std::uint32_t silo_kind = 0;       // bit 0: strategic
  std::uint32_t capacity = 0;
  bool land_placeable = false;
  bool commander = false;
  bool builds_extractors = false;
  bool builds_generators = false;
  bool builds_factories = false;
  bool artillery = false;
  bool bomber = false;
  bool gunship = false;
  bool notair_plane = false;
  bool ready_interceptor = false;
  bool experimental = false;
  bool project = false;
  bool producer = false;
  bool long_gun = false;
  bool builds_experimentals = false;
  bool makes_experimental_builders = false;
  bool toward_experimentals = false;
  bool builds_strategic_silo = false;
  Domain domain = Domain::Structure;
  Role role = Role::Other;
  std::uint8_t tier = 1;

  friend bool operator==(const UnitInfo&, const UnitInfo&) = default;
};

// One record per unit type in type order, every mark false.
std::vector<UnitInfo> classify(const zarn_sim::sim::Sim& sim);
Role basic_role(const zarn_sim::sim::Sim& sim, const zarn_sim::defs::UnitType& type);
// 1 ... 3 from the words "LEVELn" and "LEVn" (any case, n 1 ... 5, an optional plus sign before n)
// of the type's category text.
std::uint8_t tech_level(const zarn_sim::defs::UnitType& type);
// Whether the bad-target categories of the type's weapons include "NOTAIR".
bool prefers_air(const zarn_sim::sim::Sim& sim, const zarn_sim::defs::UnitType& type);
// Tier-1 economy builders that build all an advanced builder builds count as tier 3; builders of
// strategic silos are marked.
void mark_constructors(const zarn_sim::sim::Sim& sim, std::vector<UnitInfo>& list);
// The marks of the way to experimental units: their builders, the factories of those builders,
// and the builders of those factories.
void mark_experimental_tree(const zarn_sim::sim::Sim& sim, std::vector<UnitInfo>& list);

}  // namespace zarn_ai::info
