// The selection's unit state commands, upgrades, enhancements and queue edits: what each sends for
// which selection, and the cues and replies that go with it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "zarn_game/game.hpp"
#include "zarn_game/testing/tiny_battle.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace zarn_solvane::game {
namespace {

using testing::TinyType;
using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Command;
using zarn_sim::unit::Order;

FxVec3 at(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }

// The tiny battle with a three-tier radar line and constructor enhancements: 0 and 2 in one group,
// 1 needing 0 first.
struct Fixture {
  testing::TinyBattle battle = testing::tiny_battle();
  Game& game = battle.game;
  UnitId unit(TinyType type) const { return battle.units[type]; }
  UnitId add(TinyType type, std::uint8_t owner = 0) {
    return zarn_sim::testing::place_unit(game.sim, type, owner, at(700, 100 + 40 * extra++)).id();
  }
  zarn_sim::unit::Unit& of(UnitId id) { return *game.sim.unit(id); }
  int extra = 0;

  Fixture() {
    auto types = std::make_shared<zarn_sim::defs::UnitTypes>(*game.sim.unit_types);
    types->types[testing::kRadarTower].upgrades_to = testing::kAirPad;
    auto& builder = types->types[testing::kConstructor];
    builder.enhancement_groups = {"ARMOUR", "RANGE"};
    builder.enhancements.resize(3);
    builder.enhancements[1].group = 1;
    builder.enhancements[1].needs = 0;
    game.sim.unit_types = types;
  }
};

struct Case {
  const char* what;
  std::function<void(Fixture&)> prepare;
  std::function<void(Game&)> press;
  std::function<std::vector<Command>(Fixture&)> sent;
  std::vector<std::string_view> cues;
  std::function<std::vector<UnitSound>(Fixture&)> replies;  // none: no replies
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Fixture f;
    if (c.prepare) c.prepare(f);
    c.press(f.game);
    EXPECT_EQ(f.game.pending, c.sent(f)) << c.what;
    EXPECT_EQ(f.game.cues, c.cues) << c.what;
    EXPECT_EQ(f.game.replies, c.replies ? c.replies(f) : std::vector<UnitSound>{}) << c.what;
  }
}

std::vector<Command> none(Fixture&) { return {}; }

TEST(UnitStateCommands, SelectionsAndWhatTheySend) {
  const auto cloakers = [](Fixture& f, std::vector<bool> cloaked) {
    f.game.selection.clear();
    for (const bool each : cloaked) {
      f.game.selection.push_back(f.add(testing::kCloaker));
      f.of(f.game.selection.back()).wants_cloak = each;
    }
  };
  const std::vector<Case> cases = {
      {"switching off nothing still sends", nullptr, [](Game& g) { g.set_active(false); },
       [](Fixture&) { return std::vector<Command>{Command::SetActive{0, {}, false}}; }, {}, {}},
      {"switching on answers from the first unit",
       [](Fixture& f) { f.game.selection = {f.unit(testing::kPlant), f.unit(testing::kRadar)}; },
       [](Game& g) { g.set_active(true); },
       [](Fixture& f) {
         return std::vector<Command>{Command::SetActive{0, {f.unit(testing::kPlant), f.unit(testing::kRadar)}, true}};
       },
       {},
       [](Fixture& f) { return std::vector<UnitSound>{{f.unit(testing::kPlant), "activate", 0}}; }},
      {"repeat and states pass through",
       [](Fixture& f) { f.game.selection = {f.unit(testing::kFactory)}; },
       [](Game& g) {
         g.set_repeat(true);
         g.set_states(std::nullopt, 2);
       },
       [](Fixture& f) {
         return std::vector<Command>{Command::SetRepeat{0, {f.unit(testing::kFactory)}, true},
                                     Command::SetStates{0, {f.unit(testing::kFactory)}, std::nullopt, 2}};
       },
       {},
       {}},
      {"two cloaked and one not: cloak all", [&](Fixture& f) { cloakers(f, {true, false, true}); },
       [](Game& g) { g.toggle_cloak(); },
       [](Fixture& f) { return std::vector<Command>{Command::SetCloak{0, f.game.selection, true}}; }, {}, {}},
      {"all cloaked: uncloak", [&](Fixture& f) { cloakers(f, {true, true, true}); }, [](Game& g) { g.toggle_cloak(); },
       [](Fixture& f) { return std::vector<Command>{Command::SetCloak{0, f.game.selection, false}}; }, {}, {}},
      {"cloak only the cloakable",
       [&](Fixture& f) {
         cloakers(f, {false});
         f.game.selection.insert(f.game.selection.begin(), f.unit(testing::kTank));
       },
       [](Game& g) { g.toggle_cloak(); },
       [](Fixture& f) { return std::vector<Command>{Command::SetCloak{0, {f.game.selection[1]}, true}}; }, {}, {}},
      {"nothing cloakable", [](Fixture& f) { f.game.selection = {f.unit(testing::kTank)}; },
       [](Game& g) { g.toggle_cloak(); }, none, {}, {}},
      {"stop with nothing selected", nullptr, [](Game& g) { g.stop_selection(); }, none, {}, {}},
      {"stop replaces the queue", [](Fixture& f) { f.game.selection = {f.unit(testing::kTank)}; },
       [](Game& g) { g.stop_selection(); },
       [](Fixture& f) {
         return std::vector<Command>{Command::Order{0, {f.unit(testing::kTank)}, Order::Stop{}, false}};
       },
       {"IMMEDIATEORDERS"},
       {}},
      {"self-destruct: one counting, one not",
       [](Fixture& f) {
         f.game.selection = {f.unit(testing::kTank), f.unit(testing::kCloaker)};
         f.of(f.unit(testing::kTank)).self_destruct_at = 90;
       },
       [](Game& g) { g.self_destruct_selection(); },
       [](Fixture& f) { return std::vector<Command>{Command::SelfDestruct{0, f.game.selection}}; }, {}, {}},
      {"self-destruct: a dead unit never counts down",
       [](Fixture& f) {
         const UnitId gone = f.add(testing::kTank);
         f.game.sim.release_slot(gone.slot);
         f.game.selection = {f.unit(testing::kTank), gone};
         f.of(f.unit(testing::kTank)).self_destruct_at = 90;
       },
       [](Game& g) { g.self_destruct_selection(); },
       [](Fixture& f) { return std::vector<Command>{Command::SelfDestruct{0, f.game.selection}}; }, {}, {}},
      {"let go of driven units",
       [](Fixture& f) {
         f.of(f.unit(testing::kTank)).direct_control = zarn_sim::unit::DirectControl{.player = 0};
         f.of(f.battle.rivals[0]).direct_control = zarn_sim::unit::DirectControl{.player = 1};
       },
       [](Game& g) { g.let_go_of_driven_units(); },
       [](Fixture& f) {
         return std::vector<Command>{Command::DirectControl{0, f.unit(testing::kTank), std::nullopt}};
       },
       {},
       {}},
  };
  run(cases);
}

TEST(UnitStateCommands, RepliesAndCancelledCountdowns) {
  Fixture f;
  f.game.selection = {f.unit(testing::kPlant), f.unit(testing::kRadar)};
  f.game.set_active(true);
  f.game.set_active(false);
  EXPECT_EQ(f.game.replies, (std::vector<UnitSound>{{f.unit(testing::kPlant), "activate", 0},
                                                    {f.unit(testing::kPlant), "deactivate", 0}}));

  f.game.replies.clear();
  f.of(f.unit(testing::kPlant)).self_destruct_at = 90;
  f.of(f.unit(testing::kRadar)).self_destruct_at = 95;
  f.game.last_countdown = 3;
  f.game.self_destruct_selection();
  EXPECT_EQ(f.game.replies, (std::vector<UnitSound>{{f.unit(testing::kPlant), "canceldestruct", 0}}));
  EXPECT_FALSE(f.game.last_countdown);
  EXPECT_EQ(f.game.pending.back(), Command(Command::SelfDestruct{0, f.game.selection}));
}

TEST(UnitStateCommands, SwitchStateOfTheSelection) {
  Fixture f;
  const UnitId built = f.unit(testing::kPlant);
  const UnitId half = f.add(testing::kPlant);
  const UnitId other_half = f.add(testing::kPlant);
  f.of(built).active = true;
  f.of(half).build_progress = Fx::from_raw(1 << 15);
  f.of(half).active = false;
  f.of(other_half).build_progress = Fx::from_raw(1 << 14);
  f.of(other_half).active = true;
  struct Row {
    std::vector<UnitId> selection;
    std::optional<SelectionPower> power;
  };
  const std::vector<Row> rows = {
      {{}, std::nullopt},
      {{f.unit(testing::kTank)}, std::nullopt},
      {{half, built}, SelectionPower{SelectionPower::kAllOn, true}},  // only the complete one counts
      {{half}, SelectionPower{SelectionPower::kAllOff, false}},
      {{half, other_half}, SelectionPower{SelectionPower::kMixed, false}},
      {{other_half, half}, SelectionPower{SelectionPower::kMixed, true}},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    f.game.selection = rows[i].selection;
    EXPECT_EQ(f.game.selection_power(), rows[i].power) << "row " << i;
  }
}

TEST(UpgradesAndQueueEdits, SelectionsAndWhatTheySend) {
  const auto enhance = [](std::uint16_t slot, bool remove, bool queued) {
    return [=](Game& g) { g.enhance_selection(testing::kConstructor, slot, remove, queued); };
  };
  const auto builder_gets = [](std::vector<std::pair<Order, bool>> orders) {
    return [=](Fixture& f) {
      std::vector<Command> out;
      for (const auto& [order, queue] : orders) {
        out.push_back(Command::Order{0, {f.unit(testing::kConstructor)}, order, queue});
      }
      return out;
    };
  };
  const auto select_builder = [](Fixture& f) { f.game.selection = {f.unit(testing::kConstructor)}; };
  const Order::Build plant{testing::kPlant, at(300, 300)};
  const std::vector<Case> cases = {
      {"two tier-1 radars and a tier-2 one: one order per target",
       [](Fixture& f) {
         f.game.selection = {f.unit(testing::kRadar), f.unit(testing::kRadarTower), f.add(testing::kRadar)};
       },
       [](Game& g) { g.upgrade_selection(false); },
       [](Fixture& f) {
         const auto& s = f.game.selection;
         return std::vector<Command>{Command::Order{0, {s[0], s[2]}, Order::Upgrade{testing::kRadarTower}, false},
                                     Command::Order{0, {s[1]}, Order::Upgrade{testing::kAirPad}, false}};
       },
       {"ADDBUILD"},
       {}},
      {"the same upgrade again is not sent twice",
       [](Fixture& f) {
         f.game.selection = {f.unit(testing::kRadar)};
         f.of(f.unit(testing::kRadar)).orders.push_back(Order::Upgrade{testing::kRadarTower});
       },
       [](Game& g) { g.upgrade_selection(false); }, none, {}, {}},
      {"queued: the tier after the queued one",
       [](Fixture& f) {
         f.game.selection = {f.unit(testing::kRadar)};
         f.of(f.unit(testing::kRadar)).orders.push_back(Order::Upgrade{testing::kRadarTower});
       },
       [](Game& g) { g.upgrade_selection(true); },
       [](Fixture& f) {
         return std::vector<Command>{Command::Order{0, {f.unit(testing::kRadar)}, Order::Upgrade{testing::kAirPad}, true}};
       },
       {"ADDBUILD"},
       {}},
      {"a target the battle does not allow, unbuilt, dying and enemy units",
       [](Fixture& f) {
         f.game.sim.allowed_types = std::vector<bool>(testing::kTinyTypes, true);
         (*f.game.sim.allowed_types)[testing::kAirPad] = false;
         const UnitId unbuilt = f.add(testing::kRadar);
         f.of(unbuilt).build_progress = Fx();
         const UnitId dying = f.add(testing::kRadar);
         f.of(dying).dead = true;
         f.game.selection = {f.unit(testing::kRadarTower), unbuilt, dying, f.add(testing::kRadar, 1)};
       },
       [](Game& g) { g.upgrade_selection(false); }, none, {}, {}},
      {"an enhancement that fits", select_builder, enhance(0, false, false),
       builder_gets({{Order::Enhance{0, false}, false}}), {"ADDBUILD"}, {}},
      {"a missing prerequisite goes first", select_builder, enhance(1, false, false),
       builder_gets({{Order::Enhance{0, false}, false}, {Order::Enhance{1, false}, true}}), {"ADDBUILD"}, {}},
      {"a queued prerequisite: only the wanted one, queued",
       [](Fixture& f) {
         f.game.selection = {f.unit(testing::kConstructor)};
         f.of(f.unit(testing::kConstructor)).orders.push_back(Order::Enhance{0, false});
       },
       enhance(1, false, false), builder_gets({{Order::Enhance{1, false}, true}}), {"ADDBUILD"}, {}},
      {"already installed",
       [](Fixture& f) {
         f.game.selection = {f.unit(testing::kConstructor)};
         f.of(f.unit(testing::kConstructor)).enhancements = {0};
       },
       enhance(0, false, false), none, {}, {}},
      {"being installed",
       [](Fixture& f) {
         f.game.selection = {f.unit(testing::kConstructor)};
         f.of(f.unit(testing::kConstructor)).self_work = zarn_sim::unit::SelfWork{std::uint16_t{0}};
       },
       enhance(0, false, false), none, {}, {}},
      {"removing an installed one",
       [](Fixture& f) {
         f.game.selection = {f.unit(testing::kConstructor)};
         f.of(f.unit(testing::kConstructor)).enhancements = {0};
       },
       enhance(0, true, true), builder_gets({{Order::Enhance{0, true}, true}}), {"ADDBUILD"}, {}},
      {"removing one not installed", select_builder, enhance(0, true, false), none, {}, {}},
      {"other types and slots beyond the type's",
       [](Fixture& f) { f.game.selection = {f.unit(testing::kTank), f.unit(testing::kConstructor)}; },
       enhance(3, false, false), none, {}, {}},
      {"a queue edit on a move order sends nothing",
       [](Fixture& f) {
         f.game.selection = {f.unit(testing::kConstructor)};
         f.of(f.unit(testing::kConstructor)).orders = {Order::Move{at(10, 10)}};
       },
       [](Game& g) { g.edit_builder_queue(g.selection[0], 0, true); }, none, {}, {}},
      {"taking back a queued order",
       [&](Fixture& f) {
         f.game.selection = {f.unit(testing::kTank), f.unit(testing::kConstructor)};
         f.of(f.unit(testing::kConstructor)).orders = {Order::Move{at(10, 10)}, plant, plant};
       },
       [&](Game& g) { EXPECT_TRUE(g.take_back_queued(plant)); },
       [&](Fixture& f) {
         return std::vector<Command>{Command::DropOrder{0, f.unit(testing::kConstructor), 1, plant}};
       },
       {"IMMEDIATEORDERS"},
       {}},
      {"taking back an order nobody has",
       [](Fixture& f) { f.game.selection = {f.unit(testing::kTank)}; },
       [&](Game& g) { EXPECT_FALSE(g.take_back_queued(plant)); }, none, {}, {}},
  };
  run(cases);

  Fixture f;
  const UnitId builder = f.unit(TinyType::kConstructor);
  f.of(builder).orders = {Order::Move{at(10, 10)}, plant};
  f.game.edit_builder_queue(builder, 1, true);
  f.game.edit_builder_queue(builder, 1, false);
  f.game.edit_builder_queue(builder, 2, false);
  EXPECT_EQ(f.game.pending,
            (std::vector<Command>{Command::EditQueue{0, builder, 1, testing::kPlant, plant.pos, true},
                                  Command::EditQueue{0, builder, 1, testing::kPlant, plant.pos, false}}));
}

TEST(UpgradesAndQueueEdits, UpgradeStepAndOffer) {
  Fixture f;
  const UnitId radar = f.unit(testing::kRadar);
  EXPECT_EQ(f.game.upgrade_step(radar, false), testing::kRadarTower);
  EXPECT_EQ(f.game.upgrade_step(f.unit(testing::kTank), false), std::nullopt);
  f.of(radar).orders = {Order::Upgrade{testing::kRadarTower}};
  EXPECT_EQ(f.game.upgrade_step(radar, true), testing::kAirPad);
  f.of(radar).orders.push_back(Order::Upgrade{testing::kAirPad});
  EXPECT_EQ(f.game.upgrade_step(radar, true), std::nullopt);  // the air pad upgrades into nothing

  f.game.selection = {f.unit(testing::kTank), f.unit(testing::kRadarTower), radar, f.add(testing::kRadar, 1)};
  EXPECT_EQ(f.game.upgrade_offer(), std::pair(std::uint64_t{testing::kAirPad}, std::size_t{2}));
  f.game.selection = {f.unit(testing::kTank)};
  EXPECT_EQ(f.game.upgrade_offer(), std::nullopt);
  f.game.spectating = true;
  EXPECT_EQ(f.game.upgrade_step(radar, false), std::nullopt);
}

}  // namespace
}  // namespace zarn_solvane::game
