#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support.hpp"
#include "zarn_data/adjacency.hpp"
#include "zarn_data/drones.hpp"
#include "zarn_data/enhancement.hpp"
#include "zarn_data/shield.hpp"
#include "zarn_data/teleport.hpp"
#include "zarn_data/toggle.hpp"
#include "zarn_data/transport.hpp"

namespace zarn_data {
namespace {

using test::section_of;
using test::Warnings;

TEST(ToggleDef, ReadsTheFirstToggleSection) {
  struct Row {
    const char* name;
    std::string unit;
    std::optional<toggle::ToggleDef> expected;
    Warnings warnings = {};
  };
  const auto slots = [](std::initializer_list<std::pair<int, std::string>> entries) {
    toggle::ToggleDef def;
    for (const auto& [slot, weapon] : entries) def.weapons[static_cast<std::size_t>(slot - 1)] = weapon;
    return def;
  };
  auto named = slots({{2, "HEAVY_GUN"}});
  named.name = "Siege Mode";
  named.description = "Long range";
  const Row rows[] = {
      {"no toggle", "[u]{UnitName=Tank;}", std::nullopt},
      {"only a name", "[u]{UnitName=Tank;[toggle]{Name=Siege;Weapon9=gun;}}", std::nullopt,
       {"zarn_data::toggle: Tank: its [TOGGLE] changes no weapon slot; left out"}},
      {"no unit name", "[u]{[TOGGLE]{}}", std::nullopt,
       {"zarn_data::toggle: ?: its [TOGGLE] changes no weapon slot; left out"}},
      {"none and blanks", "[u]{[toggle]{Weapon3=NoNe;weapon4=   ;}}", slots({{3, ""}, {4, ""}})},
      {"a weapon", "[u]{[Toggle]{Weapon2= heavy_gun ;Name= Siege Mode ;Description=Long range;}}", named},
      {"first of two", "[u]{[toggle]{Weapon1=a;}[TOGGLE]{Weapon1=b;}}", slots({{1, "A"}})},
      {"blank name", "[u]{[toggle]{Name= ;Weapon8=x;}}", slots({{8, "X"}})},
  };
  zarn_base::testing::LogCapture capture;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    capture.clear();
    EXPECT_EQ(toggle::ToggleDef::of_unit(section_of(row.unit)), row.expected);
    EXPECT_EQ(test::warnings(capture), row.warnings);
  }
}

std::string enhancements_of(int count) {
  std::string text = "[u]{UnitName=Com;[Enhancements]{";
  for (int i = 0; i < count; ++i) text += "[e" + std::to_string(i) + "]{}";
  return text + "}}";
}

TEST(EnhancementDef, ReadsEnhancementsWithTheirLimits) {
  zarn_base::testing::LogCapture capture;
  const auto twice = enhancement::EnhancementDef::of_unit(
      section_of("[u]{UnitName=Com;[enhancements]{[Armor]{name=First;}[ ]{}[ARMOR]{name=Second;}}}"));
  ASSERT_EQ(twice.size(), 1u);
  EXPECT_EQ(twice[0].id, "Armor");
  EXPECT_EQ(twice[0].name, "First");
  EXPECT_EQ(test::warnings(capture),
            Warnings{"zarn_data::enhancement: Com: enhancement ARMOR given twice; the first is kept"});

  capture.clear();
  const auto seventy = enhancement::EnhancementDef::of_unit(section_of(enhancements_of(70)));
  EXPECT_EQ(seventy.size(), 64u);
  EXPECT_EQ(seventy.back().id, "e63");
  EXPECT_EQ(test::warnings(capture),
            Warnings{"zarn_data::enhancement: Com: more than 64 enhancements; the rest are left out"});

  capture.clear();
  EXPECT_EQ(enhancement::EnhancementDef::of_unit(section_of(enhancements_of(64))).size(), 64u);
  EXPECT_TRUE(test::warnings(capture).empty());
}

TEST(EnhancementDef, ReadsOneEnhancement) {
  const auto e = enhancement::EnhancementDef::from_tdf(section_of(
      "[ Jump ]{buildtime=0.5;buildcostmetal=-20;buildoptions=armfav, armpw\tarmflash;Weapon2=  ;Weapon1=dgun;"
      "sightdistance=-1;Stealth=1;ShieldHealth=50;CanTeleport=1;TeleportEnergy=500 2.5;[drones]{unit=fly;}}"));
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->id, "Jump");
  EXPECT_EQ(e->build_time, 1.0);
  EXPECT_EQ(e->build_cost_metal, 0.0);
  EXPECT_EQ(e->sight_distance, 0.0);
  EXPECT_TRUE(e->stealth);
  EXPECT_EQ(e->build_options, (std::vector<std::string>{"ARMFAV", "ARMPW", "ARMFLASH"}));
  EXPECT_EQ(e->weapons[0], "DGUN");
  EXPECT_EQ(e->weapons[1], std::nullopt);
  ASSERT_TRUE(e->shield.has_value());
  EXPECT_EQ(e->shield->health, 50.0);
  EXPECT_EQ(e->teleport, (teleport::Teleport{.energy = {500, 2.5}, .time = {1, 0}}));
  ASSERT_EQ(e->drones.size(), 1u);
  EXPECT_EQ(enhancement::EnhancementDef::from_tdf(section_of("[x]{}"))->build_time, 1.0);
  EXPECT_EQ(enhancement::EnhancementDef::from_tdf(section_of("[  ]{name=x;}")), std::nullopt);
}

TEST(TeleportPair, ReadsTwoNumbers) {
  struct Case {
    const char* value;
    std::optional<teleport::Pair> expected;
  };
  const Case cases[] = {
      {"500 2.5", teleport::Pair{500, 2.5}}, {",,300", teleport::Pair{300, 0}}, {"-5 x", teleport::Pair{0, 0}},
      {"", teleport::Pair{0, 0}},            {"1e1,inf,7", teleport::Pair{10, 0}}, {"7abc 3", teleport::Pair{0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(teleport::pair(section_of(std::string("[u]{k=") + c.value + ";}"), "K"), c.expected);
  }
  EXPECT_EQ(teleport::pair(section_of("[u]{}"), "k"), std::nullopt);
  EXPECT_EQ(teleport::of(section_of("[u]{CanTeleport=0;TeleportEnergy=5;TeleportTime=5;}")), std::nullopt);
  EXPECT_EQ(teleport::of(section_of("[u]{CanTeleport=1;TeleportEnergy=500 2.5;}")),
            (teleport::Teleport{.energy = {500, 2.5}, .time = {1, 0}}));
}

TEST(ShieldDef, ExistsWithAnyOfItsKeys) {
  EXPECT_EQ(shield::ShieldDef::of(section_of("[u]{ShieldRadius=120;}")),
            (shield::ShieldDef{.health = 0, .regen = 0, .regen_delay = 1, .recharge_time = 10, .radius = 120,
                               .height = 0, .energy_use = 0}));
  EXPECT_EQ(shield::ShieldDef::of(section_of("[u]{UnitName=x;}")), std::nullopt);
  const auto odd = shield::ShieldDef::of(section_of(
      "[u]{shieldhealth=-5;shieldregendelay=word;shieldrechargetime=" + std::string(400, '9') + ";}"));
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(odd->health, 0.0);
  EXPECT_EQ(odd->regen_delay, 1.0);
  EXPECT_EQ(odd->recharge_time, 10.0);
}

TEST(DroneDef, ReadsKindsWithTheirLimits) {
  const auto one = drones::DroneDef::from_tdf(section_of("[d]{unit= fly ;rebuildtime=-3;leash=300;piece=Pad1;}"));
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one, (drones::DroneDef{.unit = "FLY", .count = 1, .rebuild_time = std::nullopt,
                                     .rebuild_cost_metal = std::nullopt, .rebuild_cost_energy = std::nullopt,
                                     .piece = "Pad1", .leash = 300}));
  EXPECT_EQ(drones::DroneDef::from_tdf(section_of("[d]{unit=a;Count=100;}"))->count, 64u);
  EXPECT_EQ(drones::DroneDef::from_tdf(section_of("[d]{unit=a;Count=-1;}"))->count, 0u);
  EXPECT_EQ(drones::DroneDef::from_tdf(section_of("[d]{unit= ;}")), std::nullopt);

  // The "drones" section's own kind, then 20 children: 21 read, 16 kept, count 0 dropped after.
  std::string text = "[u]{UnitName=Carrier;[DRONES]{unit=direct;";
  for (int i = 0; i < 20; ++i) {
    text += "[k" + std::to_string(i) + "]{unit=k" + std::to_string(i) + ";" + (i % 5 == 0 ? "Count=0;" : "") + "}";
  }
  text += "}[drones]{unit=ignored;}}";
  zarn_base::testing::LogCapture capture;
  const auto kinds = drones::DroneDef::of(section_of(text));
  EXPECT_EQ(test::warnings(capture),
            Warnings{"zarn_data::drones: Carrier: more than 16 kinds of drones; the rest are left out"});
  std::vector<std::string> units;
  for (const auto& kind : kinds) units.push_back(kind.unit);
  EXPECT_EQ(units, (std::vector<std::string>{"DIRECT", "K1", "K2", "K3", "K4", "K6", "K7", "K8", "K9", "K11",
                                             "K12", "K13", "K14"}));
}

TEST(AdjacencyDef, ReadsBonuses) {
  const auto bonus = adjacency::AdjacencyDef::from_tdf(
      section_of("[ b1 ]{affects= EnergyPerShot ;add=-0.25;Size=-4;category=  core   tank  ;}"));
  EXPECT_EQ(bonus, (adjacency::AdjacencyDef{.id = "b1", .affects = "EnergyPerShot",
                                            .affect = adjacency::AdjacencyAffect::EnergyPerShot, .add = -0.25,
                                            .size = 0, .category = "CORE TANK"}));
  const auto unknown = adjacency::AdjacencyDef::from_tdf(section_of("[x]{affects=armor;}"));
  EXPECT_EQ(unknown.affect, std::nullopt);
  EXPECT_EQ(unknown.affects, "armor");

  std::string text = "[u]{UnitName=Plant;[adjacency]{";
  for (int i = 0; i < 65; ++i) text += "[a" + std::to_string(i) + "]{}";
  text += "}}";
  zarn_base::testing::LogCapture capture;
  EXPECT_EQ(adjacency::AdjacencyDef::of_unit(section_of(text)).size(), 64u);
  EXPECT_EQ(test::warnings(capture),
            Warnings{"zarn_data::adjacency: Plant: more than 64 adjacency bonuses; the rest are left out"});
}

TEST(TransportSlotDef, ReadsSlots) {
  using transport::TransportSlotDef;
  EXPECT_EQ(TransportSlotDef::of_unit(section_of("[u]{transportslots=gunpoint1:2, gunpoint2, :3, back:0 top:999;}")),
            (std::vector<TransportSlotDef>{{"gunpoint1", 2}, {"gunpoint2", 1}, {"back", 1}, {"top", 255}}));
  EXPECT_EQ(TransportSlotDef::of_unit(section_of("[u]{transportslots=a:+3,b:x,c:-,d:99999999999999999999,e:4;}")),
            (std::vector<TransportSlotDef>{{"a", 3}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 4}}));
  EXPECT_TRUE(TransportSlotDef::of_unit(section_of("[u]{}")).empty());

  std::string many = "[u]{UnitName=Lifter;transportslots=";
  for (int i = 0; i < 66; ++i) many += "p" + std::to_string(i) + ":1 ";
  many += ";}";
  zarn_base::testing::LogCapture capture;
  EXPECT_EQ(TransportSlotDef::of_unit(section_of(many)).size(), 64u);
  EXPECT_EQ(test::warnings(capture),
            Warnings{"zarn_data::transport: Lifter: more than 64 transport slots; the rest are left out"});
}

}  // namespace
}  // namespace zarn_data
