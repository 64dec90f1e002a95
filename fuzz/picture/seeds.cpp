#include "seeds.hpp"
#include "zarn_data/testing/presentation_writers.hpp"

ZARN_FUZZ_SEEDS(picture) {
  using namespace zarn_data::testing;
  return {
      {"rgba.png", write_png(7, 5, PngKind::Rgba)},
      {"palette.png", write_png(6, 6, PngKind::Palette)},
      {"gray.png", write_png(3, 9, PngKind::Gray)},
      {"colour.jpg", write_jpeg(16, 8)},
      {"gray.jpg", write_jpeg(9, 9, true)},
      {"plain.gif", write_gif(8, 4)},
      {"interlaced.gif", write_gif(5, 13, true, 2)},
  };
}
