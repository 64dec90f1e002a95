#include <gtest/gtest.h>

#include "zarn_game/game.hpp"
#include "zarn_game/testing/tiny_battle.hpp"

namespace zarn_solvane::game {
namespace {

TEST(BattleControllerState, StartsAtItsStartingValues) {
  auto battle = testing::tiny_battle(4);
  const Game& game = battle.game;
  EXPECT_FALSE(game.spectating);
  EXPECT_EQ(game.local, 0);
  EXPECT_EQ(game.battle_state, kUndecided);
  EXPECT_EQ(game.speed, 1.0F);
  EXPECT_EQ(game.notice_pace, 1.0F);
  EXPECT_EQ(game.frame_guard, 1);
  EXPECT_EQ(game.hud_cursor, kNoCursor);
  EXPECT_EQ(game.overlay, kNoOverlay);
  EXPECT_EQ(game.command_mode, kNoCommandMode);
  EXPECT_TRUE(game.strategic_icons);
  EXPECT_TRUE(game.own_cursors);
  EXPECT_FALSE(game.next_sim);
  EXPECT_FALSE(game.playback);
  EXPECT_TRUE(game.notices.empty());
  EXPECT_EQ(game.history.revision(), 0u);
  EXPECT_EQ(game.bindings.actions.size(), zarn_config::key_actions().size());
  EXPECT_EQ(game.sim.players.size(), 4u);
  EXPECT_EQ(game.setup.slots.size(), 4u);
  // The fixture's units are live, and the other players are on the two teams.
  for (const auto id : battle.units) EXPECT_NE(game.sim.unit(id), nullptr);
  EXPECT_EQ(battle.rivals.size(), 3u);
  EXPECT_EQ(game.sim.players[3].team, 1);

  const auto spectator = testing::tiny_battle(2, std::nullopt);
  EXPECT_TRUE(spectator.game.spectating);
  EXPECT_EQ(spectator.game.local, 0);
  const auto second = testing::tiny_battle(3, 2);
  EXPECT_FALSE(second.game.spectating);
  EXPECT_EQ(second.game.local, 2);
}

TEST(BattleControllerState, NoticeMethodsFixKindAndLife) {
  auto battle = testing::tiny_battle();
  Game& game = battle.game;
  game.sim.frame = 42;
  game.message(std::string("Plain"));
  game.done("Good");
  game.trouble("Bad");
  ASSERT_EQ(game.notices.size(), 3u);
  EXPECT_EQ(game.notices[0], (Notice{"Plain", std::nullopt, 4.0F, kPlain}));
  EXPECT_EQ(game.notices[1], (Notice{"Good", std::nullopt, 3.0F, kGoodNews}));
  EXPECT_EQ(game.notices[2], (Notice{"Bad", std::nullopt, 6.0F, kAlarm}));
  ASSERT_EQ(game.history.entries().size(), 3u);
  EXPECT_EQ(game.history.entries()[2].tick, 42u);
  EXPECT_EQ(game.history.entries()[2].kind, kAlarm);

  game.done("Game saved");
  game.done("Game saved");
  EXPECT_EQ(game.notices.size(), 4u);
  EXPECT_EQ(game.history.entries().back().count, 2u);
}

TEST(BattleControllerState, MapMissingReads) {
  const MapMissing missing{"Coast \"Two\""};
  EXPECT_EQ(missing.message(),
            "This battle's map, Coast \"Two\", is not installed with the mods on now: turn on the mods it was made with "
            "(its map pack) to open it.");
  EXPECT_EQ(MapMissing{"name"}.debug(), "MapMissing(\"name\")");
  EXPECT_EQ(missing.debug(), "MapMissing(\"Coast \\\"Two\\\"\")");
}

}  // namespace
}  // namespace zarn_solvane::game
