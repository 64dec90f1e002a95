// Models with surfaces of their own built into the library, and the library's two queries the
// renderer and ray tracing use (the id by name, the vertices a piece reaches).
#include <bit>

#include <gtest/gtest.h>

#include "zarn_render/model/library.hpp"
#include "zarn_render/model/surfaced.hpp"

namespace zarn_render::model::surfaced {
namespace {

using zarn_formats::model3do::Model3do;
using zarn_formats::model3do::Primitive;
using zarn_formats::surface::Surface;
using zarn_formats::surface::VertexRecord;

zarn_formats::model3do::Vec3 fixed(float x, float y, float z) {
  return {static_cast<std::int32_t>(x * 65536.0f), static_cast<std::int32_t>(y * 65536.0f),
          static_cast<std::int32_t>(-z * 65536.0f)};
}

VertexRecord record(float u, float v, std::int16_t nx, std::int16_t ny, std::int16_t nz) {
  VertexRecord r;
  r.words = {std::bit_cast<std::uint32_t>(u), std::bit_cast<std::uint32_t>(v)};
  r.halves = {std::bit_cast<std::uint16_t>(nx), std::bit_cast<std::uint16_t>(ny), std::bit_cast<std::uint16_t>(nz)};
  return r;
}

Primitive primitive(std::vector<std::uint16_t> corners, std::optional<std::string> texture, std::uint32_t colour = 3) {
  return Primitive{colour, std::move(corners), std::move(texture)};
}

// One piece: two quads meeting along the edge of vertices 1 and 2 (a shared edge), plus a
// two-cornered primitive. A second piece above it carries one triangle.
Model3do two_pieces() {
  Model3do model;
  zarn_formats::model3do::Piece base;
  base.name = "base";
  base.vertices = {fixed(0, 0, 0), fixed(4, 0, 0), fixed(4, 0, 4), fixed(0, 0, 4), fixed(8, 0, 0), fixed(8, 0, 4)};
  model.pieces.push_back(base);
  zarn_formats::model3do::Piece top;
  top.name = "top";
  top.parent = 0;
  top.offset = fixed(1, 2, 3);
  top.vertices = {fixed(0, 0, 0), fixed(1, 0, 0), fixed(0, 1, 0)};
  top.primitives = {primitive({0, 1, 2}, std::nullopt, 7)};
  model.pieces.push_back(top);
  return model;
}

struct Inputs {
  TextureNames names;
  zarn_formats::image::Palette palette;
  Inputs() {
    for (std::size_t i = 0; i < palette.colours.size(); ++i) {
      palette.colours[i] = {static_cast<std::uint8_t>(i), 10, 20};
    }
    names.add("plate", {5, 1, 0.5f, 0.2f, {1, 2, 3}, false});
    names.add("beacon", {9, 3, 1.0f, 1.0f, {1, 2, 3}, true});
  }
};

Surface surface_for(std::size_t pieces) {
  Surface surface;
  surface.materials.push_back({{"hull", "a.dds", "b.dds", "c.dds"}, {90, 80, 70}});
  surface.materials.push_back({{"glass", "d.dds", "e.dds", "f.dds"}, {10, 20, 30}});
  zarn_formats::surface::Piece base;
  base.vertices = {record(0.0f, 0.0f, 0, 100, 0),   record(0.5f, 0.0f, 0, 100, 0), record(0.5f, 1.0f, 0, 0, 0),
                   record(2.0f, -1.0f, 0, 100, 0), record(0.25f, 0.75f, 30, 0, 40)};
  surface.pieces.push_back(base);
  if (pieces > 1) {
    surface.pieces.push_back({{record(0, 0, 0, 1, 0), record(0, 0, 0, 1, 0), record(0, 0, 0, 1, 0)}});
  }
  return surface;
}

TEST(SurfacedModels, SharesVerticesPerMaterialAndReadsTheSurface) {
  Inputs in;
  Model3do model = two_pieces();
  model.pieces[0].primitives = {primitive({0, 1, 2, 3}, "HULL"), primitive({1, 4, 5, 2}, "hull"),
                                primitive({0, 1}, "hull")};
  ModelLibrary library;
  const std::array<std::uint32_t, 2> slots = {7, 2};
  const ModelId id = add_surfaced(library, "Conv", model, surface_for(2), slots, in.names, in.palette);
  ASSERT_EQ(id, 0u);
  const ModelInfo& info = library.models[id];
  ASSERT_EQ(info.pieces.size(), 2u);
  // Six distinct 3DO corners of one material: six vertices; two quads, two triangles each.
  EXPECT_EQ(info.pieces[0].index_count, 12u);
  const std::size_t first_piece_vertices = 6;
  ASSERT_EQ(library.vertices.size(), first_piece_vertices + 3);
  const ModelVertex& corner0 = library.vertices[0];
  EXPECT_EQ(corner0.layer, 7u);  // the slot word, frame count 0
  EXPECT_EQ(corner0.color, (std::array<std::uint8_t, 4>{90, 80, 70, 0}));
  EXPECT_EQ(corner0.normal, (std::array<std::int8_t, 4>{0, 127, 0, 64}));
  EXPECT_EQ(corner0.edge_weight, (std::array<std::int8_t, 4>{}));
  // 3DO vertex 2 has a zero normal: it points up; its v of 1.0 is 65535.
  const ModelVertex& corner2 = library.vertices[2];
  EXPECT_EQ(corner2.normal[1], 127);
  EXPECT_EQ(corner2.uv, (std::array<std::uint16_t, 2>{32768, 65535}));
  // 3DO vertex 3 has coordinates outside 0..1: clamped.
  EXPECT_EQ(library.vertices[3].uv, (std::array<std::uint16_t, 2>{65535, 0}));
  // 3DO vertex 4: normal (30, 0, 40) turned to (30, 0, -40) and normalised: (0.6, 0, -0.8).
  EXPECT_EQ(library.vertices[4].normal, (std::array<std::int8_t, 4>{76, 0, -101, 64}));
  // 3DO vertex 5 lies past the surface's list: up, at (0, 0).
  EXPECT_EQ(library.vertices[5].normal[1], 127);
  EXPECT_EQ(library.vertices[5].uv, (std::array<std::uint16_t, 2>{0, 0}));
  // The fan reverses the 3DO winding: (c0, c2, c1), (c0, c3, c2).
  EXPECT_EQ(std::vector<std::uint32_t>(library.indices.begin(), library.indices.begin() + 6),
            (std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2}));
  // The second piece hangs from the first: its palette face's reach counts its offset.
  EXPECT_EQ(library.vertices[6].layer, 0x0801FFFFu);
  EXPECT_EQ(library.vertices[6].color, (std::array<std::uint8_t, 4>{7, 10, 20, 255}));
  EXPECT_EQ(library.vertices[6].piece, 1u);
  EXPECT_FLOAT_EQ(info.height, 3.0f);
  EXPECT_FLOAT_EQ(info.radius, std::sqrt(8.0f * 8.0f + 4.0f * 4.0f));
  EXPECT_EQ(library.materials.at(id), (std::vector<std::uint32_t>{2, 7}));
  EXPECT_TRUE(library.dirty);

  // The same name in any case builds nothing.
  const std::size_t vertices = library.vertices.size();
  EXPECT_EQ(add_surfaced(library, "CONV", model, surface_for(2), slots, in.names, in.palette), id);
  EXPECT_EQ(library.vertices.size(), vertices);
  EXPECT_EQ(library.id("cOnV"), id);
}

TEST(SurfacedModels, LibraryFacesNeverShareAndCarryTheirFinish) {
  Inputs in;
  Model3do model = two_pieces();
  model.pieces[0].primitives = {primitive({0, 1, 2, 3}, "plate"), primitive({1, 4, 5, 2}, "Beacon"),
                                primitive({0, 3, 2}, "unknown", 9)};
  ModelLibrary library;
  // A slot word the 16-bit layer field cannot carry.
  const std::array<std::uint32_t, 2> slots = {0x10000, 0};
  add_surfaced(library, "lib", model, surface_for(1), slots, in.names, in.palette);
  ASSERT_EQ(library.models[0].pieces.size(), 1u);  // the surface lists one piece only
  // Two library faces: four vertices each, never shared; the unknown texture a palette face.
  ASSERT_EQ(library.vertices.size(), 4u + 4u + 3u);
  const ModelVertex& plate = library.vertices[0];
  EXPECT_EQ(plate.layer, 5u | (1u << 16) | kOwnFinishBit);
  EXPECT_EQ(plate.color, (std::array<std::uint8_t, 4>{255, 255, 255, 51}));
  EXPECT_EQ(plate.normal[3], 64);  // round(0.5 x 127)
  const ModelVertex& beacon = library.vertices[4];
  EXPECT_EQ(beacon.layer, 9u | (3u << 16) | kLightBit | kOwnFinishBit);
  EXPECT_EQ(beacon.normal[3], 127);
  EXPECT_EQ(library.vertices[8].layer, 0x0801FFFFu);
  EXPECT_EQ(library.vertices[8].color, (std::array<std::uint8_t, 4>{9, 10, 20, 255}));

  // Faces of a material whose slot word does not fit keep its average colour, untextured.
  Model3do hull = two_pieces();
  hull.pieces[0].primitives = {primitive({0, 1, 2}, "hull")};
  add_surfaced(library, "big slot", hull, surface_for(1), slots, in.names, in.palette);
  const ModelVertex& v = library.vertices[library.models[1].base_vertex];
  EXPECT_EQ(v.layer, kNoLayer | (1u << 16));
  EXPECT_EQ(v.color, (std::array<std::uint8_t, 4>{90, 80, 70, 0}));
}

TEST(SurfacedModels, TheGroundPlateAndShortFacesBuildNothing) {
  Inputs in;
  Model3do model = two_pieces();
  model.pieces[0].primitives = {primitive({0, 1, 2, 3}, "hull"), primitive({0, 1}, "hull"),
                                primitive({1, 4, 5, 2}, "hull")};
  model.pieces[0].selection = 0;
  ModelLibrary library;
  std::size_t faces = 0;
  library.footprint_of = [](std::span<const std::vector<occlusion::Point>> polygons, occlusion::Point pivot) {
    occlusion::Footprint footprint;
    footprint.pivot_offset = pivot;
    footprint.pivot_offset[0] = static_cast<float>(polygons.size());
    return footprint;
  };
  const std::array<std::uint32_t, 2> slots = {1, 2};
  add_surfaced(library, "plate", model, surface_for(2), slots, in.names, in.palette);
  faces = static_cast<std::size_t>(library.models[0].footprint.pivot_offset[0]);
  EXPECT_EQ(library.models[0].pieces[0].index_count, 6u);  // only the second quad
  EXPECT_EQ(faces, 2u);                                    // that quad and the top piece's triangle
}

TEST(ModelLibraryQueries, PieceVertexCount) {
  ModelLibrary library;
  library.indices = {0, 7, 3, 1, 1, 1};
  ModelInfo info;
  info.pieces.resize(4);
  info.pieces[0] = {std::nullopt, "a", {}, 0, 3};
  info.pieces[1] = {std::nullopt, "empty", {}, 3, 0};
  info.pieces[2] = {std::nullopt, "past", {}, 4, 3};
  info.pieces[3] = {std::nullopt, "wraps", {}, 0xFFFFFFFFu, 3};
  library.models.push_back(info);
  EXPECT_EQ(library.piece_vertex_count(0, 0), 8u);
  EXPECT_EQ(library.piece_vertex_count(0, 1), 0u);
  EXPECT_EQ(library.piece_vertex_count(0, 2), 0u);
  EXPECT_EQ(library.piece_vertex_count(0, 3), 0u);
  EXPECT_EQ(library.piece_vertex_count(0, 4), 0u);
  EXPECT_EQ(library.piece_vertex_count(1, 0), 0u);
}

TEST(ModelLibraryQueries, IdIgnoresAsciiCaseOnly) {
  ModelLibrary library;
  library.by_name.emplace("armcom", 3);
  library.by_name.emplace("\xc3\x89tat", 4);
  EXPECT_EQ(library.id("ARMCOM"), 3u);
  EXPECT_EQ(library.id("ArmCom"), 3u);
  EXPECT_EQ(library.id("\xc3\x89TAT"), 4u);
  EXPECT_EQ(library.id("\xc3\xa9tat"), std::nullopt);
  EXPECT_EQ(library.id("armco"), std::nullopt);
}

}  // namespace
}  // namespace zarn_render::model::surfaced
