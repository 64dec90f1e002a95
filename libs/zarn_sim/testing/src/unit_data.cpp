#include "zarn_sim/testing/unit_data.hpp"

#include <cstdlib>
#include <utility>

#include "zarn_base/text.hpp"
#include "zarn_formats/tdf.hpp"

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

}  // namespace zarn_sim::testing
