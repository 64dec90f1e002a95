#include "seeds.hpp"
#include "zarn_formats/testing/image_writers.hpp"

ZARN_FUZZ_SEEDS(pcx) {
  using namespace zarn_formats::testing;
  std::vector<std::uint8_t> gradient(64 * 5);
  for (std::size_t i = 0; i < gradient.size(); ++i) {
    gradient[i] = static_cast<std::uint8_t>(i / 7 * 13);
  }
  return {
      {"indexed-rle", write_pcx({.width = 61, .height = 5, .bytes_per_line = 64, .decoded = gradient})},
      {"indexed-palette", write_pcx({.width = 8, .height = 4, .decoded = gradient, .palette = sample_palette()})},
      {"stored", write_pcx({.width = 7, .height = 3, .run_length = false, .decoded = gradient})},
      {"rgb", write_pcx({.width = 9, .height = 4, .planes = 3, .decoded = gradient})},
  };
}
