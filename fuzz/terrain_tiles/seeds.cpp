#include <cmath>

#include "seeds.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"

ZARN_FUZZ_SEEDS(terrain_tiles) {
  using zarn_render::testing::MapPlan;
  std::vector<zarn_fuzz::Seed> seeds;
  MapPlan hills{.width = 24, .height = 20, .sea_level = 40};
  hills.ground = [](uint32_t x, uint32_t z) { return 50.0 + 30.0 * std::sin(x * 0.4) * std::cos(z * 0.3); };
  MapPlan space{.width = 12, .height = 14, .sea_level = 0, .textured = false};
  space.ground = [](uint32_t x, uint32_t) { return 10.0 * x; };
  space.void_cell = [](uint32_t x, uint32_t z) { return x > 8 || z < 2; };
  for (const auto& [name, plan] : {std::pair{"hills", hills}, std::pair{"space", space}}) {
    seeds.emplace_back(name, zarn_render::testing::make_terrain(plan).map.write().value());
  }
  return seeds;
}
