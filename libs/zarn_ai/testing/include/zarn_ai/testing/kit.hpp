// The AI test kit: small battles made in code for the AI's tests and benchmarks. A 64 x 64 square
// world (dry land in the west, deep water in the east with a shallow coast, an island out at sea),
// one code-made unit type for each role the AI tells apart, two map feature types, players on teams
// of their own, and helpers that place units, features and map signals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "zarn_ai/lib.hpp"
#include "zarn_formats/tnt.hpp"
#include "zarn_sim/signal.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace zarn_ai::testing {

// The type indices of `ai_unit_data`.
namespace kind {
inline constexpr std::uint64_t kCommander = 0;  // mobile builder, Commander
inline constexpr std::uint64_t kBuilder = 1;    // mobile builder
inline constexpr std::uint64_t kTank = 2;       // land combat unit
inline constexpr std::uint64_t kPlant = 3;      // factory of builders and tanks
inline constexpr std::uint64_t kExtractor = 4;  // metal extractor
inline constexpr std::uint64_t kSolar = 5;      // energy generator
inline constexpr std::uint64_t kTower = 6;      // defence tower
inline constexpr std::uint64_t kShip = 7;       // armed ship
inline constexpr std::uint64_t kPlane = 8;      // armed aircraft
inline constexpr std::uint64_t kCount = 9;
}  // namespace kind

// Dry land west of column 40; a shallow coast at columns 40 ... 43; deep water east of it, with an
// island at columns 50 ... 57, rows 8 ... 15.
inline constexpr std::uint32_t kWorldSquares = 64;

zarn_sim::testing::UnitData ai_unit_data();
zarn_formats::tnt::TntMap ai_map();

// A battle on `ai_map` with the types of `ai_unit_data` and `players` players, each on a team of its
// own with 1000 metal and energy in storages of 1000, the battle seeded with `seed`.
zarn_sim::sim::Sim ai_battle(std::size_t players, std::uint64_t seed = 1);

// A ground point at whole map units (x, z).
zarn_sim::fixed::FxVec3 at(std::int64_t x, std::int64_t z);

// Places a finished unit of `type` for `owner` at whole map units (x, z) on the ground; its health, build
// progress and order queue can be set on the unit answered.
zarn_sim::unit::Unit& add_unit(zarn_sim::sim::Sim& sim, std::uint64_t type, std::uint8_t owner, std::int64_t x,
                               std::int64_t z);

// Places a map signal of `player` at whole map units (x, z), placed at `time`.
void add_signal(zarn_sim::sim::Sim& sim, zarn_sim::signal::SignalKind kind, std::uint8_t player, std::int64_t x,
                std::int64_t z, std::uint64_t time);

// Places the map feature "Tree" or "Rock" (30 metal) at whole map units (x, z) and answers its
// index.
std::size_t add_feature(zarn_sim::sim::Sim& sim, std::string_view name, std::int64_t x, std::int64_t z);

// A battle of two players on `ai_map` without fog of war: player 0's Commander at (200, 200), its
// home, a builder of its own at `builder_at`, and player 1's Commander at (600, 900); the AI record
// of player 0.
struct HomeBattle {
  zarn_sim::sim::Sim sim;
  SkirmishAi ai;
  zarn_sim::unit::UnitId commander;
  zarn_sim::unit::UnitId builder;

  explicit HomeBattle(Difficulty difficulty = Difficulty::Normal, Persona persona = Persona::Balanced);
  // The same with other unit data (kept by the caller for the battle's life) and builder place.
  HomeBattle(const zarn_sim::testing::UnitData& data, std::int64_t builder_x, std::int64_t builder_z,
             Difficulty difficulty = Difficulty::Normal, Persona persona = Persona::Balanced);

  // The live unit of `id` in the battle.
  zarn_sim::unit::Unit& unit(zarn_sim::unit::UnitId id) { return *sim.unit(id); }
  const zarn_sim::unit::Unit& unit(zarn_sim::unit::UnitId id) const { return *sim.unit(id); }
};

// A `HomeBattle` with one turn's work of player 0's AI at hand: the census taken when made, and the
// turn's plan and the commands given, both empty.
struct TurnBattle : HomeBattle {
  Survey survey;
  Plan plan;
  std::vector<zarn_sim::sim::Command> commands;

  explicit TurnBattle(Difficulty difficulty = Difficulty::Normal, Persona persona = Persona::Balanced);
  TurnBattle(const zarn_sim::testing::UnitData& data, std::int64_t builder_x, std::int64_t builder_z,
             Difficulty difficulty = Difficulty::Normal, Persona persona = Persona::Balanced);
};

// The team byte of each player, in player order.
void set_teams(zarn_sim::sim::Sim& sim, std::initializer_list<std::uint8_t> teams);

}  // namespace zarn_ai::testing
