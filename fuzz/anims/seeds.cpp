#include "seeds.hpp"
#include "zarn_formats/testing/anims_writer.hpp"

ZARN_FUZZ_SEEDS(anims) {
  zarn_formats::anims::Clip walk;
  walk.name = "walk";
  walk.pieces = {0, 2};
  walk.times = {0.0f, 0.5f, 1.0f};
  walk.duration = 1.5f;
  for (int i = 0; i < 6; ++i) {
    walk.poses.push_back({{i, -i, 100 * i, 65000 * (i % 2), 300, -200}});
  }
  zarn_formats::anims::Clip idle;
  idle.name = "idle";
  idle.pieces = {1};
  idle.duration = 2;
  return {{"clips.anims", zarn_formats::testing::write_anims({walk, idle})}};
}
