#include "seeds.hpp"
#include "zarn_data/testing/presentation_writers.hpp"

ZARN_FUZZ_SEEDS(ui_font_faces) {
  using namespace zarn_data::testing;
  const FontTables no_os2{.os2 = std::nullopt};
  return {
      {"single.ttf", write_font_tables({})},
      {"collection.ttc", write_collection({FontTables{}, no_os2, FontTables{}, no_os2})},
  };
}
