#include "zarn_render/model/detail.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zarn_render/model/face_geometry.hpp"

namespace zarn_render::model {
namespace {

// A rectangle in the y = 0 plane from (x, z), `width` along x and 1 along z, painted in one colour.
smooth::SourceFace square(float x, float z, float width, std::array<std::uint8_t, 3> rgb, std::uint32_t layer,
                          bool added = false) {
  smooth::SourceFace face;
  for (const glm::vec3 p : {glm::vec3{x, 0, z}, {x + width, 0, z}, {x + width, 0, z + 1}, {x, 0, z + 1}}) {
    ModelVertex v;
    v.position = p;
    v.layer = layer;
    v.color = {rgb[0], rgb[1], rgb[2], 40};
    v.normal = pack_normal({0, 1, 0}, 0.3f);
    face.vertices.push_back(v);
  }
  face.normal = {0, 1, 0};
  face.added = added;
  return face;
}

constexpr std::uint32_t kPaletteWord = 0x0801FFFFu | kOwnFinishBit;
constexpr std::uint32_t kTexturedWord = 5u | (1u << kFramesShift) | kOwnFinishBit;

struct Piece {
  Prepared record;
  void add(smooth::SourceFace face, FacePaint paint) {
    record.faces.push_back(std::move(face));
    record.paints.push_back(paint);
    record.open.emplace_back(4, false);
    record.origins.emplace_back(record.origins.size());
  }
};

FacePaint grey_paint(std::array<std::uint8_t, 3> rgb) { return {0, kClassOwn, rgb[0], rgb[1], rgb[2], 0, 0}; }
const FacePaint kDonorPaint{0, kClassClassic, 120, 110, 100, 1, kTexturedWord};

TEST(PaintPlainGreys, ASmallGreyFaceTakesItsTexturedNeighboursPaint) {
  struct Case {
    const char* what;
    std::array<std::uint8_t, 3> grey;
    float donor_side;
    FacePaint donor;
    bool palette_neighbour;
    bool repainted;
  };
  FacePaint team = kDonorPaint;
  team.team = 1;
  const Case cases[] = {
      {"a middle grey", {100, 104, 96}, 1.0f, kDonorPaint, false, true},
      {"a donor of two thirds the area", {100, 104, 96}, 0.67f, kDonorPaint, false, true},
      {"a donor too small", {100, 104, 96}, 0.66f, kDonorPaint, false, false},
      {"too bright", {220, 216, 214}, 1.0f, kDonorPaint, false, false},
      {"spread 13", {100, 113, 100}, 1.0f, kDonorPaint, false, false},
      {"a team-coloured donor", {100, 104, 96}, 1.0f, team, false, false},
      {"joined to a palette face", {100, 104, 96}, 1.0f, kDonorPaint, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Piece piece;
    piece.add(square(0, 0, 1, c.grey, kPaletteWord), grey_paint(c.grey));
    piece.add(square(1, 0, c.donor_side, {120, 110, 100}, kTexturedWord), c.donor);
    if (c.palette_neighbour) {
      piece.add(square(-1, 0, 1, {30, 30, 30}, kPaletteWord), grey_paint({30, 30, 30}));
    }
    const auto repaints = paint_plain_greys(piece.record);
    ASSERT_EQ(repaints.size(), piece.record.faces.size());
    EXPECT_EQ(repaints[0].has_value(), c.repainted);
    EXPECT_FALSE(repaints[1].has_value());
    if (repaints[0]) {
      const ModelVertex& donor = piece.record.faces[1].vertices[0];
      for (const ModelVertex& v : repaints[0]->vertices) {
        EXPECT_EQ(v.layer, donor.layer);
        EXPECT_EQ(v.color, donor.color);
      }
      EXPECT_EQ(repaints[0]->paint, (FacePaint{0, kClassOwn, 120, 110, 100, 1, kTexturedWord}));
      const auto uvs = polygon_uvs(std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {0, 1, 0});
      EXPECT_EQ(repaints[0]->vertices[2].uv, pack_uv(uvs[2]));
    }
  }
}

TEST(PaintPlainGreys, AddedFacesDonateOnlyToAddedFaces) {
  Piece piece;
  piece.add(square(0, 0, 1, {100, 100, 100}, kPaletteWord), grey_paint({100, 100, 100}));
  piece.add(square(1, 0, 1, {120, 110, 100}, kTexturedWord, true), kDonorPaint);
  EXPECT_FALSE(paint_plain_greys(piece.record)[0].has_value());
  piece.record.faces[0].added = true;
  EXPECT_TRUE(paint_plain_greys(piece.record)[0].has_value());
}

std::size_t g_rounds = 0;
std::pair<std::size_t, float> counting_round(kit::Kit&) {
  ++g_rounds;
  return {2, 0.25f};
}

TEST(PrepareDetail, EveryPieceGetsAKitAndRoundingOnlyWhenAsked) {
  Piece a;
  a.add(square(0, 0, 4, {100, 100, 100}, kPaletteWord), grey_paint({100, 100, 100}));
  Piece empty;
  const std::vector<Prepared> pieces{a.record, empty.record};
  const std::vector<glm::vec3> offsets{{0, 0, 0}, {0, 5, 0}};
  const TextureView textures;
  g_rounds = 0;
  const Detail off = prepare_detail(pieces, offsets, textures, nullptr);
  EXPECT_EQ(off.kits.size(), 2u);
  EXPECT_EQ(g_rounds, 0u);
  EXPECT_EQ(off.totals.rounded, 0u);
  const Detail on = prepare_detail(pieces, offsets, textures, &counting_round);
  EXPECT_EQ(g_rounds, 2u);
  EXPECT_EQ(on.totals.rounded, 4u);
  EXPECT_EQ(on.totals.largest_rounding, 0.25f);
}

}  // namespace
}  // namespace zarn_render::model
