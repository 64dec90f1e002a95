#include "zarn_render/model/face_assembly.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zarn_base/numeric.hpp"
#include "zarn_render/model/face_geometry.hpp"
#include "zarn_render/model/geometry_helpers.hpp"
#include "zarn_render/model/remaster_kernels.hpp"

namespace zarn_render::model {
namespace {

constexpr std::uint32_t kGrey = 1;      // palette index of (40, 47, 20)
constexpr std::uint32_t kBright = 2;    // (40, 48, 20)

// A texture library of a few named textures, a palette and one side's skin.
struct Fixture {
  TextureNames names;
  std::vector<std::optional<kit::PaintMap>> maps;
  zarn_formats::image::Palette palette;
  LinearTable linear = remaster::linear_table();
  zarn_skins::Manifest manifest;
  std::map<std::string, skin::ImageSlot> images{{"skin/hull.png", {7, {1, 2, 3}}}, {"skin/bare.png", {9, {90, 80, 70}}}};
  TextureView view;

  Fixture() {
    palette.colours[kGrey] = {40, 47, 20};
    palette.colours[kBright] = {40, 48, 20};
    names.add("arm1", {0, 1, 0.4f, 0.2f, {120, 110, 100}, false});
    names.add("armteam", {1, 10, 0.5f, 0.3f, {48, 92, 220}, false});
    names.add("mytredside", {11, 1, 0.5f, 0.0f, {60, 60, 60}, false});
    names.add("tracks01", {12, 1, 0.5f, 0.0f, {60, 60, 60}, false});
    names.add("trackers1", {13, 1, 0.5f, 0.0f, {60, 60, 60}, false});
    names.add("corsea2x", {2, 1, 0.5f, 0.0f, {60, 60, 60}, false});
    names.add("corsea4", {2, 1, 0.5f, 0.0f, {60, 60, 60}, false});
    // Layer 2: paint varying down each column in two-texel stripes.
    std::vector<float> stripes(64 * 64);
    for (std::size_t i = 0; i < stripes.size(); ++i) {
      stripes[i] = (i / 64) % 4 < 2 ? 0.0f : 1.0f;
    }
    maps.resize(3);
    maps[2] = kit::PaintMap::create(64, 64, stripes);
    manifest.id = "desert";
    manifest.textures = {{"arm1", "skin/hull.png"}, {"_untextured", "skin/bare.png"}};
    view = {&names, maps, {&manifest, &images}, std::nullopt, false};
  }
};

FacePair quad(std::optional<std::string> texture, std::uint32_t colour = kBright, float length = 4.0f) {
  FacePair pair;
  pair.source.texture_name = std::move(texture);
  pair.face.palette_index = colour;
  pair.face.points = {{0, 0, 0}, {0, 1, 0}, {length, 1, 0}, {length, 0, 0}};
  pair.face.normal = face_normal(pair.face.points);
  return pair;
}

AssembledFace assemble(const Fixture& f, const FacePair& pair, const SkinBuild* skin = nullptr,
                       std::span<const WornEdge> worn = {}) {
  const AssemblyContext context{3, {5, 0, 0}, false, &f.palette, &f.linear, &f.view, skin};
  return assemble_face(pair, worn, context);
}

TEST(FaceAssembly, UntexturedFacesArePaintedFromFortyEightUp) {
  const Fixture f;
  SkinBuild with_paint{f.view.own, "armcom", true, 0, TextureInfo{9 | kSkinBit, 1, 0.6f, 0.1f, {90, 80, 70}, false}};
  SkinBuild bare = with_paint;
  bare.untextured.reset();

  const AssembledFace dim = assemble(f, quad(std::nullopt, kGrey), &bare);
  EXPECT_EQ(dim.paint.textured, 0u);
  EXPECT_EQ(dim.vertices[0].layer & kLiveryBit, 0u);
  EXPECT_NE(dim.vertices[0].layer & kPaletteColourBit, 0u);

  // The skin's untextured paint, as the skin's own texture: no livery over it.
  const AssembledFace painted = assemble(f, quad(std::nullopt, kBright), &with_paint);
  EXPECT_EQ(painted.paint.textured, 1u);
  EXPECT_EQ(painted.paint.paint_class, kClassOwn);
  EXPECT_EQ(painted.vertices[0].layer & 0xFFFFu, 9u);
  EXPECT_EQ((painted.paint.r), 90);
  // Without it the palette colour stays and the livery paints it.
  const AssembledFace liveried = assemble(f, quad(std::nullopt, kBright), &bare);
  EXPECT_NE(liveried.vertices[0].layer & kLiveryBit, 0u);
  // The dim face in the skinned flavour gets neither.
  EXPECT_EQ(assemble(f, quad(std::nullopt, kGrey), &with_paint).paint.textured, 0u);
}

TEST(FaceAssembly, AnUnknownTextureKeepsThePaletteColourAndItsFinish) {
  const Fixture f;
  const AssembledFace face = assemble(f, quad("Nowhere7"));
  const ModelVertex& v = face.vertices[0];
  EXPECT_EQ(v.layer, 0x0801FFFFu | kOwnFinishBit);
  const Finish finish = material_finish("nowhere7", {f.linear[40], f.linear[48], f.linear[20]}, false);
  EXPECT_EQ(v.normal[3], pack_normal({}, finish.roughness)[3]);
  EXPECT_EQ(v.color, pack_color({40, 48, 20}, finish.metallic));
  EXPECT_EQ(face.paint.paint_class, kClassOwn);
}

TEST(FaceAssembly, AMendedFaceIsPlainGreyAndNeverSkinned) {
  const Fixture f;
  SkinBuild skin{f.view.own, "armcom", true, kEnemyBankBit, std::nullopt};
  FacePair pair = quad("arm1");
  pair.face.plain = true;
  pair.source.texture_name.reset();
  const AssembledFace face = assemble(f, pair, &skin);
  const ModelVertex& v = face.vertices[0];
  EXPECT_EQ((std::array<std::uint8_t, 4>{58, 58, 55, 140}), v.color);
  EXPECT_EQ(v.normal[3], 79);
  EXPECT_EQ(v.layer, 0x0001FFFFu | kOwnFinishBit);
  EXPECT_EQ(face.paint.paint_class, kClassKeep);
}

TEST(FaceAssembly, TeamColourTexturesAreGreyAgainstThePlayerColour) {
  const Fixture f;
  const AssembledFace face = assemble(f, quad("ArmTeam"));
  EXPECT_EQ(face.paint.team, 1);
  EXPECT_EQ((std::array<std::uint8_t, 3>{face.paint.r, face.paint.g, face.paint.b}),
            (std::array<std::uint8_t, 3>{255, 255, 255}));
  EXPECT_EQ(face.vertices[0].layer, 1u | (10u << kFramesShift) | kOwnFinishBit);
  EXPECT_LT(team_grey({24, 46, 110}, f.linear), 255);
}

TEST(FaceAssembly, TreadsAndTrackSides) {
  const Fixture f;
  struct Case {
    std::string name;
    bool tread;
    std::uint8_t klass;
  };
  for (const Case& c : {Case{"tracks01", true, kClassKeep}, Case{"trackers1", false, kClassClassic},
                        Case{"mytredside", true, kClassTrackSide}, Case{"unknowntredside", true, kClassOwn}}) {
    SCOPED_TRACE(c.name);
    const AssembledFace face = assemble(f, quad(c.name, kBright, 40.0f));
    EXPECT_EQ(face.vertices[0].tread != glm::vec2(0.0f), c.tread);
    EXPECT_EQ(face.paint.paint_class, c.klass);
  }
}

TEST(FaceAssembly, PaintClassesByName) {
  const TextureInfo still{0, 1, 0.5f, 0.0f, {}, false};
  struct Case {
    std::string name;
    std::uint8_t klass;
  };
  for (const Case& c : {Case{"arm1", 0}, Case{"corv05", 1}, Case{"corv06", 0}, Case{"corcl03", 3},
                        Case{"corcl03x", 3}, Case{"coreap01", 1}, Case{"helipad1", 3}, Case{"armplat02a", 3},
                        Case{"corebridge", 3}, Case{"corebrid", 0}, Case{"armlogo", 3}}) {
    EXPECT_EQ(paint_class(false, still, c.name), c.klass) << c.name;
  }
  EXPECT_EQ(paint_class(false, TextureInfo{0, 4, 0.5f, 0.0f, {}, false}, "anim"), kClassKeep);
  EXPECT_EQ(paint_class(false, TextureInfo{0, 1, 0.5f, 0.0f, {}, true}, "lamp"), kClassKeep);
}

TEST(FaceAssembly, StripePanelsAreBrushedOthersPlanar) {
  const Fixture f;
  // A long thin panel: brushed coordinates follow the map's streaks.
  FacePair panel = quad("corsea2x", kBright, 30.0f);
  const auto brushed = brushed_uvs(panel.face.points, &*f.maps[2]);
  ASSERT_TRUE(brushed.has_value());
  const AssembledFace face = assemble(f, panel);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(face.vertices[i].uv, pack_uv((*brushed)[i]));
  }
  panel.source.texture_name = "corsea4";
  const std::vector<glm::vec2> planar = polygon_uvs(panel.face.points, panel.face.normal);
  const AssembledFace plain = assemble(f, panel);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(plain.vertices[i].uv, pack_uv(planar[i]));
  }
}

TEST(FaceAssembly, AMirroredFaceTakesItsSourceCoordinatesReversed) {
  const Fixture f;
  FacePair mirror = quad("arm1");
  const std::vector<glm::vec3> source{{0, 0, 0}, {0, 2, 0}, {3, 2, 1}, {3, 0, 1}};
  mirror.source.source_polygon = source;
  mirror.face.added = true;
  const std::vector<glm::vec2> uvs = polygon_uvs(source, face_normal(source));
  const AssembledFace face = assemble(f, mirror);
  ASSERT_EQ(face.vertices.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(face.vertices[i].uv, pack_uv(uvs[3 - i]));
  }
  EXPECT_TRUE(face.source.added);
}

TEST(FaceAssembly, SkinTexturesReplaceEligibleClassicOnes) {
  const Fixture f;
  const SkinBuild enemy{f.view.own, "armcom", true, kEnemyBankBit, std::nullopt};
  const AssembledFace face = assemble(f, quad("ARM1"), &enemy);
  EXPECT_EQ(face.vertices[0].layer & (0xFFFFu | kSkinBit | kEnemyBankBit), 7u | kSkinBit | kEnemyBankBit);
  EXPECT_EQ(face.vertices[0].layer & kLiveryBit, 0u);  // a skin texture is not liveried
  EXPECT_EQ(face.paint.r, 1);
  EXPECT_EQ(face.paint.paint_class, kClassOwn);
  // The plain flavour never asks the skin.
  EXPECT_EQ(assemble(f, quad("ARM1")).vertices[0].layer & 0xFFFFu, 0u);
}

TEST(FaceAssembly, WornEdgesGiveDistancesAndWeights) {
  const Fixture f;
  const std::vector<WornEdge> worn{{{-70000, 0, 0}, {1, 0, 0}, 0.5f}, {{0.00001f, 0, 0}, {-1, 0, 0}, -2.0f}};
  const AssembledFace face = assemble(f, quad("arm1"), nullptr, worn);
  const ModelVertex& v = face.vertices[0];
  EXPECT_EQ(v.edge_dist[0], zarn_base::half_truncated(65504.0f));
  EXPECT_EQ(v.edge_dist[1], 0);
  EXPECT_EQ(v.edge_dist[2], zarn_base::half_truncated(kNoEdgeDistance));
  EXPECT_EQ(v.edge_weight, (std::array<std::int8_t, 4>{63, -127, 0, 0}));
}

}  // namespace
}  // namespace zarn_render::model
