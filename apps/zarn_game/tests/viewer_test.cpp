#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "zarn_game/game.hpp"
#include "zarn_game/testing/tiny_battle.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace zarn_solvane::game {
namespace {

using testing::TinyType;
using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;

// Owners and their team-mates see in sight, nobody else sees anything.
std::uint8_t team_only(const zarn_sim::sim::Sim& sim, const zarn_sim::unit::Unit& unit, std::uint8_t player) {
  return sim.allies(unit.owner, player) ? 2 : 0;
}

FxVec3 at(double x, double z, double y = 0.0) { return {Fx::from_real(x), Fx::from_real(y), Fx::from_real(z)}; }

zarn_sim::unit::Unit& firing_unit(Game& game, std::uint8_t owner, const FxVec3& place) {
  auto& unit = zarn_sim::testing::place_unit(game.sim, testing::kTank, owner, place);
  unit.weapons[0].target = zarn_sim::unit::Target::Ground{place};
  return unit;
}

TEST(BattleViewer, WhoseEyes) {
  struct Case {
    std::string_view name;
    bool spectating;
    std::uint8_t watch_mode;
    bool team_watch;
    std::uint8_t battle_state;
    bool playback;
    std::uint8_t vision;
    Viewer expected;
  };
  const Case cases[] = {
      {"spectator, mode 0", true, 0, false, kUndecided, false, Vision::kNormal, {false, 0}},
      {"spectator, mode 1", true, 1, false, kUndecided, false, Vision::kNormal, {true, 3}},
      {"defeated player watching a live battle", true, 0, true, kUndecided, false, Vision::kNormal, {true, 2}},
      {"defeated player after the outcome", true, 1, true, 0, false, Vision::kNormal, {true, 3}},
      {"defeated player in a replay", true, 0, true, kUndecided, true, Vision::kNormal, {false, 0}},
      {"player, vision everything", false, 0, false, kUndecided, false, Vision::kEverything, {false, 0}},
      {"player, vision of another", false, 0, false, kUndecided, false, Vision::kPlayersEyes, {true, 1}},
      {"player, units seen", false, 0, false, kUndecided, false, Vision::kUnitsSeen, {true, 2}},
      {"player, normal", false, 1, true, kUndecided, false, Vision::kNormal, {true, 2}},
  };
  for (const Case& c : cases) {
    auto battle = testing::tiny_battle(4, 2);
    Game& game = battle.game;
    game.spectating = c.spectating;
    game.watch_mode = c.watch_mode;
    game.watched = 3;
    game.team_watch = c.team_watch;
    game.battle_state = c.battle_state;
    if (c.playback) game.playback.emplace();
    game.vision = {c.vision, 1};
    EXPECT_EQ(game.viewer(), c.expected) << c.name;
  }
}

TEST(BattleViewer, SightLevels) {
  auto battle = testing::tiny_battle(2, 0);
  Game& game = battle.game;
  game.seen_by = team_only;
  const auto& own = *game.sim.unit(battle.units[testing::kTank]);
  const auto& enemy = *game.sim.unit(battle.rivals[0]);

  EXPECT_EQ(game.seen(own), 2);
  EXPECT_EQ(game.seen(enemy), 0);
  game.shown_units.push_back(enemy.id());
  EXPECT_EQ(game.seen(enemy), 1) << "a shown unit is a contact";
  game.shown_units.clear();
  game.vision.mode = Vision::kUnitsSeen;
  EXPECT_EQ(game.seen(enemy), 1) << "every unit counts as seen through the fog";
  game.vision.mode = Vision::kEverything;
  EXPECT_EQ(game.seen(enemy), 2);

  // A spectator in mode 0 sees everything; in mode 1 with the enemy's eyes the own units vanish,
  // and units seen through the fog are only for players.
  game.vision.mode = Vision::kUnitsSeen;
  game.spectating = true;
  EXPECT_EQ(game.seen(enemy), 2);
  game.watch_mode = 1;
  game.watched = 1;
  EXPECT_EQ(game.seen(enemy), 2);
  EXPECT_EQ(game.seen(own), 0);
}

TEST(BattleViewer, TheSimulationsOwnSightTest) {
  auto battle = testing::tiny_battle(4, 0);
  auto& sim = battle.game.sim;
  auto& enemy = *sim.unit(battle.rivals[0]);  // player 1, at (900, 400)
  enemy.position.y = sim.world.height_at(enemy.position.x, enemy.position.z);  // on the ground, not under the sea
  EXPECT_EQ(team_sight(sim, *sim.unit(battle.rivals[1]), 0), 2) << "a team-mate's unit";
  sim.vision = zarn_sim::vision::Vision::empty(64, 64, 4);
  EXPECT_EQ(team_sight(sim, enemy, 2), 0);
  const auto cell = static_cast<std::size_t>(400 / 32 * sim.vision.width + 900 / 32);
  sim.vision.team_grids[0][cell] = 0x02;
  EXPECT_EQ(team_sight(sim, enemy, 2), 1) << "player 2 looks through its team's first grid, on radar";
  sim.vision.team_grids[0][cell] = 0x03;
  EXPECT_EQ(team_sight(sim, enemy, 2), 2);
  sim.vision.team_grids[0][cell] = 0;
  sim.fog = false;
  EXPECT_EQ(team_sight(sim, enemy, 2), 2);
}

TEST(BattleViewer, WhoMayBeWatched) {
  auto battle = testing::tiny_battle(4, 0);
  Game& game = battle.game;
  game.spectating = true;
  game.team_watch = true;
  for (std::uint8_t player = 0; player < 4; ++player) {
    EXPECT_EQ(game.may_watch(player), player % 2 == 0) << "live and undecided: team-mates only, player " << +player;
  }
  EXPECT_FALSE(game.may_watch(9)) << "a player without a record";
  game.battle_state = static_cast<std::uint8_t>(Outcome::Defeat);
  EXPECT_TRUE(game.may_watch(1));
  game.battle_state = kUndecided;
  game.playback.emplace();
  EXPECT_TRUE(game.may_watch(3));
}

TEST(BattleViewer, WatchedNamesNumberRepeatedLabels) {
  auto battle = testing::tiny_battle(4, std::nullopt);
  Game& game = battle.game;
  game.setup.slots[0].name = "Ann";
  game.setup.slots[1].name = "Bo";
  game.setup.slots[2].name = "Ann";
  game.setup.slots[3].name = "";
  game.setup.slots[3].ai = records::Slot::Ai{2, "Turtle"};
  EXPECT_EQ(game.watched_names(), (std::vector<std::string>{"Ann 1", "Bo", "Ann 3", "AI (Hard, Turtle)"}));
  EXPECT_EQ(game.watched_name(2), "Ann 3");
  EXPECT_EQ(game.watched_name(9), "Player 10");
}

TEST(BattleViewer, NewsKeepsTheLast24AlertMarks) {
  auto battle = testing::tiny_battle();
  Game& game = battle.game;
  game.sim.frame = 300;
  for (int news = 0; news < 25; ++news) {
    const bool last = news == 24;
    game.tell_watching(last ? "Player 2 lost their Commander" : "Player 2: under attack", last ? 2 : 1,
                       {static_cast<float>(news), 0.0F, 0.0F}, static_cast<float>(news));
  }
  ASSERT_EQ(game.alert_marks.size(), kMaxAlertMarks);
  EXPECT_EQ(game.alert_marks.front().place.x, 1.0F) << "the 25th news dropped the oldest mark";
  EXPECT_EQ(game.alert_marks.back().seconds, 24.0F);
  const auto& entry = game.history.entries().back();
  EXPECT_EQ(entry.tick, 300u);
  EXPECT_EQ(entry.kind, 2);
  EXPECT_EQ(entry.tone, 2);
  EXPECT_EQ(entry.place, (history::Place{history::WorldPoint{24.0F, 0.0F, 0.0F}}));
  EXPECT_TRUE(game.notices.empty()) << "news is no on-screen notice";
}

TEST(BattleFights, SmallGroups) {
  auto battle = testing::tiny_battle(2, std::nullopt);
  Game& game = battle.game;
  EXPECT_TRUE(game.fights().empty()) << "nobody fires";
  firing_unit(game, 1, at(100, 300, 10));
  EXPECT_EQ(game.fights(), (std::vector<Fight>{{100.0F, 10.0F, 300.0F, 1, 200.0F}}));

  // Two adjacent cells: the same block around each, so two overlapping fights of the same total.
  firing_unit(game, 0, at(600, 300, 10));
  firing_unit(game, 0, at(500, 300, 10));
  const auto fights = game.fights();
  ASSERT_EQ(fights.size(), 2u);
  EXPECT_EQ(fights[0], fights[1]);
  EXPECT_EQ(fights[0].units, 3u);
  EXPECT_FLOAT_EQ(fights[0].x, 400.0F);
  // Spread: mean of x^2 + y^2 + z^2 less the squared mean, doubled and rooted.
  EXPECT_NEAR(fights[0].radius, 2.0 * std::sqrt((300.0 * 300 + 100 * 100 + 200 * 200) / 3.0), 1e-2);

  // A player viewer only counts what it has in sight.
  game.spectating = false;
  game.seen_by = team_only;
  const Fight own{550.0F, 10.0F, 300.0F, 2, 200.0F};
  EXPECT_EQ(game.fights(), (std::vector<Fight>{own, own}));
}

TEST(BattleFights, FiveThousandFiringUnitsMatchTheReference) {
  std::ifstream reference(ZARN_GAME_FIGHTS_REFERENCE);
  ASSERT_TRUE(reference) << "missing " << ZARN_GAME_FIGHTS_REFERENCE;
  auto battle = testing::tiny_battle(2, std::nullopt);
  Game& game = battle.game;
  std::string word;
  std::size_t units = 0;
  reference >> word >> units;
  ASSERT_EQ(word, "units");
  for (std::size_t i = 0; i < units; ++i) {
    std::int64_t x = 0, y = 0, z = 0;
    reference >> x >> y >> z;
    firing_unit(game, static_cast<std::uint8_t>(i % 2), {Fx::from_raw(x), Fx::from_raw(y), Fx::from_raw(z)});
  }
  std::size_t count = 0;
  reference >> word >> count;
  ASSERT_EQ(word, "fights");
  const auto fights = game.fights();
  ASSERT_EQ(fights.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    Fight expected;
    reference >> expected.units >> expected.x >> expected.y >> expected.z >> expected.radius;
    EXPECT_EQ(fights[i].units, expected.units) << "fight " << i;
    EXPECT_NEAR(fights[i].x, expected.x, 1e-3) << "fight " << i;
    EXPECT_NEAR(fights[i].y, expected.y, 1e-3) << "fight " << i;
    EXPECT_NEAR(fights[i].z, expected.z, 1e-3) << "fight " << i;
    EXPECT_NEAR(fights[i].radius, expected.radius, 1e-2) << "fight " << i;
  }
}

}  // namespace
}  // namespace zarn_solvane::game
