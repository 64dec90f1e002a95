#include "seeds.hpp"

#include "zarn_sim/testing/ascii_map.hpp"

ZARN_FUZZ_SEEDS(tnt_world) {
  std::vector<zarn_fuzz::Seed> seeds;
  auto terrain = zarn_sim::testing::terrain_map(24, 16, 3);
  terrain.minimap = terrain.sample_minimap();
  auto drawn = zarn_sim::testing::ascii_map({"..^.~_X.", "#.....~_", "........", "..~~~..."});
  drawn.minimap = drawn.sample_minimap();
  seeds.emplace_back("terrain", terrain.write().value());
  seeds.emplace_back("drawn", drawn.write().value());
  return seeds;
}
