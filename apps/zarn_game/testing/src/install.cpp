#include "zarn_game/testing/install.hpp"

#include <stdexcept>
#include <string_view>

#include "zarn_formats/hpi.hpp"
#include "zarn_formats/testing/gaf_writer.hpp"
#include "zarn_formats/testing/hpi_writer.hpp"
#include "zarn_formats/testing/image_writers.hpp"
#include "zarn_formats/testing/map_font_writers.hpp"
#include "zarn_formats/testing/model3do_writer.hpp"
#include "zarn_sim/testing/cob_assembler.hpp"
#include "zarn_vfs/testing/mod_files.hpp"

namespace zarn_solvane::testing {
namespace {

using zarn_formats::testing::HpiWriter;

std::string text_of(const zarn_base::Bytes& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A box-shaped hull with a turret, the model every unit shares.
zarn_base::Bytes shared_model() {
  using zarn_formats::testing::PieceFixture;
  using zarn_formats::testing::PrimitiveFixture;
  constexpr std::int32_t k = 65536;  // one world unit
  PieceFixture turret{.name = "turret",
                      .offset = {0, 8 * k, 0},
                      .vertices = {{-3 * k, 0, -3 * k}, {3 * k, 0, -3 * k}, {3 * k, 0, 3 * k}, {-3 * k, 0, 3 * k}},
                      .primitives = {PrimitiveFixture{.colour = 3, .indices = {0, 1, 2, 3}}}};
  PieceFixture base{.name = "base",
                    .vertices = {{-8 * k, 0, -8 * k},
                                 {8 * k, 0, -8 * k},
                                 {8 * k, 0, 8 * k},
                                 {-8 * k, 0, 8 * k},
                                 {-8 * k, 8 * k, -8 * k},
                                 {8 * k, 8 * k, -8 * k},
                                 {8 * k, 8 * k, 8 * k},
                                 {-8 * k, 8 * k, 8 * k}},
                    .primitives = {PrimitiveFixture{.colour = 1, .indices = {4, 5, 6, 7}},
                                   PrimitiveFixture{.colour = 2, .indices = {0, 1, 5, 4}},
                                   PrimitiveFixture{.colour = 2, .indices = {2, 3, 7, 6}}},
                    .children = {turret}};
  return zarn_formats::testing::write_3do({base});
}

// A script that sets the unit up and turns its turret while it moves.
zarn_base::Bytes shared_script() {
  namespace op = zarn_sim::testing::op;
  zarn_sim::testing::CobAssembler script;
  script.pieces({"base", "turret"});
  script.function("Create").emit(op::kReturn);
  script.function("StartMoving").push(0).push(10).emit(op::kTurn, {1, 1}).emit(op::kReturn);
  script.function("StopMoving").emit(op::kReturn);
  return script.bytes();
}

struct UnitRole {
  std::string_view suffix;
  std::string_view role;
};

std::string unit_fbi(const std::string& name, std::string_view side, std::string_view kind) {
  std::string body = "[UNITINFO]\n{\n  UnitName=" + name + ";\n  Name=" + name + ";\n  Side=" + std::string(side) +
                     ";\n  Objectname=" + name + ";\n  Description=" + std::string(kind) +
                     ";\n  BuildCostEnergy=500;\n  BuildCostMetal=50;\n  BuildTime=1000;\n  MaxDamage=800;\n"
                     "  FootprintX=2;\n  FootprintZ=2;\n  SightDistance=300;\n  Corpse=" +
                     std::string(side) + "_WRECK;\n";
  if (kind == "Commander" || kind == "Builder") {
    body += "  Builder=1;\n  WorkerTime=100;\n  MovementClass=TANKSH2;\n  MaxVelocity=1.5;\n  Acceleration=0.1;\n"
            "  BrakeRate=0.2;\n  TurnRate=600;\n  Weapon1=LIGHT_LASER;\n";
  } else if (kind == "Factory") {
    body += "  Builder=1;\n  WorkerTime=200;\n  YardMap=oooo;\n  BMCode=0;\n";
  } else if (kind == "Tank") {
    body += "  MovementClass=TANKSH2;\n  MaxVelocity=2;\n  Acceleration=0.2;\n  BrakeRate=0.3;\n  TurnRate=500;\n"
            "  Weapon1=LIGHT_LASER;\n";
  } else {
    body += "  EnergyMake=20;\n  YardMap=oooo;\n  BMCode=0;\n";
  }
  return body + "}\n";
}

std::string side_data() {
  return "[SIDE0]\n{\n  name=ARM;\n  nameprefix=ARM;\n  commander=ARMCOM;\n  intgaf=ARMINT;\n}\n"
         "[SIDE1]\n{\n  name=CORE;\n  nameprefix=COR;\n  commander=CORCOM;\n  intgaf=CORINT;\n}\n"
         "[CANBUILD]\n{\n  [ARMCOM]\n  {\n    canbuild1=ARMLAB;\n    canbuild2=ARMSOLAR;\n  }\n"
         "  [ARMCK]\n  {\n    canbuild1=ARMLAB;\n    canbuild2=ARMSOLAR;\n  }\n"
         "  [ARMLAB]\n  {\n    canbuild1=ARMCK;\n    canbuild2=ARMSTUMP;\n  }\n"
         "  [CORCOM]\n  {\n    canbuild1=CORLAB;\n    canbuild2=CORSOLAR;\n  }\n"
         "  [CORCK]\n  {\n    canbuild1=CORLAB;\n    canbuild2=CORSOLAR;\n  }\n"
         "  [CORLAB]\n  {\n    canbuild1=CORCK;\n    canbuild2=CORRAID;\n  }\n}\n";
}

std::string map_ota() {
  return "[GlobalHeader]\n{\n  missionname=Duel;\n  missiondescription=Two commanders on a small field.;\n"
         "  planet=Green Planet;\n  tidalstrength=20;\n  solarstrength=20;\n  lavaworld=0;\n  killmul=50;\n"
         "  minwindspeed=0;\n  maxwindspeed=2000;\n  gravity=112;\n  numplayers=2;\n  size=2 x 2;\n"
         "  [Schema 0]\n  {\n    Type=Network 1;\n    aiprofile=DEFAULT;\n    SurfaceMetal=3;\n    MohoMetal=30;\n"
         "    HumanMetal=1000;\n    ComputerMetal=1000;\n    HumanEnergy=1000;\n    ComputerEnergy=1000;\n"
         "    MeteorWeapon=;\n    MeteorRadius=0;\n    MeteorDensity=0;\n    MeteorDuration=0;\n    MeteorInterval=0;\n"
         "    [specials]\n    {\n      [special0]\n      {\n        specialwhat=StartPosition1;\n        XPos=256;\n"
         "        ZPos=256;\n      }\n      [special1]\n      {\n        specialwhat=StartPosition2;\n        XPos=768;\n"
         "        ZPos=768;\n      }\n    }\n  }\n}\n";
}

}  // namespace

void write_install(const std::filesystem::path& folder) {
  const auto model = text_of(shared_model());
  const auto script = text_of(shared_script());
  zarn_vfs::testing::FileList first;
  const UnitRole roles[] = {{"COM", "Commander"}, {"CK", "Builder"}, {"LAB", "Factory"}, {"", "Tank"}, {"SOLAR", "Plant"}};
  for (std::size_t i = 0; i < kUnitNames.size(); ++i) {
    const auto& name = kUnitNames[i];
    const std::string side = i < 5 ? "ARM" : "CORE";
    first.emplace_back("units/" + name + ".fbi", unit_fbi(name, side, roles[i % 5].role));
    first.emplace_back("objects3d/" + name + ".3do", model);
    first.emplace_back("scripts/" + name + ".cob", script);
  }
  first.emplace_back("objects3d/rock1.3do", model);
  first.emplace_back("weapons/weapons.tdf",
                     "[LIGHT_LASER]\n{\n  ID=1;\n  name=Light Laser;\n  range=300;\n  reloadtime=1;\n"
                     "  weaponvelocity=800;\n  areaofeffect=8;\n  beamweapon=1;\n  [DAMAGE]\n  {\n    default=40;\n  }\n}\n"
                     "[ROCKET]\n{\n  ID=2;\n  name=Rocket;\n  range=500;\n  reloadtime=3;\n  weaponvelocity=300;\n"
                     "  areaofeffect=48;\n  [DAMAGE]\n  {\n    default=120;\n  }\n}\n");
  first.emplace_back("features/all worlds/rocks.tdf",
                     "[Rock1]\n{\n  world=all worlds;\n  description=Rock;\n  category=rocks;\n  object=rock1;\n"
                     "  footprintx=1;\n  footprintz=1;\n  height=20;\n  blocking=1;\n  reclaimable=1;\n"
                     "  metal=10;\n  damage=500;\n}\n");
  first.emplace_back("features/corpses/wrecks.tdf",
                     "[ARM_WRECK]\n{\n  world=all worlds;\n  description=Wreckage;\n  category=corpses;\n"
                     "  object=rock1;\n  footprintx=2;\n  footprintz=2;\n  height=10;\n  blocking=1;\n"
                     "  reclaimable=1;\n  metal=30;\n  damage=300;\n}\n"
                     "[CORE_WRECK]\n{\n  world=all worlds;\n  description=Wreckage;\n  category=corpses;\n"
                     "  object=rock1;\n  footprintx=2;\n  footprintz=2;\n  height=10;\n  blocking=1;\n"
                     "  reclaimable=1;\n  metal=30;\n  damage=300;\n}\n");
  first.emplace_back("gamedata/sidedata.tdf", side_data());
  first.emplace_back("gamedata/moveinfo.tdf",
                     "[CLASS0]\n{\n  name=TANKSH2;\n  footprintx=2;\n  footprintz=2;\n  maxwaterdepth=20;\n"
                     "  maxslope=15;\n}\n");
  first.emplace_back("palettes/palette.pal",
                     text_of(zarn_formats::testing::write_palette(zarn_formats::testing::sample_palette(), 4)));
  zarn_vfs::testing::write_archive(folder / "kalmur1.hpi", first);

  auto map = zarn_formats::testing::sample_map(64, 64, 8, 2);
  const auto tnt = map.write();
  if (!tnt) {
    throw std::runtime_error("the map does not write");
  }
  zarn_vfs::testing::FileList second;
  second.emplace_back("maps/" + std::string(kMapName) + ".tnt", text_of(*tnt));
  second.emplace_back("maps/" + std::string(kMapName) + ".ota", map_ota());
  second.emplace_back("anims/cursors.gaf",
                      text_of(zarn_formats::testing::write_gaf(
                          {{.name = "cursornormal", .frames = {zarn_formats::testing::sample_frame(16, 16, false, 1)}},
                           {.name = "cursorattack",
                            .frames = {zarn_formats::testing::sample_frame(16, 16, true, 2),
                                       zarn_formats::testing::sample_frame(16, 16, true, 3)}}})));
  zarn_vfs::testing::write_archive(folder / "kalmur2.hpi", second);
}

}  // namespace zarn_solvane::testing
