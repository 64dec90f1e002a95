#include <gtest/gtest.h>

#include <utility>
#include <variant>
#include <vector>

#include "zarn_ai/lib.hpp"
#include "zarn_ai/testing/kit.hpp"

namespace {

using zarn_ai::Command;
using zarn_ai::Difficulty;
using zarn_ai::Persona;
using zarn_ai::Request;
using zarn_ai::SignalAnswer;
using zarn_ai::SkirmishAi;
using zarn_ai::testing::add_signal;
using zarn_ai::testing::add_unit;
using zarn_ai::testing::at;
using zarn_sim::fixed::Fx;
using zarn_sim::signal::SignalKind;
namespace kind = zarn_ai::testing::kind;

// Players 0 (the AI), 1 and 2 on one team, 3 an enemy; everyone has a Commander.
struct Battle {
  zarn_sim::sim::Sim sim = zarn_ai::testing::ai_battle(4);
  SkirmishAi ai;

  Battle() {
    zarn_ai::testing::set_teams(sim, {0, 0, 0, 1});
    for (std::uint8_t p = 0; p < 4; ++p) add_unit(sim, kind::kCommander, p, 100 + 200 * p, 100);
    ai = SkirmishAi::with_persona(0, sim, Difficulty::Normal, Persona::Balanced);
  }
  void stores(std::uint8_t player, std::int64_t metal, std::int64_t metal_storage, std::int64_t energy = 0,
              std::int64_t energy_storage = 1000) {
    auto& economy = sim.players[player].economy;
    economy.metal = Fx::from_int(metal);
    economy.metal_storage = Fx::from_int(metal_storage);
    economy.energy = Fx::from_int(energy);
    economy.energy_storage = Fx::from_int(energy_storage);
  }
  // The turn's Share commands (the Commander's building orders of the turn are not looked at here).
  std::vector<Command> turn(std::uint64_t tick) {
    sim.frame = tick;
    std::vector<Command> shares;
    for (Command& c : ai.think(sim)) {
      if (std::holds_alternative<Command::Share>(c)) shares.push_back(std::move(c));
    }
    return shares;
  }
};

Command share(std::uint8_t to, std::int64_t metal, std::int64_t energy) {
  return Command::Share{0, to, Fx::from_int(metal), Fx::from_int(energy)};
}

TEST(SignalsTest, ResourceRequestsShareWhatIsSpare) {
  struct Case {
    std::int64_t own, own_storage;      // the AI's store of the resource asked for
    std::int64_t their, their_storage;  // the requester's
    bool energy;
    std::int64_t sent;  // 0: refused
  };
  const Case cases[] = {
      {900, 1200, 0, 1000, false, 500},        // spare 900 - 400
      {440, 1200, 0, 1000, false, 0},          // spare 40, below 50
      {450, 1200, 0, 1000, false, 50},         // exactly the minimum
      {5000, 6000, 0, 1000, false, 600},       // the cap
      {5000, 6000, 950, 1000, false, 50},      // the requester's room
      {5000, 6000, 1000, 1000, false, 0},      // a full store
      {900, 3000, 0, 1000, false, 0},          // a negative spare (900 - 1000)
      {9000, 9000, 0, 5000, true, 3000},       // energy: the cap
      {9000, 9000, 4800, 5000, true, 0},       // energy: room 200, below 250
      {600, 900, 100, 9000, true, 300},        // energy: spare 600 - 300
  };
  for (const Case& c : cases) {
    Battle b;
    if (c.energy) {
      b.stores(0, 0, 1000, c.own, c.own_storage);
      b.stores(1, 0, 1000, c.their, c.their_storage);
    } else {
      b.stores(0, c.own, c.own_storage);
      b.stores(1, c.their, c.their_storage);
    }
    add_signal(b.sim, c.energy ? SignalKind::NeedEnergy : SignalKind::NeedMetal, 1, 10, 10, 0);
    const auto commands = b.turn(0);
    if (c.sent == 0) {
      EXPECT_TRUE(commands.empty()) << c.own;
      EXPECT_EQ(b.ai.answers, (std::vector<SignalAnswer>{{6, 1, 0, 0}})) << c.own;
    } else {
      const std::int32_t n = static_cast<std::int32_t>(c.sent);
      EXPECT_EQ(commands, std::vector<Command>{share(1, c.energy ? 0 : c.sent, c.energy ? c.sent : 0)}) << c.own;
      EXPECT_EQ(b.ai.answers, (std::vector<SignalAnswer>{{5, 1, c.energy ? 0 : n, c.energy ? n : 0}})) << c.own;
    }
  }
}

TEST(SignalsTest, RequestsOfOneTurnShareRoomAndSpare) {
  Battle b;
  b.stores(0, 1300, 1200);  // spare 900
  b.stores(1, 500, 1000);   // room 500
  b.stores(2, 0, 1000);     // room 1000
  add_signal(b.sim, SignalKind::NeedMetal, 1, 10, 10, 0);
  add_signal(b.sim, SignalKind::NeedMetal, 1, 10, 10, 0);  // the room is used up by the first
  add_signal(b.sim, SignalKind::NeedMetal, 2, 10, 10, 0);  // 400 of the spare left
  add_signal(b.sim, SignalKind::NeedMetal, 2, 10, 10, 0);  // none left
  EXPECT_EQ(b.turn(0), (std::vector<Command>{share(1, 500, 0), share(2, 400, 0)}));
  EXPECT_EQ(b.ai.answers,
            (std::vector<SignalAnswer>{{5, 1, 500, 0}, {6, 1, 0, 0}, {5, 2, 400, 0}, {6, 2, 0, 0}}));
  // A later turn judges afresh against the stores it sees.
  b.ai.answers.clear();
  add_signal(b.sim, SignalKind::NeedMetal, 2, 10, 10, 5);
  EXPECT_EQ(b.turn(15), std::vector<Command>{share(2, 600, 0)});
}

TEST(SignalsTest, AttackAndDefendRequestsAreStoredAndRetired) {
  Battle b;
  add_signal(b.sim, SignalKind::AttackHere, 1, 500, 600, 3);
  add_signal(b.sim, SignalKind::DefendHere, 2, 200, 300, 3);
  add_signal(b.sim, SignalKind::Ping, 1, 1, 1, 4);
  add_signal(b.sim, SignalKind::OnMyWay, 1, 1, 1, 4);
  EXPECT_TRUE(b.turn(15).empty());
  EXPECT_EQ(b.ai.attack_request, (Request{at(500, 600), 15 + 3600, 1, 0}));
  EXPECT_EQ(b.ai.defend_request, (Request{at(200, 300), 15 + 1800, 2, 0}));
  EXPECT_EQ(b.ai.answers, (std::vector<SignalAnswer>{{3, 1, 0, 0}}));
  EXPECT_EQ(b.ai.next_signal, 5u);

  // Nothing new: both stay until their tick; the defend request expires first.
  b.turn(30);
  EXPECT_EQ(b.ai.defend_request.state, 0);
  b.turn(15 + 1800 - 15);
  EXPECT_EQ(b.ai.defend_request.state, 0);
  b.turn(15 + 1800);
  EXPECT_EQ(b.ai.defend_request.state, 2);
  EXPECT_EQ(b.ai.attack_request.state, 0);

  // A later request of one kind overwrites the earlier; senders leaving the side retire theirs.
  const auto retired = [](auto change) {
    Battle b;
    add_signal(b.sim, SignalKind::AttackHere, 1, 5, 5, 0);
    add_signal(b.sim, SignalKind::DefendHere, 2, 5, 5, 0);
    add_signal(b.sim, SignalKind::AttackHere, 2, 7, 7, 0);  // overwrites player 1's
    add_signal(b.sim, SignalKind::DefendHere, 1, 9, 9, 0);  // overwrites player 2's
    b.turn(0);
    EXPECT_EQ(b.ai.attack_request.sender, 2);
    EXPECT_EQ(b.ai.defend_request.sender, 1);
    change(b.sim);
    b.turn(15);
    return std::pair{b.ai.attack_request.state, b.ai.defend_request.state};
  };
  EXPECT_EQ(retired([](auto&) {}), (std::pair<std::uint8_t, std::uint8_t>{0, 0}));
  EXPECT_EQ(retired([](auto& sim) { sim.players[2].out = true; }), (std::pair<std::uint8_t, std::uint8_t>{2, 0}));
  EXPECT_EQ(retired([](auto& sim) { sim.players[1].team = 1; }), (std::pair<std::uint8_t, std::uint8_t>{0, 2}));
  EXPECT_EQ(retired([](auto& sim) { sim.players.resize(2); }), (std::pair<std::uint8_t, std::uint8_t>{2, 0}));
}

TEST(SignalsTest, OnlyNewSignalsOfLiveAlliesCount) {
  Battle b;
  b.sim.players[2].out = true;
  add_signal(b.sim, SignalKind::AttackHere, 3, 1, 1, 0);  // an enemy
  add_signal(b.sim, SignalKind::AttackHere, 0, 1, 1, 0);  // the AI's own
  add_signal(b.sim, SignalKind::AttackHere, 9, 1, 1, 0);  // no such player
  add_signal(b.sim, SignalKind::AttackHere, 2, 1, 1, 0);  // a defeated ally
  add_signal(b.sim, SignalKind::NeedMetal, 3, 1, 1, 7);
  EXPECT_TRUE(b.turn(15).empty());
  EXPECT_EQ(b.ai.attack_request.state, 2);
  EXPECT_TRUE(b.ai.answers.empty());
  EXPECT_EQ(b.ai.next_signal, 8u);

  // Signals of ticks already read are not read again; those placed between turns all are, in order.
  add_signal(b.sim, SignalKind::AttackHere, 1, 1, 1, 7);
  add_signal(b.sim, SignalKind::AttackHere, 1, 2, 2, 20);
  add_signal(b.sim, SignalKind::AttackHere, 1, 3, 3, 25);
  b.turn(30);
  EXPECT_EQ(b.ai.attack_request.position, at(3, 3));
  EXPECT_EQ(b.ai.answers.size(), 2u);
  EXPECT_EQ(b.ai.next_signal, 26u);
  b.turn(45);
  EXPECT_EQ(b.ai.answers.size(), 2u);
}

}  // namespace
