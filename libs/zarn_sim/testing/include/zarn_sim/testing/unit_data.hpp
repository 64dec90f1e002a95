// Test-side game data for the unit-type compile: unit and weapon definitions written as the FBI and
// TDF text the game's files hold, sides and movement classes, and an in-memory file system of
// models and scripts that records what the compile reads. For tests and benchmarks.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_data/game_data.hpp"
#include "zarn_sim/unit_types.hpp"

namespace zarn_sim::testing {

class UnitData {
 public:
  // A unit from the body of its "UNITINFO" section ("unitname=ARMPW; maxvelocity=2;" and any
  // sub-sections); the buildable lists the game data loader would fill are passed here. A unit
  // of a name already added replaces it in place, as the loader does.
  UnitData& unit(std::string_view fbi_body, std::vector<std::string> build_options = {},
                 std::vector<std::string> build_options_extra = {});
  // Every section of the weapon file text.
  UnitData& weapons(std::string_view tdf);
  UnitData& move_class(zarn_data::MoveClass move_class);
  // A feature type, found by its name in any letter case.
  UnitData& feature(zarn_data::feature::FeatureDef def);
  UnitData& side(std::string commander);
  // A file the compile may read ("objects3d/x.3do", "scripts/x.cob").
  UnitData& file(std::string path, zarn_base::Bytes bytes);

  const zarn_data::GameData& data() const { return data_; }
  zarn_data::GameData& data() { return data_; }
  // Reads the files given so far; every path asked for is recorded in `reads`.
  defs::FileReader reader();
  defs::UnitTypes compile() { return defs::UnitTypes::compile(data_, reader()); }

  std::vector<std::string> reads;

 private:
  zarn_data::GameData data_;
  std::map<std::string, zarn_base::Bytes, std::less<>> files_;
};

// A game of `units` synthetic unit definitions with weapons, sides, movement classes, shared models
// and one script per unit: structures, factories, ground units and aircraft with build lists,
// enhancements, drones, exits and adjacency rules. For benchmarks.
UnitData synthetic_unit_data(std::size_t units);

}  // namespace zarn_sim::testing
