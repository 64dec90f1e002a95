#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "zarn_sim/combat.hpp"
#include "zarn_sim/damage.hpp"
#include "zarn_sim/hit_geometry.hpp"
#include "zarn_sim/shield.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/unit_data.hpp"
#include "zarn_sim/unit_grid.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Sim;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;
namespace combat = zarn_sim::combat;
namespace defs = zarn_sim::defs;
namespace events = zarn_sim::events;
namespace shield = zarn_sim::sim::shield;

Fx fx(double value) { return Fx::from_real(value); }
FxVec3 v3(double x, double y, double z) { return {fx(x), fx(y), fx(z)}; }

// ---- Unit grid ------------------------------------------------------------------------------------

TEST(UnitGridTest, SizesCellsAndQueryOrder) {
  combat::UnitGrid grid(64, 40);
  EXPECT_EQ(grid.cols, 9u);
  EXPECT_EQ(grid.rows, 6u);
  struct Case {
    FxVec3 at;
    std::uint32_t cell;
  };
  const Case cells[] = {
      {{Fx::from_raw(128 * 65536 - 656), Fx(), Fx()}, 0},  // 127.99
      {v3(128, 0, 0), 1},
      {v3(-500, 0, 0), 0},
      {v3(5000, 0, 130), 9 + 8},  // beyond the far edge: the border column
  };
  for (const Case& c : cells) EXPECT_EQ(grid.cell_of(c.at), c.cell) << c.at.debug();

  std::vector<std::optional<Unit>> units(7);
  const auto put = [&](std::uint32_t slot, double x, double z, std::uint8_t owner) -> Unit& {
    units[slot].emplace(slot, 1, 0, owner, v3(x, 0, z));
    return *units[slot];
  };
  put(0, 300, 10, 0);
  put(1, 10, 200, 1);
  put(2, 20, 20, 0);
  put(3, 20, 20, 0).carrier = UnitId{0, 1};
  put(4, 20, 20, 0).dead = true;
  put(5, 300, 10, 70);  // no mask bit
  grid.rebuild(units);
  EXPECT_EQ(grid.cell_of_unit[3], combat::kNoGridEntry);
  EXPECT_EQ(grid.cell_of_unit[4], combat::kNoGridEntry);

  struct Query {
    FxVec3 centre;
    Fx radius;
    std::vector<std::uint32_t> slots;
  };
  const Query queries[] = {
      {v3(150, 0, 100), fx(200), {2, 0, 5, 1}},  // rows first, then columns, slots ascending
      {v3(20, 0, 20), Fx(), {2}},
      {v3(300, 0, 300), fx(-200), {}},
      {v3(60, 0, 60), fx(-1), {2}},
  };
  for (const Query& q : queries) {
    std::vector<std::uint32_t> out{99};
    grid.query(q.centre, q.radius, out);
    EXPECT_EQ(out, q.slots) << q.centre.debug() << " r " << q.radius.debug();
  }

  std::vector<std::uint32_t> out;
  grid.query_owned(v3(150, 0, 100), fx(200), 1u << 1, out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{1}));
  grid.query_owned(v3(150, 0, 100), fx(200), 1u << 0, out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{2, 0, 5}));  // the whole cell, other owners too
  grid.query_owned(v3(300, 0, 10), fx(10), 0, out);
  EXPECT_TRUE(out.empty());

  std::vector<std::size_t> cells_out{42};
  grid.cells_near(v3(150, 0, 100), fx(100), cells_out);
  EXPECT_EQ(cells_out, (std::vector<std::size_t>{42, 0, 1, 9, 10}));
}

// ---- Hit geometry ----------------------------------------------------------------------------------

TEST(HitGeometryTest, SegmentEntryAndDistance) {
  struct Case {
    FxVec3 start;
    FxVec3 end;
    double radius;
    std::optional<double> t;
  };
  const FxVec3 o = v3(0, 0, 0);
  const Case cases[] = {
      {v3(0, 0, 0), v3(10, 0, 0), 2, 0.0},      // starts inside
      {v3(-10, 0, 0), v3(10, 0, 0), 5, 0.25},   // passes through
      {v3(-10, 0, 0), v3(-6, 0, 0), 5, {}},     // stops short
      {v3(10, 0, 0), v3(20, 0, 0), 5, {}},      // behind the start
      {v3(-10, 5, 0), v3(10, 5, 0), 5, 0.5},    // tangent: enters at closest approach
      {v3(-10, 6, 0), v3(10, 6, 0), 5, {}},     // misses
      {v3(10, 0, 0), v3(10, 0, 0), 5, {}},      // no length, outside
      {v3(1, 0, 0), v3(1, 0, 0), 5, 0.0},       // no length, inside
  };
  for (const Case& c : cases) {
    const std::optional<Fx> t = combat::segment_entry(c.start, c.end, o, fx(c.radius));
    ASSERT_EQ(t.has_value(), c.t.has_value()) << c.start.debug() << " " << c.end.debug();
    if (t) {
      EXPECT_EQ(*t, fx(*c.t));
    }
  }
  EXPECT_EQ(combat::segment_distance(v3(3, 4, 0), v3(3, 4, 0), o), fx(5));
  EXPECT_EQ(combat::segment_distance(v3(-10, 0, 0), v3(10, 0, 0), v3(0, 7, 0)), fx(7));
  EXPECT_EQ(combat::segment_distance(v3(-10, 0, 0), v3(10, 0, 0), v3(13, 4, 0)), fx(5));
}

TEST(HitGeometryTest, GroundEntryWalksTheMapOnly) {
  const zarn_sim::world::World world(zarn_sim::testing::flat_map(8, 8));  // ground at 40
  struct Case {
    FxVec3 start;
    FxVec3 end;
    std::optional<double> t;
  };
  const Case cases[] = {
      {v3(8, 100, 8), v3(24, 0, 8), 0.6},     // crosses x = 16 above, enters before the end
      {v3(8, 300, 8), v3(40, 260, 8), {}},    // both ends above 255
      {v3(8, 30, 8), v3(40, 100, 8), 0.0},    // starts under the ground
      {v3(8, 50, 8), v3(-8, 0, 8), 0.2},      // enters before it leaves the map
      {v3(8, 100, 8), v3(-8, 0, 8), {}},      // would enter only beyond x = 0
      {v3(20, 100, 20), v3(20, 20, 20), 0.75},  // vertical: sampled at its end only
      {v3(8, 100, 8), v3(100, 90, 40), {}},   // stays above
  };
  for (const Case& c : cases) {
    const std::optional<Fx> t = combat::ground_entry(world, c.start, c.end);
    ASSERT_EQ(t.has_value(), c.t.has_value()) << c.start.debug() << " " << c.end.debug();
    if (t) {
      EXPECT_NEAR(t->raw(), fx(*c.t).raw(), 2) << c.start.debug() << " " << c.end.debug();
    }
  }
}

TEST(HitGeometryTest, CruiseAndTorpedoSteering) {
  const zarn_sim::world::World world(zarn_sim::testing::flat_map(64, 64));  // ground at 40
  struct Case {
    FxVec3 position;
    FxVec3 offset;
    FxVec3 steered;
  };
  const Case cruise[] = {
      {v3(100, 60, 100), v3(256, -10, 0), v3(256, 216, 0)},  // 20 above the ground: needs 108
      {v3(100, 200, 100), v3(256, -10, 0), v3(256, 0, 0)},   // high enough: level
      {v3(100, 40, 100), v3(256, -10, 0), v3(256, 256, 0)},  // at ground level: 45 degrees up
      {v3(100, 60, 100), v3(0, -10, 0), v3(0, -10, 0)},      // straight below
      {v3(100, 60, 100), v3(10, -100, 0), v3(10, -100, 0)},  // steeply below
      {v3(100, 60, 100), v3(256, 10, 0), v3(256, 10, 0)},    // above
  };
  for (const Case& c : cruise) EXPECT_EQ(combat::cruise_aim(world, c.position, c.offset), c.steered) << c.offset.debug();
  struct Torpedo {
    FxVec3 offset;
    FxVec3 steered;
  };
  const Torpedo torpedo[] = {
      {v3(96, 10, 0), v3(96, 20, 0)},
      {v3(48, 10, 0), v3(48, 10, 0)},
      {v3(96, -10, 0), v3(96, -10, 0)},
  };
  for (const Torpedo& c : torpedo) EXPECT_EQ(combat::torpedo_aim(c.offset), c.steered) << c.offset.debug();
}

TEST(HitGeometryTest, HitSphereRadiusSaturates) {
  defs::UnitType type;
  Unit unit(0, 1, 0, 0, v3(10, 20, 30));
  EXPECT_EQ(combat::hit_sphere(type, unit).radius, fx(6));
  EXPECT_EQ(combat::hit_sphere(type, unit).centre, v3(10, 24, 30));
  type.radius = Fx::from_raw(std::int64_t{1} << 60);
  EXPECT_EQ(combat::hit_sphere(type, unit).radius.raw(), ((std::int64_t{1} << 61) - 1) / 4);
}

// ---- Shield bubbles and personal shields -----------------------------------------------------------

TEST(ShieldTest, BubbleGeometry) {
  const shield::Bubble bubble{UnitId{1, 1}, 0, v3(0, 0, 0), fx(10), fx(5)};
  EXPECT_EQ(bubble.distance_out(v3(10, 0, 0)), Fx());
  EXPECT_EQ(bubble.distance_out(v3(0, 5, 0)), Fx());
  EXPECT_EQ(bubble.distance_out(v3(20, 0, 0)), fx(10));
  EXPECT_EQ(bubble.surface_towards(v3(0, 10, 0)), v3(0, 5, 0));
  EXPECT_EQ(bubble.surface_towards(v3(0, 0, 0)), v3(0, 5, 0));
  EXPECT_EQ(bubble.surface_towards(v3(-20, 0, 0)), v3(-10, 0, 0));

  const shield::Bubble cylinder{UnitId{1, 1}, 0, v3(0, 0, 0), fx(10), Fx()};
  EXPECT_EQ(cylinder.distance_out(v3(20, 100, 0)), fx(10));
  EXPECT_EQ(cylinder.surface_towards(v3(0, 0, 0)), v3(0, 0, 0));

  struct Case {
    FxVec3 start;
    FxVec3 end;
    std::optional<double> t;
  };
  const Case entries[] = {
      {v3(-20, 0, 0), v3(20, 0, 0), 0.25},
      {v3(0, 0, 0), v3(20, 0, 0), {}},       // from inside: leaves freely
      {v3(-20, 0, 0), v3(-15, 0, 0), {}},    // stops short
      {v3(0, 20, 0), v3(0, -20, 0), 0.375},  // from above: meets the top at y = 5
  };
  for (const Case& c : entries) {
    const std::optional<Fx> t = bubble.entry(c.start, c.end);
    ASSERT_EQ(t.has_value(), c.t.has_value()) << c.start.debug();
    if (t) {
      EXPECT_EQ(*t, fx(*c.t));
    }
  }
}

TEST(ShieldTest, AbsorbTakesWhatThePersonalShieldHolds) {
  defs::UnitType type;
  type.shield = defs::Shield{.health = fx(100), .recharge_ticks = 90};
  struct Case {
    double charge;
    double damage;
    double rest;
    double absorbed;
    std::uint8_t outcome;
    bool up;
  };
  const Case cases[] = {
      {100, 30, 0, 30, 0, true},
      {100, 130, 30, 100, 1, false},
      {0, 30, 30, 0, 1, false},  // still up with nothing left: collapses
      {100, -5, -5, 0, 0, true},
  };
  for (const Case& c : cases) {
    Unit unit(0, 1, 0, 0, v3(0, 0, 0));
    unit.shield = zarn_sim::unit::ShieldState{.charge = fx(c.charge), .up = true};
    const shield::Absorbed got = shield::absorb(unit, type, fx(c.damage), 500);
    EXPECT_EQ(got, (shield::Absorbed{fx(c.rest), fx(c.absorbed), c.outcome})) << c.charge << " " << c.damage;
    EXPECT_EQ(unit.shield->up, c.up);
    EXPECT_EQ(unit.shield->last_hit, 500u);
    if (!c.up) {
      EXPECT_EQ(unit.shield->countdown, 90u);
    }
  }
  Unit unit(0, 1, 0, 0, v3(0, 0, 0));
  unit.shield = zarn_sim::unit::ShieldState{.charge = fx(100), .up = true, .collapse = 2};
  EXPECT_EQ(shield::absorb(unit, type, fx(30), 1).outcome, 2);  // not started
  unit.shield->collapse = 0;
  type.shield->radius = fx(50);
  EXPECT_EQ(shield::absorb(unit, type, fx(30), 1), (shield::Absorbed{fx(30), Fx(), 2}));  // a bubble
}

// ---- Battles -------------------------------------------------------------------------------------

constexpr std::uint64_t kTank = 0;   // GUN, 1000 hit points, metal 100, explodes as BOOM, wreck
constexpr std::uint64_t kBig = 1;    // metal 1000
constexpr std::uint64_t kTiny = 2;   // metal 1
constexpr std::uint64_t kMine = 3;   // 100 hit points, explodes as BOOM
constexpr std::uint64_t kPlane = 4;  // explodes as BOOM

zarn_sim::testing::UnitData battle_data() {
  zarn_sim::testing::UnitData data;
  data.weapons(
      "[GUN]{range=200;weaponvelocity=300;reloadtime=1;[DAMAGE]{default=10;}}"
      "[BLAST]{range=200;weaponvelocity=300;areaofeffect=128;[DAMAGE]{default=100;}}"
      "[BOOM]{areaofeffect=96;[DAMAGE]{default=1000;}}"
      "[ZAP]{range=200;weaponvelocity=300;areaofeffect=64;paralyzer=1;[DAMAGE]{default=600;}}"
      "[BOLT]{range=200;weaponvelocity=100;[DAMAGE]{default=10;}}"
      "[PHASE]{range=200;weaponvelocity=100;noexplode=1;[DAMAGE]{default=10;}}");
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=1000; weapon1=gun; buildcostmetal=100; "
            "explodeas=BOOM; corpse=tankwreck;")
      .unit("unitname=big; canmove=1; maxvelocity=2; maxdamage=100; buildcostmetal=1000;")
      .unit("unitname=tiny; canmove=1; maxvelocity=2; maxdamage=100; buildcostmetal=1;")
      .unit("unitname=mine; canmove=1; maxvelocity=2; maxdamage=100; explodeas=BOOM;")
      .unit("unitname=plane; canfly=1; canmove=1; maxvelocity=5; maxdamage=100; explodeas=BOOM;");
  zarn_data::feature::FeatureDef wreck;
  wreck.name = "tankwreck";
  wreck.blocking = false;
  wreck.damage = 300;
  data.feature(wreck);
  return data;
}

struct Battle {
  Sim sim = zarn_sim::testing::small_battle(battle_data(), zarn_sim::testing::flat_map(64, 64), 3);
  Battle() {
    sim.frame = 1000;
    sim.players[1].team = 0;  // players 0 and 1 are allies, 2 their enemy
  }
  UnitId put(std::uint64_t type, double x, double z, std::uint8_t owner) {
    return zarn_sim::testing::place_unit(sim, type, owner, v3(x, 40, z)).id();
  }
  Unit& at(UnitId id) { return *sim.unit(id); }
  const defs::WeaponType& weapon(std::string_view name) const { return *sim.weapon_types->by_name(name); }
  void grid() { sim.unit_grid.rebuild(sim.slots.units); }
  template <typename Kind>
  std::size_t count() const {
    std::size_t n = 0;
    for (const auto& event : sim.events) n += std::holds_alternative<Kind>(event) ? 1 : 0;
    return n;
  }
  void blast(std::string_view name, const FxVec3& centre, std::uint8_t owner, UnitId shooter,
             std::optional<UnitId> direct = std::nullopt, shield::StruckBubble struck = {}) {
    combat::blast_excluding(sim, weapon(name), centre, shooter, true, owner, direct, {}, Fx(), struck, {}, false);
  }
};

TEST(DamageTest, DoseRules) {
  struct Case {
    std::uint8_t toughness;
    bool ceasefire;
    std::uint8_t attacker_owner;
    double taken;
  };
  const Case cases[] = {
      {4, false, 2, 100}, {0, false, 2, 100}, {2, false, 2, 200}, {8, false, 2, 50},
      {4, true, 2, 0},    // an enemy in the ceasefire
      {4, true, 1, 100},  // an ally in the ceasefire
  };
  for (const Case& c : cases) {
    Battle b;
    b.sim.mutators.toughness = c.toughness;
    b.sim.mutators.no_rush_minutes = c.ceasefire ? 1 : 0;
    const UnitId victim = b.put(kTank, 100, 100, 0);
    const UnitId attacker = b.put(kTiny, 600, 600, c.attacker_owner);
    combat::damage_unit(b.sim, victim, fx(100), attacker, v3(1, 0, 0));
    EXPECT_EQ(b.at(victim).health, fx(1000 - c.taken)) << int(c.toughness) << " " << c.ceasefire;
  }
  // A veteran of 3.0 takes 1.0 - 3 x 0.5 / 10 of the dose (the tenth truncated in raw units).
  Battle b;
  const UnitId victim = b.put(kTank, 100, 100, 0);
  b.at(victim).experience = fx(3);
  combat::damage_unit(b.sim, victim, fx(100), combat::kNoAttacker, v3(1, 0, 0));
  const Fx taken = fx(100) * Fx::from_raw(65536 - 98304 / 10);
  EXPECT_EQ(b.at(victim).last_damage, taken);
  EXPECT_EQ(b.at(victim).health, fx(1000) - taken);
  combat::damage_unit(b.sim, victim, Fx(), combat::kNoAttacker, v3(1, 0, 0));
  EXPECT_EQ(b.at(victim).health, fx(1000) - taken);
}

TEST(DamageTest, DeathAlertsAndReturnFire) {
  Battle b;
  const UnitId victim = b.put(kTank, 100, 100, 0);
  const UnitId attacker = b.put(kTank, 250, 100, 2);
  const UnitId far = b.put(kTank, 900, 100, 2);
  combat::damage_unit(b.sim, victim, fx(10), attacker, v3(1, 0, 0));
  ASSERT_TRUE(b.at(victim).weapons[0].target);
  EXPECT_EQ(*b.at(victim).weapons[0].target, (zarn_sim::unit::Target{zarn_sim::unit::Target::Unit{attacker}}));
  combat::damage_unit(b.sim, victim, fx(10), far, v3(1, 0, 0));  // out of reach: the target stays
  EXPECT_EQ(*b.at(victim).weapons[0].target, (zarn_sim::unit::Target{zarn_sim::unit::Target::Unit{attacker}}));
  EXPECT_EQ(b.count<events::SimEvent::UnderAttack>(), 1u);  // one notice per 300 ticks
  b.sim.frame += 300;
  combat::damage_unit(b.sim, victim, fx(10), far, v3(1, 0, 0));
  EXPECT_EQ(b.count<events::SimEvent::UnderAttack>(), 2u);

  const UnitId quiet = b.put(kTank, 100, 300, 0);
  b.at(quiet).fire_state = 0;
  combat::damage_unit(b.sim, quiet, fx(2000), attacker, v3(1, 0, 0));
  EXPECT_FALSE(b.at(quiet).weapons[0].target);
  EXPECT_TRUE(b.at(quiet).dead);
  EXPECT_EQ(b.at(quiet).death_record, (zarn_sim::unit::DeathRecord{1, attacker.slot, attacker.generation}));
  combat::damage_unit(b.sim, quiet, fx(10), attacker, v3(1, 0, 0));  // the dying take nothing more
  EXPECT_EQ(b.at(quiet).last_damage, fx(2000));
}

TEST(DamageTest, BlastFalloffBubblesAndParalysis) {
  Battle b;
  // Hit spheres: radius 6, centre 4.0 above the position.
  const UnitId centre = b.put(kMine, 500, 500, 2);
  const UnitId edge = b.put(kMine, 570, 500, 2);  // 64 from the sphere's surface: nothing
  const UnitId half = b.put(kMine, 500, 538, 2);  // 32: half
  b.grid();
  b.blast("BLAST", v3(500, 44, 500), 0, combat::kNoAttacker);
  EXPECT_EQ(b.at(centre).last_damage, fx(100));
  EXPECT_EQ(b.at(edge).health, fx(100));
  EXPECT_EQ(b.at(half).last_damage, fx(50));
  ASSERT_FALSE(b.sim.events.empty());
  EXPECT_TRUE(std::holds_alternative<events::SimEvent::Blast>(b.sim.events.front()));

  // A struck enemy bubble with 30 of power breaks and lets 70 % through; a direct hit ignores it.
  Battle s;
  auto types = std::make_shared<defs::UnitTypes>(*s.sim.unit_types);
  types->types[kTank].shield = defs::Shield{.health = fx(30), .recharge_ticks = 60, .radius = fx(100), .height = fx(100)};
  s.sim.unit_types = types;
  const UnitId holder = s.put(kTank, 300, 300, 2);
  s.at(holder).shield = zarn_sim::unit::ShieldState{.charge = fx(30), .up = true};
  s.sim.shield_bubbles.push_back({holder, 2, s.at(holder).position, fx(100), fx(100)});
  const UnitId sheltered = s.put(kMine, 310, 310, 2);
  const UnitId direct = s.put(kMine, 300, 320, 2);
  s.grid();
  s.blast("BLAST", v3(310, 44, 310), 0, combat::kNoAttacker, direct, {1, holder});
  EXPECT_EQ(s.at(holder).shield->up, false);
  EXPECT_TRUE(s.sim.shield_bubbles.empty());
  EXPECT_EQ(s.count<events::SimEvent::ShieldHit>(), 1u);
  EXPECT_EQ(s.at(direct).last_damage, fx(100));
  EXPECT_EQ(s.at(sheltered).last_damage, fx(100) * (fx(70) / fx(100)));

  // A paralyser stuns for half its damage in ticks, never beyond 1800 ticks; aircraft never.
  Battle p;
  const UnitId stunned = p.put(kMine, 200, 200, 2);
  const UnitId flier = p.put(kPlane, 200, 210, 2);
  p.at(flier).landed = false;
  p.grid();
  p.blast("ZAP", v3(200, 44, 200), 0, combat::kNoAttacker, stunned);
  EXPECT_EQ(p.at(stunned).start_frame, 1300u);
  EXPECT_EQ(p.at(stunned).health, fx(100));
  EXPECT_EQ(p.at(flier).start_frame, 0u);
  p.sim.frame = 2000;
  p.at(stunned).start_frame = 5000;
  p.blast("ZAP", v3(200, 44, 200), 0, combat::kNoAttacker, stunned);
  EXPECT_EQ(p.at(stunned).start_frame, 3800u);
}

TEST(DamageTest, FirstStrikeOfAProjectile) {
  Battle b;
  const UnitId enemy = b.put(kMine, 300, 300, 2);
  const UnitId mate = b.put(kMine, 260, 300, 1);
  b.grid();
  const auto shot = [&](const char* weapon, FxVec3 from, FxVec3 to, std::uint32_t age) {
    combat::Projectile p;
    p.weapon = b.weapon(weapon).index;
    p.previous = from;
    p.position = to;
    p.velocity = to - from;
    p.age = age;
    p.lifetime = 100;
    p.owner = 0;
    return p;
  };
  std::vector<std::uint32_t> scratch;
  // Through a friend (direct fire passes it) into the enemy's sphere.
  combat::Impact hit = combat::projectile_impact(b.sim, shot("BOLT", v3(200, 44, 300), v3(300, 44, 300), 5),
                                                 b.weapon("BOLT"), scratch);
  EXPECT_EQ(hit.kind, 0u);
  EXPECT_TRUE(hit.hit_unit);
  EXPECT_EQ(hit.unit, enemy);
  EXPECT_EQ(hit.t, fx(0.94));
  (void)mate;
  // Into the ground: a young projectile passes, an older one strikes at the ground's height.
  const combat::Projectile down = shot("BOLT", v3(100, 60, 100), v3(120, 20, 100), 2);
  EXPECT_EQ(combat::projectile_impact(b.sim, down, b.weapon("BOLT"), scratch).kind, 2u);
  combat::Projectile older = down;
  older.age = 3;
  hit = combat::projectile_impact(b.sim, older, b.weapon("BOLT"), scratch);
  EXPECT_EQ(hit.kind, 0u);
  EXPECT_FALSE(hit.hit_unit);
  EXPECT_NEAR(hit.t.raw(), fx(0.5).raw(), 2);
  EXPECT_EQ(hit.pos.y, fx(40));
  // A shot that cannot explode passes units and ground and ends at the map's edge.
  hit = combat::projectile_impact(b.sim, shot("PHASE", v3(10, 44, 300), v3(-30, 0, 300), 5), b.weapon("PHASE"), scratch);
  EXPECT_EQ(hit.kind, 0u);
  EXPECT_EQ(hit.t, fx(0.25));
  // At its last tick it strikes where it is.
  combat::Projectile last = shot("BOLT", v3(100, 200, 100), v3(110, 200, 100), 100);
  EXPECT_EQ(combat::projectile_impact(b.sim, last, b.weapon("BOLT"), scratch).t, fx(1));

  // An enemy bubble stops the shot at its surface; a friend's lets it through.
  auto types = std::make_shared<defs::UnitTypes>(*b.sim.unit_types);
  types->types[kTank].shield = defs::Shield{.health = fx(30), .recharge_ticks = 60, .radius = fx(50), .height = fx(50)};
  b.sim.unit_types = types;
  const UnitId holder = b.put(kTank, 500, 500, 2);
  b.at(holder).shield = zarn_sim::unit::ShieldState{.charge = fx(30), .up = true};
  b.sim.shield_bubbles.push_back({holder, 2, v3(500, 60, 500), fx(50), fx(50)});
  const combat::Projectile in = shot("BOLT", v3(400, 60, 500), v3(500, 60, 500), 5);
  hit = combat::projectile_impact(b.sim, in, b.weapon("BOLT"), scratch);
  EXPECT_EQ(hit.kind, 1u);
  EXPECT_EQ(hit.bubble, holder);
  EXPECT_EQ(hit.t, fx(0.5));
  b.sim.shield_bubbles.front().owner = 1;
  EXPECT_NE(combat::projectile_impact(b.sim, in, b.weapon("BOLT"), scratch).kind, 1u);
}

TEST(DeathTest, KillCredit) {
  struct Case {
    std::uint64_t victim;
    std::uint8_t killer_owner;
    bool instructor;
    bool killer_given;
    std::int64_t experience;  // raw
    std::uint64_t kills;
  };
  const Case cases[] = {
      {kBig, 2, false, true, 3 * 65536, 1},
      {kTiny, 2, false, true, 0x1999, 1},
      {kBig, 2, true, true, 3 * 65536 * 3 / 2, 1},
      {kTiny, 2, true, true, 0x1999 + 0x1999 / 2, 1},
      {kBig, 1, false, true, 0, 0},   // an ally's kill earns nothing
      {kBig, 2, false, false, 0, 0},  // no killer
  };
  for (const Case& c : cases) {
    Battle b;
    if (c.instructor) b.sim.players[c.killer_owner].perks = std::uint64_t{1} << 3;
    const UnitId victim = b.put(c.victim, 100, 100, 0);
    const UnitId killer = b.put(kTank, 1000, 1000, c.killer_owner);
    b.at(victim).dead = true;
    if (c.killer_given) b.at(victim).death_record = {1, killer.slot, killer.generation};
    b.grid();
    combat::process_deaths(b.sim);
    EXPECT_TRUE(b.at(victim).death_handled);
    EXPECT_EQ(b.at(killer).experience.raw(), c.experience) << c.victim << " " << int(c.killer_owner);
    EXPECT_EQ(b.at(killer).kills, c.kills);
    EXPECT_EQ(b.sim.players[c.killer_owner].kills, c.kills);
  }
}

TEST(DeathTest, WrecksBurstsBuildersAndAircraft) {
  Battle b;
  const UnitId tank = b.put(kTank, 100, 100, 0);
  const UnitId frame = b.put(kTank, 400, 100, 0);
  b.at(frame).build_progress = fx(0.5);
  const UnitId builder = b.put(kTiny, 420, 100, 0);
  b.at(builder).work_target = frame;
  b.at(builder).orders.push_back(zarn_sim::unit::Order::Build{kTank, v3(400, 40, 100)});
  b.at(tank).dead = true;
  b.at(frame).dead = true;
  b.grid();
  combat::process_deaths(b.sim);
  ASSERT_EQ(b.sim.features.size(), 1u);
  EXPECT_EQ(b.sim.features[0].position, v3(100, 40, 100));
  EXPECT_EQ(b.count<events::SimEvent::FeatureAdded>(), 1u);
  EXPECT_EQ(std::get<events::SimEvent::FeatureAdded>(b.sim.events[0]).wreck_of, tank);
  ASSERT_EQ(b.count<events::SimEvent::Blast>(), 1u);  // the unfinished frame only bursts
  EXPECT_EQ(b.count<events::SimEvent::PlainDeath>(), 1u);
  EXPECT_FALSE(b.at(builder).work_target);
  EXPECT_TRUE(b.at(builder).orders.empty());

  // A flying aircraft's death explosion spares aircraft in flight, not units on the ground.
  Battle a;
  const UnitId plane = a.put(kPlane, 300, 300, 0);
  const UnitId wing = a.put(kPlane, 310, 300, 0);
  const UnitId ground = a.put(kTiny, 300, 310, 0);
  a.at(plane).landed = false;
  a.at(wing).landed = false;
  a.at(plane).dead = true;
  a.grid();
  combat::process_deaths(a.sim);
  EXPECT_FALSE(a.at(wing).dead);
  EXPECT_TRUE(a.at(ground).dead);
}

TEST(DeathTest, ChainsRunNineRoundsATick) {
  Battle b;
  std::vector<UnitId> mines;
  for (int i = 0; i < 11; ++i) mines.push_back(b.put(kMine, 100 + 40 * i, 300, 0));
  b.at(mines[0]).dead = true;
  b.grid();
  combat::process_deaths(b.sim);
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(b.at(mines[i]).death_handled) << i;
  EXPECT_TRUE(b.at(mines[9]).dead);
  EXPECT_FALSE(b.at(mines[9]).death_handled);  // the tenth link waits for the next tick
  EXPECT_FALSE(b.at(mines[10]).dead);
  combat::process_deaths(b.sim);
  EXPECT_TRUE(b.at(mines[10]).death_handled);
}

}  // namespace
