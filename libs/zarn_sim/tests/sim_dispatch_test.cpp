#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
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
using zarn_sim::sim::Sim;
using zarn_sim::testing::RecordingSeam;
using zarn_sim::unit::Order;
using zarn_sim::unit::Target;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;

constexpr std::uint64_t kTank = 0;    // gun of range 200
constexpr std::uint64_t kTower = 1;   // a structure
constexpr std::uint64_t kNano = 2;    // an immobile builder that assists around it
constexpr std::uint64_t kMedic = 3;   // a mobile builder that repairs around it
constexpr std::uint64_t kPlane = 4;   // an armed aircraft
constexpr std::uint64_t kScout = 5;   // unarmed

FxVec3 point(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }
Order move(std::int64_t x, std::int64_t z = 0) { return Order{Order::Move{point(x, z)}}; }

struct Battle {
  Sim sim;
  std::shared_ptr<RecordingSeam> seam = std::make_shared<RecordingSeam>();

  // A unit standing on the ground at (x, z).
  Unit& put(std::uint64_t type, std::int64_t x, std::int64_t z, std::uint8_t owner = 0) {
    FxVec3 at = point(x, z);
    at.y = sim.world.height_at(at.x, at.z);
    return zarn_sim::testing::place_unit(sim, type, owner, at);
  }
  // One tick of the order machine for a unit, as the orders pass runs it.
  void run(UnitId id) {
    const Unit* found = sim.unit(id);
    ASSERT_NE(found, nullptr);
    sim.update_orders(id.slot, id.generation, sim.unit_types->types[found->type_index]);
  }
};

// Players 0 and 1 are team-mates, 2 is the enemy. Frame 1000: slot 0 answers fire on frame 1000
// and patrols on frame 1005.
Battle battle() {
  zarn_sim::testing::UnitData data;
  data.weapons("[GUN]{range=200;damage{default=10;}}");
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50; weapon1=gun; category=TANK;")
      .unit("unitname=tower; maxdamage=800; footprintx=2; footprintz=2;")
      .unit("unitname=nano; builder=1; workertime=30; builddistance=100; maxdamage=300; CanReclamate=1;"
            "defaultmissiontype=AssistPatrol;")
      .unit("unitname=medic; builder=1; canmove=1; maxvelocity=1; workertime=30; builddistance=100; maxdamage=80;"
            "defaultmissiontype=repairpatrol;")
      .unit("unitname=plane; canfly=1; canmove=1; maxvelocity=5; maxdamage=50; weapon1=gun;")
      .unit("unitname=scout; canmove=1; maxvelocity=4; maxdamage=20;");
  Battle b{zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(128, 128), 3)};
  b.sim.seam = b.seam;
  b.sim.players[1].team = b.sim.players[0].team;
  b.sim.frame = 1000;
  b.sim.slots.units.reserve(64);
  return b;
}

TEST(UpdateOrdersTest, WaitHoldsTheQueueForAtLeastOneTick) {
  for (const auto& [ticks, held] : std::vector<std::pair<std::uint32_t, int>>{{0, 1}, {1, 1}, {2, 2}, {5, 5}}) {
    Battle b = battle();
    const UnitId tank = b.put(kTank, 100, 100).id();
    b.sim.unit(tank)->orders = {Order{Order::Wait{ticks}}, move(9)};
    int ticks_held = 0;
    while (std::holds_alternative<Order::Wait>(b.sim.unit(tank)->orders.front()) && ticks_held < 10) {
      b.run(tank);
      ++ticks_held;
    }
    EXPECT_EQ(ticks_held, held) << "wait " << ticks;
    EXPECT_TRUE(b.seam->calls.empty()) << "the next order starts on the next tick";
  }
}

TEST(UpdateOrdersTest, SimpleOrdersTakeOneTickAndTheNextStartsAfter) {
  Battle b = battle();
  Unit& tank = b.put(kTank, 100, 100);
  const UnitId id = tank.id();
  tank.orders = {Order{Order::SetStates{7, 9}}, Order{Order::Stop{}}, Order{Order::Fight{point(5, 5)}}};
  tank.route.destination = point(50, 50);
  tank.route.end = point(50, 50);
  b.run(id);
  EXPECT_EQ(b.sim.unit(id)->fire_state, 2);
  EXPECT_EQ(b.sim.unit(id)->move_state, 2);
  EXPECT_EQ(b.sim.unit(id)->orders.size(), 2u);
  b.run(id);
  EXPECT_FALSE(b.sim.unit(id)->route.destination || b.sim.unit(id)->route.end);
  EXPECT_EQ(b.sim.unit(id)->orders.size(), 1u);
  EXPECT_TRUE(b.seam->calls.empty());
  b.run(id);
  EXPECT_EQ(b.seam->calls, (std::vector<std::string>{"run_order(0, 1, 2)"}));
}

TEST(UpdateOrdersTest, OrdersOfOtherModulesAreHandedOnAsTheyStand) {
  Battle b = battle();
  const UnitId tank = b.put(kTank, 100, 100).id();
  const std::vector<Order> handed = {
      Order{Order::Fight{point(1, 1)}}, Order{Order::Reclaim{4}}, Order{Order::Repair{UnitId{5, 1}}},
      Order{Order::Patrol{point(3, 3)}}, Order{Order::Load{UnitId{5, 1}}}, Order{Order::Teleport{point(7, 7)}}};
  std::vector<std::string> expected;
  for (const Order& order : handed) {
    b.sim.unit(tank)->orders = {order};
    b.run(tank);
    expected.push_back("run_order(0, 1, " + std::to_string(order.index()) + ")");
    EXPECT_EQ(b.sim.unit(tank)->orders, std::deque<Order>{order});
  }
  EXPECT_EQ(b.seam->calls, expected);
}

TEST(UpdateOrdersTest, MoveAsksForAWayAndPopsOnArrival) {
  Battle b = battle();
  const UnitId tank = b.put(kTank, 100, 100).id();
  b.sim.unit(tank)->orders = {move(300, 40)};
  b.run(tank);
  EXPECT_EQ(b.sim.way_requests.size(), 1u);
  b.sim.plan_ways();
  b.run(tank);
  EXPECT_EQ(b.sim.unit(tank)->orders.size(), 1u) << "still on its way";
  b.sim.unit(tank)->route.end.reset();
  b.sim.unit(tank)->route.waypoints.clear();
  b.run(tank);
  EXPECT_TRUE(b.sim.unit(tank)->orders.empty());
  EXPECT_FALSE(b.sim.unit(tank)->route.destination);
  EXPECT_EQ(b.seam->calls, (std::vector<std::string>{"move_goal(0, 1, (300, 0, 40), 0)",
                                                     "arrived(0, 1, (300, 0, 40))"}));

  const UnitId tower = b.put(kTower, 200, 200).id();
  b.sim.unit(tower)->orders = {move(300, 40), move(1)};
  b.run(tower);
  EXPECT_EQ(b.sim.unit(tower)->orders, std::deque<Order>{move(1)});
}

TEST(UpdateOrdersTest, AttackTypeTakesTheNearestEnemyOfThatTypeOrEnds) {
  Battle b = battle();
  const UnitId tank = b.put(kTank, 500, 500).id();
  b.put(kScout, 500, 600, 1);            // 1: a team-mate's
  b.put(kScout, 600, 500, 2);            // 2: 100 away
  b.put(kScout, 400, 500, 2);            // 3: as near, a later slot
  b.put(kScout, 500, 590, 2).dead = true;  // 4: dying
  b.put(kTank, 500, 510, 2);             // 5: another type
  b.sim.unit(tank)->orders = {Order{Order::AttackType{kScout}}};
  b.run(tank);
  EXPECT_EQ(b.sim.unit(tank)->orders, (std::deque<Order>{Order{Order::Attack{Target{Target::Unit{UnitId{2, 1}}}}}}));

  b.sim.unit(tank)->orders = {Order{Order::AttackType{kTower}}, move(1)};
  b.run(tank);
  EXPECT_EQ(b.sim.unit(tank)->orders, std::deque<Order>{move(1)});
}

// A unit hit long before keeps its last attacker; only a hit from the tick the wait began ends it.
TEST(UpdateOrdersTest, WaitAttackedEndsOnlyOnAHitAfterItBegan) {
  struct Case {
    const char* name;
    bool watch_other;
    std::function<void(Battle&, Unit& waiter, Unit& watched)> between;
    bool ends_at_once;
    bool ends_after;
  };
  const auto hit = [](Battle& b, Unit& victim) {
    victim.last_attacker = UnitId{9, 1};
    victim.last_hit = b.sim.frame;
  };
  const std::vector<Case> cases = {
      {"its own old hit, then nothing", false, [](Battle&, Unit&, Unit&) {}, false, false},
      {"its own old hit, then a new one", false, [&](Battle& b, Unit& w, Unit&) { hit(b, w); }, false, true},
      {"a watched unit's old hit, then a new one", true, [&](Battle& b, Unit&, Unit& o) { hit(b, o); }, false, true},
      {"a watched unit dies", true, [](Battle&, Unit&, Unit& o) { o.dead = true; }, false, true},
      {"a watched unit is gone", true, [](Battle& b, Unit&, Unit& o) { b.sim.release_slot(o.slot); }, false, true},
      {"another unit's hit does not count", false, [&](Battle& b, Unit&, Unit& o) { hit(b, o); }, false, false},
  };
  for (const Case& c : cases) {
    Battle b = battle();
    Unit& waiter = b.put(kTank, 100, 100);
    Unit& other = b.put(kTank, 300, 100);
    for (Unit* victim : {&waiter, &other}) {
      victim->last_attacker = UnitId{9, 1};
      victim->last_hit = 50;
    }
    const UnitId id = waiter.id();
    waiter.orders = {Order{Order::WaitAttacked{c.watch_other ? std::optional{other.id()} : std::nullopt}}, move(1)};
    b.run(id);
    EXPECT_EQ(b.sim.unit(id)->orders.size() == 1, c.ends_at_once) << c.name;
    b.sim.frame += 1;
    c.between(b, *b.sim.unit(id), other);
    b.run(id);
    EXPECT_EQ(b.sim.unit(id)->orders.size() == 1, c.ends_after) << c.name;
  }

  // A new wait watches from its own start, not from the start of the wait it replaced.
  Battle b = battle();
  Unit& waiter = b.put(kTank, 100, 100);
  const UnitId id = waiter.id();
  waiter.orders = {Order{Order::WaitAttacked{}}};
  b.run(id);
  b.sim.frame += 5;
  waiter.last_attacker = UnitId{9, 1};
  waiter.last_hit = b.sim.frame;
  b.sim.frame += 5;
  b.sim.order_unit(0, id, Order{Order::WaitAttacked{}}, false);
  b.run(id);
  EXPECT_EQ(b.sim.unit(id)->orders.size(), 1u);
}

TEST(UpdateOrdersTest, StateOfAnotherOrderIsDroppedWhenItIsNoLongerAtTheHead) {
  Battle b = battle();
  Unit& tank = b.put(kTank, 100, 100);
  const UnitId id = tank.id();
  tank.remote_viewing = point(900, 900);
  tank.teleport_job = zarn_sim::unit::TeleportJob{point(70, 70)};
  tank.self_work = zarn_sim::unit::SelfWork{std::uint16_t{2}};
  tank.orders = {Order{Order::Teleport{point(70, 70)}}, Order{Order::Enhance{2, false}}};
  b.run(id);
  EXPECT_FALSE(b.sim.unit(id)->remote_viewing);
  EXPECT_TRUE(b.sim.unit(id)->teleport_job);
  EXPECT_EQ(b.seam->calls, (std::vector<std::string>{"cancel_self_work(0, 1)", "run_order(0, 1, 22)"}));

  b.seam->calls.clear();
  b.sim.unit(id)->orders.pop_front();
  b.sim.unit(id)->self_work = zarn_sim::unit::SelfWork{std::uint16_t{2}};
  b.run(id);
  EXPECT_FALSE(b.sim.unit(id)->teleport_job);
  EXPECT_EQ(b.seam->calls, (std::vector<std::string>{"run_order(0, 1, 20)"})) << "its own enhancement goes on";
}

TEST(IdleTest, AManeuveringUnitChasesAtMost420AwayAndComesBack) {
  struct Case {
    const char* name;
    std::uint8_t move_state;
    std::int64_t attacker_x;
    std::optional<Order> order;
  };
  const std::vector<Case> cases = {
      {"600 away: a point 420 along the line", 1, 600, Order{Order::Fight{point(420, 0)}}},
      {"500 away: 420 along", 1, 500, Order{Order::Fight{point(420, 0)}}},
      {"300 away: to the attacker", 1, 300, Order{Order::Fight{point(300, 0)}}},
      {"700 away: beyond range and leash", 1, 700, std::nullopt},
      {"150 away: in range", 1, 150, std::nullopt},
      {"roaming 700 away: to the attacker", 2, 700, Order{Order::Fight{point(700, 0)}}},
      {"holding position", 0, 600, std::nullopt},
  };
  for (const Case& c : cases) {
    Battle b = battle();
    Unit& tank = b.put(kTank, 0, 0);
    tank.move_state = c.move_state;
    const UnitId enemy = b.put(kScout, c.attacker_x, 0, 2).id();
    tank.last_attacker = enemy;
    tank.last_hit = b.sim.frame - 30;
    b.run(tank.id());
    const Unit& after = *b.sim.unit(tank.id());
    std::optional<Order> expected = c.order;
    if (expected) std::get<Order::Fight>(*expected).pos.y = tank.position.y;
    EXPECT_EQ(after.orders.empty() ? std::nullopt : std::optional{after.orders.front()}, expected) << c.name;
    EXPECT_EQ(after.order_point.has_value(), c.order.has_value()) << c.name;
  }

  // After the chase: back to the start on maneuver, only forgetting it on roam; never off the beat.
  for (const std::uint8_t state : {1, 2}) {
    Battle b = battle();
    Unit& tank = b.put(kTank, 0, 0);
    tank.move_state = state;
    tank.order_point = point(0, 49);
    b.sim.frame += 1;
    b.run(tank.id());
    EXPECT_TRUE(b.sim.unit(tank.id())->order_point);
    b.sim.frame += 9;
    b.run(tank.id());
    EXPECT_FALSE(b.sim.unit(tank.id())->order_point);
    EXPECT_EQ(b.sim.unit(tank.id())->orders, state == 1 ? std::deque<Order>{move(0, 49)} : std::deque<Order>{});
  }
}

TEST(IdleTest, StaleOrFriendlyAttackersAreNotAnswered) {
  const std::vector<std::pair<const char*, std::function<void(Battle&, Unit&, Unit&)>>> cases = {
      {"hit 31 ticks ago", [](Battle& b, Unit& t, Unit&) { t.last_hit = b.sim.frame - 31; }},
      {"a team-mate", [](Battle&, Unit&, Unit& a) { a.owner = 1; }},
      {"a dying attacker", [](Battle&, Unit&, Unit& a) { a.dead = true; }},
      {"a unit with a way", [](Battle&, Unit& t, Unit&) { t.route.end = point(1, 1); }},
      {"holding fire", [](Battle&, Unit& t, Unit&) { t.fire_state = 0; }},
  };
  for (const auto& [name, setup] : cases) {
    Battle b = battle();
    Unit& tank = b.put(kTank, 0, 0);
    Unit& enemy = b.put(kScout, 400, 0, 2);
    tank.last_attacker = enemy.id();
    tank.last_hit = b.sim.frame;
    setup(b, tank, enemy);
    b.run(tank.id());
    EXPECT_TRUE(b.sim.unit(tank.id())->orders.empty()) << name;
  }
}

TEST(IdleTest, BuildersRepairAndAssistAroundThem) {
  // The nano in slot 0 looks around on frame 1005; it helps build its own player's frame before it
  // repairs a nearer damaged unit, and a team-mate's frame is no work of its own.
  Battle b = battle();
  b.sim.frame = 1005;
  const UnitId nano = b.put(kNano, 200, 200).id();
  Unit& damaged = b.put(kTank, 210, 200);  // 1
  damaged.health = Fx::from_int(10);
  Unit& frame = b.put(kTower, 290, 200);  // 2
  frame.build_progress = Fx::from_raw(30000);
  Unit& mates = b.put(kTower, 205, 205, 1);  // 3
  mates.build_progress = Fx::from_raw(30000);
  b.run(nano);
  EXPECT_EQ(b.sim.unit(nano)->orders, (std::deque<Order>{Order{Order::Repair{frame.id()}}}));
  EXPECT_TRUE(b.sim.unit(nano)->quiet_order);

  // Off its beat it does nothing; once the frame is being reclaimed, the damaged unit comes first.
  b.sim.unit(nano)->orders.clear();
  b.sim.frame = 1006;
  b.run(nano);
  EXPECT_TRUE(b.sim.unit(nano)->orders.empty());
  b.sim.frame = 1020;
  frame.completed = true;
  frame.reclaimed_at = 1000;
  b.run(nano);
  EXPECT_EQ(b.sim.unit(nano)->orders, (std::deque<Order>{Order{Order::Repair{damaged.id()}}}));

  // A repairing medic takes the nearest damaged unit in reach (unit radius + 100 from the footprint).
  Battle r = battle();
  r.sim.frame = 1005;
  const UnitId medic = r.put(kMedic, 1000, 1000).id();
  for (const std::int64_t x : {1090, 1060, 1150}) r.put(kTank, x, 1000, 1).health = Fx::from_int(1);
  r.put(kTank, 1010, 1000, 2).health = Fx::from_int(1);  // an enemy
  r.run(medic);
  EXPECT_EQ(r.sim.unit(medic)->orders, (std::deque<Order>{Order{Order::Repair{UnitId{2, 1}}}}));
}

TEST(IdleTest, AnArmedAircraftFightsWhatItsWeaponsFound) {
  Battle b = battle();
  Unit& plane = b.put(kPlane, 300, 300);
  const UnitId enemy = b.put(kScout, 400, 300, 2).id();
  plane.weapons[0].target = Target{Target::Unit{enemy}};
  plane.move_state = 0;
  b.run(plane.id());
  EXPECT_TRUE(b.sim.unit(plane.id())->orders.empty());
  b.sim.unit(plane.id())->move_state = 1;
  b.run(plane.id());
  EXPECT_EQ(b.sim.unit(plane.id())->orders, (std::deque<Order>{Order{Order::Fight{plane.position}}}));
}

}  // namespace
