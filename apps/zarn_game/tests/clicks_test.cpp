#include <gtest/gtest.h>

#include <vector>

#include "zarn_game/clicks.hpp"
#include "zarn_game/testing/tiny_battle.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace zarn_solvane::game::clicks {
namespace {

using cursors::CursorKind;
using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;

struct Clicks : ::testing::Test {
  testing::TinyBattle battle = testing::tiny_battle(3, 0);
  zarn_sim::sim::Sim& sim = battle.game.sim;

  UnitId own(testing::TinyType type) const { return battle.units[type]; }
  UnitId add(testing::TinyType type, std::uint8_t owner) {
    return zarn_sim::testing::place_unit(sim, type, owner, {Fx::from_int(300), Fx(), Fx::from_int(700)}).id();
  }
  std::optional<UnitClick> click(std::vector<UnitId> selection, UnitId clicked) const {
    return click_on(sim, 0, selection, clicked);
  }
  CursorKind cursor(std::vector<UnitId> selection, UnitId clicked) const {
    const auto meaning = click(selection, clicked);
    return meaning ? meaning->cursor(sim) : CursorKind::Normal;
  }
};

TEST_F(Clicks, OnEnemies) {
  const UnitId enemy = battle.rivals[0];
  EXPECT_FALSE(click({own(testing::kConstructor)}, enemy)) << "constructors do not fire on attack";
  const UnitId second_bomber = add(testing::kBomber, 0);
  const std::vector<UnitId> mixed{own(testing::kBomber), own(testing::kConstructor), second_bomber,
                                  own(testing::kFighter)};
  EXPECT_EQ(click(mixed, enemy), (UnitClick{Attack{{own(testing::kBomber), second_bomber, own(testing::kFighter)}}}));
  EXPECT_EQ(cursor(mixed, enemy), CursorKind::Attack) << "a fighter among the bombers";
  EXPECT_EQ(cursor({own(testing::kBomber), second_bomber}, enemy), CursorKind::AirStrike);
  EXPECT_EQ(attack_cursor(sim, std::vector<UnitId>{}), CursorKind::Attack);
  EXPECT_EQ(attack_cursor(sim, std::vector<UnitId>{own(testing::kFighter), own(testing::kBomber)}), CursorKind::Attack);
}

TEST_F(Clicks, OnOwnAndAlliedUnits) {
  const UnitId damaged = add(testing::kTank, 0);
  sim.unit(damaged)->health = Fx::from_int(100);
  EXPECT_EQ(click({own(testing::kConstructor)}, damaged), (UnitClick{Friendly{{own(testing::kConstructor)}, {}, false}}));
  EXPECT_EQ(cursor({own(testing::kConstructor)}, damaged), CursorKind::Repair);
  EXPECT_EQ(cursor({own(testing::kTank)}, damaged), CursorKind::Defend);

  // Nothing to repair on a factory: the constructor guards it and helps it build.
  EXPECT_EQ(click({own(testing::kConstructor)}, own(testing::kFactory)),
            (UnitClick{Friendly{{}, {own(testing::kConstructor)}, true}}));
  EXPECT_EQ(cursor({own(testing::kConstructor)}, own(testing::kFactory)), CursorKind::Repair);
  EXPECT_EQ(cursor({own(testing::kRadar)}, own(testing::kTank)), CursorKind::Select) << "a radar neither helps nor guards";

  // Player 2 is an ally: its air base takes the aircraft, its tank is not boarded.
  const UnitId allied_pad = add(testing::kAirPad, 2);
  EXPECT_EQ(click({own(testing::kTank), own(testing::kBomber), own(testing::kFighter)}, allied_pad),
            (UnitClick{AirBase{{own(testing::kBomber), own(testing::kFighter)}}}));
  EXPECT_EQ(cursor({own(testing::kBomber)}, allied_pad), CursorKind::Repair);
  const UnitId allied_tank = add(testing::kTank, 2);
  EXPECT_EQ(click({own(testing::kTransport)}, allied_tank), (UnitClick{Friendly{{}, {own(testing::kTransport)}, false}}));
}

TEST_F(Clicks, BoardingTakesTheFirstTransportWithRoom) {
  const UnitId second = add(testing::kTransport, 0);
  sim.unit(own(testing::kTransport))->passengers.push_back(own(testing::kCloaker));
  EXPECT_EQ(click({own(testing::kTransport), second}, own(testing::kTank)), (UnitClick{Boarding{second}}));
  EXPECT_EQ(cursor({own(testing::kTransport), second}, own(testing::kTank)), CursorKind::Load);
  EXPECT_NE(click({own(testing::kTransport)}, own(testing::kTank)), (UnitClick{Boarding{own(testing::kTransport)}}))
      << "a full transport";
  EXPECT_EQ(click({second}, own(testing::kFactory)), (UnitClick{Friendly{{}, {second}, false}})) << "no structures";
}

TEST_F(Clicks, MeaninglessClicks) {
  EXPECT_FALSE(click({own(testing::kTank), own(testing::kConstructor)}, own(testing::kTank)))
      << "the clicked unit is selected itself";
  const UnitId gone = add(testing::kTank, 1);
  sim.release_slot(gone.slot);
  EXPECT_FALSE(click({own(testing::kTank)}, gone));
}

}  // namespace
}  // namespace zarn_solvane::game::clicks
