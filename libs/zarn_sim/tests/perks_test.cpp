// Commander perks and damage cheats on damage, shot energy and work.
#include <gtest/gtest.h>

#include "zarn_sim/perks.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace zarn_sim::perks {
namespace {

enum : std::uint64_t { kBoss, kTank };

struct Field {
  sim::Sim sim;
  unit::UnitId boss0, boss1, tank0, tank1;
  Field() : sim(make()) {
    const auto put = [this](std::uint64_t type, std::uint8_t owner) {
      return testing::place_unit(sim, type, owner, fixed::FxVec3{Fx::from_int(100), Fx(), Fx::from_int(100)}).id();
    };
    boss0 = put(kBoss, 0);
    boss1 = put(kBoss, 1);
    tank0 = put(kTank, 0);
    tank1 = put(kTank, 1);
  }
  static sim::Sim make() {
    testing::UnitData data;
    data.weapons("[DGUN]{range=100; commandfire=1; energypershot=0.015274; [DAMAGE]{default=1;}}"
                 "[GUN]{range=100; energypershot=10; [DAMAGE]{default=1;}}");
    data.unit("unitname=boss; commander=1; canmove=1; maxvelocity=1; weapon1=dgun;")
        .unit("unitname=tank; canmove=1; maxvelocity=1;");
    return testing::small_battle(data, testing::flat_map(16, 16), 2);
  }
  void give(std::uint8_t player, std::initializer_list<Perk> perks) {
    std::uint64_t bits = 0;
    for (const Perk p : perks) bits |= std::uint64_t{1} << static_cast<unsigned>(p);
    sim.players[player].perks = bits;
  }
};

TEST(PerkDamageTest, MarksmenDealMoreArmourTakesLessEachStepTruncated) {
  Field f;
  f.give(0, {Perk::Marksman, Perk::Armour});
  f.give(1, {Perk::Armour});
  const Fx x = Fx::from_raw(1001);
  struct Case {
    const char* name;
    unit::UnitId attacker, target;
    std::int64_t raw;
  };
  const Case cases[] = {
      {"self: armour only", f.boss0, f.boss0, 1001 * 7 / 10},
      {"marksman on armour", f.boss0, f.boss1, (1001 * 5 / 4) * 7 / 10},
      {"marksman on a tank", f.boss0, f.tank1, 1001 * 5 / 4},
      {"a tank of the marksman's owner", f.tank0, f.tank1, 1001},
      {"no perks hitting armour", f.boss1, f.boss0, 1001 * 7 / 10},
      {"gone attacker", unit::UnitId{99, 1}, f.tank1, 1001},
  };
  for (const Case& c : cases) EXPECT_EQ(perk_damage(f.sim, c.attacker, c.target, x).raw(), c.raw) << c.name;
  // Products clamp before dividing.
  EXPECT_EQ(perk_damage(f.sim, f.boss0, f.tank1, Fx::from_raw(fixed::kFxClampMax)).raw(), fixed::kFxClampMax / 4);
}

TEST(ShotEnergyTest, CapacitorsHalveManualFireAndAdjacencyScales) {
  Field f;
  const defs::WeaponType& dgun = *f.sim.weapon_types->by_name("DGUN");
  const defs::WeaponType& gun = *f.sim.weapon_types->by_name("GUN");
  ASSERT_EQ(dgun.energy_per_shot.raw(), 1001);
  EXPECT_EQ(shot_energy(f.sim, f.boss0, dgun).raw(), 1001);
  f.give(0, {Perk::Capacitors});
  EXPECT_EQ(shot_energy(f.sim, f.boss0, dgun).raw(), 500);
  EXPECT_EQ(shot_energy(f.sim, f.boss0, gun), Fx::from_int(10));  // not a manual-fire weapon
  f.sim.unit(f.tank0)->adjacency = unit::Adjacency{.energy_per_shot = Fx::from_raw(-16384)};
  EXPECT_EQ(shot_energy(f.sim, f.tank0, gun), Fx::from_real(7.5));
  f.sim.unit(f.tank0)->adjacency->energy_per_shot = Fx::from_int(-2);
  EXPECT_EQ(shot_energy(f.sim, f.tank0, gun), Fx());
}

TEST(CheatDamageTest, GodModeAndWeaponDamage) {
  Field f;
  const Fx x = Fx::from_raw(3);
  EXPECT_EQ(cheat_damage(f.sim, f.tank1, f.tank0, 0, x), x);
  f.sim.players[0].cheat_switches.flags[0] = true;  // god mode
  EXPECT_EQ(cheat_damage(f.sim, f.tank1, f.tank0, 0, x), Fx());
  EXPECT_EQ(cheat_damage(f.sim, f.tank0, f.tank0, 0, x), x);  // self-inflicted damage stays
  f.sim.players[1].cheat_switches.damage = -1;
  EXPECT_EQ(cheat_damage(f.sim, f.tank1, f.boss1, 1, Fx::from_raw(1)).raw(), 0);
  f.sim.players[1].cheat_switches.damage = 1;
  EXPECT_EQ(cheat_damage(f.sim, f.tank1, f.boss1, 1, x).raw(), 6);
  EXPECT_EQ(cheat_damage(f.sim, f.tank1, f.boss1, 1, Fx::from_raw(fixed::kFxClampMax)).raw(), fixed::kFxClampMax);
  EXPECT_EQ(cheat_damage(f.sim, unit::UnitId{99, 1}, f.boss1, 1, x), x);  // no live attacker
}

}  // namespace
}  // namespace zarn_sim::perks
