#include "seeds.hpp"
#include "zarn_formats/testing/map_font_writers.hpp"

ZARN_FUZZ_SEEDS(fnt) {
  using namespace zarn_formats::testing;
  return {
      {"ascii", write_fnt(sample_font(7, 32, 127))},
      {"latin1", write_fnt(sample_font(3, 160, 255))},
  };
}
