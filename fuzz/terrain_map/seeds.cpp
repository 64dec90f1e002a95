#include <cmath>

#include "seeds.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"

ZARN_FUZZ_SEEDS(terrain_map) {
  using zarn_render::testing::MapPlan;
  std::vector<zarn_fuzz::Seed> seeds;
  MapPlan coast{.width = 32, .height = 24, .sea_level = 30};
  coast.ground = [](uint32_t x, uint32_t z) { return 10.0 + 3.0 * x + 8.0 * std::sin(z * 0.5); };
  MapPlan small{.width = 2, .height = 2, .sea_level = 0, .textured = false};
  MapPlan cliffs{.width = 16, .height = 16, .sea_level = -5};
  cliffs.ground = [](uint32_t x, uint32_t) { return x < 8 ? 0.0 : 200.0; };
  cliffs.void_cell = [](uint32_t x, uint32_t z) { return x == z; };
  for (const auto& [name, plan] : {std::pair{"coast", coast}, std::pair{"small", small}, std::pair{"cliffs", cliffs}}) {
    seeds.emplace_back(name, zarn_render::testing::make_terrain(plan).map.write().value());
  }
  return seeds;
}
