#include "zarn_data/mission.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "zarn_base/testing/temp_dir.hpp"

namespace zarn_data::mission {
namespace {

using zarn_formats::tdf::parse;
using C = MissionCommand;

Mission mission_of(std::string_view header_body) {
  return Mission::from_ota("m.ota", parse("[GlobalHeader]\n{\n" + std::string(header_body) + "\n}\n"));
}

MissionSchema schema_of(std::string_view body) {
  const auto document = parse("[Schema 0]\n{\n" + std::string(body) + "\n}\n");
  return parse_schema(document.sections.at(0));
}

// The one unit of a schema whose script is `script`.
PlacedUnit unit_with_script(std::string_view script) {
  auto schema = schema_of("[units]{[unit0]{unitname=ARMCOM;initialmission=" + std::string(script) + ";}}");
  return schema.units.at(0);
}

TEST(Mission, WithoutHeaderOnlyTheNameIsSet) {
  const auto mission = Mission::from_ota("x.ota", parse("[Header]{missionname=X;killenemycommander=1;}"));
  EXPECT_EQ(mission, (Mission{.name = "x.ota", .line_of_sight = false, .mapping = false}));
}

TEST(Mission, ReadsGoalsAndSplitsThemIntoVictoryAndDefeat) {
  using G = Goal;
  struct Case {
    std::string_view header;
    std::vector<Goal> victory;
    std::vector<Goal> defeat;
  };
  const Case cases[] = {
      {"commanderkilled=1;destroyallunits=1;", {{G::DestroyAllUnits{}}}, {{G::CommanderKilled{}}}},
      {"killenemycommander=0;killallmobileunits= ;allunitskilled=00;", {}, {{G::AllUnitsKilled{}}}},
      {"KillEnemyCommander=1;killenemycommander=yes;", {{G::KillEnemyCommander{}}, {G::KillEnemyCommander{}}}, {}},
      {"killunittype=ARMCOM;", {{G::KillUnitType{"ARMCOM", 1}}}, {}},
      {"killunittype=ARMCOM, 3, 9;", {{G::KillUnitType{"ARMCOM", 3}}}, {}},
      {"killunittype=ARMCOM,0;", {{G::KillUnitType{"ARMCOM", 0}}}, {}},
      {"killunittype=ARMCOM,many;", {{G::KillUnitType{"ARMCOM", 1}}}, {}},
      {"unittypekilled=CORCOM,+2;", {}, {{G::UnitTypeKilled{"CORCOM", 2}}}},
      {"killalloftype=A;captureunittype=B;buildunittype=C;allunitskilledoftype=D;",
       {{G::KillAllOfType{"A"}}, {G::CaptureUnitType{"B"}}, {G::BuildUnitType{"C"}}},
       {{G::AllUnitsKilledOfType{"D"}}}},
      {"moveunittoradius=ANYTYPE, 100, 200, 50;", {{G::MoveUnitToRadius{std::nullopt, 100, 200, 50}}}, {}},
      {"moveunittoradius=ARMFLASH;", {{G::MoveUnitToRadius{"ARMFLASH", 0, 0, 16}}}, {}},
      {"moveunittoradius=ARMFLASH,1.5,abc,5;", {{G::MoveUnitToRadius{"ARMFLASH", 1.5f, 0, 16}}}, {}},
      {"victorytimerrunsout=90.5;deathtimerrunsout=soon;",
       {{G::VictoryTimerRunsOut{90.5f}}},
       {{G::DeathTimerRunsOut{0}}}},
      {"unittypepassesx=ARMFLASH, 500;", {{G::UnitTypePasses{"ARMFLASH", 500, Toward::West}}}, {}},
      {"anyunitpassesz=700;", {}, {{G::AnyUnitPasses{700, Toward::North}}}},
  };
  for (const auto& c : cases) {
    const auto mission = mission_of(c.header);
    EXPECT_EQ(mission.victory, c.victory) << c.header;
    EXPECT_EQ(mission.defeat, c.defeat) << c.header;
  }
}

TEST(Mission, ReadsStemsLimitsAndSwitches) {
  struct Case {
    std::string_view header;
    std::function<bool(const Mission&)> holds;
  };
  const Case cases[] = {
      {"", [](const Mission& m) { return m.line_of_sight && m.mapping && !m.max_units && m.brief.empty(); }},
      {"brief=Rez01.TXT;narration=rez01.wav;glamour=pic.PCX;glamoursound=s.wav;useonlyunits=rez01.tdf;",
       [](const Mission& m) {
         return m.brief == "Rez01" && m.narration == "rez01" && m.glamour == "pic" && m.glamour_sound == "s" &&
                m.use_only_units == "rez01";
       }},
      {"brief=.txt;", [](const Mission& m) { return m.brief.empty(); }},
      {"brief=rez01.wav;narration=x.txt;",
       [](const Mission& m) { return m.brief == "rez01.wav" && m.narration == "x.txt"; }},
      {"maxunits=0;", [](const Mission& m) { return !m.max_units; }},
      {"maxunits=-5;", [](const Mission& m) { return !m.max_units; }},
      {"maxunits=250;", [](const Mission& m) { return m.max_units == 250u; }},
      {"maxunits=99999999999;", [](const Mission& m) { return m.max_units == 4294967295u; }},
      {"lineofsight=0;mapping=0;", [](const Mission& m) { return !m.line_of_sight && !m.mapping; }},
      {"lineofsight=off;mapping=2;", [](const Mission& m) { return m.line_of_sight && m.mapping; }},
      {"missionname= Rescue ;planet=Lusch;",
       [](const Mission& m) { return m.mission_name == "Rescue" && m.planet == "Lusch"; }},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.holds(mission_of(c.header))) << c.header;
  }
}

TEST(Mission, CrossingGoalsFaceAwayFromWhereTheUnitsStand) {
  // Player 1 stands low in x and z; the enemies stand high in z in the second schema only.
  const std::string schemas = R"(
    [Schema 0]{[units]{[u0]{unitname=ARMCOM;Player=1;XPos=100;ZPos=100;}
                       [u1]{unitname=ARMFLASH;Player=1;XPos=300;ZPos=900;}}}
    [Schema 1]{[units]{[u0]{unitname=CORCOM;Player=2;XPos=800;ZPos=800;}
                       [u1]{unitname=CORAK;Player=3;XPos=900;ZPos=1000;}}}
  )";
  struct Case {
    std::string_view goal;
    Goal expected;
  };
  const Case cases[] = {
      {"anyunitpassesz=500;", {Goal::AnyUnitPasses{500, Toward::North}}},
      {"anyunitpassesz=1000;", {Goal::AnyUnitPasses{1000, Toward::South}}},
      {"anyunitpassesx=1000;", {Goal::AnyUnitPasses{1000, Toward::East}}},
      {"unittypepassesz=armflash,500;", {Goal::UnitTypePasses{"armflash", 500, Toward::North}}},
      {"unittypepassesz=ARMCOM,500;", {Goal::UnitTypePasses{"ARMCOM", 500, Toward::South}}},
      // A type player 1 does not have: the average of all its units (z 500) decides.
      {"unittypepassesz=CORAK,501;", {Goal::UnitTypePasses{"CORAK", 501, Toward::South}}},
      {"unittypepassesz=CORAK,500;", {Goal::UnitTypePasses{"CORAK", 500, Toward::North}}},
      {"unittypepassesx=ARMCOM,50;", {Goal::UnitTypePasses{"ARMCOM", 50, Toward::West}}},
  };
  for (const auto& c : cases) {
    const auto mission = mission_of(std::string(c.goal) + schemas);
    const auto& goals = mission.victory.empty() ? mission.defeat : mission.victory;
    ASSERT_EQ(goals.size(), 1u) << c.goal;
    EXPECT_EQ(goals[0], c.expected) << c.goal;
  }
  EXPECT_EQ(crossing({}, Toward::North, std::nullopt, 0), Toward::North);
  EXPECT_EQ(crossing({}, Toward::West, "ARMCOM", 1e9f), Toward::West);
}

TEST(MissionSchema, EmptySectionTakesDefaults) {
  EXPECT_EQ(schema_of(""), MissionSchema{});
  EXPECT_EQ(MissionSchema{}.human_energy, 1000);
  EXPECT_EQ(MissionSchema{}.computer_metal, 1000);
}

TEST(MissionSchema, ChoosesTheUnitsSectionAndSkipsNamelessUnits) {
  struct Case {
    std::string_view name;
    std::string_view body;
    std::vector<std::string> units;
  };
  const Case cases[] = {
      {"named section", "[units]{[a]{unitname=A;}[b]{unitname=;}[c]{Player=2;}[d]{unitname=D;}}", {"A", "D"}},
      {"first of two named sections", "[UNITS]{[a]{unitname=A;}}[units]{[b]{unitname=B;}}", {"A"}},
      {"fallback past features", "[features]{[a]{unitname=F;}}[group]{[a]{unitname=G;}}[more]{[a]{unitname=H;}}",
       {"G"}},
      {"fallback needs a named unit", "[empty]{[a]{unitname= ;}}[group]{[a]{unitname=G;}}", {"G"}},
      {"no units", "[specials]{[a]{unitname=S;}}", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    for (const auto& unit : schema_of(c.body).units) names.push_back(unit.unit_name);
    EXPECT_EQ(names, c.units) << c.name;
  }
}

TEST(MissionSchema, ReadsUnitFieldsWithTheirLimits) {
  const auto schema = schema_of(R"(
    type=Network 1; surfacemetal=3; humanmetal=1500;
    [units]{
      [u0]{unitname=ARMCOM;ident=boss;XPos=10.5;ZPos=20;Player=0;healthpercentage=50;angle=90;Kills=7;
           Immunity=1;initialgroup= alpha ;AiIgnore=1;AiPriorityTarget=2;MissionCriticalUnit=1;
           buildpriority=HIGH;OffMapUnit=1;creationcountdown=12.5;}
      [u1]{unitname=CORCOM;Player=-4;healthpercentage=0;Kills=-3;creationcountdown=-1;}
      [u2]{unitname=CORAK;Player=99999999999;healthpercentage=300;}
    }
  )");
  EXPECT_EQ(schema.type, "Network 1");
  EXPECT_EQ(schema.surface_metal, 3);
  EXPECT_EQ(schema.human_metal, 1500);
  ASSERT_EQ(schema.units.size(), 3u);
  const PlacedUnit first{
      .unit_name = "ARMCOM", .ident = "boss", .x = 10.5f, .z = 20, .player = 1, .health = 0.5f, .angle = 90,
      .kills = 7, .immunity = true, .initial_group = "alpha", .ai_ignore = true, .ai_priority_target = true,
      .mission_critical = true, .build_priority = "HIGH", .off_map = true, .creation_countdown = 12.5f,
  };
  EXPECT_EQ(schema.units[0], first);
  EXPECT_EQ(schema.units[1].player, 1);
  EXPECT_FLOAT_EQ(schema.units[1].health, 0.01f);
  EXPECT_EQ(schema.units[1].kills, 0u);
  EXPECT_EQ(schema.units[1].creation_countdown, 0);
  EXPECT_EQ(schema.units[2].player, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(schema.units[2].health, 1);
  EXPECT_EQ(schema_of("[units]{[u]{unitname=X;}}").units[0].health, 1);
}

TEST(MissionSchema, TakesTheLastFirstStartPosition) {
  struct Case {
    std::string_view body;
    std::optional<Point> expected;
  };
  const Case cases[] = {
      {"[specials]{[a]{specialwhat=StartPos1;XPos=1;ZPos=2;}[b]{specialwhat=startpos1;XPos=3;}}", Point{3, 0}},
      {"[specials]{[a]{specialwhat=StartPos10;XPos=1;ZPos=2;}[b]{specialwhat=StartPos2;}}", std::nullopt},
      {"[specials]{[a]{specialwhat=StartPos1;XPos=5;ZPos=6;}}[specials]{[a]{specialwhat=StartPos1;}}", Point{5, 6}},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(schema_of(c.body).first_start, c.expected) << c.body;
  }
}

TEST(MissionSchema, ReadsInitialCommands) {
  struct Case {
    std::string_view script;
    std::vector<MissionCommand> commands;
    std::vector<std::string> unknown;
  };
  const Case cases[] = {
      {"m 100 200 300 400, w 30, p 1 2 3",
       {{C::Move{{100, 200}}}, {C::Move{{300, 400}}}, {C::Wait{30}}, {C::Patrol{{1, 2}}}},
       {}},
      {"m 100", {}, {"m 100"}},
      {"M100x200", {{C::Move{{100, 200}}}}, {}},
      {"w -5, w 2.9, w 99999999999, w", {{C::Wait{0}}, {C::Wait{2}}, {C::Wait{4294967295u}}}, {"w"}},
      {"wa, wa enemy near", {{C::WaitAttacked{}}, {C::WaitAttacked{"enemy near"}}}, {}},
      {"a CORCOM, a, g ARMCOM, g, i 3, i",
       {{C::Attack{"CORCOM"}}, {C::Guard{"ARMCOM"}}, {C::I{"3"}}},
       {"a", "g", "i"}},
      {"o 1.7 5, o -1 0, o 1", {{C::SetStates{1, 2}}, {C::SetStates{0, 0}}}, {"o 1"}},
      {"s, d, s now", {{C::Stop{}}, {C::D{}}, {C::Stop{}}}, {}},
      {"b ARMSOLAR 2 100 200, b ARMSOLAR 100 200, b ARMSOLAR 3, b ARMSOLAR, b 5 ARMSOLAR, b",
       {{C::Build{"ARMSOLAR", Point{100, 200}, 2}},
        {C::Build{"ARMSOLAR", Point{100, 200}, 1}},
        {C::Build{"ARMSOLAR", std::nullopt, 3}},
        {C::Build{"ARMSOLAR", std::nullopt, 1}}},
       {"b 5 ARMSOLAR", "b"}},
      {"bw 4, bw", {{C::Bw{4}}}, {"bw"}},
      {"u 5 6, u 5, u", {{C::U{Point{5, 6}}}, {C::U{}}, {C::U{}}}, {}},
      {"x 1, move 1 2,, 12,  ", {}, {"x 1", "move 1 2", "12"}},
      {"m 1-2 3 4..5 6", {{C::Move{{3, 6}}}}, {}},
  };
  for (const auto& c : cases) {
    const auto unit = unit_with_script(c.script);
    EXPECT_EQ(unit.commands, c.commands) << c.script;
    EXPECT_EQ(unit.unknown_commands, c.unknown) << c.script;
  }
}

TEST(Mission, LoadsFromTheMapsFolderOfTheFileSystem) {
  zarn_base::testing::TempDir dir;
  dir.write("data/maps/Rez1.ota", "[GlobalHeader]{missionname=Rescue;[Schema 0]{[units]{[u]{unitname=ARMCOM;}}}}");
  zarn_vfs::Vfs vfs;
  ASSERT_TRUE(vfs.mount_mod_dir(dir / "data", "base"));
  const auto mission = Mission::load(vfs, "REZ1.OTA");
  ASSERT_TRUE(mission);
  EXPECT_EQ(mission->name, "REZ1.OTA");
  EXPECT_EQ(mission->mission_name, "Rescue");
  ASSERT_EQ(mission->schemas.size(), 1u);
  EXPECT_EQ(mission->schemas[0].units.size(), 1u);
  EXPECT_FALSE(Mission::load(vfs, "rez2.ota"));
}

TEST(Toward, DebugTextIsTheName) {
  EXPECT_EQ(debug(Toward::North), "North");
  EXPECT_EQ(debug(Toward::South), "South");
  EXPECT_EQ(debug(Toward::East), "East");
  EXPECT_EQ(debug(Toward::West), "West");
}

}  // namespace
}  // namespace zarn_data::mission
