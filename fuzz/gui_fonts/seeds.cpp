#include "seeds.hpp"
#include "zarn_data/testing/presentation_writers.hpp"

ZARN_FUZZ_SEEDS(gui_fonts) {
  using namespace zarn_data::testing;
  const FontTables typographic{.os2 = Os2Table{.fs_selection = 0x80, .typo_ascender = 700, .typo_descender = -300}};
  return {
      {"plain.ttf", write_font_tables({})},
      {"typographic.ttf", write_font_tables(typographic)},
      {"pair.ttc", write_collection({typographic, {}})},
  };
}
