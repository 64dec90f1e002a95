#include "zarn_data/game_data.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <string>
#include <vector>

#include "support.hpp"
#include "zarn_base/testing/log_capture.hpp"
#include "zarn_base/testing/temp_dir.hpp"

namespace zarn_data {
namespace {

using Strings = std::vector<std::string>;

// Layers of test folders mounted in order, the later winning, as the game mounts the install,
// the built-in folder and the mods.
class Install {
 public:
  void write(const std::string& layer, const std::string& path, std::string_view text) {
    if (std::find(layers_.begin(), layers_.end(), layer) == layers_.end()) {
      layers_.push_back(layer);
    }
    dir_.write(std::filesystem::path(layer) / path, text);
  }
  void base(const std::string& path, std::string_view text) { write("base", path, text); }

  zarn_vfs::Vfs mount() const {
    zarn_vfs::Vfs vfs;
    for (const auto& layer : layers_) {
      EXPECT_TRUE(vfs.mount_mod_dir(dir_ / layer, layer).has_value()) << layer;
    }
    return vfs;
  }
  GameData load() const { return GameData::load(mount()); }

 private:
  zarn_base::testing::TempDir dir_;
  std::vector<std::string> layers_;
};

std::string unit_fbi(std::string_view unit_name, std::string_view extra = "") {
  return "[UNITINFO]\n{\nUnitName=" + std::string(unit_name) + ";\n" + std::string(extra) + "\n}\n";
}

Strings unit_names(const GameData& data) {
  Strings names;
  for (const auto& unit : data.units) {
    names.push_back(unit.unit_name);
  }
  return names;
}

Strings feature_names(const GameData& data) {
  Strings names;
  for (const auto& feature : data.features) {
    names.push_back(feature.name + "@" + feature.world);
  }
  return names;
}

TEST(GameDataLoad, EmptyFileSystemGivesEmptyDataAndTheGreyPalette) {
  zarn_base::testing::LogCapture capture;
  const GameData data = GameData::load(zarn_vfs::Vfs());
  EXPECT_TRUE(data.units.empty() && data.weapons.empty() && data.features.empty());
  EXPECT_TRUE(data.move_classes.empty() && data.sides.empty() && data.effects.empty());
  EXPECT_EQ(data.base_feature_count, 0u);
  EXPECT_EQ(data.palette.colours[0], (zarn_formats::image::Rgb{0, 0, 0}));
  EXPECT_EQ(data.palette.colours[200], (zarn_formats::image::Rgb{200, 200, 200}));
  EXPECT_EQ(data.unit("TANK"), nullptr);
  EXPECT_EQ(data.effect_id("SPARK"), std::nullopt);
  EXPECT_EQ(capture.texts("zarn_data", spdlog::level::info),
            Strings{"game data: 0 units, 0 weapons, 0 features, 0 movement classes, 0 sides, 0 effects"});
}

TEST(GameDataLoad, CountsEveryKindAcrossLayersWithTheInfoLine) {
  Install install;
  install.base("units/tank.fbi", unit_fbi("TANK"));
  install.base("units/plane.fbi", unit_fbi("PLANE"));
  install.base("weapons/guns.tdf", "[LASER]{}[cannon]{}");
  install.base("features/rocks.tdf", "[Rock1]{}");
  install.base("gamedata/moveinfo.tdf", "[CLASS0]{name=tank;}");
  install.base("gamedata/sidedata.tdf", "[SIDE0]{name=Arm;}[SIDE1]{name=Core;}");
  install.base("effects/fx.tdf", "[spark]{[a]{kind=spark;}}");
  install.write("mod", "units/boat.fbi", unit_fbi("BOAT"));
  install.write("mod", "maps/isle.features", "[Palm]{}");
  zarn_base::testing::LogCapture capture;
  const GameData data = install.load();
  EXPECT_EQ(unit_names(data), (Strings{"BOAT", "PLANE", "TANK"}));  // path order across the layers
  EXPECT_EQ(data.weapon_id("laser"), 0u);
  EXPECT_EQ(data.weapon_id("CANNON"), 1u);
  EXPECT_EQ(data.base_feature_count, 1u);
  EXPECT_EQ(feature_names(data), (Strings{"Rock1@all", "Palm@all"}));
  EXPECT_EQ(capture.texts("zarn_data", spdlog::level::info),
            Strings{"game data: 3 units, 2 weapons, 2 features, 1 movement classes, 2 sides, 1 effects"});
}

TEST(GameDataLoad, LaterUnitDefinitionReplacesTheEarlierAtItsIndex) {
  Install install;
  install.base("units/b_tank.fbi", unit_fbi("TANK", "Name=base;"));
  install.base("units/c_plane.fbi", unit_fbi("PLANE"));
  install.base("units/d_tank.fbi", unit_fbi(" tank ", "Name=later path;"));
  // A mod file sorting before the others loses to them; one sorting after wins.
  install.write("mod", "units/a_tank.fbi", unit_fbi("TANK", "Name=mod first;"));
  install.write("mod", "units/e_plane.fbi", unit_fbi("plane", "Name=mod last;"));
  const GameData data = install.load();
  EXPECT_EQ(unit_names(data), (Strings{"TANK", "PLANE"}));
  EXPECT_EQ(data.units[0].name, "later path");
  EXPECT_EQ(data.units[1].name, "mod last");
  EXPECT_EQ(data.unit_ids.size(), 2u);
}

TEST(GameDataLoad, ModLayerReplacesAFileOfTheSamePath) {
  Install install;
  install.base("units/tank.fbi", unit_fbi("TANK", "Name=base;"));
  install.write("mod", "UNITS/Tank.FBI", unit_fbi("TANK", "Name=mod;"));
  const GameData data = install.load();
  ASSERT_EQ(data.units.size(), 1u);
  EXPECT_EQ(data.units[0].name, "mod");
}

TEST(GameDataLoad, UnitFilesWithoutAUnitAreSkipped) {
  Install install;
  install.base("units/noinfo.fbi", "[OTHER]{UnitName=X;}");
  install.base("units/noname.fbi", "[unitinfo]{Name=nameless;}");
  install.base("units/blank.fbi", "[UNITINFO]{UnitName=  ;}");
  install.base("units/nested/deep.fbi", unit_fbi("DEEP"));  // not directly in the folder
  install.base("units/ok.fbi", unit_fbi("OK"));
  zarn_base::testing::LogCapture capture;
  const GameData data = install.load();
  EXPECT_EQ(unit_names(data), Strings{"OK"});
  auto warnings = capture.texts("zarn_data", spdlog::level::warn);
  std::sort(warnings.begin(), warnings.end());
  EXPECT_EQ(warnings, (Strings{"units/blank.fbi: missing UnitName", "units/noname.fbi: missing UnitName"}));
}

TEST(GameDataLoad, WeaponsAndEffectsKeepTheLastDefinitionOfAName) {
  Install install;
  install.base("weapons/a.tdf", "[LASER]{damage=1;}[GUN]{}");
  install.base("weapons/b.tdf", "[laser]{damage=2;}");
  install.base("effects/a.tdf", "[ spark ]{[a]{kind=spark;}}[fire]{kind=spark;}");
  install.base("effects/b.tdf", "[SPARK]{[a]{kind=glow;}[b]{kind=spark;}}");
  zarn_base::testing::LogCapture capture;
  const GameData data = install.load();
  ASSERT_EQ(data.weapons.size(), 2u);
  EXPECT_EQ(data.weapons[0].name, "LASER");
  EXPECT_EQ(data.weapons[0], weapon::WeaponDef::from_tdf(test::section_of("[laser]{damage=2;}")));
  ASSERT_EQ(data.effects.size(), 2u);
  EXPECT_EQ(data.effects[0].name, "SPARK");
  EXPECT_EQ(data.effects[0].bursts.size(), 2u);
  EXPECT_EQ(data.effect_id("FIRE"), 1u);
  EXPECT_EQ(capture.texts("zarn_data", spdlog::level::warn), Strings{"effects/a.tdf: [FIRE]: [Empty]"});
}

TEST(GameDataLoad, FeatureWorldsComeFromTheFirstSubFolder) {
  Install install;
  install.base("features/all.tdf", "[Rock1]{}[Tree]{}");
  install.base("features/Desert/cactus.tdf", "[Cactus]{}");
  install.base("features/arctic/deep/more/ice.tdf", "[Ice]{}");
  install.base("features/zlate.tdf", "[ROCK1]{metal=5;}");
  const GameData data = install.load();
  // zlate.tdf is read last; its ROCK1 replaces Rock1 in place.
  EXPECT_EQ(feature_names(data), (Strings{"ROCK1@all", "Tree@all", "Ice@arctic", "Cactus@desert"}));
  EXPECT_EQ(data.base_feature_count, 4u);
  const auto rock = data.feature("ROCK1");
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock->metal, 5.0);
  EXPECT_EQ(data.feature_id("rock1"), data.feature_id("Rock1"));
}

TEST(GameDataLoad, MapFeaturesFollowTheBaseAndNeverReplace) {
  Install install;
  install.base("features/base.tdf", "[Rock1]{metal=1;}");
  install.base("maps/a.features", "[rock1]{metal=9;}[Palm]{metal=2;solvaneworld= Desert ;}");
  install.base("maps/b.features", "[PALM]{metal=3;}[Crate]{}");
  const GameData data = install.load();
  EXPECT_EQ(feature_names(data), (Strings{"Rock1@all", "Palm@desert", "Crate@all"}));
  EXPECT_EQ(data.feature("rock1")->metal, 1.0);
  EXPECT_EQ(data.feature("palm")->metal, 2.0);
  EXPECT_EQ(data.base_feature_count, 1u);
}

TEST(GameDataForMap, SharesOrCopiesAsTheMapNeeds) {
  Install install;
  install.base("features/base.tdf", "[Rock1]{}");
  install.base("maps/a.features", "[Palm]{metal=2;}");
  install.base("maps/b.features", "[PALM]{metal=3;}[Crate]{}");
  const zarn_vfs::Vfs vfs = install.mount();
  const auto shared = std::make_shared<const GameData>(GameData::load(vfs));
  const GameData before = *shared;

  const auto b = GameData::for_map(shared, vfs, "B");  // the file system ignores letter case
  ASSERT_NE(b, shared);
  EXPECT_EQ(feature_names(*b), (Strings{"Rock1@all", "PALM@all", "Crate@all"}));
  EXPECT_EQ(b->feature("palm")->metal, 3.0);
  EXPECT_EQ(b->feature_id("crate"), 2u);

  const auto none = GameData::for_map(shared, vfs, "nothing");
  ASSERT_NE(none, shared);
  EXPECT_EQ(feature_names(*none), Strings{"Rock1@all"});
  EXPECT_EQ(none->feature_ids.size(), 1u);
  EXPECT_EQ(*shared, before);

  // Data holding only base features is shared as it is for a map without a features file.
  auto base_only = std::make_shared<const GameData>(*none);
  EXPECT_EQ(GameData::for_map(base_only, vfs, "nothing"), base_only);
  const auto a = GameData::for_map(base_only, vfs, "a");
  EXPECT_EQ(feature_names(*a), (Strings{"Rock1@all", "Palm@all"}));
  EXPECT_EQ(a->units, base_only->units);
}

TEST(GameDataLoad, PaletteFromFileOrTheGreyRamp) {
  std::string palette(1024, '\0');
  palette[4 * 7] = 10;
  palette[4 * 7 + 1] = 20;
  palette[4 * 7 + 2] = 30;
  Install good;
  good.base("palettes/palette.pal", palette);
  EXPECT_EQ(good.load().palette.colours[7], (zarn_formats::image::Rgb{10, 20, 30}));
  Install short_file;
  short_file.base("palettes/palette.pal", std::string(767, '\x05'));
  EXPECT_EQ(short_file.load().palette.colours[7], (zarn_formats::image::Rgb{7, 7, 7}));
}

TEST(GameDataLookups, NormaliseTheQueryAsEachMapIsKeyed) {
  Install install;
  install.base("units/tank.fbi", unit_fbi("Tank1"));
  install.base("weapons/w.tdf", "[Laser]{}");
  install.base("features/f.tdf", "[Rock1]{}");
  install.base("effects/e.tdf", "[spark]{[a]{kind=spark;}}");
  const GameData data = install.load();
  EXPECT_NE(data.unit("tank1"), nullptr);
  EXPECT_EQ(data.unit("tank1"), data.unit("TANK1"));
  EXPECT_EQ(data.unit(" TANK1"), nullptr);
  EXPECT_EQ(data.unit_id("Tank1"), 0u);
  EXPECT_EQ(data.weapon_id("laser"), 0u);
  EXPECT_EQ(data.weapon_id("laser "), std::nullopt);
  EXPECT_EQ(data.feature_id("ROCK1"), 0u);
  EXPECT_EQ(data.feature_id(" rock1"), std::nullopt);
  EXPECT_EQ(data.effect_id("  spark\t"), 0u);
  EXPECT_EQ(data.effect_id("   "), std::nullopt);
}

TEST(GameDataLoad, SameResultWithOneAndManyThreads) {
  Install install;
  for (int i = 0; i < 60; ++i) {
    // Every fifth file repeats an earlier unit's name, so the order of replacement matters.
    const std::string name = i % 5 == 4 ? "U" + std::to_string(i - 3) : "U" + std::to_string(i);
    install.write(i % 2 == 0 ? "base" : "mod", "units/u" + std::to_string(100 + i) + ".fbi",
                  unit_fbi(name, "Name=file " + std::to_string(i) + ";WorkerTime=1;"));
  }
  install.base("guis/u01.gui", "[b1]{[common]{id=1;name=U2;}}[b2]{[common]{id=1;name=U0;}}");
  const zarn_vfs::Vfs vfs = install.mount();
  GameData serial;
  tbb::task_arena one(1);
  one.execute([&] { serial = GameData::load(vfs); });
  tbb::task_arena many(8);
  for (int round = 0; round < 3; ++round) {
    GameData pooled;
    many.execute([&] { pooled = GameData::load(vfs); });
    EXPECT_EQ(pooled, serial);
  }
  EXPECT_EQ(serial.units.size(), 48u);
  EXPECT_EQ(serial.unit("U1")->name, "file 4");
  EXPECT_EQ(serial.unit("U0")->build_options, (Strings{"U2", "U0"}));
}

// ---- Movement classes -------------------------------------------------------------------------

TEST(MoveClasses, ReadTheClassesOfMoveinfo) {
  Install install;
  install.base("gamedata/moveinfo.tdf",
               "[CLASS0]{name= tank ;}"
               "[CLASS1]{NAME=Boat;MaxWaterDepth=abc;MINWATERDEPTH=15;maxslope=-3;MaxWaterSlope=7.5;"
               "FootprintX=300;footprintz=-4;}"
               "[CLASS2]{}"
               "[CLASS3]{maxslope=4;}"
               "[CLASS4]{name=first;name=TANK;footprintx=0;}");
  zarn_base::testing::LogCapture capture;
  const GameData data = install.load();
  ASSERT_EQ(data.move_classes.size(), 3u);
  EXPECT_EQ(data.move_classes[0], (MoveClass{.name = "TANK"}));
  EXPECT_EQ(data.move_classes[1], (MoveClass{.name = "BOAT",
                                             .max_water_depth = 10000,
                                             .min_water_depth = 15,
                                             .max_slope = -3,
                                             .max_water_slope = 7.5,
                                             .footprint_x = 256,
                                             .footprint_z = 1}));
  EXPECT_EQ(data.move_classes[2].name, "TANK");
  EXPECT_EQ(data.move_class_ids.at("TANK"), 2u);
  EXPECT_EQ(data.move_class_ids.size(), 2u);
  const auto warnings = capture.texts("zarn_data", spdlog::level::warn);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("FootprintX=300"), std::string::npos) << warnings[0];
}

// ---- Sides ------------------------------------------------------------------------------------

Strings section_names(const std::vector<TdfSection>& sections) {
  Strings names;
  for (const auto& section : sections) {
    names.push_back(section.name + ":" + std::string(section.get("name").value_or("")));
  }
  return names;
}

TEST(Sides, AddOnsAreTheSidedataUnderscoreFiles) {
  Install install;
  install.base("gamedata/sidedata.tdf", "");
  install.base("gamedata/SideData_extra.tdf", "");
  install.base("gamedata/sidedata_.tdf", "");
  install.base("gamedata/sidedataextra.tdf", "");
  install.base("gamedata/sub/sidedata_x.tdf", "");
  install.write("mod", "gamedata/sidedata_a.tdf", "");
  EXPECT_EQ(side_add_ons(install.mount()),
            (Strings{"gamedata/sidedata_.tdf", "gamedata/sidedata_a.tdf", "gamedata/sidedata_extra.tdf"}));
}

TEST(Sides, AddOnSidesAreRenumberedAndDuplicatesDropped) {
  Install install;
  install.base("gamedata/sidedata.tdf",
               "[SIDE0]{name=Arm;}[SIDE1]{name=Core;}[CANBUILD]{[ARMCOM]{canbuild1=ARMLAB;}}");
  install.write("mod", "gamedata/sidedata_a.tdf",
                "[SIDE0]{name=Zeta;}[side9]{name= core ;}[SIDE2]{name=  ;}[Other]{name=X;}"
                "[canbuild]{[ZETACOM]{canbuild1=ZLAB;}}");
  install.write("mod", "gamedata/sidedata_b.tdf", "[SIDEX]{name=ARM ;}[SIDEY]{name=Omega;}");
  const auto gathered = side_data(install.mount());
  ASSERT_TRUE(gathered.has_value());
  EXPECT_EQ(section_names(*gathered),
            (Strings{"SIDE0:Arm", "SIDE1:Core", "CANBUILD:", "SIDE2:Zeta", "SIDE3:Omega"}));
  ASSERT_EQ((*gathered)[2].sections.size(), 2u);
  EXPECT_EQ((*gathered)[2].sections[1].name, "ZETACOM");
}

TEST(Sides, WithoutBaseFileAddOnsStartTheList) {
  Install install;
  install.base("gamedata/sidedata_a.tdf", "[ALPHA]{}[SIDEA]{name=Alpha;}[SIDEB]{name=Beta;}[CANBUILD]{[A]{x=1;}}");
  install.base("gamedata/sidedata_b.tdf", "[CanBuild]{k=v;[B]{x=2;}}");
  const auto gathered = side_data(install.mount());
  ASSERT_TRUE(gathered.has_value());
  EXPECT_EQ(section_names(*gathered), (Strings{"SIDE0:Alpha", "SIDE1:Beta", "CANBUILD:"}));
  ASSERT_EQ((*gathered)[2].sections.size(), 2u);
  EXPECT_TRUE((*gathered)[2].entries.empty());

  Install nothing;
  nothing.base("gamedata/other.tdf", "[SIDE0]{name=Arm;}");
  EXPECT_EQ(side_data(nothing.mount()), std::nullopt);
  EXPECT_TRUE(nothing.load().sides.empty());
}

TEST(Sides, SideRecordsFromTheSideSections) {
  Install install;
  install.base("gamedata/sidedata.tdf",
               "[SIDE0]{name=Core;nameprefix=cor;commander=corcom;intgaf=CorInt;energycolor=300;metalcolor=-5;"
               "logogaf= ;logo= ;alerts= coralerts ;}"
               "[SIDE1]{name=Arm;logogaf=ArmLogos;logo=ArmLogo;}"
               "[SIDE1]{name=Arm;}[SID]{name=short;}[CANBUILD]{}");
  const GameData data = install.load();
  ASSERT_EQ(data.sides.size(), 3u);  // base duplicates are both kept
  const SideDef& core = data.sides[0];
  EXPECT_EQ(core.name, "CORE");
  EXPECT_EQ(core.name_prefix, "COR");
  EXPECT_EQ(core.commander, "CORCOM");
  EXPECT_EQ(core.int_gaf, "CorInt");
  EXPECT_EQ(core.energy_color, 255);
  EXPECT_EQ(core.metal_color, 0);
  EXPECT_EQ(core.alerts, "coralerts");
  EXPECT_EQ(core.emblem(), (std::pair<std::string, std::string>{"logos", "CORE32Lt"}));
  EXPECT_EQ(data.sides[1].energy_color, 208);
  EXPECT_EQ(data.sides[1].metal_color, 224);
  EXPECT_EQ(data.sides[1].emblem(), (std::pair<std::string, std::string>{"ArmLogos", "ArmLogo"}));
}

// ---- Build menus ------------------------------------------------------------------------------

std::string button(std::string_view unit, std::string_view attributes = "") {
  return "[B]{[COMMON]{ID=1;name=" + std::string(unit) + ";" + std::string(attributes) + "}}";
}

TEST(BuildMenus, ButtonsByAttributesAndUnknownUnitsSkipped) {
  Install install;
  install.base("units/lab.fbi", unit_fbi("LAB", "workertime=100;"));
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H"}) {
    install.base("units/" + std::string(name) + ".fbi", unit_fbi(name));
  }
  install.base("guis/lab1.gui", button("a") + button("NOSUCH") + button("b", "attribs=48;") +
                                    button("c", "attribs=16;") + button("d", "attribs=0;commonattribs=2;") +
                                    button("e", "attribs=0;commonattribs=6;") +
                                    "[B]{[common]{id=0;name=F;}}[B]{[common]{name=G;}}[B]{name=H;}");
  const GameData data = install.load();
  EXPECT_EQ(data.unit("LAB")->build_options, (Strings{"A", "B", "E"}));
}

TEST(BuildMenus, PagesStopAtTheFirstGapAfterPageOne) {
  Install install;
  install.base("units/one.fbi", unit_fbi("ONE", "workertime=1;"));
  install.base("units/two.fbi", unit_fbi("TWO", "workertime=1;"));
  install.base("units/many.fbi", unit_fbi("MANY", "workertime=1;"));
  for (int i = 1; i <= 17; ++i) {
    install.base("units/u" + std::to_string(i) + ".fbi", unit_fbi("U" + std::to_string(i)));
    install.base("guis/many" + std::to_string(i) + ".gui", button("U" + std::to_string(i)));
  }
  install.base("guis/one2.gui", button("U1"));  // page 1 missing: page 2 still read
  install.base("guis/one3.gui", button("U2"));
  install.base("guis/two1.gui", button("U1"));  // page 2 missing: page 3 never read
  install.base("guis/two3.gui", button("U3"));
  const GameData data = install.load();
  EXPECT_EQ(data.unit("ONE")->build_options, (Strings{"U1", "U2"}));
  EXPECT_EQ(data.unit("TWO")->build_options, (Strings{"U1"}));
  const auto& many = data.unit("MANY")->build_options;
  ASSERT_EQ(many.size(), 16u);
  EXPECT_EQ(many.back(), "U16");
}

TEST(BuildMenus, MergesPagesDownloadEntriesAndSideData) {
  Install install;
  install.base("units/lab.fbi", unit_fbi("LAB", "workertime=100;"));
  install.base("units/idle.fbi", unit_fbi("IDLE", "builder=1;"));
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G"}) {
    install.base("units/" + std::string(name) + ".fbi", unit_fbi(name));
  }
  install.base("guis/lab1.gui", button("F"));
  install.base("guis/lab2.gui", button("A") + button("B"));
  install.base("gamedata/sidedata.tdf",
               "[CANBUILD]{[lab]{canbuild1=G;canbuild2= b ;canbuild3=NOSUCH;canbuild4=C;}[IDLE]{x=A;}}");
  install.write("mod", "download/a.tdf",
                "[M1]{unitmenu=lab;unitname=C;MENU=2;BUTTON=0;}"
                "[M2]{UNITMENU=LAB;UNITNAME=a;MENU=1;BUTTON=5;}"  // already on page 2: the page wins
                "[M3]{unitmenu=LAB;unitname=D;MENU=-3;BUTTON=-2;}"
                "[M4]{unitmenu=LAB;}"
                "[M5]{unitmenu=NOBODY;unitname=E;}"
                "[M6]{unitmenu=LAB;unitname=NOSUCH;}");
  install.write("mod", "download/b.tdf", "[M]{unitmenu=Lab;unitname=e;menu=9;}");
  const GameData data = install.load();
  const unit::UnitDef& lab = *data.unit("LAB");
    // D is raised to page 1, position 0, recorded after the page's own F there.
  EXPECT_EQ(lab.build_options, (Strings{"F", "D", "A", "C", "B", "E"}));
  EXPECT_EQ(lab.build_options_extra, (Strings{"G"}));
  EXPECT_TRUE(data.unit("IDLE")->build_options.empty());
  EXPECT_TRUE(data.unit("IDLE")->build_options_extra.empty());
}

}  // namespace
}  // namespace zarn_data
