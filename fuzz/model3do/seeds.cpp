#include "seeds.hpp"
#include "zarn_formats/testing/model3do_writer.hpp"

ZARN_FUZZ_SEEDS(model3do) {
  using zarn_formats::testing::PieceSpec;
  using zarn_formats::testing::PrimitiveSpec;
  PieceSpec barrel;
  barrel.name = "barrel";
  barrel.vertices = {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}};
  barrel.primitives = {PrimitiveSpec{1, {0, 1, 2}, "tex"}, PrimitiveSpec{2, {2, 1}, std::nullopt}};
  barrel.selection = 0;
  PieceSpec base;
  base.name = "base";
  base.offset = {1, 2, 3};
  base.children = {barrel, barrel};
  PieceSpec flare;
  flare.name = "flare";
  return {{"model.3do", zarn_formats::testing::write_3do({base, flare})},
          {"single.3do", zarn_formats::testing::write_3do({flare})}};
}
