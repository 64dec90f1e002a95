#include "zarn_data/map.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace zarn_data::map {
namespace {

using zarn_formats::tdf::parse;

MapInfo info_of(std::string_view header_body) {
  return MapInfo::from_ota(parse("[GlobalHeader]\n{\n" + std::string(header_body) + "\n}\n"));
}

MapSchema schema_of(std::string_view body) {
  const auto document = parse("[Schema 0]\n{\n" + std::string(body) + "\n}\n");
  return parse_schema(document.sections.at(0));
}

TEST(MapInfo, WithoutHeaderEverythingIsZero) {
  const auto info = MapInfo::from_ota(parse("[Other]{missionname=X;gravity=5;}"));
  EXPECT_EQ(info, MapInfo{});
  EXPECT_EQ(info.gravity, 0);
  EXPECT_EQ(info.kill_mul, 0);
}

TEST(MapInfo, ReadsEveryFieldWithItsKindAndDefault) {
  struct Case {
    std::string_view name;
    std::string_view header;
    std::function<bool(const MapInfo&)> holds;
  };
  const Case cases[] = {
      {"empty header takes defaults", "",
       [](const MapInfo& i) {
         return i.gravity == 112 && i.kill_mul == 50 && i.name.empty() && !i.lava_world && !i.supcom_map &&
                i.schemas.empty() && i.tidal_strength == 0;
       }},
      {"gravity without a number", "gravity=abc;", [](const MapInfo& i) { return i.gravity == 112; }},
      {"gravity with trailing letters", "gravity=9.5abc;", [](const MapInfo& i) { return i.gravity == 9.5; }},
      {"kill multiplier", "KillMul=25;", [](const MapInfo& i) { return i.kill_mul == 25; }},
      {"lava world 1", "lavaworld=1;", [](const MapInfo& i) { return i.lava_world; }},
      {"lava world 0", "lavaworld=0;", [](const MapInfo& i) { return !i.lava_world; }},
      {"lava world word", "lavaworld=yes;", [](const MapInfo& i) { return !i.lava_world; }},
      {"engine art 2", "solvaneart=2;", [](const MapInfo& i) { return i.solvane_art; }},
      {"water damage", "waterdoesdamage=1;waterdamage=40;",
       [](const MapInfo& i) { return i.water_does_damage && i.water_damage == 40; }},
      {"converted map empty", "supcommap=;", [](const MapInfo& i) { return !i.supcom_map; }},
      {"converted map set", "supcommap=Seton's Clutch;",
       [](const MapInfo& i) { return i.supcom_map == "Seton's Clutch"; }},
      {"later key wins, any case", "missionname=First;MISSIONNAME=Second;",
       [](const MapInfo& i) { return i.name == "Second"; }},
      {"texts as written", "numplayers=2, 4;size=12 x 12;planet=Lusch;missiondescription=Two bases;",
       [](const MapInfo& i) {
         return i.num_players == "2, 4" && i.size == "12 x 12" && i.planet == "Lusch" && i.description == "Two bases";
       }},
      {"wind and resources", "tidalstrength=20;solarstrength=-3;minwindspeed=100;maxwindspeed=3000.5;",
       [](const MapInfo& i) {
         return i.tidal_strength == 20 && i.solar_strength == -3 && i.min_wind_speed == 100 &&
                i.max_wind_speed == 3000.5;
       }},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.holds(info_of(c.header))) << c.name;
  }
}

TEST(MapInfo, ReadsChildSectionsNamedSchemaInFileOrder) {
  const auto info = info_of(
      "[SCHEMA 2]{type=two;}[schema0]{type=zero;}[Schemata]{type=more;}[Schem]{type=short;}"
      "[other]{type=no;}");
  ASSERT_EQ(info.schemas.size(), 3u);
  EXPECT_EQ(info.schemas[0].type, "two");
  EXPECT_EQ(info.schemas[1].type, "zero");
  EXPECT_EQ(info.schemas[2].type, "more");
}

TEST(MapSchema, EmptySectionTakesDefaults) {
  const auto schema = schema_of("");
  EXPECT_EQ(schema.ai_profile, "DEFAULT");
  EXPECT_EQ(schema.human_metal, 1000);
  EXPECT_EQ(schema.computer_metal, 1000);
  EXPECT_EQ(schema.human_energy, 1000);
  EXPECT_EQ(schema.computer_energy, 1000);
  EXPECT_EQ(schema.surface_metal, 0);
  EXPECT_EQ(schema.meteor_interval, 0);
  EXPECT_TRUE(schema.type.empty());
  EXPECT_TRUE(schema.start_positions.empty());
  EXPECT_TRUE(schema.objects.empty());
}

TEST(MapSchema, SortsStartPositionsStablyAndKeepsObjectsInReadingOrder) {
  const auto schema = schema_of(R"(
    Type=Network 1; aiprofile=HARD; humanmetal=500; meteorweapon=ROCK;
    [features]{[feature0]{featurename=Tree;XPos=1;ZPos=2;}}
    [specials]{
      [special0]{specialwhat=StartPos3;XPos=30;ZPos=31;}
      [special1]{specialwhat=startpos1;XPos=10;ZPos=11;}
      [special2]{specialwhat=StartPos 2;XPos=20;ZPos=21;}
      [special3]{specialwhat=STARTPOS1;XPos=12;ZPos=13;}
      [special4]{specialwhat=StartPos+4;XPos=40;ZPos=41;}
      [special5]{specialwhat=StartPos;}
      [special6]{specialwhat=StartPos-1;}
      [special7]{specialwhat=StartPos2x;}
    }
    [units]{[unit0]{unitname=ARMCOM;featurename=Rock;ident=boss;Player=2;XPos=1024.5abc;ZPos=zz;}
            [unit1]{Player=-3;}
            [unit2]{unitname=CORCOM;Player=99999999999;}}
    [units]{[unit0]{unitname=IGNORED;}}
  )");
  EXPECT_EQ(schema.type, "Network 1");
  EXPECT_EQ(schema.ai_profile, "HARD");
  EXPECT_EQ(schema.human_metal, 500);
  EXPECT_EQ(schema.meteor_weapon, "ROCK");
  const std::vector<StartPosition> starts = {
      {1, 10, 11}, {1, 12, 13}, {2, 20, 21}, {3, 30, 31}, {4, 40, 41},
  };
  EXPECT_EQ(schema.start_positions, starts);
  const std::vector<PlacedObject> objects = {
      {.name = "StartPos"},
      {.name = "StartPos-1"},
      {.name = "StartPos2x"},
      {.name = "ARMCOM", .ident = "boss", .x = 1024.5f, .z = 0, .player = 2},
      {.name = "", .player = 0},
      {.name = "CORCOM", .player = std::numeric_limits<std::int32_t>::max()},
      {.name = "Tree", .x = 1, .z = 2},
  };
  EXPECT_EQ(schema.objects, objects);
}

TEST(Origin, FollowsTheLayerAndTheArchiveName) {
  struct Case {
    std::string_view layer;
    std::string_view archive;
    bool converted;
    Origin expected;
  };
  const Case cases[] = {
      {"base", "/games/kalmurra/KALMUR1.HPI", false, Origin::Base},
      {"base", "/games/kalmurra/Kalmur12.hpi", false, Origin::Base},
      {"base", "/games/kalmurra/dwmaps.dwx", false, Origin::Drelmwake},
      {"base", "/games/kalmurra/ulmaps.DWX", false, Origin::Ulmarch},
      {"base", "/games/kalmurra/Skirren1.ufo", false, Origin::Ulmarch},
      {"base", "/games/kalmurra/ul", false, Origin::Other},
      {"base", "/games/kalmurra/ulmaps.hpi", false, Origin::Other},
      {"base", "/games/kalmurra/worlds.hpi", false, Origin::Base},
      {"base", "/games/kalmurra/CometCtr.ufo", false, Origin::Base},
      {"base", "/games/kalmurra/mymaps.hpi", false, Origin::Other},
      {"base", "/games/kalmurra/a", false, Origin::Other},
      {"base", "/games/kalmurra/kalmur1.hpi/", false, Origin::Base},
      {"base", "", false, Origin::Other},
      {"base", "/games/..", false, Origin::Other},
      {"solvane", "/opt/zarn/assets/solvane", false, Origin::Solvane},
      {"mymod", "/mods/kalmur1.hpi", false, Origin::Other},
      {"base", "/games/kalmurra/kalmur1.hpi", true, Origin::SupremeCommander},
      {"mymod", "", true, Origin::SupremeCommander},
  };
  for (const auto& c : cases) {
    MapInfo info;
    if (c.converted) {
      info.supcom_map = "map";
    }
    EXPECT_EQ(Origin::of(c.layer, c.archive, info), c.expected) << c.layer << " " << c.archive;
  }
}

TEST(Blurb, DropsALeadingSizeAndSqueezesWhiteSpace) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"12 x 12 Map - Two islands", "Two islands"},
      {"10X10:   Lava   everywhere ", "Lava everywhere"},
      {"  8\u00D78   map\tNext to it", "Next to it"},
      {"8\u00D78 mapping area", "mapping area"},
      {"8x8 map\u00E9 area", "map\u00E9 area"},
      {"8 x 8, \u2013 ;Open", "Open"},
      {"8x", "8x"},
      {"8x map", "8x map"},
      {"Twin  rivers\n 12x12", "Twin rivers 12x12"},
      {"12x12 map", ""},
      {"12x12", ""},
      {"", ""},
      {" \t\u00A0", ""},
  };
  for (const auto& [description, expected] : cases) {
    EXPECT_EQ(blurb(description), expected) << description;
  }
}

}  // namespace
}  // namespace zarn_data::map
