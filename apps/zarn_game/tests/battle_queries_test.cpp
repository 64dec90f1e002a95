#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <string>

#include "zarn_game/game.hpp"
#include "zarn_game/nuclear.hpp"
#include "zarn_game/testing/tiny_battle.hpp"
#include "zarn_game/watching.hpp"

namespace zarn_solvane::game {
namespace {

using history::WorldPoint;

TEST(BattleLabels, PlayerLabels) {
  auto battle = testing::tiny_battle(4, 0);
  Game& game = battle.game;
  game.setup.slots[1] = {.name = "", .ai = records::Slot::Ai{2, "Turtle"}};
  game.setup.slots[2] = {.name = "", .ai = records::Slot::Ai{2, "Balanced"}};
  game.setup.slots[3] = {.name = ""};
  EXPECT_EQ(game.player_label(0), "You");
  EXPECT_EQ(game.player_label(1), "AI (Hard, Turtle)");
  EXPECT_EQ(game.player_label(2), "AI (Hard)");
  EXPECT_EQ(game.player_label(3), "Player 4");
  EXPECT_EQ(game.player_label(7), "Player 8");
  game.spectating = true;
  EXPECT_EQ(game.player_label(0), "Player 1") << "a spectator sees the seat's name";
  game.spectating = false;
  game.local = 7;
  EXPECT_EQ(game.player_label(7), "You") << "the local player without a seat";
}

TEST(BattleLabels, SpeedMessages) {
  EXPECT_EQ(speed_message(1.5F), "Game speed ×1.5");
  EXPECT_EQ(speed_message(2.0F), "Game speed ×2");
  EXPECT_EQ(speed_message(0.25F), "Game speed ×0.25");
  EXPECT_EQ(to_string(Outcome::Victory), "Victory");
  EXPECT_EQ(to_string(Outcome::Defeat), "Defeat");
}

TEST(BattleLabels, HudPlayer) {
  auto battle = testing::tiny_battle(4, 0);
  Game& game = battle.game;
  EXPECT_EQ(game.hud_player(), 0);
  game.spectating = true;
  EXPECT_EQ(game.hud_player(), 0);
  game.watch_mode = 1;
  game.watched = 3;
  EXPECT_EQ(game.hud_player(), 3);
  // Watching after defeat: an enemy's economy is not shown, the team-mate's is.
  game.team_watch = true;
  EXPECT_EQ(game.hud_player(), 2);
  game.sim.players[2].out = true;
  EXPECT_EQ(game.hud_player(), 0) << "no team-mate still in";
  game.battle_state = static_cast<std::uint8_t>(Outcome::Victory);
  EXPECT_EQ(game.hud_player(), 3);
}

TEST(BattleAlerts, UnitsUnderAttackAreThrottled) {
  auto battle = testing::tiny_battle(2, 0);
  Game& game = battle.game;
  const UnitId tank = battle.units[testing::kTank];
  const auto notices_posted = [&game] { return game.history.revision(); };

  game.units_attacked({0, 0, 0}, tank, 100.0F);
  ASSERT_EQ(game.notices.size(), 1u);
  EXPECT_EQ(game.notices[0], (Notice{"Units under attack (F3 to look)", Place{WorldPoint{0, 0, 0}}, 3.0F, kPlain}));
  EXPECT_EQ(game.history.entries().back().tone, 1);
  game.units_attacked({500, 0, 0}, tank, 110.0F);
  EXPECT_EQ(notices_posted(), 1u) << "10 s and 500 units after the first";
  game.units_attacked({0, 0, 0}, tank, 131.0F);
  EXPECT_EQ(notices_posted(), 2u) << "31 s after the first";
  game.units_attacked({800, 0, 0}, tank, 132.0F);
  EXPECT_EQ(notices_posted(), 3u) << "800 units away";
  EXPECT_EQ(game.last_attack_alert->place, (WorldPoint{800, 0, 0}));

  // The commander's alarm always goes out and leaves the memory alone; {key} follows the binding.
  game.bindings.keys.set("last_alert", "Ctrl+L");
  const UnitId commander = battle.units[testing::kCommander];
  game.units_attacked({900, 0, 0}, commander, 133.0F);
  game.units_attacked({900, 0, 0}, commander, 133.5F);
  EXPECT_EQ(notices_posted(), 5u);
  EXPECT_EQ(game.notices.back(),
            (Notice{"YOUR COMMANDER IS UNDER ATTACK (Ctrl+L to look)", Place{commander}, 6.0F, kAlarm}));
  EXPECT_EQ(game.history.entries().back().tone, 2);
  EXPECT_EQ(game.last_attack_alert->seconds, 132.0F);

  for (int attack = 0; attack < 30; ++attack) {
    game.units_attacked({static_cast<float>(attack), 0, 0}, tank, 200.0F + static_cast<float>(attack));
  }
  ASSERT_EQ(game.alert_marks.size(), kMaxAlertMarks);
  ASSERT_EQ(game.attack_marks.size(), kMaxAttackMarks);
  EXPECT_EQ(game.alert_marks.front().place.x, 6.0F);
  EXPECT_EQ(game.attack_marks.front().place.x, 14.0F);
  EXPECT_EQ(game.attack_marks.back().seconds, 229.0F);
  EXPECT_FALSE(game.attack_marks.back().shown);
}

TEST(BattleAlerts, SpectatorNews) {
  watching::Told told;
  EXPECT_TRUE(told.attack_is_news(3, false, {0, 0, 0}, 100.0F));
  EXPECT_FALSE(told.attack_is_news(3, false, {500, 0, 0}, 110.0F));
  EXPECT_TRUE(told.attack_is_news(3, true, {500, 0, 0}, 110.0F)) << "the commander list is its own";
  EXPECT_TRUE(told.attack_is_news(1, false, {0, 0, 0}, 110.0F)) << "each player its own";
  EXPECT_TRUE(told.attack_is_news(3, false, {0, 0, 0}, 131.0F));
  EXPECT_TRUE(told.attack_is_news(3, false, {800, 0, 0}, 132.0F));
  EXPECT_EQ(told.units.size(), 4u);
}

TEST(BattleQueries, LeavingAndHosting) {
  auto battle = testing::tiny_battle(2, 0);
  Game& game = battle.game;
  EXPECT_TRUE(game.leaving_asks()) << "a live, undecided battle";
  game.tutorial = true;
  EXPECT_FALSE(game.leaving_asks());
  game.tutorial = false;
  game.battle_state = static_cast<std::uint8_t>(Outcome::Defeat);
  EXPECT_FALSE(game.leaving_asks());
  game.spectating = true;
  game.session.emplace();
  EXPECT_FALSE(game.hosting_others());
  game.session->role = 3;
  EXPECT_TRUE(game.hosting_others());
  EXPECT_TRUE(game.leaving_asks()) << "a host with others still in asks always";
  game.sim.players[1].out = true;
  EXPECT_FALSE(game.hosting_others()) << "one team left";
}

TEST(BattleQueries, LocalCommander) {
  auto battle = testing::tiny_battle(2, 0);
  EXPECT_EQ(battle.game.local_commander(), battle.units[testing::kCommander]);
  battle.game.sim.unit(battle.units[testing::kCommander])->dead = true;
  EXPECT_EQ(battle.game.local_commander(), battle.units[testing::kCommander]) << "dying or not";
  battle.game.local = 1;
  EXPECT_EQ(battle.game.local_commander(), battle.rivals[0]);
  battle.game.local = 5;
  EXPECT_FALSE(battle.game.local_commander());
}

TEST(BattleQueries, ModeAvailable) {
  auto battle = testing::tiny_battle(2, 0);
  Game& game = battle.game;
  const auto with = [&](std::vector<testing::TinyType> types, CommandMode mode) {
    game.selection.clear();
    for (const auto type : types) game.selection.push_back(battle.units[type]);
    return game.mode_available(mode);
  };
  EXPECT_FALSE(with({testing::kFactory}, CommandMode::Repair));
  EXPECT_TRUE(with({testing::kFactory}, CommandMode::Move));
  EXPECT_TRUE(with({testing::kFactory, testing::kConstructor}, CommandMode::Repair));
  EXPECT_FALSE(with({testing::kConstructor, testing::kExtractor}, CommandMode::Attack));
  EXPECT_TRUE(with({testing::kConstructor, testing::kTank}, CommandMode::Attack));
  EXPECT_TRUE(with({testing::kRadar, testing::kConstructor}, CommandMode::Guard));
  EXPECT_FALSE(with({testing::kRadar}, CommandMode::Guard));
  EXPECT_TRUE(with({testing::kTransport}, CommandMode::Load));
  EXPECT_FALSE(with({testing::kTransport}, CommandMode::Unload)) << "nothing aboard";
  EXPECT_FALSE(with({testing::kCommander}, CommandMode::ManualFire)) << "no manual-fire weapon";
  EXPECT_TRUE(with({testing::kConstructor}, CommandMode::AreaExtractors));
  EXPECT_FALSE(with({testing::kTank}, CommandMode::AreaExtractors));
  EXPECT_FALSE(with({}, CommandMode::Move));
}

TEST(BattleQueries, MinimapModeUnit) {
  auto battle = testing::tiny_battle(2, 0);
  Game& game = battle.game;
  game.vision.mode = Vision::kEverything;
  const UnitId tank = battle.units[testing::kTank];  // at (384, 96)
  EXPECT_EQ(game.minimap_mode_unit(CommandMode::Attack, 890.0F, 400.0F, 50.0F), battle.rivals[0]);
  EXPECT_FALSE(game.minimap_mode_unit(CommandMode::Attack, 384.0F, 96.0F, 50.0F)) << "own units are no targets";
  EXPECT_EQ(game.minimap_mode_unit(CommandMode::Guard, 370.0F, 96.0F, 50.0F), tank);
  EXPECT_EQ(game.minimap_mode_unit(CommandMode::Repair, 350.0F, 96.0F, 100.0F), tank) << "the nearer of two";
  EXPECT_FALSE(game.minimap_mode_unit(CommandMode::Move, 384.0F, 96.0F, 50.0F));
  game.vision.mode = Vision::kNormal;
  game.seen_by = [](const zarn_sim::sim::Sim&, const zarn_sim::unit::Unit&, std::uint8_t) -> std::uint8_t { return 0; };
  EXPECT_FALSE(game.minimap_mode_unit(CommandMode::Attack, 890.0F, 400.0F, 50.0F)) << "unseen";
}

TEST(BattleQueries, OverlaySwitch) {
  auto battle = testing::tiny_battle(2, 0);
  Game& game = battle.game;
  game.toggle_overlay(1);
  EXPECT_EQ(game.overlay_in_effect(), 1);
  game.toggle_overlay(1);
  EXPECT_EQ(game.overlay_in_effect(), kNoOverlay);
  EXPECT_FALSE(game.metal_overlay_off);

  game.begin_placement(testing::kExtractor);
  EXPECT_EQ(game.overlay_in_effect(), kMetalOverlay) << "shown by itself while an extractor is placed";
  game.toggle_overlay(kMetalOverlay);
  EXPECT_EQ(game.overlay_in_effect(), kNoOverlay);
  EXPECT_TRUE(game.metal_overlay_off);
  game.toggle_overlay(kMetalOverlay);
  EXPECT_EQ(game.overlay, kMetalOverlay) << "shown for good";
  EXPECT_FALSE(game.metal_overlay_off);
  game.toggle_overlay(3);
  EXPECT_EQ(game.overlay_in_effect(), 3);
}

TEST(BattleQueries, TimeToImpactMatchesTheReference) {
  std::ifstream reference(ZARN_GAME_NUCLEAR_REFERENCE);
  ASSERT_TRUE(reference) << "missing " << ZARN_GAME_NUCLEAR_REFERENCE;
  std::map<std::string, double> expected;
  std::string name;
  for (double seconds = 0; reference >> name >> seconds;) expected[name] = seconds;
  const std::map<std::string, nuclear::Flight> flights = {
      {"climbing", {0, 100, 0, 0, 2, 0, 3000, 50, 1000, 5, 0.5F, 1, 20, 24, true, false}},
      {"diving", {100, 600, 200, 10, 0, 5, 2100, 20, 200, 40, 0.3F, 2, 25, 24, true, true}},
      {"constant", {0, 50, 0, 12, 0, 0, 1800, 50, 0, 0, 0, 12, 12, 0, false, false}},
  };
  ASSERT_EQ(expected.size(), flights.size());
  for (const auto& [missile, flight] : flights) {
    EXPECT_NEAR(nuclear::time_to_impact(flight), expected.at(missile), 1e-4 * expected.at(missile)) << missile;
  }
}

TEST(BattleQueries, TimeToImpactOfAProjectile) {
  auto battle = testing::tiny_battle(2, 0);
  const auto& sim = battle.game.sim;
  zarn_sim::combat::Projectile missile;
  missile.weapon = sim.weapon_types->by_name("MISSILE")->index;
  missile.position = fx_vec(100, 200, 300);
  missile.velocity = fx_vec(3, -1, 2);
  missile.aim = fx_vec(0, 0, 0);
  missile.age = 4;
  missile.target = zarn_sim::unit::Target::Unit{battle.rivals[0]};  // at (900, 0, 400)
  const auto& weapon = sim.weapon_types->types[missile.weapon];
  nuclear::Flight flight{100, 200, 300, 3, -1, 2, 900, 0, 400, 4, fx_float(weapon.acceleration),
                         fx_float(weapon.start_speed), fx_float(weapon.speed), 0, false, false};
  EXPECT_FLOAT_EQ(nuclear::time_to_impact(sim, missile), nuclear::time_to_impact(flight));
  missile.target = zarn_sim::unit::Target::Ground{fx_vec(500, 0, 500)};
  flight.tx = flight.tz = 500;
  EXPECT_FLOAT_EQ(nuclear::time_to_impact(sim, missile), nuclear::time_to_impact(flight));
}

TEST(BattleOrders, FixedPointConversion) {
  constexpr std::int64_t kHighest = (std::int64_t{1} << 61) - 1;
  EXPECT_EQ(fx_vec(1e20F, -1e20F, std::numeric_limits<float>::quiet_NaN()),
            (zarn_sim::fixed::FxVec3{zarn_sim::fixed::Fx::from_raw(kHighest),
                                     zarn_sim::fixed::Fx::from_raw(-kHighest - 1), zarn_sim::fixed::Fx()}));
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(fx_vec(inf, -inf, 0).x.raw(), kHighest);
  for (const float value : {0.5F / 65536, -0.5F / 65536, 1.5F / 65536, 2.5F / 65536, -2.5F / 65536, 3.25F, -7.75F,
                            123.456F, -0.0000001F, 1e9F}) {
    EXPECT_EQ(fx_vec(value, 0, 0).x.raw(), std::llround(static_cast<double>(value) * 65536.0)) << value;
  }
}

}  // namespace
}  // namespace zarn_solvane::game
