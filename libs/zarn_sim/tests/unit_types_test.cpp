#include "zarn_sim/unit_types.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_formats/testing/model3do_writer.hpp"
#include "zarn_sim/testing/cob_assembler.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace zarn_sim::defs {
namespace {

using zarn_formats::testing::PieceFixture;
using zarn_sim::testing::CobAssembler;
using zarn_sim::testing::UnitData;
namespace op = zarn_sim::testing::op;

constexpr std::int64_t kOne = 65536;
constexpr auto kWarn = spdlog::level::warn;
constexpr auto kInfo = spdlog::level::info;

// A model whose single piece reaches `height` whole units up, plus any further root pieces.
zarn_base::Bytes model(std::int32_t height, std::vector<std::string> more_pieces = {}) {
  std::vector<PieceFixture> roots = {{.name = "base", .vertices = {{0, height * static_cast<std::int32_t>(kOne), 0}}}};
  for (auto& name : more_pieces) roots.push_back({.name = std::move(name)});
  return zarn_formats::testing::write_3do(roots);
}

// A script whose functions only return.
zarn_base::Bytes script(const std::vector<std::string>& functions, std::vector<std::string> pieces = {}) {
  CobAssembler a;
  a.pieces(std::move(pieces));
  for (const auto& name : functions) a.function(name).emit(op::kReturn);
  return a.bytes();
}

UnitType compile_one(const std::string& fbi) {
  UnitData data;
  data.unit(fbi);
  auto types = data.compile();
  EXPECT_EQ(types.types.size(), 1u) << fbi;
  return types.types.at(0);
}

TEST(UnitTypesTest, KindPrecedence) {
  struct Case {
    const char* fbi;
    std::uint8_t kind;
  };
  const std::vector<Case> cases = {
      {"unitname=a; canfly=1; canhover=1; canmove=1; maxvelocity=2;", move_kind::kAircraft},
      {"unitname=a; canfly=1;", move_kind::kAircraft},
      {"unitname=a; canmove=1; maxvelocity=2; canhover=1; minwaterdepth=20;", move_kind::kHover},
      {"unitname=a; canmove=1; maxvelocity=0; canhover=1;", move_kind::kStructure},
      {"unitname=a; canmove=0; bmcode=1; maxvelocity=2;", move_kind::kStructure},
      {"unitname=a; bmcode=1; maxvelocity=2;", move_kind::kGround},
      {"unitname=a; canmove=1; maxvelocity=2; acceleration=0;", move_kind::kStructure},
      {"unitname=a; canmove=1; maxvelocity=2; minwaterdepth=20;", move_kind::kNaval},
      {"unitname=a; canmove=1; maxvelocity=2; floater=1; maxwaterdepth=0; minwaterdepth=0;", move_kind::kNaval},
      {"unitname=a; canmove=1; maxvelocity=2; floater=1; maxwaterdepth=30;", move_kind::kGround},
      {"unitname=a; canmove=1; maxvelocity=2;", move_kind::kGround},
  };
  for (const Case& c : cases) EXPECT_EQ(compile_one(c.fbi).kind, c.kind) << c.fbi;
}

TEST(UnitTypesTest, ConvertedValues) {
  using Get = std::function<std::int64_t(const UnitType&)>;
  const Get turn = [](const UnitType& t) { return t.turn_rate; };
  const Get heal = [](const UnitType& t) { return static_cast<std::int64_t>(t.heal_ticks); };
  const Get cost = [](const UnitType& t) { return static_cast<std::int64_t>(t.build_cost); };
  const Get heading = [](const UnitType& t) { return t.build_heading.value_or(999999); };
  struct Case {
    const char* fbi;
    Get get;
    std::int64_t want;
  };
  const std::vector<Case> cases = {
      {"turnrate=0;", turn, 1},
      {"turnrate=-5;", turn, 1},
      {"turnrate=250.9;", turn, 250},
      {"turnrate=100000;", turn, 32768},
      {"acceleration=0;", [](const UnitType& t) { return t.acceleration.raw(); }, 655},
      {"brakerate=0;", [](const UnitType& t) { return t.brake_rate.raw(); }, 1311},
      {"healtime=0.02;", heal, 1},
      {"healtime=2.5;", heal, 75},
      {"healtime=0;", heal, 0},
      {"healtime=-3;", heal, 0},
      {"buildtime=10;", cost, 10 * kOne * 30},
      {"buildtime=1000000000000000000000000000000;", cost, -1},  // 2^64 - 1: saturated
      {"builddistance=10;", [](const UnitType& t) { return t.build_range.raw(); }, 32 * kOne},
      {"workertime=300;", [](const UnitType& t) { return t.work_per_tick.raw(); }, 10 * kOne},
      {"workertime=-5;", [](const UnitType& t) { return t.work_rate.raw(); }, 0},
      {"energymake=3;", [](const UnitType& t) { return t.energy_make.raw(); }, 6554},
      {"extractsmetal=0.5;", [](const UnitType& t) { return t.extraction.raw(); }, kOne / 2},
      {"radardistancejam=20000000;", [](const UnitType& t) { return t.jam_ranges[0]; }, 1000000},
      {"sonarstealthfield=99.9;", [](const UnitType& t) { return t.stealth_ranges[1]; }, 99},
      {"buildheading=90;", heading, 16384},
      {"buildheading=180;", heading, -32768},
      {"buildheading=-90;", heading, -16384},
      {"buildheading=45.00274658203125;", heading, 8193},  // 8192.5 units,
      {"buildheading=1000000000;", heading, -14564},  // 1e6 degrees: 182044444 units, low 16 bits
      {"maxvelocity=2; canmove=1; minwaterdepth=10; waterline=5;", [](const UnitType& t) { return t.waterline.raw(); },
       5 * kOne},
      {"maxvelocity=2; canmove=1; waterline=5;", [](const UnitType& t) { return t.waterline.raw(); }, 0},
      {"maxvelocity=2; canmove=1; minwaterdepth=10; waterline=-5;", [](const UnitType& t) { return t.waterline.raw(); },
       0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.get(compile_one(std::string("unitname=a;") + c.fbi)), c.want) << c.fbi;
  EXPECT_FALSE(compile_one("unitname=a;").build_heading.has_value());
}

TEST(UnitTypesTest, FootprintsYardsAndFlags) {
  const UnitType empty = compile_one("unitname=a; FootprintX=0; FootprintZ=0; yardmap=cccc;");
  EXPECT_EQ(empty.footprint, (std::array<std::uint32_t, 2>{1, 1}));
  EXPECT_EQ(empty.radius.raw(), 8 * kOne);
  EXPECT_EQ(empty.yard_closed, std::vector<std::uint8_t>{0});  // a footprint given below 1 has no yard
  EXPECT_EQ(empty.yard_open, std::vector<std::uint8_t>{0});

  const UnitType wide = compile_one("unitname=a; FootprintX=300; FootprintZ=4;");
  EXPECT_EQ(wide.footprint, (std::array<std::uint32_t, 2>{256, 4}));
  EXPECT_EQ(wide.radius.raw(), 2048 * kOne);
  EXPECT_EQ(wide.yard_closed.size(), 1024u);

  const UnitType yard = compile_one("unitname=a; FootprintX=2; FootprintZ=1; yardmap=c y;");
  EXPECT_EQ(yard.yard_closed, (std::vector<std::uint8_t>{1, 0}));
  EXPECT_EQ(yard.yard_open, (std::vector<std::uint8_t>{0, 0}));
  EXPECT_FALSE(yard.needs_geo);
  EXPECT_TRUE(compile_one("unitname=a; yardmap=ooGo;").needs_geo);

  struct Case {
    const char* fbi;
    bool submerged;
  };
  for (const Case& c : std::vector<Case>{{"minwaterdepth=20; waterline=-5;", true},
                                         {"minwaterdepth=20; waterline=-5; floater=1;", false},
                                         {"minwaterdepth=20; waterline=1;", false},
                                         {"minwaterdepth=0;", false},
                                         {"minwaterdepth=20; maxvelocity=2; canmove=0;", false}}) {
    EXPECT_EQ(compile_one(std::string("unitname=a;") + c.fbi).submerged, c.submerged) << c.fbi;
  }
}

TEST(UnitTypesTest, TallWalkersStayLevel) {
  struct Case {
    const char* fbi;
    std::int32_t height;
    bool level;
  };
  const std::vector<Case> cases = {
      {"tedclass=KBOT;", 60, true},
      {"tedclass=COMMANDER;", 70, true},
      {"tedclass=KBOT;", 59, false},
      {"tedclass=TANK; category=ARM KBOT;", 60, true},
      {"tedclass=TANK; movementclass=climber;", 60, true},
      {"tedclass=TANK; movementclass=tracks;", 60, false},
      {"tedclass=KBOT; canhover=1;", 80, false},
  };
  for (const Case& c : cases) {
    UnitData data;
    data.move_class({.name = "CLIMBER", .max_slope = 255}).move_class({.name = "TRACKS", .max_slope = 20});
    data.unit(std::string("unitname=a; objectname=walker; canmove=1; maxvelocity=1;") + c.fbi);
    data.file("objects3d/walker.3do", model(c.height));
    EXPECT_EQ(data.compile().types[0].stays_level, c.level) << c.fbi << " " << c.height;
  }
}

TEST(UnitTypesTest, ModelsAreReadOncePerObjectName) {
  zarn_base::testing::LogCapture log;
  UnitData data;
  data.unit("unitname=A; objectname=Tank;").unit("unitname=B; objectname=TANK;").unit("unitname=C; objectname=Gun;");
  data.file("objects3d/gun.3do", model(3, {"barrel"}));
  data.file("scripts/b.cob", script({"Create"}));
  const UnitTypes types = data.compile();
  EXPECT_EQ(log.texts("zarn_sim::defs", kWarn), std::vector<std::string>{"A: model tank.3do missing or invalid"});
  EXPECT_EQ(types.types[0].model, types.types[1].model);
  EXPECT_TRUE(types.types[0].model->pieces.empty());
  ASSERT_EQ(types.types[2].model->pieces.size(), 2u);
  EXPECT_EQ(types.types[2].model->height.raw(), 3 * kOne);
  // Per unit the model first (only for a new object name), then the script candidates in order.
  const std::vector<std::string> reads = {"objects3d/tank.3do", "scripts/a.cob",      "scripts/tank.cob",
                                          "scripts/b.cob",      "objects3d/gun.3do", "scripts/c.cob",
                                          "scripts/gun.cob"};
  EXPECT_EQ(data.reads, reads);

  zarn_base::testing::LogCapture corrupt_log;
  UnitData corrupt;
  corrupt.unit("unitname=A; objectname=bad;").file("objects3d/bad.3do", zarn_base::Bytes(7, std::byte{0xFF}));
  EXPECT_TRUE(corrupt.compile().types[0].model->pieces.empty());
  EXPECT_EQ(corrupt_log.texts("zarn_sim::defs", kWarn), std::vector<std::string>{"A: model bad.3do missing or invalid"});
}

TEST(UnitTypesTest, TheFirstScriptFoundDecides) {
  const zarn_base::Bytes good = script({"Create", "AimWeapon1"}, {"turret", "ghost", "base"});
  const zarn_base::Bytes corrupt(5, std::byte{0x01});
  struct Case {
    const char* name;
    std::optional<zarn_base::Bytes> first;  // scripts/a.cob
    std::optional<zarn_base::Bytes> second;  // scripts/body.cob
    bool has_script;
  };
  const std::vector<Case> cases = {
      {"none", std::nullopt, std::nullopt, false},
      {"second only", std::nullopt, good, true},
      {"first good", good, corrupt, true},
      {"first corrupt", corrupt, good, false},
  };
  for (const Case& c : cases) {
    UnitData data;
    data.unit("unitname=a; objectname=body;").file("objects3d/body.3do", model(1, {"TURRET"}));
    if (c.first) data.file("scripts/a.cob", *c.first);
    if (c.second) data.file("scripts/body.cob", *c.second);
    const UnitType type = data.compile().types[0];
    EXPECT_EQ(type.script != nullptr, c.has_script) << c.name;
    const std::vector<std::optional<std::uint64_t>> want =
        c.has_script ? std::vector<std::optional<std::uint64_t>>{2, 0} : std::vector<std::optional<std::uint64_t>>(2);
    EXPECT_EQ(type.piece_scripts, want) << c.name;
  }
}

TEST(UnitTypesTest, WeaponScriptNamesAndPresenceFlags) {
  UnitData data;
  data.unit("unitname=classic;").file("scripts/classic.cob",
                                       script({"AimPrimary", "AimWeapon1", "QueryWeapon1", "fireweapon2", "AimWeapon4",
                                               "MoveRate2", "setspeed", "SetToggle", "RockUnit", "SetSFXoccupy"}));
  data.unit("unitname=bare;");
  const UnitTypes types = data.compile();
  const UnitType& classic = types.types[0];
  EXPECT_EQ(classic.weapon_scripts[0], (WeaponScripts{"AimPrimary", "AimFromPrimary", "QueryWeapon1", "FirePrimary"}));
  EXPECT_EQ(classic.weapon_scripts[1], (WeaponScripts{"AimSecondary", "AimFromSecondary", "QuerySecondary", "FireWeapon2"}));
  EXPECT_EQ(classic.weapon_scripts[2], (WeaponScripts{"AimTertiary", "AimFromTertiary", "QueryTertiary", "FireTertiary"}));
  EXPECT_EQ(classic.weapon_scripts[3], (WeaponScripts{"AimWeapon4", "AimFromWeapon4", "QueryWeapon4", "FireWeapon4"}));
  EXPECT_EQ(classic.weapon_scripts[7], (WeaponScripts{"AimWeapon8", "AimFromWeapon8", "QueryWeapon8", "FireWeapon8"}));
  EXPECT_EQ(classic.has_move_rate, (std::array<bool, 4>{false, false, true, false}));
  EXPECT_TRUE(classic.has_set_speed);
  EXPECT_TRUE(classic.has_set_toggle);
  EXPECT_TRUE(classic.has_rock_unit);
  EXPECT_TRUE(classic.has_set_sfx_occupy);
  EXPECT_FALSE(classic.has_set_direction);
  EXPECT_FALSE(classic.has_target_cleared);

  const UnitType& bare = types.types[1];
  EXPECT_EQ(bare.weapon_scripts[0], (WeaponScripts{"AimPrimary", "AimFromPrimary", "QueryPrimary", "FirePrimary"}));
  EXPECT_EQ(bare.has_move_rate, (std::array<bool, 4>{}));
  EXPECT_FALSE(bare.has_set_speed);
}

TEST(UnitTypesTest, LinksBuildListsAndFactories) {
  UnitData data;
  data.weapons("[GUN]{}[MISSILE]{stockpile=1;}");
  data.move_class({.name = "TANK2"}).move_class({.name = "TANK2", .max_slope = 10});
  data.unit("unitname=plant; tedclass=PLANT; workertime=100;", {"tank", "nobody", "tank"}, {"wall"});
  data.unit("unitname=tank; canmove=1; maxvelocity=2; movementclass=tank2; weapon1=gun; weapon3=missing; "
            "weapon4=missile; upgradesto=tank; exits=none;");
  data.unit("unitname=wall; workertime=100; builder=1;");
  data.unit("unitname=carrier; objectname=carrier; canmove=1; maxvelocity=1; workertime=50; mobilefactory=1; "
            "buildpiece=PAD; [exits]{[e]{x=1;}}",
            {"tank"});
  data.unit("unitname=lorry; objectname=lorry; canmove=1; maxvelocity=1; workertime=50; mobilefactory=1; "
            "buildpiece=nowhere;",
            {}, {"tank"});
  data.unit("unitname=idle; workertime=0; builder=1;", {"tank"});
  data.unit("unitname=plant2; tedclass=plant; workertime=1; [exits]{[a]{x=5;}[b]{z=-3;}}", {"tank"});
  data.file("objects3d/carrier.3do", model(1, {"arm", "pad"}));
  const UnitTypes types = data.compile();

  const UnitType& plant = types.types[0];
  EXPECT_EQ(plant.menu_builds, (std::vector<std::uint64_t>{1, 1}));
  EXPECT_EQ(plant.builds, (std::vector<std::uint64_t>{1, 1, 2}));
  EXPECT_TRUE(plant.builder && plant.factory && !plant.mobile_factory && plant.is_plant());
  EXPECT_FALSE(plant.build_piece.has_value());
  EXPECT_TRUE(types.makes_units(plant));

  const UnitType& tank = types.types[1];
  EXPECT_EQ(tank.move_class, std::optional<std::uint64_t>(0));
  EXPECT_EQ(tank.weapons, (WeaponSlots{0, std::nullopt, std::nullopt, 1}));
  EXPECT_TRUE(tank.stockpile);
  EXPECT_FALSE(tank.upgrades_to.has_value());  // names itself
  EXPECT_FALSE(tank.builder);

  const UnitType& wall = types.types[2];
  EXPECT_TRUE(wall.builder);
  EXPECT_FALSE(wall.factory);
  EXPECT_FALSE(types.makes_units(wall));

  const UnitType& carrier = types.types[3];
  EXPECT_TRUE(carrier.factory && carrier.mobile_factory && !carrier.is_plant());
  EXPECT_EQ(carrier.build_piece, std::optional<std::uint64_t>(2));
  EXPECT_EQ(carrier.exits.size(), 1u);
  EXPECT_EQ(types.types[4].build_piece, std::nullopt);  // its model is missing: no pieces
  EXPECT_TRUE(types.types[4].mobile_factory);
  EXPECT_TRUE(types.types[5].builds.empty());
  EXPECT_FALSE(types.types[5].builder);
  const UnitType& plant2 = types.types[6];
  EXPECT_TRUE(plant2.is_plant());
  ASSERT_EQ(plant2.exits.size(), 2u);
  EXPECT_EQ(plant2.exits[1].offset.z.raw(), -3 * kOne);
}

TEST(UnitTypesTest, ToggleWeapons) {
  UnitData data;
  data.weapons("[GUN]{}[NUKE]{stockpile=1;}");
  data.unit("unitname=a; [toggle]{weapon1=bogus; weapon2=bogus2;}");
  data.unit("unitname=b; [toggle]{weapon1=none; weapon2=gun; weapon3=bogus;}");
  data.unit("unitname=c; [toggle]{weapon5=nuke;}");
  data.unit("unitname=d;");
  const UnitTypes types = data.compile();
  EXPECT_FALSE(types.types[0].toggle_weapons.has_value());
  ASSERT_TRUE(types.types[1].toggle_weapons.has_value());
  const auto& b = types.types[1].toggle_weapons->weapons;
  EXPECT_EQ(b[0], std::optional<WeaponSlot>(WeaponSlot()));
  EXPECT_EQ(b[1], std::optional<WeaponSlot>(WeaponSlot(0)));
  EXPECT_EQ(b[2], std::nullopt);
  EXPECT_FALSE(types.types[1].toggle_stockpile);
  EXPECT_TRUE(types.types[2].toggle_stockpile);
  EXPECT_FALSE(types.types[3].toggle_weapons.has_value());
}

// A battle of a commander that builds tanks and planes, an artillery piece with shells (surface
// only) and a loner nobody can build.
UnitData fielded_battle() {
  UnitData data;
  data.weapons("[SHELL]{ballistic=1;}[LASER]{}[SHIELDBREAKER]{interceptor=1;}");
  data.unit("unitname=cmd; category=COMMANDER GROUND; canmove=1; maxvelocity=1; workertime=1;", {"tank", "plane"},
            {"arty"});
  data.unit("unitname=tank; category=GROUND; canmove=1; maxvelocity=1;");
  data.unit("unitname=plane; category=VTOL; canfly=1;");
  data.unit("unitname=arty; category=GROUND; weapon1=shell; weapon2=laser; weapon3=shell; weapon4=shell; weapon5=shieldbreaker;"
            "badtargetcategory=ground; badtargetcategory2=ground; badtargetcategory3=ground; badtargetcategory4=vtol;"
            "badtargetcategory5=ground vtol;");
  data.unit("unitname=loner; category=SHIP; canmove=1; maxvelocity=1;");
  return data;
}

TEST(UnitTypesTest, BadTargetsCoveringEveryFieldedTargetAreLifted) {
  zarn_base::testing::LogCapture log;
  UnitData data = fielded_battle();
  data.side("CMD").side("nobody");
  const UnitTypes types = data.compile();
  const UnitType& arty = types.types[3];
  EXPECT_EQ(log.texts("zarn_sim::defs", kInfo),
            std::vector<std::string>{"2 weapons' bad targets are every unit they could hit: lifted (ARTY 1, ARTY 3)"});
  EXPECT_TRUE(arty.weapon_bad_targets[0].empty());
  EXPECT_FALSE(arty.weapon_bad_targets[1].empty());  // the laser also hits the plane
  EXPECT_TRUE(arty.weapon_bad_targets[2].empty());
  EXPECT_FALSE(arty.weapon_bad_targets[3].empty());  // ground units remain
  EXPECT_FALSE(arty.weapon_bad_targets[4].empty());  // an interceptor hits no unit
  EXPECT_EQ(arty.own_bad_targets, (std::array<bool, 8>{false, true, true, true, true, false, false, false}));
  EXPECT_FALSE(arty.bad_targets.empty());  // the unit's own set is never lifted

  // Without a known commander every type counts, the loner's ship among them.
  zarn_base::testing::LogCapture unrooted_log;
  UnitData unrooted = fielded_battle();
  unrooted.side("nobody");
  const UnitTypes all = unrooted.compile();
  EXPECT_FALSE(all.types[3].weapon_bad_targets[0].empty());
  EXPECT_TRUE(unrooted_log.texts("zarn_sim::defs", kInfo).empty());
}

TEST(UnitTypesTest, FieldedTypesFollowBuildListsUpgradesAndEnhancements) {
  // The commander (an aircraft, so no shell target) builds the tower; its shells spare towers. What
  // else the commander can reach decides whether that spares every fielded target.
  struct Case {
    const char* name;
    const char* commander;
    const char* tower;
    bool lifted;
  };
  const std::vector<Case> cases = {
      {"nothing else", "", "", true},
      {"an upgrade", "", "upgradesto=heavy;", false},
      {"an enhancement's build list", "[enhancements]{[e]{name=x; buildoptions=gift;}}", "", false},
  };
  for (const Case& c : cases) {
    UnitData data;
    data.weapons("[SHELL]{ballistic=1;}");
    data.unit(std::string("unitname=cmd; category=AIR; canfly=1; workertime=1;") + c.commander, {"tower"});
    data.unit(std::string("unitname=tower; category=TOWER; weapon1=shell; badtargetcategory=tower;") + c.tower);
    data.unit("unitname=heavy; category=HEAVY;");
    data.unit("unitname=gift; category=GIFT; canmove=1; maxvelocity=1;");
    data.unit("unitname=loner; category=SHIP; canmove=1; maxvelocity=1;");
    data.side("cmd");
    EXPECT_EQ(data.compile().types[1].weapon_bad_targets[0].empty(), c.lifted) << c.name;
  }
}

TEST(UnitTypesTest, NamesAndUpgradeChains) {
  UnitData data;
  data.unit("unitname=ArmPw; upgradesto=caf\u00e9;").unit("unitname=caf\u00e9; upgradesto=armpw;");
  data.unit("unitname=a; upgradesto=b;").unit("unitname=b; upgradesto=c;").unit("unitname=c; upgradesto=b;");
  data.unit("unitname=self; upgradesto=self;");
  // A second definition of a name: the later type owns the name.
  data.data().units.push_back(data.data().units[0]);
  const UnitTypes types = data.compile();
  for (const char* name : {"armpw", "ARMPW", "aRmPw"}) EXPECT_EQ(types.id(name), std::optional<std::uint64_t>(6)) << name;
  EXPECT_EQ(types.id("CAF\u00e9"), std::optional<std::uint64_t>(1));
  EXPECT_EQ(types.id("caf\u00e9"), std::optional<std::uint64_t>(1));
  EXPECT_EQ(types.id("CAF\u00c9"), std::nullopt);
  EXPECT_EQ(types.id("nobody"), std::nullopt);
  EXPECT_EQ(UnitTypes{}.id("armpw"), std::nullopt);

  EXPECT_EQ(types.upgrade_chain(0), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(types.upgrade_chain(2), (std::vector<std::uint64_t>{3, 4}));
  EXPECT_TRUE(types.upgrade_chain(5).empty());
  EXPECT_FALSE(types.types[5].upgrades_to.has_value());
  EXPECT_TRUE(types.upgrade_chain(7).empty());
}

TEST(UnitTypesTest, TransportsAndWhatTheyCarry) {
  UnitData data;
  data.unit("unitname=lifter; transportcapacity=5; transportsize=2;");  // 0
  data.unit("unitname=wide; FootprintX=5; FootprintZ=3; canmove=1; maxvelocity=1;");  // 1
  data.unit("unitname=square; FootprintX=4; FootprintZ=4; canmove=1; maxvelocity=1; transportclass=9;");  // 2
  data.unit("unitname=hovercraft; canhover=1; canmove=1; maxvelocity=1;");  // 3
  data.unit("unitname=flyer; canfly=1;");  // 4
  data.unit("unitname=boat; canmove=1; maxvelocity=1; minwaterdepth=5;");  // 5
  data.unit("unitname=empty; transportcapacity=0;");  // 6
  data.unit("unitname=airlift; canfly=1; transportcapacity=5; transportmaxunits=3;");  // 7
  data.unit("unitname=slotted; objectname=slotted; canfly=1; transportcapacity=9; transportslots=s1:1 s2:2;");  // 8
  data.unit("unitname=heavy; canmove=1; maxvelocity=1; transportclass=2;");  // 9
  data.unit("unitname=giant; canmove=1; maxvelocity=1; transportclass=3;");  // 10
  data.file("objects3d/slotted.3do", model(1, {"s1", "s2"}));
  const UnitTypes types = data.compile();
  const auto& t = types.types;
  EXPECT_EQ(t[0].capacity, 5u);
  EXPECT_EQ(t[6].capacity, 0u);
  EXPECT_EQ(t[7].capacity, 1u);  // an aircraft without slots carries one
  EXPECT_EQ(t[8].slots.size(), 2u);
  EXPECT_EQ(t[8].capacity, 1u);  // the two slots overlap

  struct Case {
    std::size_t transport;
    std::size_t passenger;
    bool carries;
  };
  const std::vector<Case> cases = {{0, 1, false}, {0, 2, true},  {0, 3, true},  {0, 4, false}, {0, 5, false},
                                   {6, 3, false}, {7, 1, true},  {8, 9, true},  {8, 10, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(t[c.transport].can_carry(t[c.passenger]), c.carries) << t[c.transport].name << " " << t[c.passenger].name;
  }
  const std::vector<std::uint32_t> two_small = {1, 1};
  EXPECT_TRUE(t[0].fits(std::vector<std::uint32_t>(5, 1)));
  EXPECT_FALSE(t[0].fits(std::vector<std::uint32_t>(6, 1)));
  EXPECT_FALSE(t[8].fits(two_small));
  EXPECT_TRUE(t[8].fits(std::vector<std::uint32_t>{2}));
}

TEST(UnitTypesTest, AircraftPlanesAndLanding) {
  UnitData data;
  data.weapons("[GUN]{}");
  data.unit("unitname=plane; canfly=1; weapon2=gun; maxslope=20.7;");
  data.unit("unitname=gunship; canfly=1; weapon1=gun; hoverattack=1;");
  data.unit("unitname=scout; canfly=1; objectname=big; amphibious=1; maxwaterdepth=300;");
  data.unit("unitname=tank; canmove=1; maxvelocity=1; weapon1=gun;");
  data.file("objects3d/big.3do", zarn_formats::testing::write_3do({{.name = "wing", .vertices = {{200 * kOne, 0, 0}}}}));
  const UnitTypes types = data.compile();
  EXPECT_TRUE(types.types[0].is_plane());
  EXPECT_FALSE(types.types[1].is_plane());
  EXPECT_FALSE(types.types[2].is_plane());
  EXPECT_FALSE(types.types[3].is_plane());
  EXPECT_EQ(types.types[0].landing(), (Landing{false, 0, 1, 1, 0, 20}));
  EXPECT_EQ(types.types[2].landing(), (Landing{true, 255, 1, 1, 96, 255}));
}

TEST(UnitTypesTest, Summaries) {
  const UnitTypes none = UnitData().compile();
  EXPECT_EQ(none.pad_reach, Fx());
  EXPECT_EQ(none.body_reach, Fx());
  EXPECT_EQ(none.max_radius, Fx());
  EXPECT_FALSE(none.any_heals || none.any_adjacency || none.any_regen_aura || none.any_shield || none.any_drones);

  UnitData plain;
  plain.unit("unitname=a; isairbase=0; FootprintX=2;");
  const UnitTypes small = plain.compile();
  EXPECT_EQ(small.pad_reach, Fx());
  EXPECT_EQ(small.body_reach, Fx::from_int(12));  // three quarters of the radius 16
  EXPECT_EQ(small.max_radius, Fx::from_int(16));
  EXPECT_FALSE(small.any_heals || small.any_adjacency || small.any_regen_aura || small.any_shield || small.any_drones);

  UnitData data;
  data.unit("unitname=pad; isairbase=1; FootprintX=4; FootprintZ=4;");
  data.unit("unitname=tall; objectname=tall; FootprintX=3;");
  data.file("objects3d/tall.3do", model(401));
  const UnitTypes types = data.compile();
  EXPECT_EQ(types.pad_reach, Fx::from_int(32 + 24));
  EXPECT_EQ(types.body_reach.raw(), (401 * kOne / 2) * 3 / 4);
  EXPECT_EQ(types.max_radius, Fx::from_int(32));

  struct Case {
    const char* fbi;
    bool UnitTypes::*flag;
  };
  const std::vector<Case> cases = {
      {"healtime=1;", &UnitTypes::any_heals},
      {"[enhancements]{[e]{name=x; healrate=5;}}", &UnitTypes::any_heals},
      {"[adjacency]{[a]{affects=buildmetal; add=0.1;}}", &UnitTypes::any_adjacency},
      {"regenauraradius=100; regenaurashare=0.1;", &UnitTypes::any_regen_aura},
      {"[enhancements]{[e]{name=x; regenauraradius=100; regenaurarate=5;}}", &UnitTypes::any_regen_aura},
      {"shieldhealth=100;", &UnitTypes::any_shield},
      {"[enhancements]{[e]{name=x; shieldhealth=100;}}", &UnitTypes::any_shield},
      {"[drones]{[d]{unit=drone;}}", &UnitTypes::any_drones},
      {"[enhancements]{[e]{name=x; [drones]{[d]{unit=drone;}}}}", &UnitTypes::any_drones},
  };
  for (const Case& c : cases) {
    UnitData one;
    one.unit("unitname=drone;").unit(std::string("unitname=a;") + c.fbi);
    const UnitTypes compiled = one.compile();
    EXPECT_TRUE(compiled.*c.flag) << c.fbi;
    const int raised = compiled.any_heals + compiled.any_adjacency + compiled.any_regen_aura + compiled.any_shield +
                       compiled.any_drones;
    EXPECT_EQ(raised, 1) << c.fbi;
  }
  UnitData aura;
  aura.unit("unitname=a; regenauraradius=100;");  // an aura that heals nothing
  EXPECT_FALSE(aura.compile().any_regen_aura);
}

}  // namespace
}  // namespace zarn_sim::defs
