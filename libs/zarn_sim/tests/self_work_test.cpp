// Enhancements (their boost, installing and removing them, the order that pays for them) and
// upgrade orders through to the new unit.
#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "zarn_sim/enhance.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/cob_assembler.hpp"
#include "zarn_sim/testing/recording_seam.hpp"
#include "zarn_sim/upgrade.hpp"

namespace zarn_sim::sim {
namespace {

using fixed::Fx;
using fixed::FxVec3;
namespace op = testing::op;

enum : std::uint64_t { kCom, kTier1, kTier2, kTier3, kIdle, kMender };
enum : std::uint16_t { kArmour, kPlating, kRadar, kNeedsArmour };

struct Works {
  Sim sim;
  Works() : sim(make()) {
    sim.seam = std::make_shared<testing::RecordingSeam>();
    for (auto& player : sim.players) {
      player.economy.metal = Fx::from_int(5000);
      player.economy.energy = Fx::from_int(5000);
      player.economy.metal_storage = Fx::from_int(5000);
      player.economy.energy_storage = Fx::from_int(5000);
    }
    // The commander's script keeps the "SetEnhancement" calls in static 0, two digits each.
    auto types = std::make_shared<defs::UnitTypes>(*sim.unit_types);
    types->types[kCom].has_set_enhancement = true;
    sim.unit_types = types;
  }
  static Sim make() {
    testing::UnitData data;
    data.weapons("[LASER]{range=100; [DAMAGE]{default=1;}}[CANNON]{range=200; [DAMAGE]{default=1;}}");
    data.unit("unitname=com; canmove=1; maxvelocity=1; maxdamage=1000; workertime=100; weapon2=laser; [Enhancements]{"
              "[a]{name=Armour; slot=Body; maxdamage=500; weapon2=cannon; buildcostmetal=90; buildtime=1;}"
              "[b]{name=Plating; slot=Body; maxdamage=500; buildcostmetal=30; buildtime=1;}"
              "[c]{name=Radar; slot=Head; radardistance=100; cloakcost=50; cloakcostmoving=5;}"
              "[d]{name=Spikes; slot=Back; prerequisite=armour;}}")
        .unit("unitname=tier1; canmove=1; maxvelocity=1; maxdamage=100; workertime=100; upgradesto=tier2;")
        .unit("unitname=tier2; canmove=1; maxvelocity=1; maxdamage=200; buildcostmetal=60; buildtime=2;"
              " upgradesto=tier3;")
        .unit("unitname=tier3; canmove=1; maxvelocity=1; maxdamage=300;")
        .unit("unitname=idle; canmove=1; maxvelocity=1; upgradesto=tier2;")
        .unit("unitname=mender; maxdamage=100; healtime=1; [Enhancements]{[a]{name=Mend; slot=A; healrate=100;}"
              "[b]{name=Still; slot=B; maxdamage=1;}}");
    return testing::small_battle(data, testing::flat_map(32, 32), 2);
  }
  unit::UnitId put(std::uint64_t type, std::uint8_t owner = 0) {
    unit::Unit& u = testing::place_unit(sim, type, owner, FxVec3{Fx::from_int(200), Fx(), Fx::from_int(200)});
    if (type == kCom) {
      testing::CobAssembler a;
      a.statics(1)
          .function("SetEnhancement")
          .emit(op::kPushStatic, {0}).push(100).emit(op::kMul)
          .emit(op::kPushLocal, {0}).push(1).emit(op::kAdd).push(10).emit(op::kMul).emit(op::kAdd)
          .emit(op::kPushLocal, {1}).emit(op::kAdd).emit(op::kPopStatic, {0}).push(0).emit(op::kReturn);
      u.script.emplace(std::make_shared<const cob::CobProgram>(a.script(), std::vector<std::string>{}));
    }
    return u.id();
  }
  const defs::UnitType& type(std::uint64_t index) const { return sim.unit_types->types[index]; }
};

TEST(BoostTest, EnhancementsAddReplaceAndMerge) {
  Works w;
  const defs::UnitType& com = w.type(kCom);
  EXPECT_FALSE(enhance::boost(com, {}, false));
  EXPECT_FALSE(enhance::boost(com, {}, true));  // no alternative set
  const std::vector<std::uint16_t> both{kArmour, kPlating};
  const auto b = enhance::boost(com, both, false);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->max_health, Fx::from_int(2000));
  EXPECT_EQ(b->weapons[1], w.sim.weapon_types->names.at("CANNON"));
  EXPECT_EQ(b->energy_upkeep, Fx());
  const std::vector<std::uint16_t> radar{kRadar};
  const auto r = enhance::boost(com, radar, false);
  ASSERT_TRUE(r && r->cloak);  // a type without a cloak gains the enhancement's
  EXPECT_EQ(r->cloak->still_cost, Fx::from_int(50));
  EXPECT_EQ(r->radar_range, com.radar_range + Fx::from_int(100));
  // Mending: 30 ticks a 100.0 stays 30 without a mending enhancement; one that mends lowers it.
  const defs::UnitType& mender = w.type(kMender);
  ASSERT_EQ(mender.heal_ticks, 30u);
  const std::vector<std::uint16_t> still{1};
  const std::vector<std::uint16_t> mend{0};
  EXPECT_EQ(enhance::boost(mender, still, false)->heal_ticks, 30u);
  EXPECT_EQ(enhance::boost(mender, mend, false)->heal_ticks, 15u);  // 100 + 100 a second
}

TEST(SetEnhancementTest, ASlotTakesOneTheScriptHearsTheOldBeforeTheNew) {
  Works w;
  const unit::UnitId com = w.put(kCom);
  w.sim.unit(com)->health = Fx::from_int(800);
  enhance::set_enhancement(w.sim, com, kArmour, true);
  const unit::Unit* u = w.sim.unit(com);
  EXPECT_EQ(u->enhancements, std::vector<std::uint16_t>{kArmour});
  EXPECT_EQ(u->health, Fx::from_int(1300));  // the gained maximum is added
  EXPECT_EQ(u->script->statics[0], 11);
  enhance::set_enhancement(w.sim, com, kRadar, true);
  enhance::set_enhancement(w.sim, com, kPlating, true);
  u = w.sim.unit(com);
  EXPECT_EQ(u->enhancements, (std::vector<std::uint16_t>{kPlating, kRadar}));
  EXPECT_EQ(u->script->statics[0], ((11 * 100 + 31) * 100 + 10) * 100 + 21);  // (0, 0) then (1, 1)
  EXPECT_EQ(u->boost->weapons[1], w.sim.weapon_types->names.at("LASER"));
  EXPECT_EQ(w.sim.events.back(), (events::SimEvent{events::SimEvent::EnhancementChanged{1, kPlating, com}}));
  enhance::set_enhancement(w.sim, com, kPlating, false);
  enhance::set_enhancement(w.sim, com, kRadar, false);
  u = w.sim.unit(com);
  EXPECT_TRUE(u->enhancements.empty());
  EXPECT_FALSE(u->boost);
  EXPECT_EQ(u->health, Fx::from_int(1000));  // capped by the type's maximum again
}

TEST(EnhanceOrderTest, PaysItsPriceThenInstallsRemovesForFree) {
  Works w;
  const unit::UnitId com = w.put(kCom);
  const std::uint64_t rate = 100 * 65536;
  w.sim.unit(com)->orders = {unit::Order::Enhance{kNeedsArmour, false}};
  upgrade::update_enhance_order(w.sim, com, rate, kNeedsArmour, false);
  EXPECT_EQ(w.sim.events.back(),
            (events::SimEvent{events::SimEvent::CannotComply{com, events::reasons::kNeedsEnhancement}}));
  EXPECT_TRUE(w.sim.unit(com)->orders.empty());

  w.sim.unit(com)->orders = {unit::Order::Enhance{kArmour, false}};
  int ticks = 0;
  while (!w.sim.unit(com)->orders.empty() && ticks < 1000) {
    upgrade::update_enhance_order(w.sim, com, rate, kArmour, false);
    ++ticks;
  }
  EXPECT_EQ(w.sim.unit(com)->enhancements, std::vector<std::uint16_t>{kArmour});
  EXPECT_EQ(w.sim.players[0].economy.metal, Fx::from_int(5000 - 90));
  EXPECT_EQ(ticks, static_cast<int>((w.type(kCom).enhancements[kArmour].build_cost + rate - 1) / rate));
  EXPECT_FALSE(w.sim.unit(com)->self_work);

  w.sim.unit(com)->orders = {unit::Order::Enhance{kArmour, true}};
  upgrade::update_enhance_order(w.sim, com, rate, kArmour, true);
  EXPECT_TRUE(w.sim.unit(com)->enhancements.empty());
  EXPECT_TRUE(w.sim.unit(com)->orders.empty());
  EXPECT_EQ(w.sim.players[0].economy.metal, Fx::from_int(5000 - 90));  // nothing back

  w.sim.unit(com)->orders = {unit::Order::Enhance{kPlating, false}};
  upgrade::update_enhance_order(w.sim, com, 0, kPlating, false);
  EXPECT_EQ(w.sim.events.back(), (events::SimEvent{events::SimEvent::CannotComply{com, events::reasons::kNoBuildPower}}));
}

TEST(UpgradeOrderTest, TheNewUnitTakesOverOrdersHealthAndGuards) {
  Works w;
  const unit::UnitId one = w.put(kTier1);
  const unit::UnitId mate = w.put(kTier3);
  w.sim.unit(mate)->orders = {unit::Order::Guard{one}};
  unit::Unit& u = *w.sim.unit(one);
  u.health = Fx::from_int(50);
  u.kills = 7;
  u.fire_state = 1;
  const FxVec3 there{Fx::from_int(300), Fx(), Fx::from_int(300)};
  u.orders = {unit::Order::Upgrade{kTier2}, unit::Order::Move{there}};
  int ticks = 0;
  std::optional<unit::UnitId> made;
  while (!made && ticks < 1000) {
    upgrade::update_upgrade_order(w.sim, one, kTier2);
    ++ticks;
    for (const auto& event : w.sim.events) {
      if (const auto* up = std::get_if<events::SimEvent::UnitUpgraded>(&event)) made = up->new_unit;
    }
  }
  ASSERT_TRUE(made);
  EXPECT_TRUE(w.sim.unit(one)->dead && w.sim.unit(one)->quiet_removal);
  const unit::Unit& n = *w.sim.unit(*made);
  EXPECT_EQ(n.type_index, kTier2);
  EXPECT_EQ(n.health, Fx::from_int(100));  // half of the new maximum
  EXPECT_EQ(n.kills, 7u);
  EXPECT_EQ(n.fire_state, 1);
  EXPECT_EQ(n.orders, (std::deque<unit::Order>{unit::Order::Move{there}}));
  EXPECT_EQ(w.sim.unit(mate)->orders, (std::deque<unit::Order>{unit::Order::Guard{*made}}));
  EXPECT_EQ(w.sim.players[0].economy.metal, Fx::from_int(5000 - 60));  // the full price of the new type
}

TEST(UpgradeOrderTest, RefusalsAndTheInstantBuildCheat) {
  struct Case {
    const char* name;
    std::uint64_t type;
    std::uint64_t target;
    std::string_view reason;
  };
  const Case cases[] = {
      {"two tiers ahead at the head", kTier1, kTier3, events::reasons::kCannotUpgrade},
      {"no build power", kIdle, kTier2, events::reasons::kNoBuildPower},
  };
  for (const Case& c : cases) {
    Works w;
    const unit::UnitId id = w.put(c.type);
    w.sim.unit(id)->orders = {unit::Order::Upgrade{c.target}};
    upgrade::update_upgrade_order(w.sim, id, c.target);
    EXPECT_EQ(w.sim.events.back(), (events::SimEvent{events::SimEvent::CannotComply{id, c.reason}})) << c.name;
    EXPECT_TRUE(w.sim.unit(id)->orders.empty()) << c.name;
  }
  Works w;
  w.sim.players[0].cheat_switches.flags[1] = true;
  const unit::UnitId one = w.put(kTier1);
  w.sim.unit(one)->orders = {unit::Order::Upgrade{kTier2}};
  upgrade::update_upgrade_order(w.sim, one, kTier2);
  EXPECT_TRUE(w.sim.unit(one)->dead);
  EXPECT_EQ(w.sim.players[0].economy.metal, Fx::from_int(5000));
}

}  // namespace
}  // namespace zarn_sim::sim
