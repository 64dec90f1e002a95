#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
using zarn_sim::unit::Order;
using zarn_sim::unit::Target;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;
namespace combat = zarn_sim::combat;
namespace defs = zarn_sim::defs;
namespace events = zarn_sim::events;
namespace op = zarn_sim::testing::op;

constexpr std::uint64_t kTank = 0;     // GUN: range 200, speed 10 a tick, reload 30 ticks
constexpr std::uint64_t kBurster = 1;  // BURST: 3 shots 4 ticks apart, reload 30
constexpr std::uint64_t kSilo = 2;     // NUKE: stockpiled, reload 200 ticks, command fire
constexpr std::uint64_t kCloser = 3;   // CLOSE: minimum range 100
constexpr std::uint64_t kTruck = 4;    // unarmed, category TRUCK (the tank's bad target)
constexpr std::uint64_t kCreeper = 5;  // a kamikaze with a trigger distance of 30
constexpr std::uint64_t kPlane = 6;

// The weapon update with the real order machine behind the recording seam; the grid query counts
// its calls.
class CombatSeam : public zarn_sim::testing::RecordingSeam {
 public:
  int queries = 0;
  void update_weapons(Sim& s, UnitId id) override { Seam::update_weapons(s, id); }
  void update_orders(Sim& s, UnitId id) override { Seam::update_orders(s, id); }
  void query_units(const Sim& s, const FxVec3& centre, Fx radius, std::vector<std::uint32_t>& out) override {
    ++queries;
    RecordingSeam::query_units(s, centre, radius, out);
  }
};

FxVec3 point(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx::from_int(40), Fx::from_int(z)}; }

zarn_sim::testing::UnitData unit_data() {
  zarn_sim::testing::UnitData data;
  data.weapons(
      "[GUN]{range=200;weaponvelocity=300;reloadtime=1;damage{default=10;}}"
      "[BURST]{range=200;weaponvelocity=300;reloadtime=1;burst=3;burstrate=0.1333;damage{default=10;}}"
      "[NUKE]{range=1000;weaponvelocity=300;reloadtime=6.6667;stockpile=1;commandfire=1;damage{default=10;}}"
      "[CLOSE]{range=300;minrange=100;weaponvelocity=300;reloadtime=1;damage{default=10;}}");
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=100; weapon1=gun; category=TANK; "
            "badtargetcategory=TRUCK;")
      .unit("unitname=burster; canmove=1; maxvelocity=2; maxdamage=100; weapon1=burst; category=TANK;")
      .unit("unitname=silo; maxdamage=500; weapon1=nuke; category=SILO;")
      .unit("unitname=closer; canmove=1; maxvelocity=2; maxdamage=100; weapon1=close; category=TANK;")
      .unit("unitname=truck; canmove=1; maxvelocity=2; maxdamage=100; category=TRUCK;")
      .unit("unitname=creeper; canmove=1; maxvelocity=2; maxdamage=50; kamikaze=1; kamikazedistance=30;")
      .unit("unitname=plane; canfly=1; canmove=1; maxvelocity=5; maxdamage=50;");
  return data;
}

struct Battle {
  Sim sim;
  std::shared_ptr<CombatSeam> seam = std::make_shared<CombatSeam>();

  UnitId put(std::uint64_t type, std::int64_t x, std::int64_t z, std::uint8_t owner) {
    return zarn_sim::testing::place_unit(sim, type, owner, point(x, z)).id();
  }
  Unit& at(UnitId id) { return *sim.unit(id); }
  const defs::WeaponType& weapon(std::string_view name) const { return *sim.weapon_types->by_name(name); }
  // Frames of the shots fired from now on over `ticks` ticks of the weapon update of `id`.
  std::vector<std::uint64_t> shots(UnitId id, int ticks) {
    std::vector<std::uint64_t> frames;
    for (int i = 0; i < ticks; ++i) {
      sim.frame += 1;
      sim.events.clear();
      combat::update_weapons(sim, id);
      for (const auto& event : sim.events) {
        if (std::holds_alternative<events::SimEvent::WeaponFired>(event)) frames.push_back(sim.frame);
      }
    }
    return frames;
  }
};

Battle battle(std::size_t players = 2) {
  Battle b{zarn_sim::testing::small_battle(unit_data(), zarn_sim::testing::flat_map(64, 64), players)};
  b.sim.seam = b.seam;
  b.sim.fog = false;
  b.sim.gravity = Fx::from_raw(8153);  // about 0.124 a tick squared
  b.sim.frame = 1000;
  b.sim.slots.units.reserve(64);
  return b;
}

// A script whose aim function sleeps and whose aim-from function answers piece 0 and counts its
// calls in static 0.
std::shared_ptr<const zarn_sim::cob::CobProgram> aiming_script() {
  zarn_sim::testing::CobAssembler a;
  a.statics(1)
      .pieces({"base"})
      .function("AimPrimary").push(1000).emit(op::kSleep).push(1).emit(op::kReturn)
      .function("AimFromPrimary").push(0).emit(op::kPopLocal, {0})
      .emit(op::kPushStatic, {0}).push(1).emit(op::kAdd).emit(op::kPopStatic, {0}).push(0).emit(op::kReturn);
  return std::make_shared<const zarn_sim::cob::CobProgram>(a.script(), std::vector<std::string>{});
}

// ---- Derived values and predicates --------------------------------------------------------------

TEST(WeaponDerivedTest, InterceptorAndTargetableMasks) {
  struct Case {
    const char* body;
    std::uint32_t interceptor;
    std::uint32_t targetable;
  };
  const std::vector<Case> cases = {
      {"", 0, 1},
      {"interceptor=1;", 0, 1},
      {"interceptor=1;stockpile=1;", 1, 1},
      {"interceptor=5;", 5, 1},
      {"targetable=1;", 0, 1},
      {"targetable=6;", 0, 6},
  };
  for (const Case& c : cases) {
    zarn_sim::testing::UnitData data;
    data.weapons(std::string("[W]{") + c.body + "}");
    const defs::WeaponTypes types = defs::WeaponTypes::compile(data.data());
    ASSERT_EQ(types.types.size(), 1u);
    EXPECT_EQ(types.types[0].interceptor_mask, c.interceptor) << c.body;
    EXPECT_EQ(types.types[0].targetable_mask, c.targetable) << c.body;
  }
}

TEST(LaunchPitchTest, ClassesAndBallisticSolutions) {
  const Fx g = Fx::from_raw(32768);  // 0.5
  const Fx v = Fx::from_int(10);
  const auto pitch = [](std::int32_t p) { return combat::Pitch{true, p}; };
  EXPECT_EQ(combat::launch_pitch(g, v, defs::Trajectory::Dropped, point(50, 50)), pitch(0));
  // 45 degrees up; straight up counts as 1.0 away.
  EXPECT_EQ(combat::launch_pitch(g, v, defs::Trajectory::Straight, {Fx::from_int(100), Fx::from_int(100), Fx()}),
            pitch(8192));
  EXPECT_GT(combat::launch_pitch(g, v, defs::Trajectory::Straight, {Fx(), Fx::from_int(100), Fx()}).pitch, 16000);
  // The farthest a ballistic shot carries (v^2 / g = 200) needs 45 degrees; farther has no solution.
  EXPECT_EQ(combat::launch_pitch(g, v, defs::Trajectory::Ballistic, {Fx::from_int(200), Fx(), Fx()}), pitch(8192));
  EXPECT_FALSE(combat::launch_pitch(g, v, defs::Trajectory::Ballistic, {Fx::from_int(201), Fx(), Fx()}).ok);
  // Without gravity the low arc is flat.
  EXPECT_EQ(combat::launch_pitch(Fx(), v, defs::Trajectory::Ballistic, {Fx::from_int(500), Fx(), Fx()}), pitch(0));
  // `shell_carries` and the ballistic solution agree on what is in reach.
  for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{100, 0}, {199, 0}, {201, 0}, {150, 40}, {150, 60},
                                                               {10, 99}, {10, 101}, {0, -500}}) {
    const FxVec3 offset{Fx::from_int(dx), Fx::from_int(dy), Fx()};
    EXPECT_EQ(combat::shell_carries(g, v, offset.x, offset.z, offset.y),
              combat::launch_pitch(g, v, defs::Trajectory::Ballistic, offset).ok)
        << dx << ", " << dy;
  }
}

TEST(LineOfFireTest, TerrainBlocksLowShotsOnly) {
  Battle b{zarn_sim::testing::small_battle(unit_data(), zarn_sim::testing::ascii_map({"......^......"}), 2)};
  b.sim.gravity = Fx::from_raw(6554);  // 0.1
  const FxVec3 origin{Fx::from_int(8), Fx::from_int(45), Fx::from_int(8)};
  const FxVec3 target{Fx::from_int(200), Fx::from_int(45), Fx::from_int(8)};
  const Fx speed = Fx::from_int(10);
  EXPECT_FALSE(combat::line_of_fire_clear(b.sim, origin, target, speed, defs::Trajectory::Straight, 0));
  EXPECT_TRUE(combat::line_of_fire_clear(b.sim, origin, target, speed, defs::Trajectory::Guided, 0));
  EXPECT_TRUE(combat::line_of_fire_clear(b.sim, origin, target, speed, defs::Trajectory::Dropped, 0));
  EXPECT_TRUE(combat::line_of_fire_clear(b.sim, origin, target, speed, defs::Trajectory::Ballistic, 12000));
  EXPECT_FALSE(combat::line_of_fire_clear(b.sim, origin, target, speed, defs::Trajectory::Ballistic, 500));
  // Paths of 40.0 or less are never sampled.
  const FxVec3 near{Fx::from_int(48), Fx::from_int(-100), Fx::from_int(8)};
  EXPECT_TRUE(combat::line_of_fire_clear(b.sim, origin, near, speed, defs::Trajectory::Straight, 0));
}

TEST(TargetPredicatesTest, ValidityAndCategoryRules) {
  Battle b = battle(3);
  b.sim.players[1].team = b.sim.players[0].team;
  const UnitId tank = b.put(kTank, 100, 100, 0);
  const UnitId friend_tank = b.put(kTank, 150, 100, 1);
  const UnitId enemy = b.put(kTank, 200, 100, 2);
  const UnitId far = b.put(kTank, 100 + 248, 100, 2);
  const UnitId beyond = b.put(kTank, 100 + 249, 120, 2);
  const defs::WeaponType& gun = b.weapon("GUN");
  const auto unit = [](UnitId id) { return Target{Target::Unit{id}}; };
  EXPECT_TRUE(combat::target_valid(b.sim, tank, gun, unit(enemy)));
  EXPECT_FALSE(combat::target_valid(b.sim, tank, gun, unit(friend_tank)));
  EXPECT_TRUE(combat::target_valid(b.sim, tank, gun, unit(far))) << "range + 48.0";
  EXPECT_FALSE(combat::target_valid(b.sim, tank, gun, unit(beyond)));
  EXPECT_FALSE(combat::target_valid(b.sim, tank, gun, Target{Target::Ground{point(120, 100)}}));
  b.at(enemy).carrier = friend_tank;
  EXPECT_FALSE(combat::target_valid(b.sim, tank, gun, unit(enemy))) << "held";
  b.at(enemy).carrier.reset();
  b.at(enemy).dead = true;
  EXPECT_FALSE(combat::target_valid(b.sim, tank, gun, unit(enemy)));

  const defs::UnitTypes& types = *b.sim.unit_types;
  EXPECT_TRUE(combat::bad_target(types, kTank, 0, kTruck));
  EXPECT_FALSE(combat::bad_target(types, kTank, 0, kTank));
  EXPECT_TRUE(combat::too_near(b.sim, Fx::from_int(100), Fx::from_int(100), Fx::from_int(60), unit(friend_tank)));
  EXPECT_FALSE(combat::too_near(b.sim, Fx::from_int(100), Fx::from_int(100), Fx::from_int(50), unit(friend_tank)));
  EXPECT_FALSE(combat::too_near(b.sim, Fx(), Fx(), Fx::from_int(50), Target{Target::Projectile{3}}));
}

// ---- Aiming --------------------------------------------------------------------------------------

TEST(AimWeaponTest, RestartRules) {
  struct Case {
    const char* name;
    int thread;  // 0 none, 1 a live aim, 2 a superseded aim
    std::int32_t change;
    std::uint64_t age;
    bool requested;
    bool aimed;
    bool restarts;
  };
  const std::vector<Case> cases = {
      {"never asked", 0, 0, 0, false, false, true},
      {"large change at once", 0, 4097, 0, true, true, true},
      {"large change kept", 0, 4096, 0, true, true, false},
      {"medium change, young", 0, 301, 14, true, true, false},
      {"medium change, old", 0, 301, 15, true, true, true},
      {"small change, old", 0, 300, 500, true, true, false},
      {"not aimed, fresh", 0, 0, 5, true, false, false},
      {"not aimed, stale", 0, 0, 6, true, false, true},
      {"running, young", 1, 9000, 89, true, false, false},
      {"running, old", 1, 9000, 90, true, false, true},
      {"running, old, close and aimed", 1, 300, 90, true, true, false},
      {"superseded, young", 2, 0, 89, true, true, false},
      {"superseded, old", 2, 0, 90, true, true, true},
  };
  for (const Case& c : cases) {
    Battle b = battle();
    const UnitId tank = b.put(kTank, 100, 100, 0);
    Unit& unit = b.at(tank);
    unit.script.emplace(aiming_script());
    if (c.thread != 0) unit.script->start("AimPrimary", {0, 0}, 1, 0);
    if (c.thread == 2) unit.script->supersede_aims(0);
    auto& state = unit.weapons[0];
    state.aim_tick = b.sim.frame - c.age;
    state.aim_started = c.requested;
    state.aimed = c.aimed;
    const std::size_t threads = unit.script->threads.size();
    EXPECT_EQ(combat::aim_weapon(b.sim, tank, 0, c.change, 0), c.aimed) << c.name;
    EXPECT_EQ(b.at(tank).script->threads.size() > threads, c.restarts) << c.name;
  }
  // A unit type without an aim script is always aimed.
  Battle b = battle();
  const UnitId bare = b.put(kTank, 100, 100, 0);
  EXPECT_TRUE(combat::aim_weapon(b.sim, bare, 0, 1234, 0));
}

TEST(AimFromTest, TheFirstUnitOfATypeDecidesForAll) {
  Battle b = battle();
  const UnitId first = b.put(kTank, 100, 100, 0);
  const UnitId second = b.put(kTank, 300, 100, 0);
  b.at(first).script.emplace(aiming_script());
  b.at(second).script.emplace(aiming_script());
  const FxVec3 a = combat::aim_from_point(b.sim, first, 0);
  const FxVec3 c = combat::aim_from_point(b.sim, second, 0);
  combat::aim_from_point(b.sim, first, 0);
  EXPECT_EQ(b.at(first).script->statics[0], 1);
  EXPECT_EQ(b.at(second).script->statics[0], 0) << "answered from the cache";
  EXPECT_EQ(b.sim.aim_from_cache.size(), 1u);
  // The piece has no model piece here, so the unit's centre is the origin.
  EXPECT_EQ(a.x, Fx::from_int(100));
  EXPECT_EQ(c.x, Fx::from_int(300));
  EXPECT_EQ(a.y, Fx::from_int(40));
}

// ---- Firing --------------------------------------------------------------------------------------

TEST(FireTest, SpreadDrawsNoneOneOrTwoNumbers) {
  struct Case {
    int spread;
    double experience;
    int draws;
  };
  // Experience 3 makes the spread factor 0.7: 8 / 4 x 0.7 leaves M = 1.
  const std::vector<Case> cases = {{0, 0, 0}, {3, 0, 0}, {4, 0, 1}, {7, 0, 1}, {8, 0, 2}, {8, 3, 1}, {12, 3, 2}};
  for (const Case& c : cases) {
    zarn_sim::testing::UnitData data = unit_data();
    data.weapons("[SPRAY]{range=200;weaponvelocity=300;accuracy=" + std::to_string(c.spread) + ";}");
    Battle b{zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(64, 64), 2)};
    const UnitId tank = b.put(kTank, 100, 100, 0);
    b.at(tank).experience = Fx::from_real(c.experience);
    zarn_sim::sim::Pcg32 expected = b.sim.rng;
    for (int i = 0; i < c.draws; ++i) expected.next_u32();
    ASSERT_TRUE(combat::fire(b.sim, tank, 0, b.weapon("SPRAY"), Target{Target::Ground{point(100, 200)}},
                             point(100, 200), 0));
    EXPECT_EQ(b.sim.rng, expected) << "spread " << c.spread << ", experience " << c.experience;
  }
}

TEST(FireTest, BurstShotsAndReloadCountFromTheFirstShot) {
  Battle b = battle();
  const UnitId burster = b.put(kBurster, 100, 100, 0);
  b.put(kTruck, 100, 250, 1);
  b.sim.frame = 1007;  // the unit's first scan tick is 1008
  EXPECT_EQ(b.shots(burster, 40), (std::vector<std::uint64_t>{1008, 1012, 1016, 1038, 1042, 1046}));
  const auto& fired = b.sim.projectiles.front();
  EXPECT_EQ(fired.shooter, burster);
  EXPECT_EQ(fired.lifetime, b.weapon("BURST").lifetime_ticks);
  // Along +z at the weapon's speed, slightly up toward the target's centre.
  EXPECT_EQ(fired.velocity.x, Fx());
  EXPECT_GT(fired.velocity.y, Fx());
  EXPECT_GT(fired.velocity.z, Fx::from_real(9.99));
  EXPECT_LE(fired.velocity.z, Fx::from_int(10));
}

TEST(FireTest, ExperienceShortensTheReload) {
  Battle b = battle();
  const UnitId tank = b.put(kTank, 100, 100, 0);
  b.at(tank).experience = Fx::from_int(3);  // fraction 0.5: reload x 55706 / 65536
  ASSERT_TRUE(combat::fire(b.sim, tank, 0, b.weapon("GUN"), Target{Target::Ground{point(100, 200)}}, point(100, 200), 0));
  EXPECT_EQ(b.at(tank).weapons[0].timing[0], 25u);  // 30 x 0.85 = 25.5
}

TEST(FireTest, AShotTheOwnerCannotPayIsOnlyWished) {
  zarn_sim::testing::UnitData data = unit_data();
  data.weapons("[LASER]{range=200;weaponvelocity=300;reloadtime=2;energypershot=100;}");
  Battle b{zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(64, 64), 2)};
  const UnitId tank = b.put(kTank, 100, 100, 0);
  auto& economy = b.sim.players[0].economy;
  economy.energy = Fx::from_int(99);
  const Target ground{Target::Ground{point(100, 200)}};
  EXPECT_FALSE(combat::fire(b.sim, tank, 0, b.weapon("LASER"), ground, point(100, 200), 0));
  EXPECT_TRUE(b.sim.projectiles.empty());
  EXPECT_EQ(economy.energy, Fx::from_int(99));
  EXPECT_EQ(economy.energy_demand, Fx::from_raw(Fx::from_int(100).raw() / 60));
  economy.energy = Fx::from_int(100);
  EXPECT_TRUE(combat::fire(b.sim, tank, 0, b.weapon("LASER"), ground, point(100, 200), 0));
  EXPECT_EQ(economy.energy, Fx());
}

TEST(FireTest, VelocityFollowsTheTrajectoryClass) {
  zarn_sim::testing::UnitData data = unit_data();
  data.weapons("[BOMB]{range=100;weaponvelocity=300;dropped=1;}"
               "[VLS]{range=900;weaponvelocity=300;startvelocity=60;vlaunch=1;turnrate=1000;}");
  Battle b{zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(64, 64), 2)};
  const UnitId tank = b.put(kTank, 100, 100, 0);
  b.at(tank).heading = 16384;  // facing +x
  b.at(tank).speed = Fx::from_int(4);
  const Target ground{Target::Ground{point(300, 100)}};
  ASSERT_TRUE(combat::fire(b.sim, tank, 0, b.weapon("BOMB"), ground, point(300, 100), 0));
  EXPECT_EQ(b.sim.projectiles.back().velocity, (FxVec3{Fx::from_int(4), Fx(), Fx()}));
  ASSERT_TRUE(combat::fire(b.sim, tank, 0, b.weapon("VLS"), ground, point(300, 100), 0));
  EXPECT_EQ(b.sim.projectiles.back().velocity, (FxVec3{Fx(), Fx::from_int(2), Fx()}));
  EXPECT_EQ(b.sim.projectiles[1].id, b.sim.projectiles[0].id + 1);
}

TEST(ClearOfFriendsTest, AFriendBesideTheLineBlocksWithinItsRadius) {
  for (const int offset : {3, 5, 7, 40}) {
    Battle b = battle();
    const UnitId tank = b.put(kTank, 100, 100, 0);
    const UnitId enemy = b.put(kTank, 100, 300, 1);
    const UnitId mate = b.put(kTank, 100 + offset, 200, 0);
    const Fx radius = combat::hit_sphere(b.sim.unit_types->types[kTank], b.at(mate)).radius;  // 6.0
    const FxVec3 origin = combat::aim_from_point(b.sim, tank, 0);
    const FxVec3 aim = combat::hit_sphere(b.sim.unit_types->types[kTank], b.at(enemy)).centre;
    const bool clear = combat::clear_of_friends(b.sim, tank, 0, 0, origin, aim, b.weapon("GUN"), 0,
                                                Target{Target::Unit{enemy}});
    EXPECT_EQ(clear, Fx::from_int(offset) > radius) << offset;
    // The answer is kept for 6 ticks even when the friend walks away.
    b.at(mate).position.x = Fx::from_int(900);
    EXPECT_EQ(combat::clear_of_friends(b.sim, tank, 0, 0, origin, aim, b.weapon("GUN"), 0, Target{Target::Unit{enemy}}),
              clear);
  }
}

// ---- The weapon update ---------------------------------------------------------------------------

TEST(UpdateWeaponsTest, IdleUnitsSearchOneTickInEight) {
  Battle b = battle();
  const UnitId tank = b.put(kTank, 100, 100, 0);  // slot 0
  std::vector<std::uint64_t> searched;
  for (int i = 0; i < 16; ++i) {
    b.sim.frame += 1;
    const int before = b.seam->queries;
    combat::update_weapons(b.sim, tank);
    if (b.seam->queries != before) searched.push_back(b.sim.frame);
  }
  EXPECT_EQ(searched, (std::vector<std::uint64_t>{1008, 1016}));
  b.at(tank).fire_state = 1;  // return fire never searches
  b.sim.frame = 1024;
  combat::update_weapons(b.sim, tank);
  EXPECT_EQ(b.seam->queries, 2);
}

TEST(UpdateWeaponsTest, SearchScoreOrder) {
  struct Case {
    const char* name;
    std::vector<std::tuple<std::uint64_t, std::int64_t, std::int64_t>> enemies;  // type, x, z
    bool shoot_all = false;
    std::optional<std::size_t> attacker;  // index into enemies
    std::size_t expected;
  };
  const std::vector<Case> cases = {
      {"nearest", {{kTank, 100, 250}, {kTank, 100, 200}}, false, std::nullopt, 1},
      {"equal distance: lower slot", {{kTank, 150, 100}, {kTank, 50, 100}}, false, std::nullopt, 0},
      {"bad category loses however near", {{kTruck, 100, 120}, {kTank, 100, 290}}, false, std::nullopt, 1},
      {"unless the owner ignores categories", {{kTruck, 100, 120}, {kTank, 100, 290}}, true, std::nullopt, 0},
      {"the recent attacker wins", {{kTank, 100, 150}, {kTank, 100, 250}}, false, 1, 1},
  };
  for (const Case& c : cases) {
    Battle b = battle();
    const UnitId tank = b.put(kTank, 100, 100, 0);
    std::vector<UnitId> enemies;
    for (const auto& [type, x, z] : c.enemies) enemies.push_back(b.put(type, x, z, 1));
    b.sim.players[0].shoot_all = c.shoot_all;
    if (c.attacker) {
      b.at(tank).last_attacker = enemies[*c.attacker];
      b.at(tank).last_hit = 1000;
    }
    b.sim.frame = 1008;
    combat::update_weapons(b.sim, tank);
    EXPECT_EQ(b.at(tank).weapons[0].target, (Target{Target::Unit{enemies[c.expected]}})) << c.name;
  }
}

TEST(UpdateWeaponsTest, TooCloseAutomaticTargetsAreIgnoredOrderedOnesWait) {
  Battle b = battle();
  const UnitId closer = b.put(kCloser, 100, 100, 0);
  const UnitId enemy = b.put(kTruck, 100, 150, 1);
  b.sim.frame = 1008;
  b.at(closer).weapons[0].target = Target{Target::Unit{enemy}};
  combat::update_weapons(b.sim, closer);
  EXPECT_FALSE(b.at(closer).weapons[0].target);
  b.sim.frame = 1016;
  combat::update_weapons(b.sim, closer);
  EXPECT_FALSE(b.at(closer).weapons[0].target) << "the search skips units inside the minimum range";
  b.at(closer).orders = {Order{Order::Attack{Target{Target::Unit{enemy}}}}};
  EXPECT_TRUE(b.shots(closer, 3).empty());
  EXPECT_EQ(b.at(closer).weapons[0].target, (Target{Target::Unit{enemy}}));
}

TEST(UpdateWeaponsTest, HoldFireShootsOnlyAtTheOrderedTarget) {
  Battle b = battle();
  const UnitId tank = b.put(kTank, 100, 100, 0);
  const UnitId enemy = b.put(kTank, 100, 200, 1);
  b.at(tank).fire_state = 0;
  EXPECT_TRUE(b.shots(tank, 16).empty());
  b.at(tank).orders = {Order{Order::Attack{Target{Target::Unit{enemy}}}}};
  EXPECT_EQ(b.shots(tank, 1).size(), 1u);
}

TEST(UpdateWeaponsTest, AStockpiledShotEndsItsAttackOrder) {
  Battle b = battle();
  const UnitId silo = b.put(kSilo, 100, 100, 0);
  b.at(silo).stockpile = 2;
  b.at(silo).orders = {Order{Order::Attack{Target{Target::Ground{point(100, 600)}}}},
                       Order{Order::Attack{Target{Target::Ground{point(600, 100)}}}}};
  EXPECT_EQ(b.shots(silo, 1).size(), 1u);
  EXPECT_EQ(b.at(silo).orders.size(), 1u);
  EXPECT_EQ(b.at(silo).stockpile, 1u);
  EXPECT_EQ(b.at(silo).weapons[0].timing[0], 90u) << "a stockpiled shot reloads in at most 90 ticks";
  EXPECT_EQ(b.sim.players[0].economy.energy, Fx::from_int(1000)) << "paid for when stockpiled";
}

// ---- Attack orders and engaging movement ---------------------------------------------------------

TEST(AttackOrderTest, ALostTargetEndsTheOrderAndItsAims) {
  Battle b = battle();
  const UnitId tank = b.put(kTank, 100, 100, 0);
  const UnitId enemy = b.put(kTank, 100, 900, 1);
  const Target target{Target::Unit{enemy}};
  b.at(tank).orders = {Order{Order::Attack{target}}};
  b.at(tank).weapons[0].target = target;
  combat::attack_step(b.sim, tank, target, false);
  EXPECT_EQ(b.at(tank).orders.size(), 1u) << "seen: the unit walks";
  EXPECT_TRUE(b.at(tank).route.destination);
  b.sim.fog = true;  // nothing is seen in an empty vision
  combat::attack_step(b.sim, tank, target, false);
  EXPECT_TRUE(b.at(tank).orders.empty());
  EXPECT_FALSE(b.at(tank).weapons[0].target);
  EXPECT_FALSE(b.at(tank).route.destination);
}

TEST(AttackOrderTest, WalksIntoNineTenthsOfTheRange) {
  for (const auto& [distance, walks] : std::vector<std::pair<int, bool>>{{280, true}, {181, true}, {180, false}}) {
    Battle b = battle();
    const UnitId tank = b.put(kTank, 100, 100, 0);
    b.sim.frame = 1020;  // the unit's beat of 30 ticks
    const Target ground{Target::Ground{point(100, 100 + distance)}};
    b.at(tank).orders = {Order{Order::Attack{ground}}};
    b.at(tank).route.end = point(100, 100);
    b.at(tank).route.destination = point(100, 100);
    combat::attack_step(b.sim, tank, ground, false);
    EXPECT_EQ(b.at(tank).route.destination == point(100, 100 + distance), walks) << distance;
    EXPECT_EQ(b.at(tank).route.end.has_value(), walks) << distance;
    EXPECT_EQ(b.at(tank).orders.size(), 1u) << "a ground attack lasts";
  }
}

TEST(KeepOffTest, BacksAwayBelowTheMinimumRange) {
  Battle b = battle();
  const UnitId closer = b.put(kCloser, 100, 100, 0);
  const FxVec3 target = point(100, 200);
  const Fx near = Fx::from_int(100);
  const Fx engage = Fx::from_int(300);
  EXPECT_FALSE(combat::keep_off(b.sim, closer, target, Fx::from_int(100), near, engage));
  EXPECT_FALSE(b.at(closer).route.destination);
  EXPECT_TRUE(combat::keep_off(b.sim, closer, target, Fx::from_int(99), near, engage));
  // H = (100 + 300) / 2 from the target, on the line through the unit.
  EXPECT_EQ(b.at(closer).route.destination, point(100, 0));
}

TEST(AdvanceEngagingTest, ArrivalRadiusAndHaltingForATarget) {
  for (const auto& [tolerance, arrives_at] : std::vector<std::pair<std::optional<int>, int>>{
           {std::nullopt, 48}, {1, 8}, {20, 20}, {100, 48}}) {
    Battle b = battle();
    const UnitId tank = b.put(kTank, 100, 100, 0);  // radius 8: 3 x 8 + 24 = 48
    const auto tol = tolerance ? std::optional{Fx::from_int(*tolerance)} : std::nullopt;
    EXPECT_TRUE(combat::advance_engaging(b.sim, tank, point(100, 100 + arrives_at), tol));
    b.at(tank).route = {};
    EXPECT_FALSE(combat::advance_engaging(b.sim, tank, point(100, 101 + arrives_at), tol));
  }
  Battle b = battle();
  const UnitId tank = b.put(kTank, 100, 100, 0);
  const UnitId enemy = b.put(kTank, 100, 300, 1);  // 200 away: in reach with the target's radius
  b.at(tank).weapons[0].target = Target{Target::Unit{enemy}};
  b.at(tank).route.end = point(100, 900);
  EXPECT_FALSE(combat::advance_engaging(b.sim, tank, point(100, 900), std::nullopt));
  EXPECT_FALSE(b.at(tank).route.end) << "halted to fight";
}

TEST(KamikazeTest, DetonatesWhenAGroundEnemyComesWithinReach) {
  struct Case {
    const char* name;
    std::uint64_t type;
    std::uint8_t owner;
    std::int64_t gap;  // trigger 30 + the other's radius 8
    bool detonates;
  };
  const std::vector<Case> cases = {
      {"enemy at the edge", kTruck, 1, 38, true},
      {"enemy just beyond", kTruck, 1, 39, false},
      {"team-mate", kTruck, 2, 10, false},
      {"aircraft", kPlane, 1, 10, false},
  };
  for (const Case& c : cases) {
    Battle b = battle(3);
    b.sim.players[2].team = b.sim.players[0].team;
    const UnitId creeper = b.put(kCreeper, 300, 300, 0);
    b.put(c.type, 300 + c.gap, 300, c.owner);
    b.seam->Seam::check_kamikaze(b.sim, creeper);
    EXPECT_EQ(b.at(creeper).self_destruct_at == std::optional<std::uint64_t>{b.sim.frame}, c.detonates) << c.name;
    EXPECT_EQ(b.at(creeper).detonates, c.detonates) << c.name;
  }
}

// ---- A skirmish ----------------------------------------------------------------------------------

std::vector<std::uint64_t> skirmish(std::vector<events::SimEvent>& fired, std::size_t& projectiles) {
  Battle b = battle();
  for (int i = 0; i < 6; ++i) {
    b.put(i % 2 == 0 ? kTank : kBurster, 200 + 40 * i, 200, 0);
    b.put(i % 2 == 0 ? kTank : kBurster, 200 + 40 * i, 380, 1);
  }
  b.at(UnitId{0, 1}).orders = {Order{Order::Attack{Target{Target::Unit{UnitId{11, 1}}}}}};
  projectiles = 0;
  for (int tick = 0; tick < 90; ++tick) {
    const std::uint32_t next_id = b.sim.next_projectile_id;
    zarn_sim::testing::fake_tick(b.sim, *b.seam);
    projectiles += b.sim.next_projectile_id - next_id;
    for (const auto& event : b.sim.events) {
      if (std::holds_alternative<events::SimEvent::WeaponFired>(event)) fired.push_back(event);
    }
    b.sim.events.clear();
  }
  return zarn_sim::testing::state_words(b.sim);
}

TEST(SkirmishTest, TwoArmiesFightTheSameBattleTwice) {
  std::vector<events::SimEvent> fired;
  std::size_t projectiles = 0;
  const std::vector<std::uint64_t> words = skirmish(fired, projectiles);
  EXPECT_EQ(fired.size(), projectiles);
  std::array<int, 2> by_side{};
  for (const auto& event : fired) {
    const auto& shot = std::get<events::SimEvent::WeaponFired>(event);
    by_side[shot.shooter.slot % 2] += 1;
    EXPECT_EQ(shot.launch.z < shot.aim.z, shot.shooter.slot % 2 == 0) << "each side shoots at the other";
  }
  EXPECT_GT(by_side[0], 6);
  EXPECT_GT(by_side[1], 6);
  std::vector<events::SimEvent> again;
  std::size_t projectiles_again = 0;
  EXPECT_EQ(skirmish(again, projectiles_again), words);
  EXPECT_EQ(again, fired);
}

}  // namespace
