#include <string>

#include "seeds.hpp"
#include "zarn_render/testing/model_fixtures.hpp"

ZARN_FUZZ_SEEDS(model_library) {
  std::vector<zarn_fuzz::Seed> seeds;
  for (const std::string_view name : zarn_render::testing::model_fixture_names()) {
    seeds.emplace_back(std::string(name) + ".3do", zarn_render::testing::model_fixture_bytes(name));
  }
  return seeds;
}
