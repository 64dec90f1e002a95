#include "zarn_data/unit.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "support.hpp"

namespace zarn_data::unit {
namespace {

using test::Warnings;

// One unit section, written as the FBI body (the lines inside [UNITINFO] { ... }).
UnitDef read_unit(const std::string& body) {
  const auto section = test::section_of("[UNITINFO]\n{\n" + body + "\n}\n");
  auto unit = UnitDef::from_tdf(section);
  EXPECT_TRUE(unit.has_value());
  return unit.value_or(UnitDef{});
}

struct Row {
  const char* name;
  std::string body;
  std::function<void(const UnitDef&)> check;
  Warnings warnings = {};
};

void run(const std::vector<Row>& rows) {
  zarn_base::testing::LogCapture capture;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    capture.clear();
    row.check(read_unit(row.body));
    EXPECT_EQ(test::warnings(capture), row.warnings);
  }
}

TEST(UnitDef, NeedsAUnitName) {
  for (const char* body : {"Name=x;", "UnitName=   ;", "unitname=;"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(UnitDef::from_tdf(test::section_of(std::string("[UNITINFO]{") + body + "}")).has_value());
  }
}

TEST(UnitDef, IdentityEconomyAndConstruction) {
  run({
      {"lower-case name with blanks", "unitname=  abc  ;",
       [](const UnitDef& u) {
         EXPECT_EQ(u.unit_name, "ABC");
         EXPECT_EQ(u.object_name, "ABC");
       }},
      {"later UnitName wins", "UnitName=first;UNITNAME=second;", [](const UnitDef& u) { EXPECT_EQ(u.unit_name, "SECOND"); }},
      {"objectname keeps its case", "UnitName=abc;objectname=MixedCase;",
       [](const UnitDef& u) { EXPECT_EQ(u.object_name, "MixedCase"); }},
      {"blank objectname", "UnitName=abc;objectname= ;", [](const UnitDef& u) { EXPECT_EQ(u.object_name, "ABC"); }},
      {"defaults", "UnitName=abc;",
       [](const UnitDef& u) {
         EXPECT_EQ(u.build_time, 1.0);
         EXPECT_EQ(u.build_distance, 64.0);
         EXPECT_EQ(u.build_heading, std::nullopt);
         EXPECT_FALSE(u.builder);
         EXPECT_EQ(u.unit_number, 0u);
         EXPECT_TRUE(u.build_options.empty());
         EXPECT_TRUE(u.build_options_extra.empty());
       }},
      {"buildtime 0", "UnitName=a;buildtime=0;", [](const UnitDef& u) { EXPECT_EQ(u.build_time, 1.0); }},
      {"buildtime 0.25", "UnitName=a;buildtime=0.25;", [](const UnitDef& u) { EXPECT_EQ(u.build_time, 1.0); }},
      {"buildtime word", "UnitName=a;buildtime=slow;", [](const UnitDef& u) { EXPECT_EQ(u.build_time, 1.0); }},
      {"buildtime with letters", "UnitName=a;buildtime=2.5s;", [](const UnitDef& u) { EXPECT_EQ(u.build_time, 2.5); }},
      {"Builder 2", "UnitName=a;Builder=2;", [](const UnitDef& u) { EXPECT_TRUE(u.builder); }},
      {"Builder 0.5", "UnitName=a;Builder=0.5;", [](const UnitDef& u) { EXPECT_FALSE(u.builder); }},
      {"Builder word", "UnitName=a;Builder=yes;", [](const UnitDef& u) { EXPECT_FALSE(u.builder); }},
      {"UnitNumber negative", "UnitName=a;UnitNumber=-4;", [](const UnitDef& u) { EXPECT_EQ(u.unit_number, 0u); }},
      {"UnitNumber 12.7", "UnitName=a;UnitNumber=12.7;", [](const UnitDef& u) { EXPECT_EQ(u.unit_number, 12u); }},
      {"UnitNumber huge", "UnitName=a;UnitNumber=99999999999;",
       [](const UnitDef& u) { EXPECT_EQ(u.unit_number, 4294967295u); }},
      {"builddistance 0", "UnitName=a;builddistance=0;", [](const UnitDef& u) { EXPECT_EQ(u.build_distance, 0.0); }},
      {"buildheading 0", "UnitName=a;buildheading=0;", [](const UnitDef& u) { EXPECT_EQ(u.build_heading, 0.0); }},
      {"buildheading word", "UnitName=a;buildheading=north;",
       [](const UnitDef& u) { EXPECT_EQ(u.build_heading, std::nullopt); }},
      {"buildheading beyond a double", "UnitName=a;buildheading=" + std::string(400, '9') + ";",
       [](const UnitDef& u) { EXPECT_EQ(u.build_heading, std::nullopt); }},
      {"side trimmed and upper", "UnitName=a;side=  arm ;", [](const UnitDef& u) { EXPECT_EQ(u.side, "ARM"); }},
      {"texts", "UnitName=a;tedclass=tank;upgradesto=abc2;yardmap= oo oo ;corpse=Dead;",
       [](const UnitDef& u) {
         EXPECT_EQ(u.ted_class, "TANK");
         EXPECT_EQ(u.upgrades_to, "ABC2");
         EXPECT_EQ(u.yard_map, "oo oo");
         EXPECT_EQ(u.corpse, "Dead");
       }},
  });
}

TEST(UnitDef, MovementAndFootprint) {
  const auto clean = [](std::uint32_t x) {
    return [x](const UnitDef& u) {
      EXPECT_EQ(u.footprint_x, x);
      EXPECT_FALSE(u.malformed);
    };
  };
  run({
      {"FootprintX absent", "UnitName=a;", clean(1)},
      {"FootprintX 0", "UnitName=a;FootprintX=0;",
       [](const UnitDef& u) {
         EXPECT_EQ(u.footprint_x, 1u);
         EXPECT_TRUE(u.malformed);
       }},
      {"FootprintZ negative", "UnitName=a;FootprintZ=-3;",
       [](const UnitDef& u) {
         EXPECT_EQ(u.footprint_z, 1u);
         EXPECT_TRUE(u.malformed);
       }},
      {"FootprintX unreadable", "UnitName=a;FootprintX=wide;", clean(1)},
      {"FootprintX 256", "UnitName=a;FootprintX=256;", clean(256)},
      {"FootprintX 300", "UnitName=a;FootprintX=300;", clean(256),
       {"zarn_data: [UNITINFO] FootprintX=300 exceeds the 256-cell footprint limit; clamped"}},
      {"footprintz 2.9", "UnitName=a;footprintz=2.9;", [](const UnitDef& u) { EXPECT_EQ(u.footprint_z, 2u); }},
      {"BMcode decides without CanMove", "UnitName=a;BMcode=1;", [](const UnitDef& u) { EXPECT_TRUE(u.can_move); }},
      {"CanMove 0 beats BMcode", "UnitName=a;CanMove=0;BMcode=1;", [](const UnitDef& u) { EXPECT_FALSE(u.can_move); }},
      {"unusable acceleration", "UnitName=a;maxvelocity=2;acceleration=0;",
       [](const UnitDef& u) {
         EXPECT_TRUE(u.no_acceleration);
         EXPECT_TRUE(u.malformed);
       }},
      {"unreadable acceleration", "UnitName=a;maxvelocity=2;acceleration=fast;",
       [](const UnitDef& u) { EXPECT_TRUE(u.no_acceleration); }},
      {"aircraft need no acceleration", "UnitName=a;maxvelocity=2;acceleration=0;CanFly=1;",
       [](const UnitDef& u) {
         EXPECT_FALSE(u.no_acceleration);
         EXPECT_FALSE(u.malformed);
       }},
      {"no acceleration key", "UnitName=a;maxvelocity=2;",
       [](const UnitDef& u) {
         EXPECT_FALSE(u.no_acceleration);
         EXPECT_EQ(u.acceleration, 0.0);
       }},
      {"no speed", "UnitName=a;maxvelocity=0;acceleration=0;", [](const UnitDef& u) { EXPECT_FALSE(u.no_acceleration); }},
      {"unreadable speed", "UnitName=a;maxvelocity=x;acceleration=0;",
       [](const UnitDef& u) { EXPECT_FALSE(u.no_acceleration); }},
      {"aircraft cruise", "UnitName=a;CanFly=1;", [](const UnitDef& u) { EXPECT_EQ(u.cruise_alt, 100.0); }},
      {"ground cruise", "UnitName=a;", [](const UnitDef& u) { EXPECT_EQ(u.cruise_alt, 0.0); }},
      {"aircraft cruise 0", "UnitName=a;CanFly=1;cruisealt=0;", [](const UnitDef& u) { EXPECT_EQ(u.cruise_alt, 0.0); }},
      {"movement defaults", "UnitName=a;movementclass=tankbh3;",
       [](const UnitDef& u) {
         EXPECT_EQ(u.max_slope, 255.0);
         EXPECT_EQ(u.min_water_depth, -10000.0);
         EXPECT_EQ(u.maneuver_leash_length, 640.0);
         EXPECT_EQ(u.steering_mode, 1u);
         EXPECT_EQ(u.bank_scale, 1.0);
         EXPECT_EQ(u.movement_class, "TANKBH3");
       }},
  });
}

TEST(UnitDef, CombatWeaponsAndSensors) {
  run({
      {"slots are independent", "UnitName=a;Weapon1= ;Weapon2=heavy_gun;weapon3=laser;Weapon9=extra;",
       [](const UnitDef& u) {
         EXPECT_EQ(u.weapons[0], std::nullopt);
         EXPECT_EQ(u.weapons[1], "HEAVY_GUN");
         EXPECT_EQ(u.weapons[2], "LASER");
         for (std::size_t i = 3; i < u.weapons.size(); ++i) EXPECT_EQ(u.weapons[i], std::nullopt);
       }},
      {"older slot key wins", "UnitName=a;wsec_badTargetCategory=Air;BadTargetCategory2=Ship;",
       [](const UnitDef& u) { EXPECT_EQ(u.bad_target_categories[1], "Air"); }},
      {"blank older slot key", "UnitName=a;wsec_badTargetCategory= ;BadTargetCategory2=Ship;",
       [](const UnitDef& u) { EXPECT_EQ(u.bad_target_categories[1], "Ship"); }},
      {"slot 3 second older key", "UnitName=a;wthi_badTargetCategory=Vtol;BadTargetCategory3=Ship;",
       [](const UnitDef& u) { EXPECT_EQ(u.bad_target_categories[2], "Vtol"); }},
      {"slot 3 numbered key", "UnitName=a;BadTargetCategory3=Ship;",
       [](const UnitDef& u) { EXPECT_EQ(u.bad_target_categories[2], "Ship"); }},
      {"slot 4 numbered only", "UnitName=a;wpri_badTargetCategory=A;BadTargetCategory4=Kbot;",
       [](const UnitDef& u) {
         EXPECT_EQ(u.bad_target_categories[0], "A");
         EXPECT_EQ(u.bad_target_categories[3], "Kbot");
       }},
      {"slot 5 absent lists", "UnitName=a;OnlyTargetCategory5= ;OnlyTargetCategory6=Surface ship;",
       [](const UnitDef& u) {
         EXPECT_EQ(u.bad_target_categories[4], "");
         EXPECT_EQ(u.only_target_categories[4], std::nullopt);
         EXPECT_EQ(u.only_target_categories[5], "Surface ship");
       }},
      {"maxdamage 0", "UnitName=a;maxdamage=0;", [](const UnitDef& u) { EXPECT_EQ(u.max_damage, 1.0); }},
      {"maxdamage 0.5", "UnitName=a;maxdamage=0.5;", [](const UnitDef& u) { EXPECT_EQ(u.max_damage, 1.0); }},
      {"radarstealthfield negative", "UnitName=a;radarstealthfield=-5;remoteviewradius=-1;",
       [](const UnitDef& u) {
         EXPECT_EQ(u.radar_stealth_field, 0.0);
         EXPECT_EQ(u.remote_view_radius, 0.0);
       }},
      {"init_cloaked decides alone", "UnitName=a;init_cloaked=0;InitCloaked=1;",
       [](const UnitDef& u) { EXPECT_FALSE(u.init_cloaked); }},
      {"InitCloaked when init_cloaked absent", "UnitName=a;InitCloaked=1;",
       [](const UnitDef& u) { EXPECT_TRUE(u.init_cloaked); }},
      {"combat defaults", "UnitName=a;explodeas=big_blast;",
       [](const UnitDef& u) {
         EXPECT_EQ(u.self_destruct_countdown, 5.0);
         EXPECT_EQ(u.damage_modifier, 1.0);
         EXPECT_EQ(u.explode_as, "BIG_BLAST");
       }},
  });
}

TEST(UnitDef, AbilitiesAndExtensionKeys) {
  run({
      {"no orders granted", "UnitName=a;",
       [](const UnitDef& u) {
         EXPECT_FALSE(u.can_attack || u.can_guard || u.can_patrol || u.can_stop || u.can_reclamate ||
                      u.can_capture || u.can_resurrect || u.can_dgun || u.can_load || u.is_air_base ||
                      u.on_offable || u.activate_when_built);
         EXPECT_EQ(u.standing_fire_order, 2u);
         EXPECT_EQ(u.standing_move_order, 1u);
         EXPECT_EQ(u.transport_capacity, 0u);
         EXPECT_EQ(u.transport_class, 1u);
         EXPECT_EQ(u.teleport, std::nullopt);
         EXPECT_EQ(u.adjacency_beam, std::nullopt);
         EXPECT_EQ(u.toggle, std::nullopt);
         EXPECT_EQ(u.shield, std::nullopt);
         EXPECT_TRUE(u.sfx_effects.empty());
       }},
      {"standing orders clamped", "UnitName=a;StandingFireOrder=5;StandingMoveOrder=-1;",
       [](const UnitDef& u) {
         EXPECT_EQ(u.standing_fire_order, 2u);
         EXPECT_EQ(u.standing_move_order, 0u);
       }},
      {"TransportMaxUnits first", "UnitName=a;TransportMaxUnits=4;TransportCapacity=9;",
       [](const UnitDef& u) { EXPECT_EQ(u.transport_capacity, 4u); }},
      {"TransportMaxUnits 0", "UnitName=a;TransportMaxUnits=0;TransportCapacity=9;",
       [](const UnitDef& u) { EXPECT_EQ(u.transport_capacity, 9u); }},
      {"TransportCapacity alone", "UnitName=a;TransportCapacity=9;", [](const UnitDef& u) { EXPECT_EQ(u.transport_capacity, 9u); }},
      {"TransportMaxUnits negative", "UnitName=a;TransportMaxUnits=-2;",
       [](const UnitDef& u) { EXPECT_EQ(u.transport_capacity, 0u); }},
      {"TransportClass 0", "UnitName=a;TransportClass=0;", [](const UnitDef& u) { EXPECT_EQ(u.transport_class, 1u); }},
      {"TransportClass 300", "UnitName=a;TransportClass=300;", [](const UnitDef& u) { EXPECT_EQ(u.transport_class, 255u); }},
      {"teleport defaults", "UnitName=a;CanTeleport=1;",
       [](const UnitDef& u) {
         ASSERT_TRUE(u.teleport.has_value());
         EXPECT_EQ(u.teleport->energy, (teleport::Pair{0, 0}));
         EXPECT_EQ(u.teleport->time, (teleport::Pair{1, 0}));
       }},
      {"teleport off", "UnitName=a;CanTeleport=0;TeleportEnergy=5 5;TeleportTime=3;",
       [](const UnitDef& u) { EXPECT_EQ(u.teleport, std::nullopt); }},
      {"beam colour unreadable", "UnitName=a;adjacencybeamcolor=red;AdjacencyBeamThickness=3;",
       [](const UnitDef& u) { EXPECT_EQ(u.adjacency_beam, std::nullopt); }},
      {"beam thickness 0", "UnitName=a;adjacencybeamcolor=1 0.5 0;AdjacencyBeamThickness=0;",
       [](const UnitDef& u) { EXPECT_EQ(u.adjacency_beam, (AdjacencyBeam{{1.0f, 0.5f, 0.0f}, 2.5f})); }},
      {"beam thickness 100", "UnitName=a;adjacencybeamcolor=1 0.5 0;AdjacencyBeamThickness=100;",
       [](const UnitDef& u) { EXPECT_EQ(u.adjacency_beam, (AdjacencyBeam{{1.0f, 0.5f, 0.0f}, 64.0f})); }},
      {"sfxeffects", "UnitName=a;sfxeffects=,spark_fx, smoke\t;",
       [](const UnitDef& u) { EXPECT_EQ(u.sfx_effects, (std::vector<std::string>{"SPARK_FX", "SMOKE"})); }},
      {"regenaurarate negative", "UnitName=a;regenaurarate=-3;regenauraradius=40;",
       [](const UnitDef& u) {
         EXPECT_EQ(u.regen_aura_rate, 0.0);
         EXPECT_EQ(u.regen_aura_radius, 40.0);
       }},
      {"extension records are read",
       "UnitName=a;ShieldRadius=120;transportslots=back:2;AdjacencySize=3;\n"
       "[toggle]{Weapon1=none;}\n[drones]{unit=drone;}\n[Enhancements]{[armor]{name=Armor;}}\n"
       "[adjacency]{[b]{affects=metalmake;add=0.1;}}",
       [](const UnitDef& u) {
         ASSERT_TRUE(u.shield.has_value());
         EXPECT_EQ(u.shield->radius, 120.0);
         EXPECT_EQ(u.transport_slots, (std::vector<transport::TransportSlotDef>{{"back", 2}}));
         ASSERT_TRUE(u.toggle.has_value());
         EXPECT_EQ(u.toggle->weapons[0], "");
         ASSERT_EQ(u.drones.size(), 1u);
         EXPECT_EQ(u.drones[0].unit, "DRONE");
         ASSERT_EQ(u.enhancements.size(), 1u);
         EXPECT_EQ(u.enhancements[0].name, "Armor");
         ASSERT_EQ(u.adjacency.size(), 1u);
         EXPECT_EQ(u.adjacency[0].affect, adjacency::AdjacencyAffect::MetalMake);
         EXPECT_EQ(u.adjacency_size, 3u);
       }},
  });
}

std::string exits_of(int count) {
  std::string body = "UnitName=Big;\n[exits]{";
  for (int i = 0; i < count; ++i) {
    body += "[e" + std::to_string(i) + "]{x=" + std::to_string(i) + ";}";
  }
  return body + "}";
}

TEST(UnitDef, ExitsAndRamps) {
  run({
      {"no exits", "UnitName=a;", [](const UnitDef& u) { EXPECT_TRUE(u.exits.empty()); }},
      {"16 exits", exits_of(16), [](const UnitDef& u) { EXPECT_EQ(u.exits.size(), 16u); }},
      {"17 exits", exits_of(17),
       [](const UnitDef& u) {
         ASSERT_EQ(u.exits.size(), 16u);
         EXPECT_EQ(u.exits.back().x, 15.0);
       },
       {"zarn_data::unit: Big: more than 16 ways out; the rest are left out"}},
      {"second exits section ignored", "UnitName=a;[EXITS]{[a]{x=1;}}[exits]{[b]{x=2;}[c]{x=3;}}",
       [](const UnitDef& u) { EXPECT_EQ(u.exits, (std::vector<ExitDef>{{.x = 1}})); }},
  });

  struct RampCase {
    const char* body;
    ExitDef expected;
  };
  const RampCase ramps[] = {
      {"ramp=30;", {.ramp_min = 30, .ramp_max = 30}},
      {"ramp=-5;", {}},
      {"ramp=40 10;", {.ramp_min = 40, .ramp_max = 40}},
      {"ramp=steep, 20;", {.ramp_min = 20, .ramp_max = 20}},
      {"ramp=10,30,50;", {.ramp_min = 10, .ramp_max = 30}},
      {"ramp=1e1 inf 15;", {.ramp_min = 10, .ramp_max = 15}},
      {"", {}},
      {"x=5abc;z=-2;heading=16384;", {.x = 5, .z = -2, .heading = 16384}},
  };
  for (const auto& c : ramps) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(ExitDef::from_tdf(test::section_of(std::string("[e]{") + c.body + "}")), c.expected);
  }
}

TEST(UnitDef, CategoriesAndScriptPaths) {
  const UnitDef unit = read_unit("UnitName=ABC;category=Ground\tTANK   Weapon;");
  for (const char* token : {"ground", "TANK", "weapon"}) {
    SCOPED_TRACE(token);
    EXPECT_TRUE(unit.has_category(token));
  }
  for (const char* token : {"tan", "", "ground tank", " tank"}) {
    SCOPED_TRACE(token);
    EXPECT_FALSE(unit.has_category(token));
  }

  EXPECT_EQ(read_unit("UnitName=ABC;objectname=abc;").script_paths(), (std::vector<std::string>{"scripts/abc.cob"}));
  EXPECT_EQ(read_unit("UnitName=ABC;objectname=ABCX;").script_paths(),
            (std::vector<std::string>{"scripts/abc.cob", "scripts/abcx.cob"}));
  EXPECT_EQ(read_unit("UnitName=ABC;objectname=sub\\Abc;").script_paths(),
            (std::vector<std::string>{"scripts/abc.cob", "scripts/sub/abc.cob"}));
}

}  // namespace
}  // namespace zarn_data::unit
