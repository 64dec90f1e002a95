#include "zarn_ai/info.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_ai::info::Domain;
using zarn_ai::info::Role;
using zarn_ai::info::UnitInfo;
using zarn_sim::sim::Sim;
using zarn_sim::testing::UnitData;

constexpr const char* kWeapons =
    "[GUN]{range=200;reloadtime=1;[DAMAGE]{default=10;}}"
    "[FLAK]{range=300;toairweapon=1;[DAMAGE]{default=10;}}"
    "[DGUN]{range=150;ballistic=1;commandfire=1;reloadtime=1;[DAMAGE]{default=500;}}"
    "[BOMB]{range=150;dropped=1;commandfire=1;reloadtime=1;[DAMAGE]{default=500;}}"
    "[SHELL]{range=5000;ballistic=1;reloadtime=2;burst=3;[DAMAGE]{default=100;}}"
    "[NUKE]{range=8000;stockpile=1;commandfire=1;targetable=1;reloadtime=10;energypershot=90000;"
    "metalpershot=900;[DAMAGE]{default=5000;}}"
    "[ANTI]{range=3000;interceptor=2;coverage=1500.5;[DAMAGE]{default=100;}}";

Sim battle(const UnitData& data) { return zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(32, 32), 2); }

std::vector<UnitInfo> classified(const UnitData& data) {
  const Sim sim = battle(data);
  return zarn_ai::info::classify(sim);
}

TEST(InfoTest, TierComesFromTheLevelWordsOfTheCategories) {
  const struct {
    const char* category;
    std::uint8_t tier;
  } cases[] = {
      {"TANK ARM", 1},          {"tank level4", 3}, {"LEVEL6", 1},        {"LEVEL0 LEVEL2", 2},
      {"LEV2 LEVEL3", 3},       {"+LEVEL2", 1},     {"LEVEL+2", 2},       {"LEVEL256", 1},
      {"lev1", 1},              {"LEVEL2X", 1},     {"LEVEL", 1},         {"LEVEL002", 2},
  };
  for (const auto& c : cases) {
    UnitData data;
    data.unit(std::string("unitname=a; maxdamage=10; category=") + c.category + ";");
    const Sim sim = battle(data);
    EXPECT_EQ(zarn_ai::info::tech_level(sim.unit_types->types[0]), c.tier) << c.category;
  }
}

TEST(InfoTest, RolesFollowWeaponsAndEconomy) {
  UnitData data;
  data.weapons(kWeapons);
  const struct {
    const char* body;
    Role role;
  } cases[] = {
      {"unitname=dgunner; canmove=1; maxvelocity=1; weapon1=dgun;", Role::Other},
      {"unitname=bomber; canmove=1; maxvelocity=1; weapon1=bomb;", Role::Combat},
      {"unitname=tank; canmove=1; maxvelocity=1; weapon1=gun;", Role::Combat},
      {"unitname=flakker; canmove=1; maxvelocity=1; weapon1=flak;", Role::AntiAir},
      {"unitname=picky; canmove=1; maxvelocity=1; weapon1=gun; badtargetcategory=NOTAIR; category=NOTAIR;",
       Role::AntiAir},
      {"unitname=boomer; canmove=1; maxvelocity=1; weapon1=gun; kamikaze=1;", Role::Other},
      {"unitname=walker; canmove=1; maxvelocity=1;", Role::Other},
      {"unitname=windmill; windgenerator=10; energyuse=50;", Role::Generator},
      {"unitname=radarpost; radardistance=900; energymake=5;", Role::Other},
      {"unitname=solar; energymake=20;", Role::Generator},
      {"unitname=mex; extractsmetal=0.001;", Role::Extractor},
      {"unitname=maker; makesmetal=1; energyuse=60;", Role::MetalMaker},
      {"unitname=silo; weapon1=nuke;", Role::Silo},
      {"unitname=anti; weapon1=anti;", Role::AntiMissile},
      {"unitname=flaktower; weapon1=flak;", Role::AirDefence},
      {"unitname=tower; weapon1=gun;", Role::Defence},
      {"unitname=store; metalstorage=1000;", Role::Storage},
      {"unitname=rock;", Role::Other},
  };
  for (const auto& c : cases) data.unit(std::string(c.body) + " maxdamage=100;");
  const auto list = classified(data);
  ASSERT_EQ(list.size(), std::size(cases));
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].role, cases[i].role) << cases[i].body;
}

TEST(InfoTest, PlantsAreFactoriesOnlyWhenTheyMakeUnitsAndTakeTheirProductsDomain) {
  UnitData data;
  data.weapons(kWeapons);
  data.unit("unitname=tank; canmove=1; maxvelocity=1; weapon1=gun; maxdamage=100;");
  data.unit("unitname=tank2; canmove=1; maxvelocity=1; weapon1=gun; maxdamage=100;");
  data.unit("unitname=boat; canmove=1; floater=1; minwaterdepth=10; maxvelocity=1; weapon1=gun; maxdamage=100;");
  data.unit("unitname=boat2; canmove=1; floater=1; minwaterdepth=10; maxvelocity=1; weapon1=gun; maxdamage=100;");
  data.unit("unitname=wall; maxdamage=100;");
  data.unit("unitname=mixed; builder=1; workertime=100; maxdamage=100;", {"boat", "tank", "boat2", "tank2"});
  data.unit("unitname=walls; builder=1; workertime=100; maxdamage=100;", {"wall"});
  const auto list = classified(data);
  EXPECT_EQ(list[5].role, Role::Factory);
  EXPECT_EQ(list[5].domain, Domain::Land);  // 2 land, 2 sea: the lower kind
  EXPECT_EQ(list[2].domain, Domain::Sea);
  EXPECT_FALSE(list[2].land_placeable);
  EXPECT_EQ(list[2].move_key->min_depth > 0, true);
  EXPECT_EQ(list[6].role, Role::Other);  // a plant of buildings only makes no units
  EXPECT_FALSE(list[6].move_key.has_value());
}

TEST(InfoTest, FiguresOfWeaponsCostsAndCommanders) {
  UnitData data;
  data.weapons(kWeapons);
  // Gun: 10 damage a second: 10 x 300 / 30 = 100 per 300 ticks.
  data.unit("unitname=tank; canmove=1; maxvelocity=1; weapon1=gun; maxdamage=600; buildcostmetal=150; "
            "buildcostenergy=1500;");
  // Shell: range 5000 gives the range factor 1500; 100 x 300 x 3 / 60 = 1500 per 300 ticks.
  data.unit("unitname=arty; canmove=1; maxvelocity=1; weapon1=shell; maxdamage=400; buildcostmetal=400;");
  data.unit("unitname=comm; commander=1; canmove=1; maxvelocity=1; weapon1=gun; maxdamage=3000; "
            "buildcostmetal=2500; buildcostenergy=25000;");
  data.unit("unitname=weakcomm; commander=1; canmove=1; maxvelocity=1; weapon1=gun; maxdamage=10; "
            "buildcostmetal=2500;");
  data.unit("unitname=unarmed; canmove=1; maxvelocity=1; maxdamage=100;");
  data.unit("unitname=silo; weapon1=nuke; maxdamage=100;");
  data.unit("unitname=anti; weapon1=anti; maxdamage=100;");
  const auto list = classified(data);

  const UnitInfo& tank = list[0];
  EXPECT_EQ(tank.cost, 175u);  // 150 + 1500 / 60
  EXPECT_EQ(tank.ground_rate, 100u);
  EXPECT_EQ(tank.air_rate, 100u);  // a direct gun also hits aircraft
  EXPECT_EQ(tank.ground_range, 200u);
  EXPECT_EQ(tank.durability, 600u);
  // (100 x 600 / 175) x 500 / 300 = 342 x 500 / 300.
  EXPECT_EQ(tank.threat, 570u);
  EXPECT_EQ(tank.strength, 175u);

  const UnitInfo& arty = list[1];
  EXPECT_EQ(arty.ground_rate, 1500u);
  EXPECT_EQ(arty.threat, 1500u * 400 / 400 * 1500 / 300);
  EXPECT_TRUE(arty.artillery);

  // f x rate x durability / 900000 = 500 x 100 x 3000 / 900000 = 166, within [100, cost].
  EXPECT_EQ(list[2].strength, 166u);
  // 500 x 100 x 10 / 900000 = 0, raised to 100.
  EXPECT_EQ(list[3].strength, 100u);
  EXPECT_TRUE(list[2].commander);
  EXPECT_EQ(list[2].role, Role::Other);

  EXPECT_EQ(list[4].threat, 0u);
  EXPECT_EQ(list[4].efficiency, 0u);

  const UnitInfo& silo = list[5];
  EXPECT_EQ(silo.silo_kind, 1u);
  EXPECT_EQ(silo.missile_range, 8000u);
  EXPECT_EQ(silo.missile_metal, 900u);
  EXPECT_EQ(silo.missile_energy, 90000u);
  EXPECT_EQ(silo.stockpile_rate, 90000u * 30 / 300);
  EXPECT_EQ(silo.ground_rate, 0u);

  const UnitInfo& anti = list[6];
  EXPECT_EQ(anti.intercepts, 2u);
  EXPECT_TRUE(anti.ready_interceptor);
  ASSERT_TRUE(anti.missile_cover.has_value());
  EXPECT_EQ(anti.missile_cover->raw(), 1500 * 65536 + 32768);
}

TEST(InfoTest, ConstructorMarksAndTheExperimentalTree) {
  UnitData data;
  data.weapons(kWeapons);
  // 0-2: structures; 3: an experimental walker; 4: the advanced builder; 5: a basic builder that
  // builds everything the advanced one builds; 6: a basic builder that does not; 7: a plant of
  // advanced builders; 8: a builder of that plant.
  data.unit("unitname=mex; extractsmetal=0.001; maxdamage=10;");
  data.unit("unitname=solar; energymake=20; maxdamage=10;");
  data.unit("unitname=silo; weapon1=nuke; maxdamage=10;");
  data.unit("unitname=krogoth; canmove=1; maxvelocity=1; weapon1=gun; maxdamage=90000; buildcostmetal=30000;");
  data.unit("unitname=adv; builder=1; workertime=200; canmove=1; maxvelocity=1; maxdamage=10; category=LEVEL3;",
            {"mex", "krogoth"});
  data.unit("unitname=basic; builder=1; workertime=100; canmove=1; maxvelocity=1; maxdamage=10; category=LEVEL1;",
            {"mex", "solar", "krogoth", "silo"});
  data.unit("unitname=small; builder=1; workertime=100; canmove=1; maxvelocity=1; maxdamage=10;", {"mex", "plant"});
  data.unit("unitname=plant; builder=1; workertime=100; maxdamage=10;", {"adv"});
  const Sim sim = battle(data);
  auto list = zarn_ai::info::classify(sim);
  EXPECT_TRUE(list[3].experimental);
  EXPECT_EQ(list[4].tier, 3);
  EXPECT_EQ(list[5].tier, 1);
  zarn_ai::info::mark_constructors(sim, list);
  EXPECT_EQ(list[5].tier, 3);  // builds all the advanced builder builds
  EXPECT_EQ(list[6].tier, 1);
  EXPECT_TRUE(list[5].builds_strategic_silo);
  EXPECT_FALSE(list[4].builds_strategic_silo);
  zarn_ai::info::mark_experimental_tree(sim, list);
  EXPECT_TRUE(list[4].builds_experimentals);
  EXPECT_TRUE(list[7].makes_experimental_builders);
  EXPECT_TRUE(list[6].toward_experimentals);
  EXPECT_FALSE(list[5].toward_experimentals);
}

}  // namespace
