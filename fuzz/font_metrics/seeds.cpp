#include "seeds.hpp"
#include "zarn_data/testing/presentation_writers.hpp"

ZARN_FUZZ_SEEDS(font_metrics) {
  using namespace zarn_data::testing;
  const FontTables typographic{.os2 = Os2Table{.fs_selection = 0x80, .typo_ascender = 700, .typo_descender = -300}};
  const FontTables no_os2{.os2 = std::nullopt};
  return {
      {"plain.ttf", write_font_tables({})},
      {"typographic.ttf", write_font_tables(typographic)},
      {"no_os2.ttf", write_font_tables(no_os2)},
      {"pair.ttc", write_collection({typographic, no_os2})},
  };
}
