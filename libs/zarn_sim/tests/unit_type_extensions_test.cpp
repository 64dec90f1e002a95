// Drones, factory exits, adjacency rules and enhancements, compiled with their unit types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn_formats/testing/model3do_writer.hpp"
#include "zarn_sim/testing/unit_data.hpp"
#include "zarn_sim/unit_types.hpp"

namespace zarn_sim::defs {
namespace {

using zarn_data::adjacency::AdjacencyAffect;
using zarn_sim::testing::UnitData;

constexpr std::int64_t kOne = 65536;

TEST(UnitTypeExtensionsTest, DroneKinds) {
  UnitData data;
  data.unit("unitname=fly; buildtime=900; buildcostmetal=40; buildcostenergy=700;");
  data.unit("unitname=carrier; objectname=carrier; workertime=300; [drones]{"
            "[a]{unit=fly; rebuildtime=2; leash=100; piece=PAD2; Count=3;}"
            "[b]{unit=fly; rebuildcostmetal=5; piece=nowhere;}"
            "[c]{unit=CARRIER;}[d]{unit=nobody;}[e]{unit=fly; piece=;}}");
  data.unit("unitname=idle; [drones]{[a]{unit=fly; Count=200;}}");
  data.file("objects3d/carrier.3do", zarn_formats::testing::write_3do({{.name = "pad1"}, {.name = "pad2"}}));
  const UnitTypes types = data.compile();

  const auto& drones = types.types[1].drones;
  ASSERT_EQ(drones.size(), 3u);  // its own type and an unknown unit are left out
  EXPECT_EQ(drones[0], (DroneKind{1, 0, Fx::from_int(60), Fx::from_int(40), Fx::from_int(700), Fx::from_int(100), 3}));
  EXPECT_EQ(drones[1].build_work, Fx::from_int(90));  // 900 / 300 seconds
  EXPECT_EQ(drones[1].metal_cost, Fx::from_int(5));
  EXPECT_EQ(drones[1].leash, Fx::from_int(512));
  EXPECT_EQ(drones[1].piece, std::nullopt);
  EXPECT_EQ(drones[2].piece, std::nullopt);

  const auto& idle = types.types[2].drones;
  ASSERT_EQ(idle.size(), 1u);
  EXPECT_EQ(idle[0].build_work, Fx::from_int(900));  // 30 seconds without build power
  EXPECT_EQ(idle[0].count, 64u);
}

TEST(UnitTypeExtensionsTest, Exits) {
  UnitData data;
  data.unit("unitname=plant; workertime=1; [exits]{[a]{ramp=40 20; heading=180; x=12.5; z=-8;}"
            "[b]{ramp=5; heading=90;}[c]{ramp=-3, 7; heading=-90; x=5000000;}}",
            {"plant"});
  const UnitTypes types = data.compile();
  const auto& exits = types.types[0].exits;
  ASSERT_EQ(exits.size(), 3u);
  EXPECT_EQ(exits[0], (Exit{Fx::from_int(40), Fx::from_int(40), {Fx::from_raw(12 * kOne + kOne / 2), Fx(), Fx::from_int(-8)}, -32768}));
  EXPECT_EQ(exits[1], (Exit{Fx::from_int(5), Fx::from_int(5), {}, 16384}));
  EXPECT_EQ(exits[2], (Exit{Fx(), Fx::from_int(7), {Fx::from_int(1000000), Fx(), Fx()}, -16384}));
}

TEST(UnitTypeExtensionsTest, AdjacencyRules) {
  UnitData data;
  data.unit("unitname=a; category=ENERGY CORE;");
  data.unit("unitname=b; category=TANK; [adjacency]{"
            "[tiny]{affects=buildmetal; add=0.000001;}"
            "[small]{affects=buildmetal; add=0.00001; category=energy; Size=2;}"
            "[odd]{affects=armour; add=0.5;}"
            "[mixed]{affects= ReloadTime ; add=-0.25; category=core unknown;}"
            "[any]{affects=metalmake; add=0.25;}}");
  const UnitTypes types = data.compile();
  const auto& rules = types.types[1].adjacency;
  ASSERT_EQ(rules.size(), 3u);
  TokenSet energy;
  energy.insert(0);
  EXPECT_EQ(rules[0], (AdjacencyRule{energy, Fx::from_raw(1), 2, AdjacencyAffect::BuildMetal}));
  EXPECT_EQ(rules[1], (AdjacencyRule{std::nullopt, Fx::from_raw(-kOne / 4), 0, AdjacencyAffect::ReloadTime}));
  EXPECT_EQ(rules[2], (AdjacencyRule{TokenSet(), Fx::from_raw(kOne / 4), 0, AdjacencyAffect::MetalMake}));
  EXPECT_TRUE(types.any_adjacency);
}

TEST(UnitTypeExtensionsTest, Enhancements) {
  UnitData data;
  data.weapons("[DGUN]{}[NUKE]{stockpile=1;}");
  data.unit("unitname=wall;").unit("unitname=fly;");
  data.unit("unitname=com; objectname=com; [Enhancements]{"
            "[a]{name=Armour; slot=Body; buildtime=0.2; maxdamage=500; cloakcost=50; cloakcostmoving=20;"
            " mincloakdistance=0; weapon1=dgun; weapon2=bogus; workertime=60; energyuse=3;}"
            "[b]{name=Silo; slot=BODY; prerequisite=armour; weapon3=nuke; buildoptions=wall nobody wall;"
            " buildtime=10; CanTeleport=1; TeleportEnergy=100 2; TeleportTime=2 0.5; radardistancejam=20000000;}"
            "[c]{name=Eye; slot=Head; prerequisite=nothing; remoteviewradius=800; remoteviewenergy=60;"
            " regenauraradius=100; regenaurarate=5; Stealth=1; [drones]{[d]{unit=fly; piece=BAY;}}}"
            "[d]{name=Plain;}}");
  data.file("objects3d/com.3do", zarn_formats::testing::write_3do({{.name = "base"}, {.name = "bay"}}));
  const UnitTypes types = data.compile();
  const UnitType& com = types.types[2];
  EXPECT_EQ(com.enhancement_groups, (std::vector<std::string>{"Body", "Head", ""}));
  ASSERT_EQ(com.enhancements.size(), 4u);

  const Enhancement& armour = com.enhancements[0];
  EXPECT_EQ(armour.group, 0);
  EXPECT_EQ(armour.build_cost, static_cast<std::uint64_t>(30 * kOne));  // as if it took 1 second
  EXPECT_EQ(armour.cloak, (Cloak{Fx::from_int(50), Fx::from_int(50), Fx::from_int(8)}));
  EXPECT_EQ(armour.weapons, (WeaponSlots{0, std::nullopt}));
  EXPECT_FALSE(armour.stockpile);
  EXPECT_EQ(armour.extra_health, Fx::from_int(500));
  EXPECT_EQ(armour.extra_work_rate, Fx::from_int(60));
  EXPECT_EQ(armour.extra_work_per_tick, Fx::from_int(2));
  EXPECT_EQ(armour.energy_use, Fx::from_real(0.1));
  EXPECT_EQ(armour.needs, std::nullopt);

  const Enhancement& silo = com.enhancements[1];
  EXPECT_EQ(silo.group, 0);
  EXPECT_EQ(silo.needs, std::optional<std::uint16_t>(0));
  EXPECT_TRUE(silo.stockpile);
  EXPECT_EQ(silo.builds, (std::vector<std::uint64_t>{0, 0}));
  EXPECT_EQ(silo.build_cost, static_cast<std::uint64_t>(300 * kOne));
  EXPECT_EQ(silo.teleport,
            (sim::teleport::Teleport{Fx::from_int(100), Fx::from_int(2), Fx::from_int(60), Fx::from_int(15)}));
  EXPECT_EQ(silo.jam_ranges, (SenseRanges{1000000, 0}));

  const Enhancement& eye = com.enhancements[2];
  EXPECT_EQ(eye.group, 1);
  EXPECT_EQ(eye.needs, std::nullopt);  // names no enhancement
  EXPECT_EQ(eye.remote_view, (RemoteView{Fx::from_int(800), Fx::from_int(2)}));
  EXPECT_EQ(eye.regen_aura, (RegenAura{Fx::from_int(100), Fx::from_int(5), Fx()}));
  EXPECT_TRUE(eye.stealth);
  ASSERT_EQ(eye.drones.size(), 1u);
  EXPECT_EQ(eye.drones[0].unit_type, 1u);
  EXPECT_EQ(eye.drones[0].piece, std::optional<std::uint64_t>(1));  // the carrier's model

  EXPECT_EQ(com.enhancements[3].group, 2);
  EXPECT_EQ(com.enhancements[3].cloak, std::nullopt);
  EXPECT_TRUE(types.any_drones && types.any_regen_aura);
}

}  // namespace
}  // namespace zarn_sim::defs
