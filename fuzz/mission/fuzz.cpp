// Mission and map OTA text from outside data: the readers never fail and never crash, and the
// values they promise to keep in range stay there.
#include <cstdlib>
#include <variant>

#include "zarn_data/map.hpp"
#include "zarn_data/mission.hpp"
#include "zarn_formats/tdf.hpp"

namespace {

using namespace zarn_data;

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

void check_schema(const mission::MissionSchema& schema) {
  for (const auto& unit : schema.units) {
    check(!unit.unit_name.empty());
    check(unit.player >= 1);
    check(unit.health >= 0.01f && unit.health <= 1.0f);
    check(unit.creation_countdown >= 0);
    for (const auto& command : unit.commands) {
      if (const auto* states = std::get_if<mission::MissionCommand::SetStates>(&command.kind)) {
        check(states->first <= 2 && states->second <= 2);
      }
    }
  }
}

// Every section at every depth, as a schema of either kind.
void visit(const zarn_formats::tdf::TdfSection& section) {
  check_schema(mission::parse_schema(section));
  for (const auto& object : map::parse_schema(section).objects) {
    check(object.player >= 0);
  }
  for (const auto& child : section.sections) {
    visit(child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto document = zarn_formats::tdf::parse_bytes({reinterpret_cast<const std::byte*>(data), size});
  const auto mission = mission::Mission::from_ota("fuzz.ota", document);
  check(mission.victory.size() + mission.defeat.size() <= size);
  for (const auto& goal : mission.victory) {
    if (const auto* move = std::get_if<mission::Goal::MoveUnitToRadius>(&goal.kind)) {
      check(move->radius >= 16);
    }
  }
  for (const auto& schema : mission.schemas) {
    check_schema(schema);
  }
  const auto info = map::MapInfo::from_ota(document);
  (void)map::blurb(info.description);
  for (const auto& section : document.sections) {
    visit(section);
  }
  return 0;
}
