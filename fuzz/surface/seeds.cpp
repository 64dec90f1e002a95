#include "seeds.hpp"
#include "zarn_formats/testing/anims_writer.hpp"

ZARN_FUZZ_SEEDS(surface) {
  using namespace zarn_formats::surface;
  Surface surface;
  surface.header_text = "lod";
  surface.materials = {Material{{"body", "tex/body.dds", "", "tex/body_n.dds"}, {1, 2, 3}}};
  surface.pieces = {Piece{{VertexRecord{{1, 2}, {3, 4, 5}}, VertexRecord{{6, 7}, {8, 9, 10}}}}, Piece{}};
  return {{"model.surface", zarn_formats::testing::write_surface(surface)}};
}
