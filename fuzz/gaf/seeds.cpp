#include "seeds.hpp"
#include "zarn_formats/testing/gaf_writer.hpp"

namespace {

std::vector<zarn_fuzz::Seed> gaf_seeds() {
  using namespace zarn_formats::testing;
  GafFrameFixture nested{.width = 12, .height = 9, .x_offset = 2, .y_offset = 1, .transparent_index = 3,
                      .subframes = {sample_frame(6, 5, true, 2), sample_frame(9, 4, false, 4)}};
  nested.subframes[1].x_offset = 4;
  return {
      {"raw", write_gaf({{"raw", {sample_frame(16, 8, false, 1)}}})},
      {"compressed", write_gaf({{"packed", {sample_frame(20, 6, true, 5), sample_frame(3, 3, true, 6)}}})},
      {"nested", write_gaf({{"nested", {nested}}, {"empty", {GafFrameFixture{.width = 0, .height = 2}}}})},
  };
}

}  // namespace

ZARN_FUZZ_SEEDS(gaf) { return gaf_seeds(); }
ZARN_FUZZ_SEEDS(gaf_reduced) { return gaf_seeds(); }
