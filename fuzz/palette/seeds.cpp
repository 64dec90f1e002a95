#include "seeds.hpp"
#include "zarn_formats/testing/image_writers.hpp"

ZARN_FUZZ_SEEDS(palette) {
  using namespace zarn_formats::testing;
  return {
      {"packed", write_palette(sample_palette(), 3)},
      {"classic", write_palette(sample_palette(), 4)},
      {"packed-long", write_palette(sample_palette(), 3, 255)},
  };
}
