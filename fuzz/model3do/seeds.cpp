#include "seeds.hpp"
#include "zarn_formats/testing/model3do_writer.hpp"

ZARN_FUZZ_SEEDS(model3do) {
  using zarn_formats::testing::PieceFixture;
  using zarn_formats::testing::PrimitiveFixture;
  PieceFixture barrel;
  barrel.name = "barrel";
  barrel.vertices = {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}};
  barrel.primitives = {PrimitiveFixture{1, {0, 1, 2}, "tex"}, PrimitiveFixture{2, {2, 1}, std::nullopt}};
  barrel.selection = 0;
  PieceFixture base;
  base.name = "base";
  base.offset = {1, 2, 3};
  base.children = {barrel, barrel};
  PieceFixture flare;
  flare.name = "flare";
  return {{"model.3do", zarn_formats::testing::write_3do({base, flare})},
          {"single.3do", zarn_formats::testing::write_3do({flare})}};
}
