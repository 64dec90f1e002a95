#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "zarn_ai/checked.hpp"
#include "zarn_ai/lib.hpp"
#include "zarn_ai/testing/kit.hpp"

namespace {

using zarn_ai::Difficulty;
using zarn_ai::Persona;
using zarn_ai::SkirmishAi;
using zarn_ai::testing::add_unit;
using zarn_ai::testing::at;
using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
namespace kind = zarn_ai::testing::kind;

SkirmishAi build(const zarn_sim::sim::Sim& sim, std::uint8_t player = 0) {
  return SkirmishAi::with_persona(player, sim, Difficulty::Normal, Persona::Tech);
}

TEST(RecordTest, LonePlayerWithoutUnitsGetsTheEmptyRecord) {
  zarn_sim::sim::Sim sim = zarn_ai::testing::ai_battle(1);
  sim.wind_speed = Fx::from_int(9);
  const SkirmishAi ai = build(sim);
  EXPECT_EQ(ai.player, 0);
  EXPECT_EQ(ai.persona, Persona::Tech);
  EXPECT_EQ(ai.tuning, zarn_ai::tuning_for(Difficulty::Normal, Persona::Tech));
  EXPECT_EQ(ai.home, FxVec3{});
  EXPECT_EQ(ai.rally_point, FxVec3{});
  EXPECT_TRUE(ai.enemy_starts.empty());
  EXPECT_TRUE(ai.start_marks.empty());
  EXPECT_EQ(ai.reaches_enemy, std::vector<bool>(kind::kCount, true));
  EXPECT_EQ(ai.type_reach, std::vector<std::uint8_t>(kind::kCount, 2));
  EXPECT_FALSE(ai.no_land_route);
  // A world 64 squares across: 64 / 16 + 1 cells each way, every grid alike.
  EXPECT_EQ(ai.ground_threat.cols, 5u);
  EXPECT_EQ(ai.ground_threat.rows, 5u);
  EXPECT_EQ(ai.ground_threat.cells, std::vector<std::uint64_t>(25, 0));
  for (const auto* grid : {&ai.air_threat, &ai.own_structures, &ai.allied_structures, &ai.air_cover}) {
    EXPECT_EQ(*grid, ai.ground_threat);
  }
  EXPECT_EQ(ai.energy_fill, Fx::from_real(0.5));
  EXPECT_EQ(ai.metal_fill, Fx::from_real(0.5));
  EXPECT_EQ(ai.wind, Fx::from_int(9));
  EXPECT_EQ(ai.defend_request.state, 2);
  EXPECT_EQ(ai.attack_request.state, 2);
  EXPECT_EQ(zarn_ai::map::Grid::sized(65, 15).cols, 5u);
  EXPECT_EQ(zarn_ai::map::Grid::sized(15, 80).rows, 6u);
}

TEST(RecordTest, HomeIsTheCommanderElseTheStructuresElseAllUnits) {
  struct Placed {
    std::uint64_t type;
    std::uint8_t owner;
    std::int64_t x, z;
  };
  struct Case {
    std::vector<Placed> units;
    FxVec3 home;
  };
  const Case cases[] = {
      // The first Commander in slot order, height and all.
      {{{kind::kTank, 0, 10, 10}, {kind::kCommander, 0, 300, 200}, {kind::kCommander, 0, 500, 500}},
       at(300, 200) + FxVec3{Fx(), Fx::from_int(40), Fx()}},
      // Another player's Commander does not count; the structures' average, height 0.
      {{{kind::kCommander, 1, 50, 50}, {kind::kSolar, 0, 100, 100}, {kind::kTower, 0, 201, 301}, {kind::kTank, 0, 900, 900}},
       at(150, 200) + FxVec3{Fx::from_real(0.5), Fx(), Fx::from_real(0.5)}},
      // No structure: every own unit's average.
      {{{kind::kTank, 0, 100, 100}, {kind::kPlane, 0, 300, 400}}, at(200, 250)},
  };
  for (const Case& c : cases) {
    zarn_sim::sim::Sim sim = zarn_ai::testing::ai_battle(2);
    for (const Placed& p : c.units) {
      add_unit(sim, p.type, p.owner, p.x, p.z).position.y = Fx::from_int(40);
    }
    const SkirmishAi ai = build(sim);
    EXPECT_EQ(ai.home, c.home);
    EXPECT_EQ(ai.rally_point, c.home);
  }
}

TEST(RecordTest, EnemyBasePlacesKeepTheirDistance) {
  const Fx tiny = Fx::from_raw(1);
  struct Case {
    std::vector<FxVec3> starts;
    std::vector<FxVec3> expected;
  };
  const Case cases[] = {
      // Exactly 100 from home is no place; 100 and a fraction is.
      {{at(300, 200)}, {}},
      {{at(300, 200) + FxVec3{tiny, Fx(), Fx()}}, {at(300, 200) + FxVec3{tiny, Fx(), Fx()}}},
      // The second of two places 100 apart is dropped; a fraction farther it is kept.
      {{at(600, 200), at(700, 200)}, {at(600, 200)}},
      {{at(600, 200), at(700, 200) + FxVec3{tiny, Fx(), Fx()}}, {at(600, 200), at(700, 200) + FxVec3{tiny, Fx(), Fx()}}},
      // Within 100 of the allied Commander at (800, 800).
      {{at(860, 880), at(900, 900)}, {at(900, 900)}},
  };
  for (const Case& c : cases) {
    zarn_sim::sim::Sim sim = zarn_ai::testing::ai_battle(2);
    zarn_ai::testing::set_teams(sim, {0, 0});
    add_unit(sim, kind::kCommander, 0, 200, 200);
    add_unit(sim, kind::kCommander, 1, 800, 800);
    sim.start_positions = c.starts;
    const SkirmishAi ai = build(sim);
    EXPECT_EQ(ai.enemy_starts, c.expected);
    EXPECT_EQ(ai.start_marks, std::vector<std::uint8_t>(c.expected.size(), 255));
    EXPECT_EQ(ai.start_seen, std::vector<bool>(c.expected.size(), false));
    EXPECT_EQ(ai.ally_players, std::vector<std::uint8_t>{1});
    EXPECT_EQ(ai.ally_commanders, std::vector<FxVec3>{at(800, 800)});
  }
}

TEST(RecordTest, EnemyPlacesFromPlayerStartsThenFromEnemyUnits) {
  // Player 0 and 1 are allies, 2 and 3 enemies.
  const auto battle = [] {
    zarn_sim::sim::Sim sim = zarn_ai::testing::ai_battle(4);
    zarn_ai::testing::set_teams(sim, {0, 0, 1, 2});
    add_unit(sim, kind::kCommander, 0, 100, 100);
    return sim;
  };
  {
    zarn_sim::sim::Sim sim = battle();
    sim.start_positions = {at(500, 500)};
    sim.players[1].start = at(150, 900);  // an ally's start is no enemy place
    sim.players[2].start = at(520, 520);  // within 100 of the map's start
    sim.players[3].start = at(900, 150);
    EXPECT_EQ(build(sim).enemy_starts, (std::vector<FxVec3>{at(500, 500), at(900, 150)}));
  }
  {
    // No start positions: the enemy structures' average, not their mobile units'.
    zarn_sim::sim::Sim sim = battle();
    add_unit(sim, kind::kTank, 2, 10, 10).position.y = Fx::from_int(40);
    add_unit(sim, kind::kSolar, 2, 700, 700).position.y = Fx::from_int(40);
    add_unit(sim, kind::kTower, 3, 900, 900);
    add_unit(sim, kind::kSolar, 1, 300, 300);  // an ally's
    EXPECT_EQ(build(sim).enemy_starts, std::vector<FxVec3>{at(800, 800)});
  }
  {
    // Only mobile enemies: one place at their average, height 0.
    zarn_sim::sim::Sim sim = battle();
    add_unit(sim, kind::kTank, 2, 600, 700).position.y = Fx::from_int(40);
    add_unit(sim, kind::kPlane, 3, 800, 901);
    const SkirmishAi ai = build(sim);
    EXPECT_EQ(ai.enemy_starts, (std::vector<FxVec3>{at(700, 800) + FxVec3{Fx(), Fx(), Fx::from_real(0.5)}}));
    EXPECT_EQ(ai.start_marks, std::vector<std::uint8_t>{255});
  }
}

TEST(RecordTest, OutOfRangeIndexAbortsNamingIndexAndTable) {
  const std::vector<int> table{1, 2, 3};
  EXPECT_EQ(zarn_ai::checked(table, 2, "unit type"), 3);
  EXPECT_DEATH(zarn_ai::checked(table, 5, "unit type"), "index 5 outside the unit type table of 3 entries");
  zarn_sim::sim::Sim sim = zarn_ai::testing::ai_battle(1);
  add_unit(sim, kind::kTank, 0, 100, 100).type_index = 40;
  EXPECT_DEATH(build(sim), "index 40 outside the unit type table of 9 entries");
}

}  // namespace
