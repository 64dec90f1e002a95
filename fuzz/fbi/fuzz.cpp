// Feeds arbitrary FBI text through the unit reader (every section, nested ones included) and the
// unit's own derived values.
#include <cstddef>
#include <cstdint>

#include "zarn_base/log.hpp"
#include "zarn_data/unit.hpp"
#include "zarn_formats/tdf.hpp"

namespace {

void read_units(const zarn_formats::tdf::TdfSection& section) {
  if (const auto unit = zarn_data::unit::UnitDef::from_tdf(section)) {
    if (unit->unit_name.empty() || unit->footprint_x < 1 || unit->footprint_x > 256 || unit->exits.size() > 16 ||
        unit->enhancements.size() > 64 || unit->drones.size() > 16 || unit->standing_fire_order > 2) {
      __builtin_trap();  // limits the reader promises
    }
    (void)unit->script_paths();
    (void)unit->has_category("tank");
  }
  for (const auto& child : section.sections) {
    read_units(child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Warnings are formatted as usual but written nowhere.
  zarn_base::log::sinks().set_sinks({});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  const auto document = zarn_formats::tdf::parse_bytes(zarn_base::ByteView(bytes, size));
  for (const auto& section : document.sections) {
    read_units(section);
  }
  return 0;
}
