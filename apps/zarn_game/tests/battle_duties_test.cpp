// Duties for the player's constructors and the weapon switch: who takes a duty, the notices, the
// duty button, the status lines, and the switch button and action.
#include <gtest/gtest.h>

#include <memory>

#include "zarn_game/duty.hpp"
#include "zarn_game/game.hpp"
#include "zarn_game/testing/tiny_battle.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace zarn_solvane::game {
namespace {

using testing::TinyType;
using zarn_sim::fixed::Fx;
using zarn_sim::sim::Command;

// The tiny battle whose duty officer is made on demand, counting how often.
struct DutyBattle {
  testing::TinyBattle battle = testing::tiny_battle();
  Game& game = battle.game;
  std::shared_ptr<int> made = std::make_shared<int>(0);
  DutyBattle() {
    game.make_duty = [made = made](const zarn_sim::sim::Sim&, std::uint8_t player) {
      ++*made;
      return std::optional<ai::DutyOfficer>(player);
    };
  }
  UnitId unit(TinyType type) const { return battle.units[type]; }
  std::vector<std::string> notice_texts() const {
    std::vector<std::string> out;
    for (const Notice& notice : game.notices) out.push_back(notice.text);
    return out;
  }
};

TEST(Duties, OnlyFinishedLivingConstructorsTakeADuty) {
  DutyBattle d;
  Game& game = d.game;
  const UnitId builder = d.unit(testing::kConstructor);
  const UnitId tank = d.unit(testing::kTank);

  game.selection = {tank, builder};
  game.set_duty(ai::kNoDuty);  // taking units off duty makes no officer
  EXPECT_EQ(*d.made, 0);
  EXPECT_FALSE(game.duty);
  EXPECT_TRUE(game.notices.empty());

  game.set_duty(duty::kEconomy);
  EXPECT_EQ(*d.made, 1);
  EXPECT_TRUE(game.on_duty(builder));
  EXPECT_FALSE(game.on_duty(tank));
  EXPECT_EQ(d.notice_texts(), std::vector<std::string>{"On duty: ECONOMY"});
  EXPECT_EQ(game.replies, (std::vector<UnitSound>{{builder, "ok", 0}}));

  game.set_duty(duty::kEconomy);  // nothing changes: nothing is said
  EXPECT_EQ(game.history.entries().size(), 1U);
  EXPECT_EQ(game.replies.size(), 1U);

  game.set_duty(ai::kNoDuty);
  EXPECT_FALSE(game.on_duty(builder));
  EXPECT_EQ(d.notice_texts(), (std::vector<std::string>{"On duty: ECONOMY", "Back under your command"}));
  EXPECT_EQ(*d.made, 1);

  const UnitId unbuilt = zarn_sim::testing::place_unit(game.sim, testing::kConstructor, 0, {}).id();
  game.sim.unit(unbuilt)->build_progress = Fx::from_raw(1 << 15);
  const UnitId dying = zarn_sim::testing::place_unit(game.sim, testing::kConstructor, 0, {}).id();
  game.sim.unit(dying)->dead = true;
  game.selection = {unbuilt, dying, d.battle.rivals[0]};
  game.set_duty(duty::kRepair);
  EXPECT_TRUE(game.duty->duties().empty());
  EXPECT_FALSE(game.duty_control());
}

TEST(Duties, RefusedInReplaysForSpectatorsAndWithoutDuties) {
  for (int refusal = 0; refusal < 3; ++refusal) {
    DutyBattle d;
    if (refusal == 0) d.game.playback.emplace();
    if (refusal == 1) d.game.spectating = true;
    if (refusal == 2) d.game.no_duties = true;
    d.game.selection = {d.unit(testing::kConstructor)};
    d.game.set_duty(duty::kReclaim);
    EXPECT_EQ(*d.made, 0) << refusal;
    EXPECT_TRUE(d.game.notices.empty()) << refusal;
    EXPECT_EQ(d.game.selection_duty(), SelectionDuty{}) << refusal;
    EXPECT_FALSE(d.game.duty_control()) << refusal;
  }
}

TEST(Duties, TheDutyButton) {
  DutyBattle d;
  Game& game = d.game;
  const UnitId builder = d.unit(testing::kConstructor);
  const UnitId commander = d.unit(testing::kCommander);
  game.selection = {builder, commander, d.unit(testing::kTank)};
  const std::string idle_tip =
      "Duty (Alt+D): send the constructors to work by themselves: the economy, repairs, reclaiming or defence. Any "
      "order you give takes them off duty.";
  EXPECT_EQ(game.duty_control(), (DutyControl{"DUTY", idle_tip, false}));

  game.duty.emplace(0);
  struct Row {
    std::uint8_t builder_duty;
    std::uint8_t commander_duty;
    DutyControl control;
    SelectionDuty counts;
  };
  const std::string differ = "Duties (Alt+D): the selected constructors are on different duties";
  const std::vector<Row> rows = {
      {duty::kRepair, duty::kReclaim, {"DUTIES", differ, true}, {2, 2, 0, ai::kNoDuty}},
      {duty::kRepair, ai::kNoDuty, {"DUTIES", differ, true}, {2, 1, 0, ai::kNoDuty}},
      {ai::kNoDuty, duty::kRepair, {"DUTIES", differ, true}, {2, 1, 0, ai::kNoDuty}},
      {duty::kRepair,
       duty::kRepair,
       {"REPAIR",
        "REPAIR duty (Alt+D)\nMends the most damaged buildings and units near the base, and finishes unfinished "
        "buildings.",
        true},
       {2, 2, 0, duty::kRepair}},
      {ai::kNoDuty, ai::kNoDuty, {"DUTY", idle_tip, false}, {2, 0, 0, ai::kNoDuty}},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    game.duty->set(builder, rows[i].builder_duty);
    game.duty->set(commander, rows[i].commander_duty);
    EXPECT_EQ(game.duty_control(), rows[i].control) << "row " << i;
    EXPECT_EQ(game.selection_duty(), rows[i].counts) << "row " << i;
  }

  game.bindings.keys.bindings["duty"] = "Ctrl+Shift+Y";
  game.duty->set(builder, duty::kEconomy);
  game.duty->set(commander, duty::kEconomy);
  game.duty->report(builder, {0, 0});
  game.duty->report(commander, {9, 0});
  EXPECT_EQ(game.selection_duty(), (SelectionDuty{2, 2, 1, duty::kEconomy}));
  EXPECT_TRUE(game.duty_control()->tip.starts_with("ECONOMY duty (Ctrl+Shift+Y)\n"));
}

TEST(Duties, StatusLines) {
  DutyBattle d;
  Game& game = d.game;
  const UnitId builder = d.unit(testing::kConstructor);
  EXPECT_EQ(game.duty_status(builder).tag, kNoDutyStatus);
  EXPECT_EQ(game.duty_line(builder), std::nullopt);
  game.duty.emplace(0);
  game.duty->set(builder, duty::kEconomy);
  EXPECT_EQ(game.duty_line(builder), std::nullopt);
  struct Row {
    ai::DutyStatus status;
    std::optional<std::string> line;
  };
  const std::vector<Row> rows = {
      {{9, 0}, std::nullopt},
      {{10, 0}, "Getting away from enemies"},
      {{2, 12}, "Waiting for 12 metal a second before advanced work"},
      {{4, 0}, "Nothing to do: no wrecks or rocks to reclaim near home"},
  };
  for (const Row& row : rows) {
    game.duty->report(builder, row.status);
    EXPECT_EQ(game.duty_line(builder), row.line) << row.status.tag;
    EXPECT_EQ(game.duty_status(builder).payload, row.status.payload);
  }
}

TEST(Duties, IdleWords) {
  using duty::IdleReason;
  const std::vector<std::pair<IdleReason, std::string>> rows = {
      {IdleReason::NoDeposits, "Nothing to do: all metal deposits in reach are taken"},
      {IdleReason::EconomyDone, "Nothing to do: the economy has all it needs"},
      {IdleReason::WaitingForIncome, "Waiting for 12 metal a second before advanced work"},
      {IdleReason::NothingHurt, "Nothing to do: everything near home is in good repair"},
      {IdleReason::NothingToReclaim, "Nothing to do: no wrecks or rocks to reclaim near home"},
      {IdleReason::StoresFull, "Nothing to do: the stores are full"},
      {IdleReason::DefencesDone, "Nothing to do: the defences are as wanted"},
      {IdleReason::SavingUp, "Saving up: a tower must be paid for within a minute"},
      {IdleReason::Stranded, "Stranded: it cannot get home from here"},
  };
  for (const auto& [reason, words] : rows) EXPECT_EQ(duty::idle_words(reason, 12), words);
}

TEST(WeaponSwitch, ButtonAndAction) {
  auto battle = testing::tiny_battle();
  Game& game = battle.game;
  auto types = std::make_shared<zarn_sim::defs::UnitTypes>(*game.sim.unit_types);
  types->types[testing::kTank].toggle_weapons.emplace();
  types->types[testing::kTank].def.toggle.emplace();
  types->types[testing::kTank].def.toggle->name = "Rockets";
  game.sim.unit_types = types;
  const UnitId tank = battle.units[testing::kTank];
  const UnitId second = zarn_sim::testing::place_unit(game.sim, testing::kTank, 0, {}).id();
  const UnitId unbuilt = zarn_sim::testing::place_unit(game.sim, testing::kTank, 0, {}).id();
  game.sim.unit(unbuilt)->build_progress = Fx();
  const UnitId enemy = zarn_sim::testing::place_unit(game.sim, testing::kTank, 1, {}).id();
  game.sim.unit(enemy)->toggle = true;

  game.selection = {battle.units[testing::kConstructor]};
  EXPECT_EQ(game.weapon_toggle(), std::nullopt);
  EXPECT_EQ(game.weapon_toggle_label(), "WEAPONS");
  EXPECT_EQ(game.weapon_toggle_tip(), "");
  game.toggle_selection_weapons();
  EXPECT_TRUE(game.cues.empty());
  EXPECT_TRUE(game.pending.empty());

  game.selection = {unbuilt, enemy, tank, second};
  game.sim.unit(second)->toggle = true;
  EXPECT_EQ(game.weapon_toggle(), (WeaponToggle{"Rockets", false, true}));
  EXPECT_EQ(game.weapon_toggle_label(), "ROCKETS");
  EXPECT_EQ(game.weapon_toggle_tip(), "Rockets (Alt+T): click to switch its weapons over");
  game.toggle_selection_weapons();
  EXPECT_EQ(game.cues, std::vector<std::string_view>{"IMMEDIATEORDERS"});
  EXPECT_EQ(game.pending, (std::vector<Command>{Command::SetToggle{0, {tank, second}, true}}));

  game.sim.unit(tank)->toggle = true;
  game.pending.clear();
  EXPECT_EQ(game.weapon_toggle(), (WeaponToggle{"Rockets", true, false}));
  EXPECT_EQ(game.weapon_toggle_tip(), "Rockets (Alt+T): its other weapons in use. Click for its own again");
  game.toggle_selection_weapons();
  EXPECT_EQ(game.pending, (std::vector<Command>{Command::SetToggle{0, {tank, second}, false}}));
}

}  // namespace
}  // namespace zarn_solvane::game
