#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/recording_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Command;
using zarn_sim::sim::Sim;
using zarn_sim::testing::RecordingSeam;
using zarn_sim::unit::Order;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;
namespace events = zarn_sim::events;

constexpr std::uint64_t kTank = 0;
constexpr std::uint64_t kPlant = 1;  // builds tanks and scouts
constexpr std::uint64_t kBoss = 2;   // a commander
constexpr std::uint64_t kScout = 3;
constexpr std::uint64_t kTower = 4;  // a structure

FxVec3 point(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }

struct Battle {
  Sim sim;
  std::shared_ptr<RecordingSeam> seam = std::make_shared<RecordingSeam>();

  Unit& put(std::uint64_t type, std::uint8_t owner = 0) {
    return zarn_sim::testing::place_unit(sim, type, owner, point(8, 8));
  }
  std::vector<std::uint8_t> event_kinds() const {
    std::vector<std::uint8_t> kinds;
    for (const auto& event : sim.events) kinds.push_back(static_cast<std::uint8_t>(event.kind()));
    return kinds;
  }
};

// Three players: 0 and 1 are team-mates, 2 is the enemy.
Battle battle() {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50;")
      .unit("unitname=plant; builder=1; workertime=100; maxdamage=500; footprintx=2; footprintz=2;", {"TANK", "SCOUT"})
      .unit("unitname=boss; canmove=1; maxvelocity=1; maxdamage=3000; commander=1;")
      .unit("unitname=scout; canmove=1; maxvelocity=4; maxdamage=20;")
      .unit("unitname=tower; maxdamage=800;");
  Battle b{zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(16, 16), 3)};
  b.sim.seam = b.seam;
  b.sim.players[1].team = b.sim.players[0].team;
  b.sim.frame = 100;
  b.sim.slots.units.reserve(64);  // references to placed units stay valid
  return b;
}

TEST(ApplyCommandsTest, ProduceCapsTheQueueAndTakesOutTheLastOfAType) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> queue;
    std::int32_t count;
    std::vector<std::uint64_t> expected;
    bool cancels;
  };
  const std::uint64_t t = kTank;
  const std::uint64_t s = kScout;
  std::vector<std::uint64_t> full(998, s);
  std::vector<std::uint64_t> capped = full;
  capped.insert(capped.end(), 2, t);
  const std::vector<Case> cases = {
      {"998 plus 5 stops at 1000", full, 5, capped, false},
      {"a full queue takes no more", capped, 5, capped, false},
      {"minus 2 keeps the first three", {t, s, t, t, s, t, t}, -2, {t, s, t, t, s}, false},
      {"minus 5 of 5 cancels the front", {t, s, t, t, t, t}, -5, {s}, true},
      {"minus all of a type not in front", {s, t, t}, -5, {s}, false},
      {"the most negative count", {t, s, t}, std::numeric_limits<std::int32_t>::min(), {s}, true},
      {"zero adds nothing", {s}, 0, {s}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Battle b = battle();
    Unit& plant = b.put(kPlant);
    ASSERT_TRUE(b.sim.unit_types->types[kPlant].factory);
    plant.factory_queue.assign(c.queue.begin(), c.queue.end());
    b.sim.apply(Command::Produce{0, plant.id(), kTank, c.count});
    EXPECT_EQ(std::vector<std::uint64_t>(plant.factory_queue.begin(), plant.factory_queue.end()), c.expected);
    EXPECT_EQ(b.seam->calls == std::vector<std::string>{"cancel_production(0, 1)"}, c.cancels);
  }
}

TEST(ApplyCommandsTest, ProduceRefusesWhatTheFactoryCannotOrMayNotBuild) {
  Battle b = battle();
  Unit& plant = b.put(kPlant);
  const UnitId id = plant.id();
  b.sim.apply(Command::Produce{0, id, kBoss, 1});   // not a build option
  b.sim.apply(Command::Produce{1, id, kTank, 1});   // not the player's
  b.sim.apply(Command::Produce{0, id, 999, 1});     // no such type
  b.sim.allowed_types = std::vector<bool>(5, true);
  (*b.sim.allowed_types)[kScout] = false;
  b.sim.apply(Command::Produce{0, id, kScout, 1});  // not allowed in this battle
  b.sim.apply(Command::Produce{0, id, kTank, 1});
  EXPECT_EQ(std::vector<std::uint64_t>(plant.factory_queue.begin(), plant.factory_queue.end()),
            std::vector<std::uint64_t>{kTank});
  plant.dead = true;
  b.sim.apply(Command::Produce{0, id, kTank, 1});
  EXPECT_EQ(plant.factory_queue.size(), 1u);
}

TEST(ApplyCommandsTest, SelfDestructStartsMissingCountdownsAndASecondRequestCancels) {
  Battle b = battle();
  Unit& a = b.put(kTank);
  Unit& c = b.put(kTank);
  Unit& theirs = b.put(kTank, 2);
  c.self_destruct_at = 120;
  const Command request = Command::SelfDestruct{0, {a.id(), c.id(), theirs.id()}};
  b.sim.apply(request);
  EXPECT_EQ(a.self_destruct_at, 250u);
  EXPECT_TRUE(a.self_destruct_requested);
  EXPECT_EQ(c.self_destruct_at, 120u);  // keeps its time
  EXPECT_FALSE(theirs.self_destruct_at);
  b.sim.apply(request);
  EXPECT_FALSE(a.self_destruct_at);
  EXPECT_FALSE(a.self_destruct_requested);
  EXPECT_FALSE(c.self_destruct_at);
  b.sim.players[0].out = true;
  b.sim.apply(request);
  EXPECT_FALSE(a.self_destruct_at);
}

TEST(ApplyCommandsTest, ShareMovesWhatTheReceiverCanStore) {
  struct Case {
    const char* name;
    std::uint8_t to;
    std::int64_t metal;
    std::int64_t moved;
  };
  const std::vector<Case> cases = {
      {"500 to a team-mate with 100 free", 1, 500, 100},
      {"a negative amount", 1, -500, 0},
      {"to an enemy", 2, 500, 0},
      {"to oneself", 0, 500, 0},
      {"to no player", 9, 500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Battle b = battle();
    b.sim.players[1].economy.metal = Fx::from_int(900);
    b.sim.apply(Command::Share{0, c.to, Fx::from_int(c.metal), Fx()});
    EXPECT_EQ(b.sim.players[0].economy.metal, Fx::from_int(1000 - c.moved));
    if (c.to == 1) {
      EXPECT_EQ(b.sim.players[1].economy.metal, Fx::from_int(900 + c.moved));
    }
    EXPECT_EQ(b.sim.events.size(), c.moved > 0 ? 1u : 0u);
  }
  Battle b = battle();
  b.sim.players[0].economy.metal = Fx::from_int(30);  // never more than the giver holds
  b.sim.players[1].economy.metal = Fx();
  b.sim.apply(Command::Share{0, 1, Fx::from_int(500), Fx()});
  EXPECT_EQ(b.sim.players[1].economy.metal, Fx::from_int(30));
  EXPECT_EQ(b.sim.players[0].economy.metal, Fx());
}

TEST(ApplyCommandsTest, GiveUnitsHandsOverWhatMayChangeHands) {
  Battle b = battle();
  Unit& tank = b.put(kTank);
  Unit& boss = b.put(kBoss);
  Unit& unfinished = b.put(kTank);
  unfinished.build_progress = Fx::from_raw(100);
  unfinished.built_by = boss.id();
  Unit& drone = b.put(kScout);
  drone.drone_carrier = boss.id();
  const UnitId ids[] = {tank.id(), boss.id(), unfinished.id(), drone.id()};
  b.sim.apply(Command::GiveUnits{0, {boss.id()}, 1});
  EXPECT_TRUE(b.sim.events.empty());  // a commander alone: nothing given, no event
  b.sim.apply(Command::GiveUnits{0, {ids[0], ids[1], ids[2], ids[3]}, 1});
  EXPECT_EQ(b.sim.unit(ids[0])->owner, 1);
  for (const UnitId& kept : {ids[1], ids[2], ids[3]}) EXPECT_EQ(b.sim.unit(kept)->owner, 0);
  ASSERT_EQ(b.sim.events.size(), 1u);
  EXPECT_EQ(std::get<events::SimEvent::UnitsGiven>(b.sim.events.back()), (events::SimEvent::UnitsGiven{0, 1, 1}));

  // The receiver's unit limit counts what comes along.
  Battle full = battle();
  Unit& carrier = full.put(kTank);
  carrier.passengers = {full.put(kScout).id()};
  full.sim.unit_limit = 1;
  full.sim.apply(Command::GiveUnits{0, {carrier.id()}, 1});
  EXPECT_EQ(carrier.owner, 0);
  EXPECT_TRUE(full.sim.events.empty());
}

TEST(ApplyCommandsTest, ResignHandsOverAndStaggersWhatIsLeft) {
  for (const bool mate_out : {false, true}) {
    SCOPED_TRACE(mate_out ? "team-mate out" : "team-mate in");
    Battle b = battle();
    b.sim.players[1].out = mate_out;
    for (int i = 0; i < 10; ++i) b.put(kScout, 2);
    const UnitId tank = b.put(kTank).id();   // slot 10
    const UnitId boss = b.put(kBoss).id();   // slot 11
    b.sim.apply(Command::Resign{0});
    EXPECT_TRUE(b.sim.players[0].out);
    const Unit& t = *b.sim.unit(tank);
    EXPECT_EQ(t.owner, mate_out ? 0 : 1);
    if (mate_out) {
      EXPECT_EQ(t.self_destruct_at, 100u + 90u);  // 20 + 70
    }
    EXPECT_EQ(b.sim.unit(boss)->self_destruct_at, 100u + 20u + 77u);
    EXPECT_FALSE(b.sim.unit(boss)->self_destruct_requested);
    const std::vector<std::uint8_t> kinds = b.event_kinds();
    EXPECT_EQ(kinds.back(), 23);  // defeated
    EXPECT_EQ(kinds.size(), mate_out ? 1u : 2u);
    b.sim.apply(Command::Resign{0});  // once out, nothing more
    EXPECT_EQ(b.event_kinds().size(), kinds.size());
  }
}

TEST(ApplyCommandsTest, SignalsClampKeepThirtyTwoAndExpire) {
  Battle b = battle();
  b.sim.apply(Command::Signal{0, zarn_sim::signal::SignalKind::AttackHere, {Fx::from_int(-50), Fx::from_int(7),
                                                                              Fx::from_int(100000)}});
  ASSERT_EQ(b.sim.signals.size(), 1u);
  EXPECT_EQ(b.sim.signals[0].place, (FxVec3{Fx(), Fx(), Fx::from_int(16 * 16)}));
  EXPECT_EQ(std::get<events::SimEvent::Signal>(b.sim.events.back()).point, b.sim.signals[0].place);
  for (int i = 1; i <= 32; ++i) {
    b.sim.frame = 100 + static_cast<std::uint64_t>(i);
    b.sim.apply(Command::Signal{0, zarn_sim::signal::SignalKind::Ping, point(i, 0)});
  }
  ASSERT_EQ(b.sim.signals.size(), 32u);
  EXPECT_EQ(b.sim.signals.front().time, 101u);  // the first mark was pushed out
  b.sim.frame = 101 + 2700;                      // the mark of frame 101 is gone
  b.sim.apply(Command::Signal{1, zarn_sim::signal::SignalKind::Ping, point(0, 0)});
  EXPECT_EQ(b.sim.signals.size(), 32u);
  EXPECT_EQ(b.sim.signals.front().time, 102u);
  b.sim.frame = 102 + 2700 - 1;  // 102 still stands one tick before
  b.sim.players[2].out = true;
  b.sim.apply(Command::Signal{2, zarn_sim::signal::SignalKind::Ping, point(0, 0)});
  EXPECT_EQ(b.sim.signals.front().time, 102u);
}

TEST(ApplyCommandsTest, OrdersOutOfRangeAreIgnoredAndOneUnitSkipsTheFormation) {
  Battle b = battle();
  const UnitId a = b.put(kTank).id();
  const UnitId c = b.put(kTank).id();
  const Fx far = Fx::from_raw((std::int64_t{1} << 36) + 1);
  const Fx edge = Fx::from_raw(std::int64_t{1} << 36);
  b.sim.apply(Command::Order{0, {a, c}, Order{Order::Move{{far, Fx(), Fx()}}}, false});
  b.sim.apply(Command::Order{0, {a}, Order{Order::Attack{zarn_sim::unit::Target::Ground{{Fx(), far, Fx()}}}}, false});
  b.sim.apply(Command::Order{0, {a}, Order{Order::Build{kTower, {Fx(), Fx(), -far}}}, false});
  b.sim.apply(Command::Order{0, {a}, Order{Order::Build{99, point(1, 1)}}, false});
  EXPECT_TRUE(b.seam->calls.empty());
  b.sim.auto_formation = true;
  b.sim.apply(Command::Order{0, {a}, Order{Order::Move{{edge, Fx(), Fx()}}}, true});
  b.sim.apply(Command::Order{0, {a, c}, Order{Order::Fight{point(1, 1)}}, false});
  b.sim.apply(Command::Order{0, {a, c}, Order{Order::Attack{zarn_sim::unit::Target::Unit{c}}}, false});
  const std::vector<std::string> expected = {
      "order_unit(0, 0, 1, 0, true)", "form(0, [0:1 1:1], 2, false, 0)", "order_unit(0, 0, 1, 1, false)",
      "order_unit(0, 1, 1, 1, false)"};
  EXPECT_EQ(b.seam->calls, expected);
}

TEST(ApplyCommandsTest, FormationOrdersLeftOutUnitsFirstThenSpots) {
  Battle b = battle();
  const UnitId ids[] = {b.put(kTank).id(), b.put(kTank).id(), b.put(kTank).id()};
  b.sim.apply(Command::Formation{0, {ids[0], ids[1], ids[2]}, Order{Order::Patrol{point(100, 100)}}, true, {}});
  b.sim.apply(Command::Formation{0, {ids[0]}, Order{Order::Stop{}}, false, {}});  // not a march
  const std::vector<std::string> expected = {
      "formation_plan(0, [0:1 1:1 2:1], (100, 0, 100), 0, true)", "order_unit(0, 0, 1, 9, true)",
      "order_unit(0, 1, 1, 9, true)", "order_unit(0, 2, 1, 9, true)"};
  EXPECT_EQ(b.seam->calls, expected);
  EXPECT_EQ(b.sim.unit(ids[2])->orders.back(), Order{Order::Patrol{point(132, 100)}});
}

TEST(ApplyCommandsTest, DropOrderSearchesOutwardsLowerFirst) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> queue;  // move points; 7 is the dropped one
    std::uint32_t index;
    std::vector<std::int64_t> expected;
  };
  const std::vector<Case> cases = {
      {"beyond the queue starts at the last", {7, 1, 7, 2}, 50, {7, 1, 2}},
      {"equal distance takes the lower", {1, 7, 2, 7}, 2, {1, 2, 7}},
      {"exact position", {7, 7, 7}, 1, {7, 7}},
      {"none equal", {1, 2}, 0, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Battle b = battle();
    Unit& tank = b.put(kTank);
    for (const std::int64_t x : c.queue) tank.orders.push_back(Order{Order::Move{point(x, 0)}});
    b.sim.apply(Command::DropOrder{0, tank.id(), c.index, Order{Order::Move{point(7, 0)}}});
    std::vector<std::int64_t> left;
    for (const Order& order : tank.orders) left.push_back(std::get<Order::Move>(order).pos.x.raw() >> 16);
    EXPECT_EQ(left, c.expected);
    EXPECT_TRUE(b.seam->calls.empty());
  }
  // At the front the unit stops its work first.
  Battle b = battle();
  Unit& tank = b.put(kTank);
  tank.in_build_stance = true;
  tank.orders = {Order{Order::Move{point(7, 0)}}, Order{Order::Move{point(1, 0)}}};
  b.sim.apply(Command::DropOrder{0, tank.id(), 0, Order{Order::Move{point(7, 0)}}});
  EXPECT_EQ(b.seam->calls, (std::vector<std::string>{"finish_build_job(0, 1)", "drop_current_work(0, 1)"}));
  EXPECT_EQ(tank.orders.size(), 1u);
  EXPECT_FALSE(tank.in_build_stance);
}

TEST(ApplyCommandsTest, DirectControlChecksItsInputRanges) {
  using zarn_sim::unit::DirectInput;
  struct Case {
    const char* name;
    DirectInput input;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"throttle 101", {.throttle = 101}, false},
      {"throttle -100", {.throttle = -100}, true},
      {"pitch 16385", {.pitch = 16385}, false},
      {"pitch -16384", {.pitch = -16384}, true},
      {"steer 1 without a course", {.steer = 1}, true},
      {"steer 2", {.steer = 2}, false},
      {"course past 16 bits", {.course = 0x10000}, false},
      {"look below 0", {.look = -1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Battle b = battle();
    Unit& tank = b.put(kTank);
    b.sim.apply(Command::DirectControl{0, tank.id(), c.input});
    EXPECT_EQ(tank.direct_control.has_value(), c.taken);
  }
  Battle b = battle();
  Unit& tank = b.put(kTank);
  Unit& tower = b.put(kTower);
  b.sim.apply(Command::DirectControl{0, tower.id(), DirectInput{}});  // a structure does not drive
  EXPECT_FALSE(tower.direct_control);
  b.sim.apply(Command::DirectControl{0, tank.id(), DirectInput{.throttle = 50}});
  ASSERT_TRUE(tank.direct_control);
  EXPECT_EQ(tank.direct_control->expires, 190u);
  EXPECT_FALSE(tank.direct_control->fire_deadline);
  b.sim.frame = 110;
  b.sim.apply(Command::DirectControl{0, tank.id(), DirectInput{.fire = true}});  // fire pressed now
  EXPECT_EQ(tank.direct_control->fire_deadline, 128u);
  EXPECT_EQ(tank.direct_control->expires, 200u);
  b.sim.apply(Command::DirectControl{0, tank.id(), std::nullopt});
  EXPECT_FALSE(tank.direct_control);
  EXPECT_EQ(b.seam->calls, (std::vector<std::string>{"take_over(0, 0, 1)", "let_go(0, 1)"}));
}

TEST(ApplyCommandsTest, CheatsNeedPermissionAndMarkThePlayer) {
  using zarn_sim::cheats::Cheat;
  Battle b = battle();
  Unit& tank = b.put(kTank);
  Unit& enemy = b.put(kTank, 2);
  b.sim.apply(Command::Cheat{0, Cheat{Cheat::GodMode{true}}});
  EXPECT_FALSE(b.sim.players[0].cheat_switches.flags[3]);
  b.sim.cheats_allowed = true;
  b.sim.mission = zarn_sim::mission::MissionRules{};
  b.sim.apply(Command::Cheat{0, Cheat{Cheat::WeaponDamage{-7}}});
  b.sim.apply(Command::Cheat{0, Cheat{Cheat::Spawn{kTank, 1, point(10, 10), 500}}});
  b.sim.apply(Command::Cheat{0, Cheat{Cheat::Spawn{kTank, 7, point(10, 10), 1}}});  // no such owner
  tank.health = Fx::from_int(5);
  tank.build_progress = Fx::from_raw(32768);  // half built: half its health
  b.sim.apply(Command::Cheat{0, Cheat{Cheat::Heal{{tank.id()}}}});
  b.sim.apply(Command::Cheat{0, Cheat{Cheat::Surrender{}}});
  EXPECT_TRUE(b.sim.players[0].cheat_switches.flags[3]);
  EXPECT_EQ(b.sim.players[0].cheat_switches.damage, -1);
  EXPECT_EQ(b.seam->calls, (std::vector<std::string>{"place_units_bound(0, 1, (10, 0, 10), 100)"}));
  EXPECT_EQ(tank.health, Fx::from_int(25));
  EXPECT_FALSE(b.sim.players[1].out);  // a team-mate
  EXPECT_TRUE(b.sim.players[2].out);
  EXPECT_EQ(enemy.self_destruct_at, 100u + 20u + 7u);
  EXPECT_EQ(b.sim.mission->result, zarn_sim::mission::MissionResult::Won);
  EXPECT_EQ(b.event_kinds(), (std::vector<std::uint8_t>{23, 22}));
}

}  // namespace
