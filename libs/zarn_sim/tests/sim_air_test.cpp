#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarn_formats/testing/model3do_writer.hpp"
#include "zarn_sim/combat.hpp"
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
using zarn_sim::unit::AirPad;
using zarn_sim::unit::Order;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;
namespace air = zarn_sim::sim::air;
namespace combat = zarn_sim::combat;
namespace defs = zarn_sim::defs;
namespace op = zarn_sim::testing::op;

constexpr std::uint64_t kPlane = 0;    // armed, flies attack runs
constexpr std::uint64_t kScout = 1;    // unarmed, winged
constexpr std::uint64_t kGunship = 2;  // hovers to attack
constexpr std::uint64_t kPad = 3;      // lands aircraft on its pieces "deck1" and "deck2"
constexpr std::uint64_t kTopPad = 4;   // no script: its top is its only place
constexpr std::uint64_t kOffPad = 5;   // switchable
constexpr std::uint64_t kTank = 6;
constexpr std::uint64_t kBomber = 7;
constexpr std::int32_t kUnit = 65536;  // one world unit in model coordinates

// The real air module behind the recording seam; the unit grid answers every unit.
class AirSeam : public zarn_sim::testing::RecordingSeam {
 public:
  void update_air(Sim& s, UnitId id) override { Seam::update_air(s, id); }
  std::optional<FxVec3> air_pad_point(const Sim& s, std::uint8_t owner, const AirPad& pad) override {
    return Seam::air_pad_point(s, owner, pad);
  }
  void put_in_flight(Sim& s, UnitId id, std::optional<Fx> cruise) override { Seam::put_in_flight(s, id, cruise); }
};

// An aircraft script with the switch, movement and flight-state functions (no "MoveRate3").
zarn_base::Bytes flier_script() {
  zarn_sim::testing::CobAssembler a;
  a.pieces({"base"});
  for (const char* name : {"Create", "Activate", "Deactivate", "StartMoving", "StopMoving", "MoveRate0", "MoveRate1",
                           "MoveRate2"}) {
    a.function(name).push(0).emit(op::kReturn);
  }
  return a.bytes();
}

// A pad script whose "QueryLandingPad" answers the script pieces `first` and `second`.
zarn_base::Bytes pad_script(std::int32_t first, std::int32_t second) {
  zarn_sim::testing::CobAssembler a;
  a.pieces({"base", "deck1", "deck2"})
      .function("Create").push(0).emit(op::kReturn)
      .function("QueryLandingPad")
      .push(first).emit(op::kPopLocal, {0})
      .push(second).emit(op::kPopLocal, {1})
      .push(0).emit(op::kReturn);
  return a.bytes();
}

// A pad model 20 high with two decks 8 to each side, 10 up, each 2 high.
zarn_base::Bytes pad_model() {
  using zarn_formats::testing::PieceFixture;
  const auto deck = [](const char* name, std::int32_t x) {
    return PieceFixture{.name = name, .offset = {x * kUnit, 10 * kUnit, 0}, .vertices = {{0, 2 * kUnit, 0}}};
  };
  return zarn_formats::testing::write_3do(
      {{.name = "base", .vertices = {{0, 20 * kUnit, 0}}, .children = {deck("deck1", -8), deck("deck2", 8)}}});
}

zarn_sim::testing::UnitData air_data() {
  zarn_sim::testing::UnitData data;
  data.weapons("[GUN]{range=200;weaponvelocity=300;reloadtime=1;damage{default=10;}}"
               "[BOMB]{range=200;dropped=1;weaponvelocity=5;reloadtime=1;areaofeffect=64;damage{default=10;}}");
  data.unit("unitname=plane; objectname=flier; canfly=1; canmove=1; maxvelocity=4; acceleration=0.5; brakerate=0.5; "
            "turnrate=400; cruisealt=50; maxdamage=300; sightdistance=100; weapon1=gun;")
      .unit("unitname=scout; objectname=flier; canfly=1; canmove=1; maxvelocity=4; acceleration=0.5; brakerate=0.5; "
            "turnrate=2000; cruisealt=50; maxdamage=300;")
      .unit("unitname=gunship; objectname=flier; canfly=1; canmove=1; hoverattack=1; maxvelocity=4; "
            "acceleration=0.5; brakerate=0.5; turnrate=2000; cruisealt=50; maxdamage=300; weapon1=gun;")
      .unit("unitname=pad; objectname=pad; isairbase=1; maxdamage=500; footprintx=2; footprintz=2;")
      .unit("unitname=toppad; objectname=toppad; isairbase=1; maxdamage=500; footprintx=2; footprintz=2;")
      .unit("unitname=offpad; objectname=toppad; isairbase=1; onoffable=1; maxdamage=500; footprintx=2; "
            "footprintz=2;")
      .unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=100;")
      .unit("unitname=bomber; objectname=flier; canfly=1; canmove=1; maxvelocity=4; acceleration=0.5; "
            "brakerate=0.5; turnrate=100; cruisealt=200; maxdamage=300; sightdistance=100; weapon1=bomb;");
  data.file("objects3d/pad.3do", pad_model());
  data.file("objects3d/toppad.3do", pad_model());
  data.file("objects3d/flier.3do", zarn_formats::testing::write_3do({{.name = "base"}}));
  data.file("scripts/pad.cob", pad_script(1, 2));
  data.file("scripts/flier.cob", flier_script());
  return data;
}

FxVec3 at(std::int64_t x, std::int64_t y, std::int64_t z) { return {Fx::from_int(x), Fx::from_int(y), Fx::from_int(z)}; }

struct Battle {
  Sim sim;
  std::shared_ptr<AirSeam> seam = std::make_shared<AirSeam>();

  const defs::UnitType& type(std::uint64_t index) const { return sim.unit_types->types[index]; }
  Unit& of(UnitId id) { return *sim.unit(id); }
  // A complete unit with its script (threads of its creation dropped) standing at `where`.
  UnitId make(std::uint64_t type_index, FxVec3 where, std::uint8_t owner = 0) {
    FxVec3 spot = where;
    const UnitId id = *sim.spawn_unit_inner(type_index, owner, spot, 0, true, 0);
    Unit& made = of(id);
    made.position = where;
    if (made.script) made.script->threads.clear();
    return id;
  }
  // An aircraft in the air at `where`, told its flight state already.
  UnitId flier(std::uint64_t type_index, FxVec3 where, std::uint8_t owner = 0) {
    const UnitId id = make(type_index, where, owner);
    of(id).flight_state = 1;
    of(id).active = true;
    return id;
  }
  void fly(UnitId id) {
    sim.frame += 1;
    sim.update_air(id.slot, id.generation, type(of(id).type_index));
  }
  // The functions started on the unit's script since it was made, in order.
  std::vector<std::string> started(UnitId id) {
    std::vector<std::string> names;
    const Unit& flier = of(id);
    for (const auto& thread : flier.script->threads) {
      names.push_back(flier.script->program->functions[thread.frames.front().function].name);
    }
    return names;
  }
};

Battle battle(const zarn_formats::tnt::TntMap& map) {
  Battle b{zarn_sim::testing::small_battle(air_data(), map, 2)};
  b.sim.seam = b.seam;
  b.sim.fog = false;
  b.sim.frame = 1019;  // (frame + slot) % 30 == 0 on the next tick for slot 0
  b.sim.slots.units.reserve(64);
  return b;
}

Battle land_battle() { return battle(zarn_sim::testing::flat_map(32, 32)); }

// Deep water everywhere.
zarn_formats::tnt::TntMap sea_map(std::uint32_t cells) {
  zarn_formats::tnt::TntMap map = zarn_sim::testing::flat_map(cells, cells);
  for (auto& height : map.heights) height = zarn_sim::testing::kAsciiDeep;
  return map;
}

// ---- Pads and landing spots -----------------------------------------------------------------------

TEST(AirPadTest, UsableAirBases) {
  struct Case {
    const char* name;
    std::uint64_t type;
    std::uint8_t owner;
    bool active;
    Fx progress;
    bool dead;
    bool carried;
    bool usable;
  };
  const Fx done = Fx::from_int(1);
  const Case cases[] = {
      {"own pad", kTopPad, 0, false, done, false, false, true},
      {"enemy pad", kTopPad, 1, false, done, false, false, false},
      {"switchable pad switched off", kOffPad, 0, false, done, false, false, false},
      {"switchable pad switched on", kOffPad, 0, true, done, false, false, true},
      {"unfinished", kTopPad, 0, false, Fx::from_raw(65535), false, false, false},
      {"dying", kTopPad, 0, false, done, true, false, false},
      {"carried", kTopPad, 0, false, done, false, true, false},
      {"not a pad", kTank, 0, false, done, false, false, false},
  };
  for (const Case& c : cases) {
    Battle b = land_battle();
    const UnitId pad = b.make(c.type, at(100, 40, 100), c.owner);
    Unit& p = b.of(pad);
    p.active = c.active;
    p.build_progress = c.progress;
    p.dead = c.dead;
    if (c.carried) p.carrier = UnitId{60, 1};
    EXPECT_EQ(b.sim.usable_air_base(0, p), c.usable) << c.name;
    EXPECT_EQ(b.sim.air_pad_point(0, pad, std::nullopt).has_value(), c.usable) << c.name;
  }
  // A team-mate's pad serves.
  Battle b = land_battle();
  b.sim.players[1].team = b.sim.players[0].team;
  const UnitId pad = b.make(kTopPad, at(100, 40, 100), 1);
  EXPECT_TRUE(b.sim.usable_air_base(0, b.of(pad)));
}

TEST(AirPadTest, PadPointsOnTheTopAndOnPieces) {
  Battle b = land_battle();
  const UnitId pad = b.make(kPad, at(200, 40, 200));
  EXPECT_EQ(b.sim.air_pad_point(0, pad, std::nullopt), at(200, 60, 200));  // the model's top
  EXPECT_EQ(b.sim.air_pad_point(0, pad, 1), at(192, 52, 200));             // deck1, raised by its top
  EXPECT_EQ(b.sim.air_pad_point(0, pad, 2), at(208, 52, 200));
  EXPECT_EQ(b.sim.air_pad_point(0, pad, 3), std::nullopt);  // no such piece
  EXPECT_EQ(b.sim.air_pad_point(0, UnitId{pad.slot, pad.generation + 1}, std::nullopt), std::nullopt);
}

TEST(AirPadTest, FreeDeckPlacesAndBumping) {
  struct Holder {
    std::optional<std::uint64_t> spot;
    bool visit;
    bool damaged;
  };
  struct Case {
    const char* name;
    std::uint64_t pad_type;
    std::vector<Holder> holders;
    bool may_bump;
    std::optional<std::optional<std::uint64_t>> place;  // none: no place
    bool bumps;
  };
  const std::vector<Case> cases = {
      {"first piece the script names", kPad, {}, false, std::optional<std::uint64_t>{1}, false},
      {"next piece when the first is held", kPad, {{1, false, false}}, false, std::optional<std::uint64_t>{2}, false},
      {"both held, no bumping", kPad, {{1, false, false}, {2, false, false}}, false, std::nullopt, false},
      {"both held, a healthy rester is bumped", kPad, {{1, false, false}, {2, false, false}}, true,
       std::optional<std::uint64_t>{1}, true},
      {"a visitor and a damaged aircraft are never bumped", kPad, {{1, true, false}, {2, false, true}}, true,
       std::nullopt, false},
      {"a pad without the script offers its top", kTopPad, {}, false, std::optional<std::uint64_t>{}, false},
      {"its top held", kTopPad, {{std::nullopt, false, false}}, false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    Battle b = land_battle();
    const UnitId pad = b.make(c.pad_type, at(200, 40, 200));
    std::vector<UnitId> holders;
    for (const Holder& h : c.holders) {
      const UnitId id = b.flier(kScout, at(300, 90, 300));
      b.of(id).air_pad = AirPad{pad, h.spot};
      b.of(id).parked = h.visit;
      if (h.damaged) b.of(id).health = Fx::from_int(100);
      holders.push_back(id);
    }
    const UnitId asker = b.flier(kScout, at(100, 90, 100));
    const std::vector<UnitId> pads{pad};
    const auto deck = b.sim.free_deck(asker, 0, pads, c.may_bump);
    ASSERT_EQ(deck.has_value(), c.place.has_value()) << c.name;
    if (!deck) continue;
    EXPECT_EQ(deck->place, (AirPad{pad, *c.place})) << c.name;
    EXPECT_EQ(deck->bump.has_value(), c.bumps) << c.name;
    if (c.bumps) {
      EXPECT_EQ(*deck->bump, holders.front()) << c.name;
    }
  }
}

TEST(AirPadTest, ScriptPlacesAreFilteredAndRunsMerged) {
  struct Case {
    std::int32_t first;
    std::int32_t second;
    std::vector<std::optional<std::uint64_t>> places;
  };
  const Case cases[] = {
      {2, 2, {2}},                 // the same piece twice offers it once
      {-1, 9, {std::nullopt}},     // no piece of the script: the top
      {0, 2, {0, 2}},              // the base piece is bound too
  };
  for (const Case& c : cases) {
    zarn_sim::testing::UnitData data = air_data();
    data.file("scripts/pad.cob", pad_script(c.first, c.second));
    Battle b{zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(32, 32), 2)};
    b.sim.seam = b.seam;
    const UnitId pad = b.make(kPad, at(200, 40, 200));
    const std::vector<UnitId> pads{pad};
    std::vector<std::optional<std::uint64_t>> offered;
    // Take the places one by one: each claim makes the next call answer the next place.
    for (int i = 0; i < 4; ++i) {
      const UnitId asker = b.flier(kScout, at(100, 90, 100));
      const auto deck = b.sim.free_deck(asker, 0, pads, false);
      if (!deck) break;
      offered.push_back(deck->place.spot);
      b.sim.take_deck(asker, *deck);
    }
    EXPECT_EQ(offered, c.places) << c.first << ", " << c.second;
  }
}

TEST(AirPadTest, TakingABumpedPlace) {
  Battle b = land_battle();
  const UnitId pad = b.make(kTopPad, at(200, 40, 200));
  const UnitId rester = b.flier(kScout, at(200, 50, 200));
  Unit& r = b.of(rester);
  r.air_pad = AirPad{pad, std::nullopt};
  r.landed = true;
  r.active = false;
  r.route.end = at(200, 50, 200);
  const UnitId taker = b.flier(kScout, at(100, 90, 100));
  b.sim.take_deck(taker, air::Deck{{pad, std::nullopt}, rester});
  EXPECT_EQ(b.of(taker).air_pad, (AirPad{pad, std::nullopt}));
  EXPECT_FALSE(r.air_pad);
  EXPECT_FALSE(r.route.end) << "an idle bumped aircraft loses its way there";
  EXPECT_FALSE(r.landed);
  EXPECT_TRUE(r.active);
  EXPECT_EQ(b.started(rester), std::vector<std::string>{"Activate"});
}

TEST(AirPadTest, StoppingDistance) {
  struct Case {
    double speed;
    double brake;
    std::int64_t raw;
  };
  const Case cases[] = {
      {4.0, 0.0, 0},                       // no braking
      {4.0, 0.5, 16 * 65536},              // 16 / 1
      {3.0, 2.0, 147456},                  // 9 / 4 = 2.25
      {100.0, 0.02, 256 * 65536},          // capped
  };
  for (const Case& c : cases) {
    defs::UnitType type;
    type.max_speed = Fx::from_real(c.speed);
    type.brake_rate = Fx::from_real(c.brake);
    EXPECT_EQ(air::stopping_distance(type).raw(), c.raw) << c.speed << " " << c.brake;
  }
}

TEST(AirPadTest, ReservingBumpsOnlyForADamagedAircraft) {
  for (const bool damaged : {false, true}) {
    Battle b = land_battle();
    const UnitId pad = b.make(kTopPad, at(200, 40, 200));
    const UnitId rester = b.flier(kScout, at(200, 50, 200));
    b.of(rester).air_pad = AirPad{pad, std::nullopt};
    const UnitId asker = b.flier(kScout, at(210, 90, 200));
    if (damaged) b.of(asker).health = Fx::from_int(299);
    const auto deck = b.sim.reserve_air_pad(asker, b.type(kScout));
    EXPECT_EQ(deck.has_value(), damaged);
    if (deck) {
      EXPECT_EQ(deck->bump, rester);
    }
    // Out of reach: the pad's radius 16 + 24.0 (a scout is no plane, so no braking distance).
    b.of(asker).position = at(241, 90, 200);
    EXPECT_FALSE(b.sim.reserve_air_pad(asker, b.type(kScout)));
  }
}

TEST(AirPadTest, ParkingRoomAndTheNearestFreeLandingSpot) {
  Battle b = land_battle();
  const UnitId standing = b.flier(kScout, at(104, 40, 104));
  b.of(standing).landed = true;
  const UnitId hanging_low = b.flier(kScout, at(140, 60, 104));
  b.of(hanging_low).idle_ticks = 60;
  const UnitId hanging_high = b.flier(kScout, at(160, 99, 104));
  b.of(hanging_high).idle_ticks = 60;
  const UnitId busy = b.flier(kScout, at(120, 60, 120));
  b.of(busy).orders.push_back(Order{Order::Move{at(0, 0, 0)}});
  const UnitId asker = b.flier(kScout, at(104, 90, 104));

  const auto rooms = b.sim.parked_near(asker, at(104, 0, 104), Fx::from_int(200), Fx::from_int(90), asker.slot);
  const std::vector<air::Room> expected{{at(104, 40, 104), Fx::from_int(8)}, {at(140, 60, 104), Fx::from_int(8)}};
  EXPECT_EQ(rooms, expected) << "standing counts, hanging only below, busy never";

  // The cell under it is taken: the first of the nearest ring in (distance, dz, dx) order.
  EXPECT_EQ(b.sim.nearby_air_landing(asker, b.type(kScout)), at(104, 40, 88));
  b.sim.world.occupy(zarn_sim::world::OccupantKind::Unit, 50, 6, 5, 1, 1);
  EXPECT_EQ(b.sim.nearby_air_landing(asker, b.type(kScout)), at(88, 40, 104));
}

// ---- Flight -------------------------------------------------------------------------------------

TEST(AirMovementTest, PutInFlight) {
  struct Case {
    const char* name;
    std::uint64_t type;
    std::optional<Fx> cruise;
    std::int64_t height;
    std::uint8_t state;
    std::vector<std::string> scripts;
  };
  const Case cases[] = {
      {"a plane at its cruise height", kPlane, std::nullopt, 90, 2, {"Activate", "StartMoving", "MoveRate2"}},
      {"a scout, no MoveRate3", kScout, std::nullopt, 90, 3, {"Activate", "StartMoving"}},
      {"a given height, at least 1.0", kPlane, Fx::from_raw(100), 41, 2, {"Activate", "StartMoving", "MoveRate2"}},
  };
  for (const Case& c : cases) {
    Battle b = land_battle();
    const UnitId id = b.make(c.type, at(100, 40, 100));
    b.of(id).landed = true;
    b.sim.put_in_flight(id.slot, id.generation, c.cruise);
    const Unit& u = b.of(id);
    EXPECT_EQ(u.position.y, Fx::from_int(c.height)) << c.name;
    EXPECT_EQ(u.speed, Fx::from_int(4)) << c.name;
    EXPECT_FALSE(u.landed) << c.name;
    EXPECT_TRUE(u.moving && u.active) << c.name;
    EXPECT_EQ(u.flight_state, c.state) << c.name;
    EXPECT_EQ(b.started(id), c.scripts) << c.name;
  }
  // Over the sea it flies above the water; a tank is left alone.
  Battle b = battle(sea_map(16));
  const UnitId plane = b.make(kPlane, at(100, 0, 100));
  b.sim.put_in_flight(plane.slot, plane.generation, std::nullopt);
  EXPECT_EQ(b.of(plane).position.y, Fx::from_int(70));
  const UnitId tank = b.make(kTank, at(50, 0, 50));
  b.sim.put_in_flight(tank.slot, tank.generation, std::nullopt);
  EXPECT_EQ(b.of(tank).position.y, Fx());
}

TEST(AirMovementTest, ClimbsToItsMinimumHeightBeforeFlyingToItsGoalAndStopsThere) {
  Battle b = land_battle();
  const UnitId id = b.flier(kScout, at(200, 40, 200));
  Unit& u = b.of(id);
  u.route.end = at(200, 40, 400);
  u.route.destination = u.route.end;
  // Minimum height: the ground 40 + min(cruise 50 / 3, 30) = 56.67.
  for (int tick = 0; tick < 9; ++tick) b.fly(id);
  EXPECT_EQ(u.speed, Fx());
  EXPECT_EQ(u.position, at(200, 58, 200));
  b.fly(id);
  EXPECT_EQ(u.speed, Fx::from_raw(32768));  // one step of acceleration
  int ticks = 0;
  while (u.route.end && ticks < 300) {
    b.fly(id);
    ++ticks;
  }
  EXPECT_FALSE(u.route.end);
  EXPECT_EQ(u.position.x, Fx::from_int(200));
  EXPECT_EQ(u.position.z, Fx::from_int(400));
  EXPECT_EQ(u.speed, Fx());
  EXPECT_EQ(u.position.y, Fx::from_int(90)) << "cruise height above the ground";
  EXPECT_TRUE(u.route.destination);
}

TEST(AirMovementTest, ArrivalOfWorkingPlanesAndAttackPasses) {
  struct Case {
    const char* name;
    std::uint64_t type;
    std::optional<Order> order;
    bool pass;
    bool goal_kept;
    std::int64_t speed_raw;
  };
  const Case cases[] = {
      {"an idle scout snaps to its goal and stops", kScout, std::nullopt, false, false, 0},
      {"a working plane keeps its speed and drops the goal", kPlane, Order{Order::Move{at(200, 0, 203)}}, false, false,
       4 * 65536},
      {"a plane on a pass flies over its goal at full speed", kPlane,
       Order{Order::Attack{zarn_sim::unit::Target{zarn_sim::unit::Target::Ground{at(200, 40, 203)}}}}, true, true,
       4 * 65536},
  };
  for (const Case& c : cases) {
    Battle b = land_battle();
    const UnitId id = b.flier(c.type, at(200, 90, 200));
    Unit& u = b.of(id);
    u.speed = Fx::from_int(4);
    u.moving = true;
    u.route.end = at(200, 90, 203);
    if (c.order) u.orders.push_back(*c.order);
    u.attack_run[0] = c.pass;
    b.fly(id);
    EXPECT_EQ(u.route.end.has_value(), c.goal_kept) << c.name;
    EXPECT_EQ(u.speed.raw(), c.speed_raw) << c.name;
    if (c.speed_raw == 0) {
      EXPECT_EQ(u.position, at(200, 90, 203)) << c.name;
    }
  }
}

TEST(AirMovementTest, IdleAircraftCircleOverWater) {
  struct Case {
    const char* name;
    std::uint64_t type;
    std::uint32_t cells;
    std::int64_t radius_raw;  // 0: it does not circle
    std::optional<FxVec3> centre;
    bool fits = true;
  };
  const Case cases[] = {
      // Three quarters of 4.0 at turn rate 400: ((196608 x 10430) / 400) x 5 / 4.
      {"an armed plane on its turning circle", kPlane, 32, 6408191, at(256, 0, 256)},
      {"an unarmed aircraft by its slot", kScout, 32, (128 + 32 * 1) * 65536, std::nullopt},
      {"a gunship never circles", kGunship, 32, 0, std::nullopt},
      {"a circle wider than the map is centred on it", kScout, 16, (128 + 32 * 1) * 65536, at(128, 0, 128), false},
  };
  for (const Case& c : cases) {
    Battle b = battle(sea_map(c.cells));
    b.make(kTank, at(8, 0, 8));  // so that the aircraft takes slot 1
    const std::int64_t middle = c.cells * 8;
    const UnitId id = b.flier(c.type, at(middle, 70, middle));
    Unit& u = b.of(id);
    u.idle_ticks = 100;
    for (int tick = 0; tick < 2000; ++tick) b.fly(id);
    if (c.radius_raw == 0) {
      EXPECT_FALSE(u.move_record) << c.name;
      EXPECT_EQ(u.speed, Fx()) << c.name;
      continue;
    }
    ASSERT_TRUE(u.move_record) << c.name;
    const FxVec3 centre{Fx::from_raw(static_cast<std::int64_t>((*u.move_record)[0])), Fx(),
                        Fx::from_raw(static_cast<std::int64_t>((*u.move_record)[2]))};
    if (c.centre) {
      EXPECT_EQ(centre, *c.centre) << c.name;
    } else {
      // Half the radius away from where it started idling.
      const Fx offset = FxVec3::distance_xz(centre, at(middle, 0, middle));
      EXPECT_NEAR(offset.raw(), c.radius_raw / 2, 65536) << c.name;
    }
    const Fx out = FxVec3::distance_xz(centre, u.position);
    if (c.fits) {
      EXPECT_NEAR(out.raw(), c.radius_raw, 3 * 65536) << c.name;
    }
    EXPECT_EQ(u.position.y, Fx::from_int(70)) << c.name;
    EXPECT_GT(u.speed, Fx()) << c.name;
  }
}

TEST(AirMovementTest, IdleAircraftSetDownOnFreeGround) {
  Battle b = land_battle();
  const UnitId first = b.flier(kScout, at(104, 90, 104));
  b.of(first).idle_ticks = 60;
  int ticks = 0;
  while (!b.of(first).landed && ticks < 100) {
    b.fly(first);
    ++ticks;
  }
  const Unit& down = b.of(first);
  EXPECT_EQ(ticks, 25);  // 2.0 a tick from 90 to 40
  EXPECT_EQ(down.position, at(104, 40, 104));
  EXPECT_FALSE(down.active);
  EXPECT_EQ(down.flight_state, 0);
  // Hanging still (state 0), sinking below its minimum height (1), then landed (0).
  EXPECT_EQ(b.started(first), (std::vector<std::string>{"MoveRate0", "MoveRate1", "Deactivate", "MoveRate0"}));

  // A second one above it finds the spot taken and sets down beside it.
  const UnitId second = b.flier(kScout, at(104, 90, 104));
  b.of(second).idle_ticks = 60;
  for (int tick = 0; tick < 200 && !b.of(second).landed; ++tick) b.fly(second);
  EXPECT_TRUE(b.of(second).landed);
  EXPECT_EQ(b.of(second).position, at(104, 40, 88));

  // Given a goal it takes off, switched on; a structure under a landed one makes it take off too.
  Unit& first_unit = b.of(first);
  first_unit.route.end = at(300, 40, 300);
  b.fly(first);
  EXPECT_FALSE(first_unit.landed);
  EXPECT_TRUE(first_unit.active);
  b.sim.world.occupy(zarn_sim::world::OccupantKind::Unit, 50, 6, 5, 1, 1);
  b.fly(second);
  EXPECT_FALSE(b.of(second).landed);
  EXPECT_TRUE(b.of(second).active);
}

TEST(AirMovementTest, FirstTickBringsTheSwitchInLine) {
  for (const bool landed : {false, true}) {
    Battle b = land_battle();
    const UnitId id = b.make(kScout, at(104, landed ? 40 : 90, 104));
    Unit& u = b.of(id);
    u.landed = landed;
    u.active = landed;
    ASSERT_EQ(u.flight_state, 255);
    b.fly(id);
    EXPECT_EQ(u.active, !landed);
    EXPECT_NE(u.flight_state, 255);
  }
}

TEST(AirMovementTest, IdleAircraftRestOnPadsAndRideThem) {
  Battle b = land_battle();
  const UnitId pad = b.make(kPad, at(200, 40, 200));
  const UnitId id = b.flier(kScout, at(210, 90, 210));
  b.of(id).idle_ticks = 60;
  for (int tick = 0; tick < 200 && !b.of(id).landed; ++tick) b.fly(id);
  const Unit& u = b.of(id);
  ASSERT_TRUE(u.landed);
  EXPECT_EQ(u.air_pad, (AirPad{pad, 1}));
  // It touched down within 4.0 of its deck; later in the tick it is put on the deck itself.
  EXPECT_LE(FxVec3::distance_xz(u.position, at(192, 52, 200)), Fx::from_int(4));
  b.sim.combat_pass_units();
  EXPECT_EQ(u.position, at(192, 52, 200));
  // The pad moves: the aircraft rides on it.
  b.of(pad).position = at(240, 40, 200);
  b.sim.combat_pass_units();
  EXPECT_EQ(b.of(id).position, at(232, 52, 200));
  // Given work, it leaves the pad.
  b.of(id).orders.push_back(Order{Order::Move{at(400, 0, 400)}});
  b.of(id).route.end = at(400, 40, 400);
  b.fly(id);
  EXPECT_FALSE(b.of(id).air_pad);
  EXPECT_FALSE(b.of(id).landed);
}

TEST(AirMovementTest, DamagedAircraftOnPatrolVisitAPadForRepair) {
  struct Case {
    const char* name;
    Order order;
    std::int64_t health;
    bool visits;
  };
  const Case cases[] = {
      {"patrol below two thirds", Order{Order::Patrol{at(500, 0, 500)}}, 199, true},
      {"patrol at two thirds", Order{Order::Patrol{at(500, 0, 500)}}, 200, false},
      {"a move is not left", Order{Order::Move{at(500, 0, 500)}}, 100, false},
  };
  for (const Case& c : cases) {
    Battle b = land_battle();
    const UnitId id = b.flier(kScout, at(400, 90, 400));  // slot 0: the next tick is a multiple of 30
    const UnitId pad = b.make(kTopPad, at(100, 40, 100));
    Unit& u = b.of(id);
    u.orders.push_back(c.order);
    u.health = Fx::from_int(c.health);
    u.route.end = at(500, 90, 500);
    b.fly(id);
    EXPECT_EQ(u.parked, c.visits) << c.name;
    if (!c.visits) continue;
    EXPECT_EQ(u.air_pad, (AirPad{pad, std::nullopt})) << c.name;
    ASSERT_TRUE(u.route.end) << c.name;
    EXPECT_EQ(*u.route.end, at(100, 60, 100)) << c.name;
    for (int tick = 0; tick < 400 && !u.landed; ++tick) b.fly(id);
    EXPECT_TRUE(u.landed) << c.name;
    EXPECT_EQ(u.orders.size(), 1u) << c.name;
    // Repaired: the visit ends and it takes off, switched on.
    u.health = Fx::from_int(300);
    b.fly(id);
    EXPECT_FALSE(u.parked || u.landed || u.air_pad) << c.name;
    EXPECT_TRUE(u.active) << c.name;
  }
}

TEST(AirMovementTest, AircraftStayAboveTheGroundAndOnTheMap) {
  Battle b = battle(zarn_sim::testing::terrain_map(32, 32, 7));
  std::vector<UnitId> fliers;
  const std::uint64_t kinds[] = {kPlane, kScout, kGunship, kBomber};
  for (int i = 0; i < 24; ++i) {
    const UnitId id = b.flier(kinds[i % 4], at(16 + i * 20, 60, 500 - i * 19));
    Unit& u = b.of(id);
    u.heading = i * 5000;
    u.speed = Fx::from_int(i % 5);
    if (i % 3 == 0) u.route.end = at(i % 2 == 0 ? 600 : -50, 0, (i * 97) % 512);
    if (i % 3 == 1) u.orders.push_back(Order{Order::Patrol{at(0, 0, 0)}});
    fliers.push_back(id);
  }
  for (int tick = 0; tick < 600; ++tick) {
    b.sim.frame += 1;
    for (const UnitId id : fliers) {
      Unit& u = b.of(id);
      b.sim.update_air(id.slot, id.generation, b.type(u.type_index));
      ASSERT_GE(u.position.y, b.sim.world.height_at(u.position.x, u.position.z));
      ASSERT_TRUE(u.position.x >= Fx() && u.position.x <= Fx::from_int(512));
      ASSERT_TRUE(u.position.z >= Fx() && u.position.z <= Fx::from_int(512));
    }
  }
}

// ---- Attack passes and bombs ------------------------------------------------------------------

TEST(AirAttackTest, LanesShiftTheRunIn) {
  struct Case {
    std::int8_t lane;
    std::int64_t distance;
    std::int64_t shift;  // along +x for a plane flying +z
  };
  const Case cases[] = {
      {0, 1000, 0}, {1, 1000, 48}, {-1, 1000, -48}, {1, 800, 48}, {1, 480, 24}, {2, 480, 48}, {1, 160, 0},
  };
  for (const Case& c : cases) {
    Battle b = battle(zarn_sim::testing::flat_map(128, 128));
    const UnitId id = b.flier(kPlane, at(1000, 90, 0));
    b.of(id).attack_side = c.lane;
    FxVec3 point = at(1000, 40, c.distance);
    combat::air_attack_pass(b.sim, id, point);
    // The side of a point straight ahead (+z) is (-dz, dx) / n: toward -x.
    EXPECT_EQ(point, at(1000 - c.shift, 40, c.distance)) << int{c.lane} << " at " << c.distance;
    EXPECT_EQ(b.of(id).route.end, point);
    EXPECT_TRUE(b.of(id).attack_run[0]);
    EXPECT_FALSE(b.of(id).attack_run[1]);
  }
}

TEST(AirAttackTest, RunOutLengthAndItsEnd) {
  struct Case {
    const char* name;
    std::uint64_t type;
    double gravity;
    std::int64_t end_z;  // 100 + L + 100.0, whole units
  };
  const Case cases[] = {
      // A fast turner: 1.5 x 4 x 10430 / 400 = 156.45, above 100.
      {"a plane", kPlane, 0.0, 356},
      // A slow turner: 1.5 x 417.2 = 625.8; with bombs from 200 high at 0.125 it adds 56.57 x 4 = 226.27.
      {"a bomber", kBomber, 0.125, 1052},
      {"a bomber without gravity", kBomber, 0.0, 825},
  };
  for (const Case& c : cases) {
    Battle b = battle(zarn_sim::testing::flat_map(128, 128));
    b.sim.gravity = Fx::from_real(c.gravity);
    const UnitId id = b.flier(c.type, at(100, 90, 100));
    FxVec3 point = at(100, 40, 110);  // within 24.0: the run-out starts at once
    combat::air_attack_pass(b.sim, id, point);
    EXPECT_TRUE(b.of(id).attack_run[1]) << c.name;
    EXPECT_EQ(point.x, Fx::from_int(100)) << c.name;
    EXPECT_EQ(point.z.floor(), c.end_z) << c.name;
  }

  // The run-out ends once its tick count is found above 300, then steers at the point itself.
  Battle b = land_battle();
  const UnitId id = b.flier(kPlane, at(100, 90, 100));
  b.of(id).attack_side = 1;
  FxVec3 point = at(100, 40, 110);
  combat::air_attack_pass(b.sim, id, point);
  const FxVec3 out_end = point;
  for (int tick = 1; tick <= 301; ++tick) {
    point = at(100, 40, 110);
    combat::air_attack_pass(b.sim, id, point);
    ASSERT_EQ(point, out_end) << tick;
  }
  EXPECT_EQ(b.of(id).attack_passes, 301u);
  point = at(400, 40, 110);
  combat::air_attack_pass(b.sim, id, point);
  EXPECT_EQ(point, at(400, 40, 110)) << "no lane offset on the turn back";
  EXPECT_FALSE(b.of(id).attack_run[1]);
  EXPECT_EQ(b.of(id).attack_passes, 0u);
}

TEST(AirAttackTest, BombsAndLookout) {
  Battle b = land_battle();
  const UnitId id = b.flier(kBomber, at(100, 240, 100));
  b.of(id).speed = Fx::from_int(4);
  const zarn_sim::unit::Target ground{zarn_sim::unit::Target::Ground{at(100, 40, 200)}};
  const FxVec3 origin = at(100, 240, 100);
  const Fx blast = Fx::from_int(32);
  // Without gravity the bomb lands under the origin: the allowed miss is 32 + 32.
  b.sim.gravity = Fx();
  EXPECT_TRUE(combat::bomb_on_target(b.sim, id, origin, at(100, 40, 164), blast, ground));
  EXPECT_FALSE(combat::bomb_on_target(b.sim, id, origin, at(100, 40, 165), blast, ground));
  // Falling 200 at 0.125 takes sqrt(3200) = 56.57 ticks: 226.27 ahead at speed 4.
  b.sim.gravity = Fx::from_real(0.125);
  EXPECT_TRUE(combat::bomb_on_target(b.sim, id, origin, at(100, 40, 326), blast, ground));
  EXPECT_FALSE(combat::bomb_on_target(b.sim, id, origin, at(100, 40, 100), blast, ground));

  EXPECT_EQ(combat::bomber_lookout(Fx(), b.type(kBomber)), Fx::from_int(160));
  EXPECT_EQ(combat::bomber_lookout(Fx::from_real(0.125), b.type(kBomber)).floor(), 160 + 226);
  defs::UnitType keen = b.type(kBomber);
  keen.sight_range = Fx::from_int(900);
  EXPECT_EQ(combat::bomber_lookout(Fx::from_real(0.125), keen), Fx::from_int(900));
}

TEST(AirAttackTest, AnAttackOrderFliesPasses) {
  Battle b = land_battle();
  b.sim.frame = 10;
  const UnitId plane = b.flier(kPlane, at(100, 90, 100));
  const UnitId tank = b.make(kTank, at(100, 40, 400), 1);
  const zarn_sim::unit::Target target{zarn_sim::unit::Target::Unit{tank}};
  b.of(plane).orders.push_back(Order{Order::Attack{target}});
  combat::attack_step(b.sim, plane, target, false);
  EXPECT_TRUE(b.of(plane).attack_run[0]);
  ASSERT_TRUE(b.of(plane).route.end);
  EXPECT_EQ(b.of(plane).route.end->z, Fx::from_int(400));
  EXPECT_EQ(b.of(plane).route.end->x, Fx::from_int(100));
}

}  // namespace
