#include "zarn_sim/testing/unit_data.hpp"

#include <cstdlib>
#include <utility>

#include "zarn_base/text.hpp"
#include "zarn_formats/tdf.hpp"
#include "zarn_formats/testing/model3do_writer.hpp"
#include "zarn_sim/testing/cob_assembler.hpp"

namespace zarn_sim::testing {

namespace {

template <typename Def>
void keep_last(std::vector<Def>& list, zarn_data::GameData::NameMap& ids, const std::string& key, Def def) {
  const auto [slot, inserted] = ids.try_emplace(key, list.size());
  if (inserted) {
    list.push_back(std::move(def));
  } else {
    list[slot->second] = std::move(def);
  }
}

}  // namespace

UnitData& UnitData::unit(std::string_view fbi_body, std::vector<std::string> build_options,
                         std::vector<std::string> build_options_extra) {
  const auto document = zarn_formats::tdf::parse("[UNITINFO]{" + std::string(fbi_body) + "}");
  auto def = zarn_data::unit::UnitDef::from_tdf(document.sections.at(0));
  if (!def) std::abort();  // a fixture without a unit name is a fault of the test
  def->build_options = std::move(build_options);
  def->build_options_extra = std::move(build_options_extra);
  const std::string key = def->unit_name;
  keep_last(data_.units, data_.unit_ids, key, std::move(*def));
  return *this;
}

UnitData& UnitData::feature(zarn_data::feature::FeatureDef def) {
  const std::string key = zarn_base::ascii_lower(def.name);
  keep_last(data_.features, data_.feature_ids, key, std::move(def));
  return *this;
}

UnitData& UnitData::weapons(std::string_view tdf) {
  for (const auto& section : zarn_formats::tdf::parse(tdf).sections) {
    auto def = zarn_data::weapon::WeaponDef::from_tdf(section);
    const std::string key = def.name;
    keep_last(data_.weapons, data_.weapon_ids, key, std::move(def));
  }
  return *this;
}

UnitData& UnitData::move_class(zarn_data::MoveClass move_class) {
  data_.move_class_ids.insert_or_assign(move_class.name, data_.move_classes.size());
  data_.move_classes.push_back(std::move(move_class));
  return *this;
}

UnitData& UnitData::side(std::string commander) {
  zarn_data::SideDef side;
  side.name = "SIDE" + std::to_string(data_.sides.size());
  side.commander = zarn_base::ascii_upper(commander);
  data_.sides.push_back(std::move(side));
  return *this;
}

UnitData& UnitData::file(std::string path, zarn_base::Bytes bytes) {
  files_.insert_or_assign(std::move(path), std::move(bytes));
  return *this;
}

defs::FileReader UnitData::reader() {
  return [this](std::string_view path) -> std::optional<zarn_base::Bytes> {
    reads.emplace_back(path);
    const auto found = files_.find(path);
    if (found == files_.end()) return std::nullopt;
    return found->second;
  };
}

namespace {

constexpr std::size_t kSyntheticModels = 60;
constexpr std::size_t kSyntheticWeapons = 40;
constexpr std::size_t kPiecesPerModel = 12;

zarn_base::Bytes synthetic_model(std::size_t index) {
  std::vector<zarn_formats::testing::PieceFixture> children;
  for (std::size_t p = 1; p < kPiecesPerModel; ++p) {
    const auto offset = static_cast<std::int32_t>((p * 3 + index) * 65536);
    children.push_back({.name = "piece" + std::to_string(p),
                        .offset = {offset, offset / 2, -offset},
                        .vertices = {{65536, offset, 0}, {0, 2 * 65536, offset}, {-offset, 0, 65536}}});
  }
  return zarn_formats::testing::write_3do({{.name = "base", .vertices = {{0, 0, 0}}, .children = std::move(children)}});
}

zarn_base::Bytes synthetic_script() {
  CobAssembler a;
  std::vector<std::string> pieces = {"base"};
  for (std::size_t p = 1; p < kPiecesPerModel; ++p) pieces.push_back("piece" + std::to_string(p));
  a.pieces(std::move(pieces));
  for (const char* name : {"Create", "StartMoving", "StopMoving", "Activate", "Deactivate", "Killed", "SetSpeed",
                           "RockUnit", "AimPrimary", "AimFromPrimary", "QueryPrimary", "FirePrimary", "AimWeapon2",
                           "AimFromWeapon2", "QueryWeapon2", "FireWeapon2", "MoveRate0", "MoveRate1", "SetSFXoccupy",
                           "QueryNanoPiece", "StartBuilding", "StopBuilding", "TargetCleared"}) {
    a.function(name).push(1).push(2).emit(op::kAdd).emit(op::kReturn);
  }
  return a.bytes();
}

}  // namespace

UnitData synthetic_unit_data(std::size_t units) {
  UnitData data;
  std::string weapons;
  for (std::size_t w = 0; w < kSyntheticWeapons; ++w) {
    weapons += "[GUN" + std::to_string(w) + "]{range=400;" + (w % 7 == 0 ? "stockpile=1;" : "") +
               (w % 3 == 0 ? "ballistic=1;" : "") + "}";
  }
  data.weapons(weapons);
  for (const char* name : {"TANKSH2", "KBOTS2", "HOVERS3", "BOATS4", "TANKBH3"}) {
    data.move_class({.name = name, .max_slope = name[0] == 'K' ? 255.0 : 20.0});
  }
  data.side("U0").side("U1");
  const auto unit_name = [](std::size_t i) { return "U" + std::to_string(i); };
  for (std::size_t i = 0; i < units; ++i) {
    const std::string n = std::to_string(i);
    std::string fbi = "unitname=" + unit_name(i) + "; objectname=m" + std::to_string(i % kSyntheticModels) +
                      "; category=SIDE" + std::to_string(i % 3) + " LEVEL" + std::to_string(i % 4) + " KIND" +
                      std::to_string(i % 40) + (i % 5 == 0 ? " VTOL" : " NOTAIR") +
                      "; badtargetcategory=KIND" + std::to_string((i + 1) % 40) + "; nochasecategory=VTOL;" +
                      "weapon1=gun" + std::to_string(i % kSyntheticWeapons) + "; weapon2=gun" +
                      std::to_string((i * 7) % kSyntheticWeapons) + "; badtargetcategory2=LEVEL3;" +
                      "buildtime=" + std::to_string(1000 + i) + "; buildcostmetal=" + std::to_string(50 + i % 300) +
                      "; buildcostenergy=900; maxdamage=1200; sightdistance=300; radardistance=" +
                      std::to_string(i % 9 == 0 ? 1200 : 0) + "; healtime=" + std::to_string(i % 4) + ";" +
                      "movementclass=" + (i % 3 == 0 ? "KBOTS2" : "TANKSH2") + "; tedclass=" +
                      (i % 3 == 0 ? "KBOT" : "TANK") + "; upgradesto=" + unit_name((i + 37) % units) + ";";
    std::vector<std::string> builds;
    std::vector<std::string> extra;
    switch (i % 5) {
      case 0:  // a factory with exits and adjacency bonuses
        fbi += "workertime=200; FootprintX=6; FootprintZ=6; yardmap=oooooo occcco occcco occcco occcco oyyyyo;"
               "[exits]{[a]{ramp=20 40; heading=180; z=30;}[b]{ramp=20; heading=90; x=30;}}"
               "[adjacency]{[a]{affects=buildmetal; add=0.1; category=LEVEL1;}[b]{affects=energyuse; add=-0.05;}}";
        for (std::size_t b = 1; b <= 20; ++b) builds.push_back(unit_name((i + b) % units));
        extra.push_back(unit_name((i + 21) % units));
        break;
      case 1:  // a ground unit with enhancements
        fbi += "canmove=1; maxvelocity=2.5; acceleration=0.1; brakerate=0.2; turnrate=500; FootprintX=2; FootprintZ=2;"
               "[enhancements]{[a]{name=Armour; slot=body; maxdamage=500; buildtime=30;}"
               "[b]{name=Gun; slot=arm; prerequisite=armour; weapon1=gun3; buildoptions=" +
               unit_name((i + 2) % units) + ";}}";
        break;
      case 2:  // an aircraft transport
        fbi += "canfly=1; maxvelocity=8; cruisealt=120; transportcapacity=4; transportslots=piece1:1 piece2:1 piece3:2;";
        break;
      case 3:  // a carrier with drones
        fbi += "canmove=1; maxvelocity=1.5; minwaterdepth=20; waterline=4; workertime=50;"
               "[drones]{[a]{unit=" + unit_name((i + 4) % units) + "; Count=4; piece=piece3;}}";
        break;
      default:  // a structure with a shield and a toggle
        fbi += "FootprintX=3; FootprintZ=3; yardmap=ooo ogo ooo; shieldhealth=2000; shieldradius=200;"
               "[toggle]{weapon1=gun5; weapon2=none;}";
        break;
    }
    data.unit(fbi, std::move(builds), std::move(extra));
    data.file("scripts/u" + n + ".cob", synthetic_script());
  }
  for (std::size_t m = 0; m < kSyntheticModels; ++m) data.file("objects3d/m" + std::to_string(m) + ".3do", synthetic_model(m));
  return data;
}

}  // namespace zarn_sim::testing
