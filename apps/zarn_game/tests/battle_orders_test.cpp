// The command road: spectators, duty release, the preview, routing to the next tick or the session;
// production, map signals and the settings still waiting in commands.
#include <gtest/gtest.h>

#include <memory>

#include "zarn_game/game.hpp"
#include "zarn_game/testing/tiny_battle.hpp"
#include "zarn_sim/testing/recording_seam.hpp"

namespace zarn_solvane::game {
namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::sim::Command;
using zarn_sim::unit::Order;

// The session's outgoing traffic, with how many commands `sent` held when each was submitted.
struct RecordingLink : net::Link {
  const Game* game = nullptr;
  std::vector<std::pair<Command, std::size_t>> submitted;
  std::vector<std::pair<std::string, std::string>> chats;
  void submit(Command command) override { submitted.emplace_back(std::move(command), game->sent.size()); }
  void send_chat(std::string sender, std::string text) override { chats.emplace_back(sender, text); }
};

std::shared_ptr<RecordingLink> network(Game& game) {
  auto link = std::make_shared<RecordingLink>();
  link->game = &game;
  game.session.emplace();
  game.session->link = link;
  return link;
}

Order move_to(std::int64_t x, std::int64_t z) { return Order::Move{{Fx::from_int(x), Fx(), Fx::from_int(z)}}; }

TEST(CommandRoad, SpectatorCommandsLeaveNoTrace) {
  auto battle = testing::tiny_battle(2, std::nullopt);
  Game& game = battle.game;
  const UnitId builder = battle.units[testing::kConstructor];
  game.duty.emplace(0);
  game.duty->set(builder, 0);
  const auto link = network(game);
  game.paused = true;
  game.issue(Command::Order{0, {builder}, move_to(100, 100), false});
  game.produce(testing::kTank, 1);
  EXPECT_TRUE(game.pending.empty());
  EXPECT_TRUE(game.sent.empty());
  EXPECT_TRUE(link->submitted.empty());
  EXPECT_TRUE(game.notices.empty());
  EXPECT_TRUE(game.history.entries().empty());
  EXPECT_TRUE(game.on_duty(builder));
  EXPECT_FALSE(game.next_sim);
  EXPECT_FALSE(game.can_order());
}

TEST(CommandRoad, OrdersTakeUnitsOffDutyOnce) {
  auto battle = testing::tiny_battle();
  Game& game = battle.game;
  const UnitId builder = battle.units[testing::kConstructor];
  const std::vector<UnitId> three = {battle.units[testing::kTank], builder, battle.units[testing::kCommander]};
  game.duty.emplace(0);
  game.duty->set(builder, 1);

  game.issue(Command::SetStates{0, three, 0, std::nullopt});
  EXPECT_TRUE(game.on_duty(builder));
  EXPECT_TRUE(game.notices.empty());

  game.issue(Command::Order{0, three, move_to(300, 300), false});
  EXPECT_FALSE(game.on_duty(builder));
  ASSERT_EQ(game.notices.size(), 1U);
  EXPECT_EQ(game.notices[0].text, "Back under your command");
  EXPECT_EQ(game.notices[0].kind, kGoodNews);
  EXPECT_EQ(game.history.entries().size(), 1U);
  EXPECT_EQ(game.pending.size(), 2U);

  // Queue edits name their unit too.
  game.duty->set(builder, 2);
  game.issue(Command::DropOrder{0, builder, 0, move_to(300, 300)});
  EXPECT_FALSE(game.on_duty(builder));
}

TEST(CommandRoad, OnlyOwnKindsReachTheShownPreviewAndTheSentList) {
  auto battle = testing::tiny_battle();
  Game& game = battle.game;
  const UnitId tank = battle.units[testing::kTank];
  struct Case {
    const char* what;
    Command command;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"order", Command::Order{0, {tank}, Order::Stop{}, false}, true},
      {"states", Command::SetStates{0, {tank}, 1, 0}, true},
      {"shoot all", Command::SetShootAll{0, true}, true},
      {"toggle", Command::SetToggle{0, {tank}, true}, true},
      {"share", Command::Share{0, 1, Fx::from_int(10), Fx()}, false},
      {"give units", Command::GiveUnits{0, {tank}, 1}, false},
      {"signal", Command::Signal{0, zarn_sim::signal::SignalKind::Ping, {}}, false},
      {"resign", Command::Resign{0}, false},
  };
  // A shown preview in a local battle.
  game.pending.push_back(Command::SetActive{0, {tank}, false});
  game.show_orders_ahead();
  ASSERT_TRUE(game.next_sim);
  for (const Case& c : cases) {
    const auto generation = game.sim_generation;
    game.issue(c.command);
    EXPECT_EQ(game.sim_generation, generation + (c.shown ? 1 : 0)) << c.what;
    EXPECT_EQ(game.pending.back(), c.command) << c.what;
  }
  EXPECT_EQ(game.sim.unit(tank)->fire_state, 1);
  EXPECT_EQ(game.real_sim().unit(tank)->fire_state, 2);
  EXPECT_TRUE(game.sim.players[0].shoot_all);
  EXPECT_FALSE(game.real_sim().players[0].shoot_all);

  // A network battle: shown kinds are kept with the tick before they are submitted, all go out.
  game.drop_preview();
  game.pending.clear();
  const auto link = network(game);
  game.sim.frame = 77;
  for (const Case& c : cases) game.issue(c.command);
  EXPECT_TRUE(game.pending.empty());
  ASSERT_EQ(link->submitted.size(), cases.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(link->submitted[i].first, cases[i].command) << cases[i].what;
    if (cases[i].shown) {
      ++kept;
      ASSERT_EQ(link->submitted[i].second, kept) << cases[i].what;
      EXPECT_EQ(game.sent[kept - 1], std::pair(cases[i].command, std::uint64_t{77})) << cases[i].what;
    }
  }
  EXPECT_EQ(game.sent.size(), kept);
}

TEST(CommandRoad, PausedOrdersShowAtOnceOnTheDrawnSimulation) {
  auto battle = testing::tiny_battle();
  Game& game = battle.game;
  game.sim.seam = std::make_shared<zarn_sim::testing::RecordingSeam>();
  const UnitId tank = battle.units[testing::kTank];
  game.paused = true;

  game.issue(Command::Order{0, {tank}, move_to(400, 400), false});
  ASSERT_TRUE(game.next_sim);
  EXPECT_EQ(game.sim.unit(tank)->orders, std::deque<Order>{move_to(400, 400)});
  EXPECT_TRUE(game.real_sim().unit(tank)->orders.empty());
  EXPECT_EQ(game.sim_generation, 1U);

  game.issue(Command::Order{0, {tank}, move_to(500, 400), true});
  EXPECT_EQ(game.sim.unit(tank)->orders, (std::deque<Order>{move_to(400, 400), move_to(500, 400)}));
  EXPECT_EQ(game.sim_generation, 2U);
  EXPECT_EQ(game.pending.size(), 2U);

  // The true simulation comes back untouched; the next tick applies the waiting orders to it.
  game.drop_preview();
  EXPECT_FALSE(game.next_sim);
  EXPECT_EQ(game.sim_generation, 3U);
  EXPECT_TRUE(game.sim.unit(tank)->orders.empty());
  for (const Command& command : game.pending) game.sim.apply(command);
  EXPECT_EQ(game.sim.unit(tank)->orders.size(), 2U);
}

TEST(CommandRoad, PreviewIsNotBuiltForSpectatorsReplaysOrWithoutOwnCommands) {
  auto battle = testing::tiny_battle();
  Game& game = battle.game;
  game.pending.push_back(Command::Share{0, 1, Fx::from_int(5), Fx()});
  game.show_orders_ahead();
  EXPECT_FALSE(game.next_sim);
  game.pending.push_back(Command::SetRepeat{0, {battle.units[testing::kFactory]}, true});
  game.playback.emplace();
  game.show_orders_ahead();
  EXPECT_FALSE(game.next_sim);
  game.playback.reset();
  game.show_orders_ahead();
  ASSERT_TRUE(game.next_sim);
  EXPECT_TRUE(game.sim.unit(battle.units[testing::kFactory])->repeat);
  EXPECT_EQ(game.sim_generation, 1U);
  game.show_orders_ahead();  // already shown
  EXPECT_EQ(game.sim_generation, 1U);
}

TEST(CommandRoad, ProduceCuesAndOrdersEverySelectedUnit) {
  auto battle = testing::tiny_battle();
  Game& game = battle.game;
  game.produce(testing::kTank, 2);
  EXPECT_EQ(game.cues, std::vector<std::string_view>{"ADDBUILD"});
  EXPECT_TRUE(game.pending.empty());

  const UnitId factory = battle.units[testing::kFactory];
  const UnitId tank = battle.units[testing::kTank];
  game.selection = {factory, tank};
  game.produce(testing::kTank, -1);
  EXPECT_EQ(game.cues.back(), "SUBBUILD");
  EXPECT_EQ(game.pending, (std::vector<Command>{Command::Produce{0, factory, testing::kTank, -1},
                                                Command::Produce{0, tank, testing::kTank, -1}}));
}

TEST(CommandRoad, WaitingSettingsAreReadNewestFirst) {
  auto battle = testing::tiny_battle();
  Game& game = battle.game;
  zarn_sim::unit::Sharing threshold;
  threshold.keep_metal = Fx::from_int(250);
  zarn_sim::unit::Sharing nothing;
  nothing.share_metal = nothing.share_energy = false;
  struct Case {
    const char* what;
    std::vector<Command> sent;
    std::vector<Command> pending;
    bool shoot_all;
    zarn_sim::unit::Sharing sharing;
  };
  const std::vector<Case> cases = {
      {"nothing waits: the simulation's record", {}, {}, false, {}},
      {"pending only", {}, {Command::SetShootAll{0, true}, Command::SetSharing{0, threshold}}, true, threshold},
      {"sent before pending",
       {Command::SetShootAll{0, true}, Command::SetSharing{0, nothing}},
       {Command::SetShootAll{0, false}, Command::SetSharing{0, threshold}},
       true,
       nothing},
      {"newest of the list", {}, {Command::SetShootAll{0, true}, Command::SetShootAll{0, false}}, false, {}},
      {"other players' settings", {}, {Command::SetShootAll{1, true}, Command::SetSharing{1, nothing}}, false, {}},
  };
  for (const Case& c : cases) {
    game.sent.clear();
    for (const Command& command : c.sent) game.sent.emplace_back(command, 0);
    game.pending = c.pending;
    EXPECT_EQ(game.shoot_all(), c.shoot_all) << c.what;
    EXPECT_EQ(game.sharing(), c.sharing) << c.what;
  }
  game.sent.clear();
  game.pending.clear();
  game.sim.players[0].shoot_all = true;
  game.sim.players[0].sharing = threshold;
  EXPECT_TRUE(game.shoot_all());
  EXPECT_EQ(game.sharing(), threshold);
}

TEST(CommandRoad, SignalsTakeTheirFourRoutes) {
  const WorldPoint at{10.5F, 3.0F, -10.5F};
  {  // A spectator and a replay mark it here only.
    auto battle = testing::tiny_battle(2, std::nullopt);
    battle.game.sim.frame = 60;
    battle.game.signal(2, at);
    ASSERT_EQ(battle.game.pings.size(), 1U);
    EXPECT_EQ(battle.game.pings[0].sender, "You");
    EXPECT_EQ(battle.game.pings[0].place, at);
    EXPECT_EQ(battle.game.pings[0].seconds, 2.0F);
    EXPECT_EQ(battle.game.pings[0].kind, 2);
    EXPECT_TRUE(battle.game.pending.empty());

    auto replay = testing::tiny_battle();
    replay.game.playback.emplace();
    replay.game.signal(0, at);
    EXPECT_EQ(replay.game.pings.size(), 1U);
    EXPECT_TRUE(replay.game.pending.empty());
  }
  const Command expected = Command::Signal{0, zarn_sim::signal::SignalKind::AttackHere, fx_vec(10.5F, 0.0F, -10.5F)};
  {  // A local battle: the tick marks it.
    auto battle = testing::tiny_battle();
    battle.game.signal(1, at);
    EXPECT_EQ(battle.game.pending, std::vector<Command>{expected});
    EXPECT_TRUE(battle.game.pings.empty());
    battle.game.signal(6, at);  // no such kind
    EXPECT_EQ(battle.game.pending.size(), 1U);
  }
  {  // A network battle with a computer team-mate (player 2): the command, for every peer's computers.
    auto battle = testing::tiny_battle(4);
    const auto link = network(battle.game);
    battle.game.signal(1, at);
    ASSERT_EQ(link->submitted.size(), 1U);
    EXPECT_EQ(link->submitted[0].first, expected);
    EXPECT_TRUE(link->chats.empty());
    EXPECT_TRUE(battle.game.pings.empty());
  }
  {  // Without one (the only team-mate is defeated): a mark here and a chat line.
    auto battle = testing::tiny_battle(4);
    battle.game.sim.players[2].out = true;
    battle.game.player_name = "Ada";
    const auto link = network(battle.game);
    battle.game.signal(1, at);
    EXPECT_TRUE(link->submitted.empty());
    EXPECT_EQ(link->chats, (std::vector<std::pair<std::string, std::string>>{{"Ada", "\xEE\x80\x80ping 0 11 -11 1"}}));
    ASSERT_EQ(battle.game.pings.size(), 1U);
    EXPECT_EQ(battle.game.pings[0].sender, "Ada");
  }
}

TEST(CommandRoad, CanOrderNeedsALivingOwnUnit) {
  auto battle = testing::tiny_battle();
  Game& game = battle.game;
  const UnitId tank = battle.units[testing::kTank];
  game.selection = {battle.rivals[0], UnitId{tank.slot, tank.generation + 1}};
  EXPECT_FALSE(game.can_order());
  game.selection.push_back(tank);
  EXPECT_TRUE(game.can_order());
}

TEST(CommandRoad, DirectSkipsEverything) {
  auto battle = testing::tiny_battle(2, std::nullopt);
  battle.game.paused = true;
  battle.game.direct(Command::SetShootAll{0, true});
  EXPECT_EQ(battle.game.pending.size(), 1U);
  EXPECT_FALSE(battle.game.next_sim);
}

}  // namespace
}  // namespace zarn_solvane::game
