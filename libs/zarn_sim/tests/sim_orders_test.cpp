#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "zarn_sim/order_queue.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/recording_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Sim;
using zarn_sim::testing::RecordingSeam;
using zarn_sim::unit::Order;
using zarn_sim::unit::Target;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;
namespace events = zarn_sim::events;

constexpr std::uint64_t kTank = 0;
constexpr std::uint64_t kPlant = 1;  // an immobile factory of tanks
constexpr std::uint64_t kMaker = 2;  // a mobile builder of towers
constexpr std::uint64_t kTower = 3;
constexpr std::int64_t kBound = std::int64_t{1} << 36;

FxVec3 point(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }
Order move(std::int64_t x, std::int64_t z = 0) { return Order{Order::Move{point(x, z)}}; }
Order patrol(std::int64_t x, std::int64_t z = 0) { return Order{Order::Patrol{point(x, z)}}; }

struct Battle {
  Sim sim;
  std::shared_ptr<RecordingSeam> seam = std::make_shared<RecordingSeam>();

  Unit& put(std::uint64_t type, std::uint8_t owner = 0) {
    return zarn_sim::testing::place_unit(sim, type, owner, point(40, 40));
  }
};

// Three players: 0 and 1 are team-mates, 2 is the enemy.
Battle battle() {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50;")
      .unit("unitname=plant; builder=1; workertime=100; maxdamage=500; footprintx=2; footprintz=2;", {"TANK"})
      .unit("unitname=maker; builder=1; canmove=1; maxvelocity=1; workertime=30; maxdamage=100;", {"TOWER"})
      .unit("unitname=tower; maxdamage=800; footprintx=2; footprintz=2;");
  Battle b{zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(16, 16), 3)};
  b.sim.seam = b.seam;
  b.sim.players[1].team = b.sim.players[0].team;
  b.sim.frame = 100;
  b.sim.slots.units.reserve(64);
  return b;
}

TEST(OrderUnitTest, ChecksDecideWhetherAnOrderIsTaken) {
  struct Case {
    const char* name;
    std::uint64_t type;
    Order order;
    bool taken;
    std::function<void(Battle&, Unit&)> setup = [](Battle&, Unit&) {};
    std::uint8_t player = 0;
  };
  const auto far = [](std::int64_t raw) { return FxVec3{Fx::from_raw(raw), Fx(), Fx()}; };
  const std::vector<Case> cases = {
      {"a move to x = 2^36 raw", kTank, Order{Order::Move{far(kBound)}}, true},
      {"a move to x = 2^36 + 1 raw", kTank, Order{Order::Move{far(kBound + 1)}}, false},
      {"a move to x = -2^36 raw", kTank, Order{Order::Move{far(-kBound)}}, true},
      {"a move to y below -2^36 raw", kTank, Order{Order::Move{{Fx(), Fx::from_raw(-kBound - 1), Fx()}}}, false},
      {"an attack on a far ground point", kTank, Order{Order::Attack{Target{Target::Ground{far(kBound + 1)}}}}, false},
      {"a build on a far point", kMaker, Order{Order::Build{kTower, far(-kBound - 1)}}, false},
      {"another player's unit", kTank, move(8), false, [](Battle&, Unit&) {}, 1},
      {"an unfinished unit", kTank, move(8), false, [](Battle&, Unit& u) { u.build_progress = Fx::from_raw(65535); }},
      {"a dead unit", kTank, move(8), false, [](Battle&, Unit& u) { u.dead = true; }},
      {"a unit under direct control", kTank, move(8), false,
       [](Battle&, Unit& u) { u.direct_control = zarn_sim::unit::DirectControl{}; }},
      {"a build from its list", kMaker, Order{Order::Build{kTower, point(100, 100)}}, true},
      {"a build not in its list", kMaker, Order{Order::Build{kTank, point(100, 100)}}, false},
      {"a build by a unit that cannot build", kTank, Order{Order::Build{kTower, point(100, 100)}}, false},
      {"a build of an unknown type", kMaker, Order{Order::Build{99, point(100, 100)}}, false},
      {"a build of a type the battle forbids", kMaker, Order{Order::Build{kTower, point(100, 100)}}, false,
       [](Battle& b, Unit&) { b.sim.allowed_types = std::vector<bool>{true, true, true, false}; }},
      {"guarding itself", kTank, Order{Order::Guard{UnitId{0, 1}}}, false},
      {"guarding a team-mate's unit", kTank, Order{Order::Guard{UnitId{1, 1}}}, true,
       [](Battle& b, Unit&) { b.put(kTank, 1); }},
      {"guarding an enemy", kTank, Order{Order::Guard{UnitId{1, 1}}}, false, [](Battle& b, Unit&) { b.put(kTank, 2); }},
      {"guarding a dead unit", kTank, Order{Order::Guard{UnitId{1, 1}}}, false,
       [](Battle& b, Unit&) { b.put(kTank).dead = true; }},
      {"an enhancement the type lacks", kTank, Order{Order::Enhance{0, false}}, false},
      {"an upgrade it may make", kTank, Order{Order::Upgrade{kTower}}, true},
      {"an upgrade it may not make", kTank, Order{Order::Upgrade{kTower}}, false,
       [](Battle& b, Unit&) { b.seam->able = false; }},
      {"a remote view it cannot make", kTank, Order{Order::RemoteView{point(8, 8)}}, false,
       [](Battle& b, Unit&) { b.seam->able = false; }},
      {"a teleport it cannot make", kTank, Order{Order::Teleport{point(8, 8)}}, false,
       [](Battle& b, Unit&) { b.seam->able = false; }},
  };
  for (const Case& c : cases) {
    Battle b = battle();
    Unit& unit = b.put(c.type);
    c.setup(b, unit);
    b.sim.order_unit(c.player, unit.id(), c.order, false);
    EXPECT_EQ(b.sim.unit(unit.id())->orders.size(), c.taken ? 1u : 0u) << c.name;
    EXPECT_TRUE(b.sim.events.empty()) << c.name;
  }
}

TEST(OrderUnitTest, TheCeasefireRefusesABuildWithAMessage) {
  Battle b = battle();
  const UnitId maker = b.put(kMaker).id();
  b.seam->barred = true;
  b.sim.order_unit(0, maker, Order{Order::Build{kTower, point(100, 100)}}, false);
  b.sim.order_unit(0, maker, move(8), true);  // other orders are not its matter
  EXPECT_EQ(b.sim.unit(maker)->orders, (std::deque<Order>{move(8)}));
  ASSERT_EQ(b.sim.events.size(), 1u);
  EXPECT_EQ(b.sim.events[0],
            (events::SimEvent{events::SimEvent::CannotComply{maker, "too near an enemy base in the ceasefire"}}));
}

TEST(OrderQueueTest, PatrolsCloseTheirLoopAndTheQueueHoldsAtMost256) {
  struct Case {
    const char* name;
    std::deque<Order> queue;
    Order order;
    bool queued;
    std::deque<Order> expected;
    bool room = true;
  };
  const std::deque<Order> loop = {patrol(1), patrol(9)};
  std::deque<Order> moves_255(255, move(5));
  std::deque<Order> moves_256(256, move(5));
  std::deque<Order> loop_255 = moves_255;
  loop_255.back() = patrol(5);
  std::deque<Order> loop_256 = loop_255;
  loop_256.insert(loop_256.end() - 1, patrol(7));
  const std::vector<Case> cases = {
      {"a patrol on an empty queue", {}, patrol(1), true, {patrol(1), patrol(9)}},
      {"a second patrol joins the loop", loop, patrol(2), true, {patrol(1), patrol(2), patrol(9)}},
      {"a patrol behind a move starts there", {move(3)}, patrol(1), true, {move(3), patrol(1), patrol(3)}},
      {"a patrol behind a fight starts there", {Order{Order::Fight{point(4, 0)}}}, patrol(1), true,
       {Order{Order::Fight{point(4, 0)}}, patrol(1), patrol(4)}},
      {"a patrol behind a lone patrol starts there", {patrol(6)}, patrol(1), true, {patrol(6), patrol(1), patrol(6)}},
      {"a patrol behind a wait starts at the unit", {Order{Order::Wait{3}}}, patrol(1), true,
       {Order{Order::Wait{3}}, patrol(1), patrol(9)}},
      {"a queued stop is never stored", {move(3)}, Order{Order::Stop{}}, true, {move(3)}},
      {"an unqueued stop is stored", {}, Order{Order::Stop{}}, false, {Order{Order::Stop{}}}},
      {"255 orders take no patrol", moves_255, patrol(7), true, moves_255, false},
      {"255 orders ending in a patrol take one", loop_255, patrol(7), true, loop_256},
      {"255 orders take a move", moves_255, move(5), true, moves_256},
      {"256 orders take nothing", moves_256, move(5), true, moves_256, false},
  };
  for (const Case& c : cases) {
    std::deque<Order> queue = c.queue;
    FxVec3 from = point(9, 0);
    EXPECT_EQ(zarn_sim::unit::has_order_room(queue, c.order.index()), c.room) << c.name;
    zarn_sim::unit::queue_order(queue, c.order, c.queued, from);
    EXPECT_EQ(queue, c.expected) << c.name;
  }
}

TEST(OrderUnitTest, ReplacingClearsTheWayWhileAppendingKeepsIt) {
  Battle b = battle();
  Unit& tank = b.put(kTank);
  const UnitId id = tank.id();
  const auto busy = [&] {
    Unit& u = *b.sim.unit(id);
    u.orders = {move(1), move(2)};
    u.route.destination = point(1, 0);
    u.route.end = point(1, 0);
    u.route.waypoints = {zarn_sim::world::Cell{0, 0}};
    u.order_point = point(5, 5);
    u.formation_places = {zarn_sim::unit::FormationPlace{1, point(1, 0)}};
    u.attack_side = 3;
    u.work_target = UnitId{7, 1};
  };
  busy();
  b.sim.order_unit(0, id, move(3), true);
  const Unit& appended = *b.sim.unit(id);
  EXPECT_EQ(appended.orders, (std::deque<Order>{move(1), move(2), move(3)}));
  EXPECT_FALSE(appended.order_point);
  EXPECT_TRUE(appended.route.destination && appended.route.end && !appended.route.waypoints.empty());
  EXPECT_EQ(appended.attack_side, 3);
  EXPECT_TRUE(b.seam->calls.empty());

  b.sim.order_unit(0, id, move(4), false);
  const Unit& replaced = *b.sim.unit(id);
  EXPECT_EQ(replaced.orders, (std::deque<Order>{move(4)}));
  EXPECT_FALSE(replaced.route.destination || replaced.route.end || !replaced.route.waypoints.empty());
  EXPECT_TRUE(replaced.formation_places.empty());
  EXPECT_EQ(replaced.attack_side, 0);
  EXPECT_EQ(b.seam->calls, (std::vector<std::string>{"finish_build_job(0, 1)"}));

  // An order the unit gave itself gives way even to a queued one.
  busy();
  b.sim.unit(id)->orders = {Order{Order::Repair{UnitId{5, 1}}}};
  b.sim.unit(id)->quiet_order = true;
  b.sim.order_unit(0, id, move(6), true);
  EXPECT_EQ(b.sim.unit(id)->orders, (std::deque<Order>{move(6)}));
  EXPECT_FALSE(b.sim.unit(id)->quiet_order);

  // Appending to an empty queue forgets the old destination.
  b.sim.unit(id)->orders.clear();
  b.sim.unit(id)->route.destination = point(1, 0);
  b.sim.order_unit(0, id, move(7), true);
  EXPECT_FALSE(b.sim.unit(id)->route.destination);
}

TEST(OrderUnitTest, AMobileFactorysProductStaysInBuildWhenItsQueueIsReplaced) {
  Battle b = battle();
  const UnitId maker = b.put(kMaker).id();
  Unit& product = b.put(kTank);
  product.built_by = maker;
  product.carrier = maker;
  b.sim.unit(maker)->work_target = product.id();
  b.sim.order_unit(0, maker, move(3), false);
  EXPECT_TRUE(b.seam->calls.empty());
  EXPECT_EQ(b.sim.unit(maker)->work_target, product.id());
}

TEST(OrderUnitTest, AnImmobileFactoryKeepsRallyOrdersForItsProducts) {
  Battle b = battle();
  const UnitId plant = b.put(kPlant).id();
  ASSERT_TRUE(b.sim.unit_types->types[kPlant].factory);
  for (int i = 0; i < 17; ++i) b.sim.order_unit(0, plant, move(i), true);
  EXPECT_EQ(b.sim.unit(plant)->rally_orders.size(), 16u);
  EXPECT_EQ(b.sim.unit(plant)->rally_orders.back(), move(15));
  b.sim.order_unit(0, plant, Order{Order::Guard{plant}}, true);  // guarding itself is refused first
  b.sim.order_unit(0, plant, patrol(40), false);
  EXPECT_EQ(b.sim.unit(plant)->rally_orders, (std::vector<Order>{patrol(40)}));
  EXPECT_TRUE(b.sim.unit(plant)->orders.empty());

  const Order attack{Order::Attack{Target{Target::Ground{point(50, 50)}}}};
  b.sim.order_unit(0, plant, Order{Order::Build{kTank, point(60, 60)}}, false);  // not a factory's order
  b.sim.order_unit(0, plant, attack, false);
  b.seam->able = false;  // no weapon for ordered attacks
  b.sim.order_unit(0, plant, attack, true);
  EXPECT_EQ(b.sim.unit(plant)->orders, (std::deque<Order>{attack}));

  b.sim.unit(plant)->factory_queue = {kTank, kTank};
  b.sim.order_unit(0, plant, Order{Order::Stop{}}, true);
  const Unit& stopped = *b.sim.unit(plant);
  EXPECT_TRUE(stopped.rally_orders.empty() && stopped.orders.empty() && stopped.factory_queue.empty());
  EXPECT_EQ(b.seam->calls, (std::vector<std::string>{"cancel_production(0, 1)"}));
  b.sim.order_unit(0, plant, Order{Order::Stop{}}, false);  // nothing in production: nothing to cancel
  EXPECT_EQ(b.seam->calls.size(), 1u);
}

TEST(GiveUpTest, RemembersTheLastEightTargetsAndSpeaksUnlessTheOrderIsRoutine) {
  struct Case {
    const char* name;
    std::deque<Order> orders;
    bool quiet_order;
    bool message;
  };
  const Order guard{Order::Guard{UnitId{3, 1}}};
  const Order repair{Order::Repair{UnitId{3, 1}}};
  const std::vector<Case> cases = {
      {"no orders", {}, false, true},
      {"one order of its own", {repair}, true, false},
      {"one player's order", {repair}, false, true},
      {"a guard next", {repair, guard}, false, false},
      {"a patrol next", {repair, patrol(3), patrol(9)}, false, false},
      {"a move next", {repair, move(3)}, true, true},
  };
  for (const Case& c : cases) {
    Battle b = battle();
    Unit& tank = b.put(kTank);
    tank.orders = c.orders;
    tank.quiet_order = c.quiet_order;
    b.sim.give_up(tank.id(), zarn_sim::unit::unit_work_key(UnitId{3, 1}));
    EXPECT_EQ(b.sim.unit(tank.id())->given_up, (std::vector<std::uint64_t>{(std::uint64_t{1} << 32) + 3})) << c.name;
    EXPECT_EQ(b.sim.events.size(), c.message ? 1u : 0u) << c.name;
    EXPECT_EQ(b.sim.unit(tank.id())->orders, c.orders) << c.name;
  }

  Battle b = battle();
  const UnitId tank = b.put(kTank).id();
  for (std::uint64_t feature = 0; feature < 10; ++feature) b.sim.give_up(tank, zarn_sim::unit::feature_work_key(feature));
  EXPECT_EQ(b.sim.unit(tank)->given_up, (std::vector<std::uint64_t>{2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(b.sim.events.back(), (events::SimEvent{events::SimEvent::CannotComply{tank, "unreachable"}}));
  b.sim.give_up(UnitId{0, 2}, 1);  // a stale id
  EXPECT_EQ(b.sim.events.size(), 10u);
}

}  // namespace
