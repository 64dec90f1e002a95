#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarn_formats/testing/model3do_writer.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/cob_assembler.hpp"
#include "zarn_sim/testing/recording_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Sim;
using zarn_sim::unit::Order;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;
namespace events = zarn_sim::events;
namespace op = zarn_sim::testing::op;

constexpr std::uint64_t kPlant = 0;  // exits west (0), east (1, turned 90 degrees) and ahead (2)
constexpr std::uint64_t kTank = 1;   // 200 metal, 30 ticks of a factory
constexpr std::uint64_t kMaker = 2;
constexpr std::uint64_t kTower = 3;
constexpr std::uint64_t kCarrier = 4;  // a mobile factory holding its product on the piece "bay"
constexpr std::uint64_t kPlane = 5;
constexpr std::uint64_t kHover = 6;  // turned 45 degrees as it leaves a factory
constexpr std::uint64_t kYard = 7;   // a plant without exits

FxVec3 point(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }

TEST(CancelProductionTest, RefundsWhatWasPaidCappedByStorage) {
  struct Case {
    const char* name;
    std::int64_t stored;
    std::int64_t saved;   // metal adjacency saved while it was built
    std::int64_t credit;  // metal reclaiming took out of it
    std::int64_t expected;
  };
  const Case cases[] = {
      {"half built", 500, 0, 0, 600},
      {"less the saving, plus the credit", 500, 10, 5, 595},
      {"capped by capacity", 950, 0, 0, 1000},
      {"storage already over capacity is kept", 1200, 0, 0, 1200},
  };
  for (const Case& c : cases) {
    zarn_sim::testing::UnitData data;
    data.unit("unitname=plant; builder=1; workertime=30; footprintx=4; footprintz=4; maxdamage=500;", {"TANK"})
        .unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50; buildtime=600; buildcostmetal=200;");
    Sim sim = zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(16, 16), 1);
    sim.seam = std::make_shared<zarn_sim::testing::RecordingSeam>();
    sim.players[0].economy.metal = Fx::from_int(c.stored);
    const UnitId plant = zarn_sim::testing::place_unit(sim, kPlant, 0, point(100, 100)).id();
    FxVec3 at = point(100, 100);
    const UnitId tank = *sim.spawn_unit_inner(kTank, 0, at, 0, false, 0);
    sim.unit(tank)->built_by = plant;
    sim.unit(tank)->work_done = sim.unit_types->types[kTank].build_cost / 2;
    sim.unit(tank)->build_progress = Fx::from_raw(Fx::from_int(1).raw() / 2);
    sim.unit(tank)->waived_metal = Fx::from_int(c.saved);
    sim.unit(tank)->held_back_metal = Fx::from_int(c.credit);
    sim.unit(plant)->work_target = tank;

    sim.cancel_production(plant.slot, plant.generation);
    EXPECT_EQ(sim.players[0].economy.metal, Fx::from_int(c.expected)) << c.name;
    const Unit& gone = *sim.unit(tank);
    EXPECT_TRUE(gone.dead && gone.death_handled && gone.quiet_removal) << c.name;
    EXPECT_EQ(gone.held_back_metal, Fx()) << c.name;
    EXPECT_FALSE(sim.unit(plant)->work_target) << c.name;
    // Nothing in progress any more: a second call changes nothing.
    sim.cancel_production(plant.slot, plant.generation);
    EXPECT_EQ(sim.players[0].economy.metal, Fx::from_int(c.expected)) << c.name;
  }
}

// Factories, builders and mobile factories with the real construction and factory code behind
// the recording seam.
class FactorySeam : public zarn_sim::testing::RecordingSeam {
 public:
  void update_orders(Sim& s, UnitId id) override { Seam::update_orders(s, id); }
  void update_factory(Sim& s, UnitId id) override { Seam::update_factory(s, id); }
  void follow_build_pad(Sim& s, UnitId id, UnitId pad) override { Seam::follow_build_pad(s, id, pad); }
  void apply_build_power(Sim& s, UnitId worker, Fx rate, bool builder, UnitId target) override {
    Seam::apply_build_power(s, worker, rate, builder, target);
  }
  void finish_build_job(Sim& s, UnitId id) override { Seam::finish_build_job(s, id); }
  void on_completed_inner(Sim& s, UnitId id, std::uint32_t argument) override {
    Seam::on_completed_inner(s, id, argument);
  }
};

// A factory script: "Activate" puts it into its build stance, "Deactivate" out of it, and
// "QueryBuildInfo" names the piece "pad" (the mobile factory's model calls it "bay").
zarn_base::Bytes factory_script() {
  zarn_sim::testing::CobAssembler a;
  a.pieces({"base", "pad", "bay"})
      .function("Create").emit(op::kReturn)
      .function("Activate").push(5).push(1).emit(op::kSet).emit(op::kReturn)
      .function("Deactivate").push(5).push(0).emit(op::kSet).emit(op::kReturn)
      .function("QueryBuildInfo").push(1).emit(op::kPopLocal, {0}).push(0).emit(op::kReturn)
      .function("StartBuilding").emit(op::kReturn)
      .function("StopBuilding").emit(op::kReturn);
  return a.bytes();
}

constexpr std::int32_t kUnit = 65536;  // one world unit in model coordinates
constexpr std::int64_t kPadZ = 240;    // where the pad piece of a plant at (256, 256) lies

struct Battle {
  Sim sim;
  std::shared_ptr<FactorySeam> seam = std::make_shared<FactorySeam>();

  const zarn_sim::defs::UnitType& type(std::uint64_t index) const { return sim.unit_types->types[index]; }
  // A complete unit made as the game makes one: on its footprint, with its script.
  UnitId make(std::uint64_t type, std::int64_t x, std::int64_t z, std::uint8_t owner = 0, bool done = true) {
    FxVec3 at = point(x, z);
    return *sim.spawn_unit_inner(type, owner, at, 0, done, 0);
  }
  Unit& at(UnitId id) { return *sim.unit(id); }
  void update(UnitId factory) { sim.update_factory(factory.slot, factory.generation, type(at(factory).type_index)); }
  // The orders pass, the combat pass and the scripts of one tick.
  void tick() {
    sim.frame += 1;
    sim.orders_pass_units();
    sim.plan_ways();
    sim.combat_pass_units();
    sim.run_scripts();
  }
  std::vector<UnitId> of_type(std::uint64_t type) const {
    std::vector<UnitId> found;
    for (const auto& entry : sim.slots.units) {
      if (entry && !entry->dead && entry->type_index == type) found.push_back(entry->id());
    }
    return found;
  }
  bool called(const std::string& call) const { return std::ranges::count(seam->calls, call) > 0; }
};

Battle battle() {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=plant; objectname=plant; tedclass=PLANT; workertime=30; footprintx=4; footprintz=4; "
            "maxdamage=500; buildtime=60; buildcostmetal=100; "
            "[exits]{[a]{x=-64; z=0;}[b]{x=64; z=0; heading=90;}[c]{x=0; z=64;}}",
            {"TANK", "PLANE", "HOVER"})
      .unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50; buildtime=30; buildcostmetal=200;")
      .unit("unitname=maker; builder=1; canmove=1; maxvelocity=1; workertime=30; builddistance=200; maxdamage=90;",
            {"PLANT"})
      .unit("unitname=tower; maxdamage=900; footprintx=2; footprintz=2;")
      .unit("unitname=carrier; objectname=carrier; canmove=1; maxvelocity=1; builder=1; mobilefactory=1; "
            "workertime=30; buildpiece=bay; maxdamage=500; footprintx=3; footprintz=3;",
            {"TANK", "PLANE", "TOWER"})
      .unit("unitname=plane; canfly=1; canmove=1; maxvelocity=5; maxdamage=50; buildtime=30; buildcostmetal=60;")
      .unit("unitname=hover; canhover=1; canmove=1; maxvelocity=2; maxdamage=50; buildtime=30; buildheading=45;")
      .unit("unitname=yard; objectname=plant; tedclass=PLANT; workertime=30; footprintx=4; footprintz=4;",
            {"TANK", "PLANE"});
  data.file("objects3d/plant.3do",
            zarn_formats::testing::write_3do({{.name = "base", .children = {{.name = "pad", .offset = {0, 0, 16 * kUnit}}}}}));
  data.file("objects3d/carrier.3do",
            zarn_formats::testing::write_3do({{.name = "base", .children = {{.name = "bay", .offset = {0, 10 * kUnit, 0}}}}}));
  data.file("scripts/plant.cob", factory_script());
  data.file("scripts/carrier.cob", factory_script());
  Battle b{zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(32, 32), 2)};
  b.sim.seam = b.seam;
  b.sim.frame = 100;
  b.sim.slots.units.reserve(64);
  return b;
}

TEST(FactoryTest, ABuilderMakesAPlantThatOpensBuildsPaysAndReleasesThroughTheNearestExit) {
  Battle b = battle();
  const UnitId maker = b.make(kMaker, 256, 120);
  b.at(maker).orders.push_back(Order{Order::Build{kPlant, point(256, 256)}});
  for (int tick = 0; tick < 100 && !b.at(maker).orders.empty(); ++tick) b.tick();
  ASSERT_EQ(b.of_type(kPlant).size(), 1u);
  const UnitId plant = b.of_type(kPlant).front();
  ASSERT_TRUE(b.at(plant).completed);
  EXPECT_EQ(b.sim.players[0].economy.metal, Fx::from_int(900));

  b.at(plant).factory_queue = {kTank, kTank};
  const FxVec3 rally = point(480, 256);
  b.at(plant).rally_orders = {Order{Order::Move{rally}}};
  b.tick();  // opens; its script puts it into the build stance
  EXPECT_TRUE(b.at(plant).active && b.at(plant).in_build_stance);
  EXPECT_TRUE(b.of_type(kTank).empty());

  b.tick();  // makes the tank on the pad, turned as the exit it will leave by
  ASSERT_EQ(b.of_type(kTank).size(), 1u);
  const UnitId tank = b.of_type(kTank).front();
  const Unit& made = b.at(tank);
  EXPECT_EQ(made.built_by, plant);
  EXPECT_EQ(made.position.x, Fx::from_int(256));
  EXPECT_EQ(made.position.z, Fx::from_int(kPadZ));  // the pad piece, not the plant's centre
  EXPECT_EQ(made.heading, 16384);                 // the east exit's heading
  ASSERT_TRUE(made.factory_exit);
  EXPECT_EQ(made.factory_exit->exit, 1);
  EXPECT_EQ(b.at(plant).products, std::vector<UnitId>{tank});
  EXPECT_EQ(std::ranges::count(b.sim.events, events::SimEvent{events::SimEvent::WorkStarted{plant, tank}}), 1);

  int ticks = 0;
  while (!b.at(tank).completed && ticks < 100) {
    b.tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 30);
  EXPECT_EQ(b.sim.players[0].economy.metal, Fx::from_int(700));  // exactly the tank's price

  b.tick();  // released
  const FxVec3 exit_end = b.sim.exit_end(plant.slot, plant.generation, b.type(kPlant).exits[1]);
  const Unit& out = b.at(tank);
  ASSERT_TRUE(out.factory_exit && out.factory_exit->ramp);
  EXPECT_EQ(out.factory_exit->ramp->origin + out.factory_exit->ramp->direction, exit_end);
  EXPECT_EQ(out.orders, (std::deque<Order>{Order{Order::Move{exit_end}}, Order{Order::Move{rally}}}));
  EXPECT_FALSE(b.at(plant).work_target);
  EXPECT_EQ(b.at(plant).factory_queue, std::deque<std::uint64_t>{kTank});

  // The pad stays busy while the tank is on the yard on its way out.
  b.tick();
  EXPECT_EQ(b.of_type(kTank).size(), 1u);
  Unit& gone = b.at(tank);
  gone.position = point(420, 256);
  gone.orders.clear();
  gone.route = zarn_sim::unit::Route{};
  b.tick();
  EXPECT_FALSE(b.at(tank).built_by);
  EXPECT_FALSE(b.at(tank).factory_exit);
  EXPECT_EQ(b.of_type(kTank).size(), 2u);
}

TEST(FactoryTest, ExitChoice) {
  struct Case {
    const char* name;
    std::optional<FxVec3> rally;
    std::vector<std::size_t> blocked;  // exits whose end a tower stands on
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"nearest the rally point", point(480, 256), {}, 1},
      {"nearest unblocked", point(480, 256), {1}, 2},
      {"all blocked: the nearest", point(480, 256), {0, 1, 2}, 1},
      {"equal distances: the lower index", point(256, 0), {}, 0},
      {"no rally: nearest the front point", std::nullopt, {}, 2},
  };
  for (const Case& c : cases) {
    Battle b = battle();
    const UnitId plant = b.make(kPlant, 256, 256);
    if (c.rally) b.at(plant).rally_orders = {Order{Order::Patrol{*c.rally}}};
    for (const std::size_t exit : c.blocked) {
      const FxVec3 end = b.sim.exit_end(plant.slot, plant.generation, b.type(kPlant).exits[exit]);
      b.make(kTower, end.x.floor(), end.z.floor());
    }
    EXPECT_EQ(b.sim.choose_exit(plant.slot, plant.generation, b.type(kPlant), kTank), c.expected) << c.name;
    // Aircraft fly over what blocks the ground.
    if (c.rally && c.blocked.size() == 1) {
      EXPECT_EQ(b.sim.choose_exit(plant.slot, plant.generation, b.type(kPlant), kPlane), 1u) << c.name;
    }
  }
}

TEST(FactoryTest, TheProductFacesItsExitOrItsOwnHeading) {
  const std::pair<std::uint64_t, std::int32_t> cases[] = {{kTank, 16384}, {kHover, 8192}, {kPlane, 16384}};
  for (const auto& [type, heading] : cases) {
    Battle b = battle();
    const UnitId plant = b.make(kPlant, 256, 256);
    b.at(plant).rally_orders = {Order{Order::Move{point(480, 256)}}};
    b.at(plant).active = true;
    b.at(plant).in_build_stance = true;
    b.at(plant).factory_queue = {type};
    b.update(plant);
    ASSERT_EQ(b.of_type(type).size(), 1u) << type;
    const UnitId made = b.of_type(type).front();
    EXPECT_EQ(b.at(made).heading, heading) << type;
    // Moved off its pad, it is put back by the next tick's combat pass.
    b.at(made).position = point(100, 100);
    b.at(made).heading = 0;
    b.sim.combat_pass_units();
    EXPECT_EQ(b.at(made).position.x, Fx::from_int(256)) << type;
    EXPECT_EQ(b.at(made).position.z, Fx::from_int(kPadZ)) << type;
    EXPECT_EQ(b.at(made).heading, heading) << type;
  }
}

TEST(FactoryTest, WaitsWithoutMakingAnything) {
  enum class Setup { UnitLimit, Upgrading, NoStance, OwnUnitOnPad, EnemyOnPad };
  struct Case {
    const char* name;
    Setup setup;
  };
  const Case cases[] = {{"unit limit", Setup::UnitLimit},
                        {"upgrading itself", Setup::Upgrading},
                        {"not in its build stance", Setup::NoStance},
                        {"own unit on the pad", Setup::OwnUnitOnPad},
                        {"enemy on the pad", Setup::EnemyOnPad}};
  for (const Case& c : cases) {
    Battle b = battle();
    const UnitId plant = b.make(kPlant, 256, 256);
    Unit& factory = b.at(plant);
    factory.active = true;
    factory.in_build_stance = c.setup != Setup::NoStance;
    factory.factory_queue = {kTank};
    if (c.setup == Setup::UnitLimit) b.sim.unit_limit = b.sim.players[0].unit_count;
    if (c.setup == Setup::Upgrading) factory.orders.push_back(Order{Order::Upgrade{kTower}});
    std::optional<UnitId> standing;
    if (c.setup == Setup::OwnUnitOnPad || c.setup == Setup::EnemyOnPad) {
      standing = b.make(kTank, 250, kPadZ - 4, c.setup == Setup::EnemyOnPad ? 1 : 0);  // in the pad's cell
    }
    const std::size_t before = b.of_type(kTank).size();
    b.update(plant);
    EXPECT_EQ(b.of_type(kTank).size(), before) << c.name;
    EXPECT_FALSE(b.at(plant).work_target) << c.name;
    if (standing) {
      // Only the owner's own idle unit is asked to step aside.
      EXPECT_EQ(b.at(*standing).orders.size(), c.setup == Setup::OwnUnitOnPad ? 1u : 0u) << c.name;
    }
  }
}

TEST(FactoryTest, ReleaseWithoutExitsRepeatAndOrdersAlreadyGiven) {
  struct Case {
    const char* name;
    bool repeat;
    bool has_orders;
    std::deque<std::uint64_t> queue_after;
  };
  const Case cases[] = {
      {"to the front point", false, false, {kPlane}},
      {"repeat puts the entry back", true, false, {kPlane, kTank}},
      {"orders already given are kept", false, true, {kPlane}},
  };
  for (const Case& c : cases) {
    Battle b = battle();
    const UnitId yard = b.make(kYard, 256, 256);
    Unit& factory = b.at(yard);
    factory.repeat = c.repeat;
    factory.factory_queue = {kTank, kPlane};
    factory.rally_orders = {Order{Order::Move{point(400, 400)}}};
    const UnitId tank = b.make(kTank, 256, 256, 0, false);
    b.at(tank).built_by = yard;
    b.at(yard).work_target = tank;
    b.at(yard).products = {tank};
    const Order own{Order::Move{point(10, 10)}};
    if (c.has_orders) b.at(tank).orders.push_back(own);
    while (b.at(tank).build_progress < Fx::from_int(1)) b.update(yard);
    b.update(yard);

    const Unit& out = b.at(tank);
    EXPECT_EQ(b.at(yard).factory_queue, c.queue_after) << c.name;
    EXPECT_FALSE(out.factory_exit) << c.name;
    if (c.has_orders) {
      EXPECT_EQ(out.orders, std::deque<Order>{own}) << c.name;
    } else {
      const Fx ground = b.sim.world.height_at(Fx::from_int(256), Fx::from_int(336));
      const FxVec3 front{Fx::from_int(256), ground, Fx::from_int(336)};  // 4 x 8.0 + 48.0 ahead
      EXPECT_EQ(out.orders, (std::deque<Order>{Order{Order::Move{front}}, Order{Order::Move{point(400, 400)}}}))
          << c.name;
    }
  }
}

TEST(FactoryTest, APlantSwitchesOffOnlyOnceItsLastProductLeftTheYard) {
  Battle b = battle();
  const UnitId yard = b.make(kYard, 256, 256);
  b.at(yard).active = true;
  const UnitId tank = b.make(kTank, 256, 260);
  b.at(tank).built_by = yard;
  b.at(yard).products = {tank};
  const FxVec3 front{Fx::from_int(256), b.sim.world.height_at(Fx::from_int(256), Fx::from_int(336)), Fx::from_int(336)};
  b.at(tank).orders.push_back(Order{Order::Move{front}});  // heading out to the front point
  b.update(yard);
  EXPECT_TRUE(b.at(yard).active);
  EXPECT_EQ(b.at(tank).built_by, yard);

  b.at(tank).position = point(256, 320);  // off the yard
  b.update(yard);
  EXPECT_FALSE(b.at(yard).active);
  EXPECT_TRUE(b.at(yard).products.empty());
  EXPECT_FALSE(b.at(tank).built_by);
}

TEST(MobileFactoryTest, HoldsItsProductOnTheBuildPieceAndSetsItDownBehind) {
  for (const std::uint64_t type : {kTank, kPlane}) {
    Battle b = battle();
    const UnitId carrier = b.make(kCarrier, 256, 256);
    b.at(carrier).factory_queue = {kTower, type};
    const Order rally{Order::Move{point(400, 400)}};
    b.at(carrier).rally_orders = {rally};
    b.update(carrier);  // a structure at the front is dropped
    EXPECT_EQ(b.at(carrier).factory_queue, std::deque<std::uint64_t>{type});
    EXPECT_TRUE(b.of_type(kTower).empty());

    b.update(carrier);
    ASSERT_EQ(b.of_type(type).size(), 1u);
    const UnitId product = b.of_type(type).front();
    const FxVec3 bay = zarn_sim::sim::build_piece_place(b.sim.slots, carrier, b.type(kCarrier));
    EXPECT_EQ(bay.y, b.at(carrier).position.y + Fx::from_int(10));
    EXPECT_EQ(b.at(product).position, bay);
    EXPECT_EQ(b.at(product).carrier, carrier);
    EXPECT_TRUE(zarn_sim::sim::built_on(b.sim.slots, carrier, product));

    // A job ended from outside is taken up again from the held product.
    b.at(carrier).work_target.reset();
    b.update(carrier);
    EXPECT_EQ(b.at(carrier).work_target, product);

    b.seam->drops = false;  // nowhere to set it down: it stays held
    while (b.at(product).build_progress < Fx::from_int(1)) b.update(carrier);
    if (type == kTank) {
      b.update(carrier);
      EXPECT_EQ(b.at(product).carrier, carrier);
    }
    b.seam->drops = true;
    b.update(carrier);

    const Unit& out = b.at(product);
    EXPECT_FALSE(out.carrier || out.built_by || out.attached_piece) << type;
    EXPECT_FALSE(b.at(carrier).work_target);
    EXPECT_TRUE(b.at(carrier).factory_queue.empty());
    const Fx gap = std::max(b.type(kCarrier).radius, b.type(kCarrier).model->radius) +
                   std::max(b.type(type).radius, b.type(type).model ? b.type(type).model->radius : Fx()) +
                   Fx::from_int(16);
    const FxVec3 behind{Fx::from_int(256), Fx(), Fx::from_int(256) - gap};
    if (type == kPlane) {
      EXPECT_EQ(out.position.x, bay.x);
      EXPECT_TRUE(b.called("put_in_flight(" + std::to_string(product.slot) + ", " + std::to_string(product.generation) + ")"));
      EXPECT_EQ(out.orders, (std::deque<Order>{Order{Order::Move{behind}}, rally}));
    } else {
      EXPECT_EQ(out.position.x, behind.x);
      EXPECT_EQ(out.position.z, behind.z);
      EXPECT_EQ(out.orders, std::deque<Order>{rally});
    }
  }
}

TEST(MissileSeenAtTest, WarningsByVisionAndJamming) {
  struct Case {
    const char* name;
    std::uint8_t owner;
    std::uint8_t watcher;
    bool fog;
    std::uint8_t watcher_bits;  // on the watcher's team grid at the point
    std::uint8_t owner_bits;    // on the launcher's team grid
    std::optional<bool> expected;
  };
  namespace vision = zarn_sim::vision;
  const Case cases[] = {
      {"no fog of war", 0, 1, false, 0, 0, std::nullopt},
      {"own launch", 1, 1, true, 0, 0, std::nullopt},
      {"a team-mate's launch", 1, 2, true, 0, 0, std::nullopt},
      {"in sight anyway", 0, 1, true, vision::kInSight | vision::kRadar, 0, std::nullopt},
      {"on radar", 0, 1, true, vision::kRadar, 0, true},
      {"on radar of the team's grid", 0, 2, true, vision::kRadar, 0, true},
      {"jammed", 0, 1, true, vision::kRadar, vision::kRadarJam, false},
      {"no radar", 0, 1, true, vision::kSonar, 0, false},
      {"a watcher without a grid", 0, 9, true, vision::kRadar, 0, false},
  };
  for (const Case& c : cases) {
    zarn_sim::testing::UnitData data;
    data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50;");
    Sim sim = zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(16, 16), 3);
    sim.players[2].team = sim.players[1].team;  // player 2's grid is player 1's
    sim.fog = c.fog;
    const FxVec3 at = point(100, 70);
    const auto index = static_cast<std::size_t>(2 * sim.vision.width + 3);
    sim.vision.team_grids[1][index] = c.watcher_bits;
    sim.vision.team_grids[0][index] = c.owner_bits;
    EXPECT_EQ(sim.missile_seen_at(c.owner, at, c.watcher), c.expected) << c.name;
  }
}

}  // namespace
