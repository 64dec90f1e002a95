#include "seeds.hpp"
#include "zarn_formats/testing/map_font_writers.hpp"

ZARN_FUZZ_SEEDS(tnt) {
  using namespace zarn_formats::testing;
  std::vector<zarn_fuzz::Seed> seeds;
  auto marked = sample_map(4, 4, 2, 2);
  marked.marks.assign(16, 0);
  marked.marks[5] = 3;
  for (const auto& [name, map] : {std::pair{"small", sample_map(2, 2, 1, 0)}, std::pair{"named", sample_map(4, 6, 3, 4)},
                                  std::pair{"marked", marked}}) {
    seeds.emplace_back(name, map.write().value());
  }
  return seeds;
}
