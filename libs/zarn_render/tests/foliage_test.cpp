#include "zarn_render/foliage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_data/testing/presentation_writers.hpp"
#include "zarn_render/testing/foliage_writer.hpp"
#include "zarn_render/testing/gltf_validator.hpp"

namespace zarn_render::foliage {
namespace {

using nlohmann::json;
using testing::FoliageGlbWriter;
using testing::FoliagePrimitive;
using testing::foliage_extras;
using testing::foliage_quad;

std::expected<FoliageLibrary, std::string> parse_written(FoliageGlbWriter& writer) {
  const zarn_base::Bytes file = writer.finish();
  return parse_file(file);
}

const FoliageModel* find(const FoliageLibrary& library, std::string_view name) {
  for (const FoliageModel& model : library.models) {
    if (model.name == name) return &model;
  }
  return nullptr;
}

// ---- Node names ----

TEST(FoliageParse, SplitsNodeNamesAtTheLastLodMark) {
  FoliageGlbWriter writer;
  writer.model("oak.lod0", foliage_extras(30, 20));  // nodes oak.lod0.lod0, oak.lod0.lod1, oak.lod0.lod2
  writer.node("oak", writer.mesh({foliage_quad("rock")}));  // no ".lod": ignored
  writer.node("pine.lod+0", writer.mesh({foliage_quad("needles")}), foliage_extras(40, 10));
  writer.node("pine.lod1", writer.mesh({foliage_quad("needles")}));
  writer.node("pine.lod2", writer.mesh({foliage_quad("needles")}));
  writer.node("pine.lod1", std::nullopt);  // no mesh: ignored
  const auto library = parse_written(writer);
  ASSERT_TRUE(library) << library.error();
  ASSERT_EQ(library->models.size(), 2U);
  EXPECT_EQ(library->models[0].name, "oak.lod0");
  EXPECT_EQ(library->models[1].name, "pine");
  EXPECT_EQ(library->models[1].height, 40.0F) << "a leading + is allowed";
}

TEST(FoliageParse, RefusesBadLevels) {
  struct Case {
    std::string node;
    std::string error_start;
  };
  for (const Case& c : std::vector<Case>{{"oak.lod3", "oak: level 3"},
                                         {"oak.lodx", "level of detail"},
                                         {"oak.lod", "level of detail"},
                                         {"oak.lod-1", "level of detail"},
                                         {"oak.lod99999999999999999999999", "level of detail"}}) {
    FoliageGlbWriter writer;
    writer.node(c.node, writer.mesh({foliage_quad("rock")}), foliage_extras(1, 1));
    const auto library = parse_written(writer);
    ASSERT_FALSE(library) << c.node;
    EXPECT_TRUE(library.error().starts_with(c.error_start)) << c.node << ": " << library.error();
  }
}

// ---- Extras ----

TEST(FoliageParse, ReadsExtrasWithTheirDefaults) {
  FoliageGlbWriter writer;
  json full = foliage_extras(50.5, 20);
  full["crown"] = {1, 2, "x", 4};
  full["contact"] = 7;
  full["length"] = 30;
  full["breadth"] = 12;
  full["own"] = {{"bark", "rock"}, {"leaf", {0.1, 0.2, 0.3}}, {"light", {1, 0.5, 0}}, {"snow", 0.75}};
  writer.model("full", full);
  json odd = foliage_extras(10, 5);
  odd["crown"] = {1, 2, 3};
  odd["own"] = {{"bark", "plaster"}, {"leaf", {0.1, 0.2, 0.3, 0.4}}, {"light", {1, 1}}};
  writer.model("odd", odd);
  json empty_own = foliage_extras(10, 5);
  empty_own["own"] = json::object();
  writer.model("plain_own", empty_own);
  writer.model("bare", foliage_extras(10, 5));
  const auto library = parse_written(writer);
  ASSERT_TRUE(library) << library.error();

  const FoliageModel& a = *find(*library, "full");
  EXPECT_EQ(a.height, 50.5F);
  EXPECT_EQ(a.width, 20.0F);
  EXPECT_EQ(a.crown, (std::array<float, 4>{1, 2, 0, 4})) << "an element that is not a number reads as 0";
  EXPECT_EQ(a.contact, 7.0F);
  EXPECT_EQ(a.length, 30.0F);
  EXPECT_EQ(a.breadth, 12.0F);
  ASSERT_TRUE(a.own);
  EXPECT_EQ(a.own->bark, 9U);
  EXPECT_EQ(a.own->leaf, (Rgb{0.1F, 0.2F, 0.3F}));
  EXPECT_EQ(a.own->light, (Rgb{1.0F, 0.5F, 0.0F}));
  EXPECT_EQ(a.own->snow, 0.75F);

  const FoliageModel& b = *find(*library, "odd");
  EXPECT_EQ(b.crown, (std::array<float, 4>{0, 0.5F, 0, 0.5F})) << "3 elements keep the default crown";
  ASSERT_TRUE(b.own);
  EXPECT_EQ(b.own->bark, std::nullopt) << "an unknown layer name";
  EXPECT_EQ(b.own->leaf, std::nullopt) << "4 elements give no leaf colour";
  EXPECT_EQ(b.own->light, (Rgb{0, 0, 0}));

  EXPECT_EQ(find(*library, "plain_own")->own, OwnLook{}) << "an empty own look is still an own look";
  EXPECT_EQ(find(*library, "bare")->own, std::nullopt);
  EXPECT_EQ(find(*library, "bare")->contact, 0.0F);
}

// ---- Failures, each with its message ----

TEST(FoliageParse, FailsWithTheModelNameAndTheReason) {
  struct Case {
    std::string name;
    std::function<void(FoliageGlbWriter&)> write;
    std::string error;
  };
  const auto one_node = [](FoliagePrimitive primitive, json extras = foliage_extras(1, 1)) {
    return [primitive, extras](FoliageGlbWriter& w) { w.node("oak.lod0", w.mesh({primitive}), extras); };
  };
  FoliagePrimitive no_normal = foliage_quad("rock");
  no_normal.omit = {"NORMAL"};
  FoliagePrimitive no_colour = foliage_quad("rock");
  no_colour.omit = {"COLOR_0"};
  FoliagePrimitive no_indices = foliage_quad("rock");
  no_indices.omit = {"indices"};
  FoliagePrimitive no_material = foliage_quad("rock");
  no_material.omit = {"material"};
  FoliagePrimitive short_uvs = foliage_quad("rock");
  short_uvs.uvs = {0, 0, 1, 0, 1, 1};
  FoliagePrimitive far_index = foliage_quad("rock");
  far_index.indices = {0, 1, 4};
  const std::vector<Case> cases = {
      {"no extras", one_node(foliage_quad("rock"), nullptr), "oak: no height"},
      {"no width", one_node(foliage_quad("rock"), json{{"height", 3}}), "oak: no width"},
      {"height not a number", one_node(foliage_quad("rock"), json{{"height", "3"}, {"width", 3}}), "oak: no height"},
      {"unknown layer", one_node(foliage_quad("plaster")), "oak: unknown layer plaster"},
      {"no material", one_node(no_material), "oak: a primitive without a material"},
      {"no normals", one_node(no_normal), "oak: no NORMAL"},
      {"no colours", one_node(no_colour), "oak: no COLOR_0"},
      {"no indices", one_node(no_indices), "oak: no indices"},
      {"counts differ", one_node(short_uvs), "oak: attribute counts differ"},
      {"index past the vertices", one_node(far_index), "oak: an index past the primitive's vertices"},
      {"level 2 missing",
       [](FoliageGlbWriter& w) {
         w.node("oak.lod0", w.mesh({foliage_quad("rock")}), foliage_extras(1, 1));
         w.node("oak.lod1", w.mesh({foliage_quad("rock")}));
       },
       "oak: a level of detail is missing"},
      {"a level without primitives",
       [](FoliageGlbWriter& w) {
         w.node("oak.lod0", w.mesh({foliage_quad("rock")}), foliage_extras(1, 1));
         w.node("oak.lod1", w.mesh({}));
         w.node("oak.lod2", w.mesh({foliage_quad("rock")}));
       },
       "oak: a level of detail is missing"},
  };
  for (const Case& c : cases) {
    FoliageGlbWriter writer;
    c.write(writer);
    const auto library = parse_written(writer);
    ASSERT_FALSE(library) << c.name;
    EXPECT_EQ(library.error(), c.error) << c.name;
  }
  EXPECT_EQ(parse_file(zarn_base::to_bytes("not a GLB at all")).error(), "GLB: not glTF 2.0 binary");
}

// ---- Vertices, ranges and the outline ----

TEST(FoliageParse, PacksVerticesThroughTheNodeMatrixAndSplitsOpaqueFromCutout) {
  FoliageGlbWriter writer;
  FoliagePrimitive bark = foliage_quad("bark");
  bark.positions = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  bark.indices = {0, 1, 2};
  bark.normals = {1, 0, 0, 0, 0, 0, 0, 1, 0};  // the second has no length
  bark.uvs = {0.25F, 2.5F, 0, 0, 0, 0};
  bark.colours = {0.5F, -1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  FoliagePrimitive leaves = foliage_quad("broadleaf");
  // Level 0 in a parent that moves it up 10 and stretches x by 2.
  const auto parent = writer.node("holder", std::nullopt, nullptr, {{"translation", {0, 10, 0}}, {"scale", {2, 1, 1}}});
  writer.node("oak.lod0", writer.mesh({leaves, bark}), foliage_extras(5, 5), json::object(), parent);
  writer.node("oak.lod1", writer.mesh({foliage_quad("rock")}));
  writer.node("oak.lod2", writer.mesh({foliage_quad("rock")}));
  const auto library = parse_written(writer);
  ASSERT_TRUE(library) << library.error();
  const FoliageLevel& level = library->models[0].levels[0];
  EXPECT_EQ(level.base_vertex, 0U);
  EXPECT_EQ(level.opaque_end - level.opaque_start, 3U) << "the bark triangle";
  EXPECT_EQ(level.cutout_end - level.cutout_start, 6U) << "the leaf quad";
  EXPECT_EQ(level.cutout_start, level.opaque_end);
  // The bark's indices follow the four leaf vertices of this node.
  EXPECT_EQ(std::vector<uint32_t>(library->indices.begin() + level.opaque_start,
                                  library->indices.begin() + level.opaque_end),
            (std::vector<uint32_t>{4, 5, 6}));
  const FoliageVertex& v = library->vertices[4];
  EXPECT_EQ(v.position, (std::array<float, 3>{2, 10, 0}));
  EXPECT_EQ(v.normal, (std::array<int8_t, 4>{127, 0, 0, 0}));
  EXPECT_EQ(v.uv, (std::array<float, 2>{0.25F, 2.5F}));
  EXPECT_EQ(v.colour, (std::array<uint8_t, 4>{128, 0, 255, 255})) << "clamped to 0..1, x 255, rounded";
  EXPECT_EQ(v.layer, 7U);
  EXPECT_EQ(library->vertices[5].normal, (std::array<int8_t, 4>{0, 127, 0, 0})) << "a zero normal points up";
  EXPECT_EQ(library->vertices[0].layer, 0U);
  EXPECT_EQ(library->models[0].levels[1].base_vertex, 7U);

  // A sheared matrix: the normal goes through the inverse transpose, not the matrix itself.
  FoliageGlbWriter sheared;
  FoliagePrimitive slope = foliage_quad("rock");
  slope.normals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
  // x' = x + y: a plane y = 0 stays y = 0, so its normal stays up.
  sheared.node("s.lod0", sheared.mesh({slope}), foliage_extras(1, 1),
               {{"matrix", {1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}});
  sheared.node("s.lod1", sheared.mesh({foliage_quad("rock")}));
  sheared.node("s.lod2", sheared.mesh({foliage_quad("rock")}));
  const auto shear = parse_written(sheared);
  ASSERT_TRUE(shear) << shear.error();
  EXPECT_EQ(shear->vertices[0].normal, (std::array<int8_t, 4>{0, 127, 0, 0}));
}

TEST(FoliageParse, MeasuresTheWidthFromTwentyOutlinePoints) {
  // A level-1 primitive of n vertices gives ceil(n / 3) outline points; points at distance 1..k.
  const auto with_outline = [](std::size_t points) {
    FoliageGlbWriter writer;
    FoliagePrimitive ring = foliage_quad("rock");
    ring.positions.clear();
    for (std::size_t i = 0; i < points * 3; ++i) {
      ring.positions.insert(ring.positions.end(), {static_cast<float>(i / 3 + 1), 5.0F, 0.0F});
    }
    ring.indices = {0, 1, 2};
    writer.node("m.lod0", writer.mesh({foliage_quad("rock")}), foliage_extras(10, 3));
    writer.node("m.lod1", writer.mesh({ring}));
    writer.node("m.lod2", writer.mesh({foliage_quad("rock")}));
    return parse_written(writer);
  };
  const auto nineteen = with_outline(19);
  ASSERT_TRUE(nineteen) << nineteen.error();
  EXPECT_EQ(nineteen->models[0].outline.size(), 19U);
  EXPECT_EQ(nineteen->models[0].width, 3.0F) << "19 points keep the extras width";
  const auto twenty = with_outline(20);
  ASSERT_TRUE(twenty) << twenty.error();
  // Sorted distances 1..20; index floor(20 x 95 / 100) = 19 holds 20.
  EXPECT_EQ(twenty->models[0].width, 40.0F);
}

TEST(FoliageParse, ALaterNodeReplacesTheLevel) {
  FoliageGlbWriter writer;
  writer.model("oak", foliage_extras(1, 1));
  writer.node("oak.lod2", writer.mesh({foliage_quad("needles"), foliage_quad("needles")}));
  const auto library = parse_written(writer);
  ASSERT_TRUE(library) << library.error();
  const FoliageLevel& level = library->models[0].levels[2];
  EXPECT_EQ(level.opaque_start, level.opaque_end);
  EXPECT_EQ(level.cutout_end - level.cutout_start, 12U);
  EXPECT_EQ(level.base_vertex, 12U);
}

// ---- Welding ----

TEST(FoliageWeld, MergesPositionsWithinAThousandthAndDropsDegenerateTriangles) {
  FoliageGlbWriter writer;
  FoliagePrimitive solid = foliage_quad("rock");
  solid.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.0004F, 0, 0};
  solid.indices = {0, 1, 2, 3, 1, 0};  // the second collapses onto vertex 0
  FoliagePrimitive leaf = foliage_quad("broadleaf");
  leaf.positions = {1.0002F, 0, 0, 0, 1, 0, 0, 0, 1};
  leaf.indices = {0, 1, 2, 0, 1};  // a trailing partial triangle
  writer.node("rock.lod0", writer.mesh({solid, leaf}), foliage_extras(1, 1));
  writer.node("rock.lod1", writer.mesh({foliage_quad("rock")}));
  writer.node("rock.lod2", writer.mesh({foliage_quad("rock")}));
  const auto library = parse_written(writer);
  ASSERT_TRUE(library) << library.error();
  const auto mesh = weld_model(*library, "rock");
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->positions.size(), 4U) << "(0,0,0) (1,0,0) (0,1,0) (0,0,1)";
  EXPECT_EQ(mesh->triangles, (std::vector<std::array<uint32_t, 3>>{{0, 1, 2}, {1, 2, 3}}));
  EXPECT_FALSE(weld_model(*library, "ro"));
}

// ---- Pictures ----

TEST(FoliageTexels, DecodesOnly512Squares) {
  const auto right = texels(zarn_data::testing::write_png(512, 512));
  ASSERT_TRUE(right) << right.error();
  EXPECT_EQ(right->size(), 512U * 512 * 4);
  EXPECT_EQ(texels(zarn_data::testing::write_png(640, 480)).error(), "640x480, not 512x512");
  EXPECT_FALSE(texels(zarn_base::to_bytes("GIF89a broken")));
}

TEST(FoliageMeanColour, WeighsLinearColourByAlpha) {
  struct Case {
    std::vector<uint8_t> rgba;
    Rgb mean;
  };
  const std::vector<Case> cases = {
      {{255, 255, 255, 0, 10, 20, 30, 0}, {0, 0, 0}},
      {{255, 0, 0, 255, 0, 0, 255, 0}, {1, 0, 0}},
      {{255, 0, 0, 255, 0, 255, 0, 255, 9}, {0.5F, 0.5F, 0}},  // a trailing byte is ignored
      {{188, 10, 0, 51}, {0.50289F, 0.0030353F, 0}},           // 188 is about linear 0.5; 10 below the knee
  };
  for (const Case& c : cases) {
    const Rgb mean = mean_colour(c.rgba);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(mean[k], c.mean[k], 1e-4) << "channel " << k;
  }
}

// ---- The shipped library ----

TEST(FoliageShipped, HoldsEveryModelInThreeLevelsAndItsPictures) {
  const auto library = parse();
  ASSERT_TRUE(library) << library.error();
  EXPECT_EQ(library->models.size(), 96U);
  std::set<uint32_t> layers;
  for (const FoliageVertex& v : library->vertices) layers.insert(v.layer);
  EXPECT_EQ(layers.size(), 18U);
  EXPECT_FALSE(layers.contains(6)) << "clump is not used";
  for (const char* name : {"snowpine_a", "festive_fir_b", "lantern_line_a", "snowrock_c", "sleigh_a"}) {
    ASSERT_NE(find(*library, name), nullptr) << name;
    EXPECT_TRUE(find(*library, name)->own) << name;
  }
  for (const char* name : {"car_a", "truck_a", "barrier_a", "pipe_run", "sleigh_a", "lantern_line_a"}) {
    EXPECT_GT(find(*library, name)->length, 0.0F) << name;
  }
  EXPECT_FALSE(find(*library, "broadleaf_a")->own);
  ASSERT_EQ(builtin_layer_pictures().size(), kLayers);
  for (std::size_t layer = 0; layer < kLayers; ++layer) {
    const auto rgba = texels(builtin_layer_pictures()[layer]);
    EXPECT_TRUE(rgba) << LAYER_NAMES[layer] << ": " << rgba.error();
  }
}

TEST(FoliageShipped, ListsVariantsByName) {
  const auto library = parse();
  ASSERT_TRUE(library) << library.error();
  const auto names = [&](const std::vector<uint16_t>& indices) {
    std::vector<std::string> out;
    for (const uint16_t i : indices) out.push_back(library->models[i].name);
    return out;
  };
  EXPECT_EQ(names(library->variants("pipe_")),
            (std::vector<std::string>{"pipe_cap", "pipe_collar", "pipe_joint", "pipe_run"}));
  const auto all = names(library->variants(""));
  EXPECT_EQ(all.size(), library->models.size());
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_TRUE(library->variants("zebra").empty());
}

TEST(FoliageShipped, WeldsABuiltInModel) {
  const auto mesh = model_mesh("boulder_round");
  ASSERT_TRUE(mesh) << mesh.error();
  EXPECT_FALSE(mesh->triangles.empty());
  for (const auto& triangle : mesh->triangles) {
    for (const uint32_t corner : triangle) EXPECT_LT(corner, mesh->positions.size());
  }
  EXPECT_EQ(model_mesh("boulder").error(), "features.glb has no boulder");
}

TEST(FoliageFiles, PassTheGltfValidator) {
  std::string why_not;
  const auto validator = testing::find_gltf_validator(ZARN_GLTF_VALIDATE_SCRIPT, ZARN_GLTF_VALIDATOR_DIR, why_not);
  if (!validator) GTEST_SKIP() << why_not;
  zarn_base::testing::TempDir dir;
  FoliageGlbWriter fixture;
  json extras = foliage_extras(10, 5);
  extras["own"] = {{"bark", "rock"}};
  fixture.model("oak", extras, "bark");
  fixture.model("fern", foliage_extras(3, 3), "jungle");
  const std::vector<std::filesystem::path> files = {dir.write("features.glb", builtin_features()),
                                                    dir.write("fixture.glb", fixture.finish())};
  const auto report = testing::run_gltf_validator(*validator, files, dir.path());
  EXPECT_EQ(report.status, 0) << report.output;
  EXPECT_EQ(report.clean, files.size()) << report.output;
}

}  // namespace
}  // namespace zarn_render::foliage
