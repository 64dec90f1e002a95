#include <gtest/gtest.h>

#include "zarn_ai/lib.hpp"
#include "zarn_ai/sight.hpp"
#include "zarn_ai/testing/kit.hpp"

namespace {

using zarn_ai::SkirmishAi;
using zarn_ai::testing::add_unit;
using zarn_ai::testing::at;
using zarn_sim::fixed::Fx;
using zarn_sim::unit::UnitId;
namespace kind = zarn_ai::testing::kind;

class MemoryTest : public ::testing::Test {
 protected:
  MemoryTest() {
    zarn_ai::testing::set_teams(sim, {0, 1});
    add_unit(sim, kind::kCommander, 0, 100, 100);
    ai = SkirmishAi::with_persona(0, sim, zarn_ai::Difficulty::Normal, zarn_ai::Persona::Balanced);
  }
  // One turn's census and memory at `tick`.
  zarn_ai::Survey turn(std::uint64_t tick) {
    sim.frame = tick;
    const zarn_ai::Survey survey = ai.survey(sim);
    ai.remember(sim, survey);
    return survey;
  }
  zarn_sim::unit::Unit& unit(UnitId id) { return *sim.slots.units[id.slot]; }

  zarn_sim::sim::Sim sim = zarn_ai::testing::ai_battle(2);
  SkirmishAi ai;
};

TEST_F(MemoryTest, ThreatDiscsGrowWithTheRangeAndBlipsAddTheirOwn) {
  sim.fog = false;
  const UnitId tower = add_unit(sim, kind::kTower, 1, 600, 600).id();
  for (const std::uint64_t range : {150u, 151u, 200u}) {
    ai.info[kind::kTower].ground_range = range;
    turn(15);
    zarn_ai::map::Grid expected = zarn_ai::map::Grid::sized(sim.world);
    expected.add_disc(unit(tower).position, range <= 150 ? 214 : static_cast<std::int64_t>(range) + 64,
                      ai.info[kind::kTower].strength);
    EXPECT_EQ(ai.ground_threat, expected) << range;
  }
  EXPECT_EQ(ai.known_structures.size(), 1u);
  EXPECT_EQ(ai.enemies_near(ai.info, sim, ai.survey(sim), at(600, 600), 10), ai.info[kind::kTower].strength);
  EXPECT_EQ(ai.enemies_near(ai.info, sim, ai.survey(sim), at(700, 600), 99), 0);
}

TEST_F(MemoryTest, StructuresAreForgottenWhenTheirPlaceIsSeenEmpty) {
  sim.vision = zarn_sim::vision::Vision::empty(64, 64, 2);
  sim.fog = true;
  const UnitId tower = add_unit(sim, kind::kTower, 1, 600, 600).id();
  auto& cell = sim.vision.team_grids[0][static_cast<std::size_t>(600 / 32 * sim.vision.width + 600 / 32)];
  cell = zarn_ai::sight::kInSight;
  turn(15);
  ASSERT_EQ(ai.known_structures.size(), 1u);
  unit(tower).dead = true;
  cell = 0;
  turn(30);
  EXPECT_EQ(ai.known_structures.size(), 1u);  // destroyed out of sight: still remembered
  // Out of sight the remembered tower counts only in the air threat of a computer player.
  EXPECT_EQ(ai.ground_threat, zarn_ai::map::Grid::sized(sim.world));
  cell = zarn_ai::sight::kInSight;
  turn(45);
  EXPECT_TRUE(ai.known_structures.empty());
  EXPECT_EQ(ai.peak_structures, 1u);
}

TEST_F(MemoryTest, ThreatsAndTheCommanderFadeWithTime) {
  sim.vision = zarn_sim::vision::Vision::empty(64, 64, 2);
  sim.fog = false;
  add_unit(sim, kind::kTank, 1, 600, 600);
  add_unit(sim, kind::kCommander, 1, 700, 600);
  turn(100);
  ASSERT_EQ(ai.known_threats.size(), 2u);
  ASSERT_TRUE(ai.commander_seen.has_value());
  sim.fog = true;  // both now out of sight
  turn(100 + 5399);
  EXPECT_EQ(ai.known_threats.size(), 2u);
  turn(100 + 5400);
  EXPECT_TRUE(ai.known_threats.empty());
  EXPECT_TRUE(ai.commander_seen.has_value());
  turn(100 + 9000);
  EXPECT_FALSE(ai.commander_seen.has_value());
}

TEST_F(MemoryTest, LossesOfStructuresMarkDepositsAndDangerSpots) {
  zarn_ai::map::Deposit deposit;
  deposit.pos = at(300, 300);
  ai.deposits = {deposit};
  const auto lose_at = [&](std::int64_t x, std::uint64_t tick, std::int64_t rebuilt_dx) {
    const UnitId mex = add_unit(sim, kind::kExtractor, 0, x, 300).id();
    turn(tick);
    unit(mex).dead = true;
    std::optional<UnitId> rebuilt;
    if (rebuilt_dx != 0) rebuilt = add_unit(sim, kind::kExtractor, 0, x + rebuilt_dx, 300).id();
    turn(tick + 15);
    if (rebuilt) unit(*rebuilt).dead = true;
    turn(tick + 30);
  };
  lose_at(300, 1000, 16);  // rebuilt within 16: no loss (the rebuilt one's own loss follows)
  EXPECT_EQ(ai.losses.size(), 1u);
  EXPECT_EQ(ai.deposits[0].losses, 1u);
  EXPECT_EQ(ai.deposits[0].avoid_until, 1030u + 2250);
  lose_at(310, 2000, 17);  // 17 away: both are losses
  EXPECT_EQ(ai.deposits[0].losses, 3u);
  EXPECT_EQ(ai.deposits[0].avoid_until, 2030u + 3 * 2250);
  lose_at(305, 3000, 0);
  lose_at(305, 4000, 0);
  EXPECT_EQ(ai.deposits[0].avoid_until, 4015u + 4 * 2250);
  // Danger spots within 200 merge into the latest place.
  EXPECT_EQ(ai.danger_spots.size(), 1u);
  EXPECT_EQ(ai.danger_spots[0].tick, 4015u);
}

TEST_F(MemoryTest, DangerSpotsMergeWithin200AndDamageBeyondOneCounts) {
  const UnitId a = add_unit(sim, kind::kTank, 0, 200, 200).id();
  const UnitId b = add_unit(sim, kind::kTank, 0, 350, 200).id();
  const UnitId c = add_unit(sim, kind::kTank, 0, 200, 600).id();
  turn(15);
  unit(a).health = unit(a).health - Fx::from_int(1);  // exactly 1.0: not hurt
  turn(30);
  EXPECT_TRUE(ai.danger_spots.empty());
  unit(a).health = unit(a).health - Fx::from_real(1.5);
  unit(b).health = unit(b).health - Fx::from_int(5);  // 150 from a: merged
  unit(c).health = unit(c).health - Fx::from_int(5);  // 400 from a: its own
  turn(45);
  ASSERT_EQ(ai.danger_spots.size(), 2u);
  EXPECT_EQ(ai.danger_spots[0].position, unit(b).position);
  EXPECT_EQ(ai.danger_spots[1].position, unit(c).position);
  turn(45 + 900);
  EXPECT_TRUE(ai.danger_spots.empty());
}

TEST_F(MemoryTest, TrendsMoveByTheirFractions) {
  auto& economy = sim.players[0].economy;
  economy.energy = economy.energy_storage = Fx::from_int(1000);
  economy.metal = Fx();
  economy.metal_storage = Fx::from_int(1000);
  sim.wind_speed = Fx::from_int(49);
  const Fx half = Fx::from_real(0.5);
  const Fx wind = ai.wind;
  turn(15);
  EXPECT_EQ(ai.energy_fill, half + Fx::from_raw(half.raw() / 6));
  EXPECT_EQ(ai.metal_fill, half - Fx::from_raw(half.raw() / 6));
  EXPECT_EQ(ai.wind, wind + Fx::from_raw((Fx::from_int(49) - wind).raw() / 40));
  EXPECT_EQ(ai.energy_full, Fx::from_raw(Fx::from_int(1).raw() / 60));
  economy.energy_storage = Fx();
  const Fx before = ai.energy_fill;
  turn(30);
  EXPECT_EQ(ai.energy_fill, before - Fx::from_raw(before.raw() / 6));
}

TEST_F(MemoryTest, YardLossesNeedALiveFactory) {
  const UnitId plant = add_unit(sim, kind::kPlant, 0, 300, 300).id();
  const auto in_yard = [&] {
    auto& tank = add_unit(sim, kind::kTank, 0, 300, 300);
    tank.build_progress = Fx::from_real(0.5);
    tank.built_by = plant;
    return tank.id();
  };
  const UnitId first = in_yard();
  turn(15);
  unit(first).dead = true;
  turn(30);
  ASSERT_EQ(ai.yard_losses.size(), 1u);
  EXPECT_EQ(ai.yard_losses[0].unit, plant);
  const UnitId second = in_yard();
  turn(45);
  unit(second).dead = true;
  unit(plant).dead = true;
  turn(60);
  EXPECT_EQ(ai.yard_losses.size(), 1u);
}

TEST_F(MemoryTest, BasePlacesQueries) {
  ai.enemy_starts = {at(500, 100), at(100, 500), at(600, 600)};
  ai.start_marks = {255, 255, 255};
  ai.start_seen = {false, false, false};
  // Equal distances from home (100, 100): the smaller x wins.
  EXPECT_EQ(ai.nearest_enemy_base(at(100, 100)), at(100, 500));
  ai.start_seen[0] = true;
  EXPECT_EQ(ai.nearest_enemy_base(at(100, 100)), at(500, 100));
  ai.known_threats = {{UnitId{1, 1}, 1000, 0, false, 1}};
  EXPECT_TRUE(ai.dominant(10, 4000));
  EXPECT_FALSE(ai.dominant(10, 3999));
  EXPECT_FALSE(ai.dominant(9, 1 << 30));
  ai.difficulty = zarn_ai::Difficulty::Easy;
  EXPECT_FALSE(ai.dominant(30, 1 << 30));
  ai.difficulty = zarn_ai::Difficulty::Hard;
  ai.start_seen[0] = false;
  EXPECT_FALSE(ai.dominant(30, 1 << 30));
  // A map 4 squares wide keeps x at 32 whatever the draw.
  for (const std::uint8_t zone : {0, 1, 2}) EXPECT_EQ(ai.zone_point(4, 64, zone, 900).x, Fx::from_int(32));
}

TEST_F(MemoryTest, ForgetDefeatedKeepsUnknownMarks) {
  ai.enemy_starts = {at(500, 100), at(100, 500)};
  ai.start_marks = {1, 255};
  ai.start_seen = {true, false};
  ai.known_threats = {{UnitId{1, 1}, 1000, 0, false, 1}};
  sim.players[1].out = true;
  ai.forget_defeated(sim);
  EXPECT_EQ(ai.enemy_starts, std::vector<zarn_sim::fixed::FxVec3>{at(100, 500)});
  EXPECT_EQ(ai.start_marks, std::vector<std::uint8_t>{255});
  EXPECT_TRUE(ai.known_threats.empty());
}

}  // namespace
