// The tiny battle: a flat 64 x 64 map (or larger) with a metal spot, a rock and a wreck, 2 to 4 players on two
// teams (even players on team 0, odd on team 1), and for player 0 one unit of each kind the battle
// controller's rules tell apart, wrapped in a `Game` whose set-up makes player 0 the local player.
// For the battle-control and HUD tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zarn_game/game.hpp"

namespace zarn_solvane::testing {

// Unit type indices of the tiny battle, in the order its definitions are written.
enum TinyType : std::uint64_t {
  kCommander,
  kConstructor,
  kFactory,
  kTank,
  kBomber,
  kFighter,
  kTransport,
  kExtractor,
  kCloaker,
  kPlant,  // an on/off energy plant
  kRadar,  // upgrades into kRadarTower
  kRadarTower,
  kAirPad,         // an air repair pad
  kTwinExtractor,  // extracts as much as kExtractor; the commander builds both
  kTidal,          // stands in water only
  kGeo,            // stands on a vent only, and on gentle slopes
  kTinyTypes,
};

struct TinyBattle {
  game::Game game;
  // The units placed for player 0, one per type, by type index.
  std::vector<zarn_sim::unit::UnitId> units;
  // One commander for each other player.
  std::vector<zarn_sim::unit::UnitId> rivals;
  // Feature indices of the metal spot, the rock and the wreck.
  std::size_t metal_spot = 0;
  std::size_t rock = 0;
  std::size_t wreck = 0;
};

// With `local` none the viewer is a spectator; `map_cells` is the side of the square map.
TinyBattle tiny_battle(std::size_t players = 2, std::optional<std::uint8_t> local = 0, std::uint32_t map_cells = 64);

// Fills the scene's drawn units: every unit drawn where it stands.
void draw_all(game::Game& game);

}  // namespace zarn_solvane::testing
