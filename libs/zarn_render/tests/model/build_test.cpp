// The model build and the library's entry points: keys, flavours, switches, the detail variant and
// the level of detail.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/ext/matrix_transform.hpp>

#include "zarn_base/log.hpp"
#include "zarn_base/testing/log_capture.hpp"
#include "zarn_render/camera.hpp"
#include "zarn_render/model/connectors.hpp"
#include "zarn_render/model/detail.hpp"
#include "zarn_render/model/face_assembly.hpp"
#include "zarn_render/model/kit/build.hpp"
#include "zarn_render/model/library.hpp"
#include "zarn_render/testing/model_fixtures.hpp"

namespace zarn_render::model {
namespace {

using zarn_formats::model3do::Model3do;
using zarn_formats::model3do::Piece;
using zarn_formats::model3do::Primitive;
using zarn_render::testing::fixed_point;
using zarn_render::testing::model_fixture;

constexpr switches::BuildSwitches kAllOn{true, true, true};

struct Textures {
  TextureNames names;
  std::vector<std::optional<kit::PaintMap>> maps;
  zarn_formats::image::Palette palette;
  Textures() {
    for (auto& colour : palette.colours) {
      colour = {120, 118, 116};
    }
    names.add("arm1", {0, 1, 0.4f, 0.2f, {120, 110, 100}, false});
  }
  TextureView view() const { return {&names, maps, {}, std::nullopt, false}; }
};

Model3do fixture(std::string_view name) { return *model_fixture(name); }

// The open box wound the other way round, as classic models are: its floor gets a cap.
Model3do capped_box() {
  Model3do model = fixture("open_box");
  for (auto& primitive : model.pieces[0].primitives) {
    std::ranges::reverse(primitive.indices);
  }
  return model;
}

// One piece holding one polygon over the given model-space corners.
Model3do one_polygon(std::vector<glm::vec3> corners) {
  Piece piece;
  piece.name = "base";
  Primitive primitive;
  primitive.colour = 3;
  for (const glm::vec3 corner : corners) {
    primitive.indices.push_back(static_cast<std::uint16_t>(piece.vertices.size()));
    piece.vertices.push_back(fixed_point(corner));
  }
  piece.primitives.push_back(primitive);
  Model3do model;
  model.pieces.push_back(piece);
  return model;
}

// Lines (two-corner primitives) that count towards the corner total but are never drawn.
void pad_corners(Model3do& model, std::uint64_t total) {
  std::uint64_t have = 0;
  for (const auto& piece : model.pieces) {
    for (const auto& primitive : piece.primitives) {
      have += primitive.indices.size();
    }
  }
  Piece& piece = model.pieces.front();
  while (have < total) {
    Primitive line;
    line.indices.assign(total - have >= 2 ? 2 : 1, 0);
    have += line.indices.size();
    piece.primitives.push_back(line);
  }
}

TEST(ModelBuild, AFaceIsAFanWoundAgainstItsCorners) {
  const Textures t;
  ModelLibrary library;
  Model3do model = one_polygon({{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}});
  Primitive line;
  line.indices = {0, 1};
  model.pieces[0].primitives.push_back(line);  // a line: no face
  const ModelId id = add_plain(library, "quad", model, t.view(), t.palette, {false, false, false});
  const ModelInfo& info = library.models[id];
  ASSERT_EQ(info.index_count, 6u);
  EXPECT_EQ(std::vector(library.indices.begin() + info.first_index, library.indices.end()),
            (std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2}));
  EXPECT_EQ(library.vertices.size(), 4u);
  EXPECT_EQ(info.radius, std::sqrt(32.0f));
  EXPECT_EQ(info.pieces[0].index_count, 6u);
  EXPECT_TRUE(library.dirty);
}

TEST(ModelBuild, TheSameKeyBuildsOnce) {
  const Textures t;
  ModelLibrary library;
  const Model3do model = fixture("open_box");
  const ModelId first = add_plain(library, "ARMCOM", model, t.view(), t.palette, kAllOn);
  const auto vertices = library.vertices.size();
  const auto indices = library.indices.size();
  const auto counters = library.counters;
  const auto time = library.build_time;
  const auto models = library.models.size();
  EXPECT_EQ(add_plain(library, "armcom", model, t.view(), t.palette, kAllOn), first);
  EXPECT_EQ(library.vertices.size(), vertices);
  EXPECT_EQ(library.indices.size(), indices);
  EXPECT_EQ(library.counters, counters);
  EXPECT_EQ(library.build_time, time);
  EXPECT_EQ(library.models.size(), models);
  EXPECT_EQ(library.models[first].name, "ARMCOM");
}

TEST(ModelBuild, DetailUpToEightyThousandCorners) {
  const Textures t;
  for (const std::uint64_t corners : {80000u, 80001u}) {
    SCOPED_TRACE(corners);
    ModelLibrary library;
    Model3do model = fixture("box");
    pad_corners(model, corners);
    const ModelId id = add_plain(library, "armcom", model, t.view(), t.palette, kAllOn);
    EXPECT_EQ(library.detail_variants.contains(id), corners == 80000u);
    const UnitStats& stats = library.unit_stats.at(id);
    if (corners == 80001u) {
      EXPECT_EQ(stats.triangles_with_detail, stats.triangles);
      EXPECT_EQ(stats.plates + stats.bolts + stats.wheels, 0u);
    }
  }
}

TEST(ModelBuild, TheDetailVariantHoldsEachPieceWithItsKit) {
  const Textures t;
  ModelLibrary library;
  const ModelId id = add_plain(library, "armcom", fixture("turret"), t.view(), t.palette, kAllOn);
  ASSERT_TRUE(library.detail_variants.contains(id));
  const ModelId variant = library.detail_variants.at(id);
  EXPECT_EQ(library.detail_bases.at(variant), id);
  const ModelInfo& base = library.models[id];
  const ModelInfo& detail = library.models[variant];
  EXPECT_EQ(detail.name, "armcom (Solvane detail)");
  ASSERT_EQ(detail.pieces.size(), base.pieces.size());
  EXPECT_EQ(detail.first_index, base.first_index + base.index_count);
  EXPECT_GT(detail.base_vertex, base.base_vertex);
  std::uint32_t next = detail.first_index;
  for (const PieceInfo& piece : detail.pieces) {
    EXPECT_EQ(piece.first_index, next);
    next += piece.index_count;
  }
  const auto detail_vertices = static_cast<std::uint32_t>(library.vertices.size()) - detail.base_vertex;
  for (std::uint32_t i = detail.first_index; i < detail.first_index + detail.index_count; ++i) {
    ASSERT_LT(library.indices[i], detail_vertices);
  }
  EXPECT_GE(detail.radius, base.radius);
  EXPECT_EQ(library.unit_stats.at(id).triangles_with_detail, detail.index_count / 3);
}

TEST(ModelBuild, AppendingAVariantOffsetsEachKit) {
  ModelLibrary library;
  ModelInfo base;
  base.name = "armcom";
  base.radius = 2.0f;
  base.height = 1.0f;
  base.pieces = {{std::nullopt, "a", {0, 0, 0}, 0, 0}, {0, "b", {10, 0, 0}, 0, 0}, {1, "c", {0, 3, 0}, 0, 0}};
  library.models.push_back(base);
  library.vertices.resize(5);
  library.indices.resize(9);
  std::vector<kit::Kit> kits(3);
  kits[0].vertices.resize(4);
  kits[0].indices = {0, 1, 2, 0, 2, 3};
  kits[1].vertices.resize(20);
  for (std::uint32_t i = 0; i < 40; ++i) {
    kits[1].indices.push_back(i % 20);
  }
  kits[2].vertices.resize(3);
  kits[2].vertices[2].position = {2, 1, 0};  // placed at (12, 4, 0): beyond the base's outline
  kits[2].indices = {0, 1, 2};
  connectors::Connectors tubes;
  tubes.vertices.resize(2);
  tubes.indices = {0, 1, 1};
  const ModelId variant = library.append_surface_variant(0, std::move(kits), tubes);
  const ModelInfo& v = library.models[variant];
  EXPECT_EQ(variant, 1u);
  EXPECT_EQ(v.name, "armcom (Solvane detail)");
  EXPECT_EQ(v.first_index, 9u);
  EXPECT_EQ(v.base_vertex, 5u);
  EXPECT_EQ(v.pieces[1].index_count, 40u);
  EXPECT_EQ(v.pieces[1].first_index, v.pieces[0].first_index + 6);
  EXPECT_EQ(v.pieces[2].first_index, 9u + 46u);
  EXPECT_EQ(library.indices[9 + 46], 24u);          // kit 2's indices follow the 24 vertices before it
  EXPECT_EQ(library.indices.back(), 1u + 27u);      // then the tubes'
  EXPECT_EQ(v.index_count, 6u + 40u + 3u + 3u);
  EXPECT_EQ(library.vertices.size(), 5u + 29u);
  EXPECT_FLOAT_EQ(v.radius, 12.0f);
  EXPECT_FLOAT_EQ(v.height, 4.0f);
  EXPECT_EQ(library.models[0].radius, 2.0f);
}

TEST(ModelBuild, SwitchesTurnStagesOff) {
  const Textures t;
  struct Case {
    const char* what;
    switches::BuildSwitches build;
    bool caps;
  };
  for (const Case& c : {Case{"mending off", {false, true, true}, false}, Case{"forms off", {true, false, true}, true}}) {
    SCOPED_TRACE(c.what);
    ModelLibrary library;
    const ModelId id = add_plain(library, "open", capped_box(), t.view(), t.palette, c.build);
    EXPECT_EQ(library.counters.caps > 0, c.caps);
    EXPECT_EQ(library.counters.halves_made_whole + library.counters.sheets_given_backs +
                  library.counters.faces_mirrored,
              0u);
    EXPECT_TRUE(library.detail_variants.contains(id));
    // Without mending, the open box is its own five faces.
    if (!c.build.mend) {
      EXPECT_EQ(library.models[id].index_count, 5u * 6u);
    }
  }
  // With mending and forms on the same model gets its cap too.
  ModelLibrary library;
  add_plain(library, "open", capped_box(), t.view(), t.palette, kAllOn);
  EXPECT_GT(library.counters.caps, 0u);
  // Forms off by the library's own setting.
  ModelLibrary formless;
  formless.forms = false;
  add_plain(formless, "lone", fixture("lone_sheet"), t.view(), t.palette, kAllOn);
  EXPECT_EQ(formless.counters.sheets_given_backs, 0u);
}

TEST(ModelBuild, RegisteringAUnitLogsItsFigures) {
  const Textures t;
  ModelLibrary library;
  const ModelId id = add_plain(library, "ArmCom", fixture("turret"), t.view(), t.palette, kAllOn);
  const UnitStats& s = library.unit_stats.at(id);
  zarn_base::testing::LogCapture capture;
  zarn_base::log::set_level(spdlog::level::debug);
  library.register_unit("ArmCom", id);
  library.register_unit("nothing", id + 100);
  zarn_base::log::set_level(spdlog::level::info);
  EXPECT_EQ(capture.texts("zarn_render::model", spdlog::level::debug),
            std::vector<std::string>{fmt::format(
                "unit model armcom: 4 pieces, {} triangles ({} with Solvane's detail: {} plates, {} bolts, {} wheels)",
                s.triangles, s.triangles_with_detail, s.plates, s.bolts, s.wheels)});
}

TEST(ModelBuild, RoundingOffNeverRounds) {
  const Textures t;
  ModelLibrary library;
  library.rounded = false;
  const ModelId id = add_plain(library, "armcom", fixture("turret"), t.view(), t.palette, kAllOn);
  EXPECT_EQ(library.unit_stats.at(id).rounded, 0u);
  EXPECT_EQ(library.unit_stats.at(id).largest_rounding, 0.0f);
}

TEST(ModelBuild, BadCornersAndLateParentsAreRefused) {
  const Textures t;
  Model3do model = one_polygon({{0, 0, 0}, {4, 0, 0}, {4, 0, 4}});
  Primitive bad;
  bad.indices = {0, 1, 9};  // no vertex 9
  model.pieces[0].primitives.push_back(bad);
  Piece child = model.pieces[0];
  child.name = "child";
  child.offset = fixed_point({0, 5, 0});
  child.parent = 1;  // itself: counts as no parent
  model.pieces.push_back(child);
  model.pieces[0].parent = 1;  // a later piece
  model.pieces[0].offset = fixed_point({0, 2, 0});
  ModelLibrary library;
  const ModelId id = add_plain(library, "bad", model, t.view(), t.palette, {false, false, false});
  const ModelInfo& info = library.models[id];
  EXPECT_EQ(info.pieces[0].parent, std::nullopt);
  EXPECT_EQ(info.pieces[1].parent, std::nullopt);
  EXPECT_EQ(info.height, 5.0f);
  for (const PieceInfo& piece : info.pieces) {
    EXPECT_EQ(piece.index_count, 3u);  // the good triangle only
  }
}

TEST(ModelBuild, AModelWithoutPiecesIsEmpty) {
  const Textures t;
  ModelLibrary library;
  const ModelId id = add_plain(library, "none", Model3do{}, t.view(), t.palette, kAllOn);
  EXPECT_EQ(library.models[id].index_count, 0u);
  EXPECT_EQ(library.models[id].radius, 0.0f);
  EXPECT_EQ(library.unit_stats.at(id).triangles_with_detail, 0u);
  EXPECT_FALSE(library.detail_variants.contains(id));
}

TEST(ModelBuild, TheFootprintComesFromTheModelsOwnFaces) {
  const Textures t;
  ModelLibrary library;
  static std::size_t polygons = 0;
  library.footprint_of = [](std::span<const std::vector<occlusion::Point>> given, occlusion::Point pivot) {
    polygons = given.size();
    occlusion::Footprint f;
    f.pivot_offset = pivot;
    return f;
  };
  const ModelId id = add_plain(library, "box", fixture("box"), t.view(), t.palette, kAllOn);
  EXPECT_EQ(polygons, 6u);
  EXPECT_EQ(library.models[id].footprint.pivot_offset, (occlusion::Point{0, 0, 0}));
}

// The skinned builds.
struct Skins : Textures {
  zarn_skins::Manifest own;
  zarn_skins::Manifest enemy;
  std::map<std::string, skin::ImageSlot> images{{"bare.png", {4, {200, 10, 10}}}, {"hull.png", {5, {1, 2, 3}}}};
  Skins() {
    own.id = "plainskin";
    enemy.id = "desert";
    enemy.units["armcom"].textures = {{"_untextured", "bare.png"}, {"arm1", "hull.png"}};
  }
  TextureView sides(bool with_enemy) const {
    TextureView view = Textures::view();
    view.own = {&own, &images};
    if (with_enemy) {
      view.enemy = SkinSide{&enemy, &images};
    }
    return view;
  }
};

TEST(UnitForSide, ASideThatSkinsNothingSharesThePlainModel) {
  const Skins s;
  ModelLibrary library;
  const Model3do model = fixture("box");
  const ModelId first = library.add_unit_for_side("ARMCOM", "armcom", model, s.sides(false), s.palette, false, kAllOn);
  const ModelId second = library.add_unit_for_side("ARMCOM", "armcom", model, s.sides(false), s.palette, true, kAllOn);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(library.by_name.contains("armcom"));
}

TEST(UnitForSide, TheEnemySkinPaintsItsBankAndUntexturedFaces) {
  const Skins s;
  ModelLibrary library;
  const Model3do model = fixture("box");
  const ModelId own = library.add_unit_for_side("ArmCom", "armcom", model, s.sides(true), s.palette, false, kAllOn);
  const ModelId enemy = library.add_unit_for_side("ArmCom", "armcom", model, s.sides(true), s.palette, true, kAllOn);
  EXPECT_NE(own, enemy);
  EXPECT_EQ(library.by_name.at("(unit:armcom/armcom/skin:desert)"), enemy);
  const ModelInfo& info = library.models[enemy];
  const ModelVertex& v = library.vertices[info.base_vertex];
  EXPECT_EQ(v.layer & (0xFFFFu | kSkinBit | kEnemyBankBit), 4u | kSkinBit | kEnemyBankBit);
  EXPECT_EQ(v.color[0], 200);
  EXPECT_EQ(library.vertices[library.models[own].base_vertex].layer & kEnemyBankBit, 0u);
}

TEST(UnitForSide, AnAlwaysSkinnedLibraryWithoutASkinIsSolvane) {
  const Textures t;
  TextureView view = t.view();
  view.always_skinned = true;
  ModelLibrary library;
  const ModelId id = library.add_unit_for_side("Armcom", "ArmCom", fixture("box"), view, t.palette, false, kAllOn);
  EXPECT_EQ(library.by_name.at("(unit:armcom/armcom/skin:solvane)"), id);
  // The livery paints the palette-coloured box.
  EXPECT_NE(library.vertices[library.models[id].base_vertex].layer & kLiveryBit, 0u);
}

TEST(UnitForSide, AnOriginalLiveryKeepsTheClassicShapes) {
  Skins s;
  s.own.livery.emplace();
  s.own.livery->original = true;
  ModelLibrary library;
  const ModelId id = library.add_unit_for_side("armcom", "armcom", fixture("box"), s.sides(false), s.palette, false,
                                               kAllOn);
  EXPECT_TRUE(library.by_name.contains("(unit:armcom/armcom/skin:plainskin)"));
  EXPECT_FALSE(library.detail_variants.contains(id));
  // The same box in the plain flavour gets detail.
  EXPECT_TRUE(library.detail_variants.contains(add_plain(library, "armcom", fixture("box"), s.view(), s.palette,
                                                         kAllOn)));
}

TEST(SkinEligible, ByFramesLightAndName) {
  const TextureInfo still{0, 1, 0.5f, 0.0f, {}, false};
  struct Case {
    const char* name;
    bool eligible;
  };
  for (const Case& c : {Case{"arm1", true}, Case{"ArmLogo2", false}, Case{"tracks01", false}, Case{"corcl03", false},
                        Case{"corcl04", true}, Case{"corebridge", false}, Case{"corebrid", true},
                        Case{"armplat02", false}, Case{"armplat03", true}, Case{"helipad", false},
                        Case{"armcam1b9", false}}) {
    EXPECT_EQ(skin_eligible(c.name, still), c.eligible) << c.name;
  }
  EXPECT_FALSE(skin_eligible("arm1", TextureInfo{0, 2, 0.5f, 0.0f, {}, false}));
  EXPECT_FALSE(skin_eligible("arm1", TextureInfo{0, 1, 0.5f, 0.0f, {}, true}));
}

// detail_for: a model of radius r standing at the camera's target, so it covers 2 r zoom pixels.
struct Choice {
  ModelLibrary library;
  camera::Camera camera;
  Choice() {
    camera.viewport = {1280.0f, 720.0f};
    camera.yaw = 0.3f;
    camera.zoom = 1.0f;
    for (int i = 0; i < 3; ++i) {
      library.models.emplace_back();
    }
  }
  void radius(float r) { library.models[0].radius = r; }
  ModelId pick(bool want = true, std::uint8_t previous = kChoseModel, bool detail_switch = true) const {
    return library.detail_for(0, glm::mat4(1.0f), &camera, want, previous, detail_switch);
  }
  // An instance `k` eye distances along the line of sight from the target (-2: behind the eye).
  glm::mat4 along(float k) const {
    const float p = camera.pitch;
    const glm::vec3 forward{std::cos(p) * std::sin(camera.yaw), -std::sin(p), -std::cos(p) * std::cos(camera.yaw)};
    const float distance = camera.viewport.y / (2.0f * std::tan(camera.fov / 2.0f) * camera.zoom);
    return glm::translate(glm::mat4(1.0f), k * distance * forward);
  }
  glm::mat4 behind() const { return along(-2.0f); }
};

TEST(DetailFor, TheDetailVariantFromFiftySixPixels) {
  Choice c;
  c.library.detail_variants[0] = 1;
  c.radius(28.001f);
  EXPECT_EQ(c.pick(), 1u);
  c.radius(27.95f);
  EXPECT_EQ(c.pick(), 0u);
  c.radius(100.0f);
  EXPECT_EQ(c.pick(false), 0u);
  EXPECT_EQ(c.pick(true, kChoseModel, false), 0u);
  EXPECT_TRUE(switches::default_on("false"));
  EXPECT_FALSE(switches::default_on("0"));
  EXPECT_EQ(c.library.detail_for(0, glm::mat4(1.0f), nullptr, true, 0, true), 1u);
  // Twice as far from the eye along the line of sight: half the size.
  c.radius(56.01f);
  EXPECT_EQ(c.library.detail_for(0, c.along(1.0f), &c.camera, true, 0, true), 1u);
  c.radius(55.9f);
  EXPECT_EQ(c.library.detail_for(0, c.along(1.0f), &c.camera, true, 0, true), 0u);
  // Behind the eye: the base model.
  EXPECT_EQ(c.library.detail_for(0, c.behind(), &c.camera, true, 0, true), 0u);
  // The classic camera: 2 r zoom.
  c.camera.mode = camera::CameraMode::Classic;
  c.radius(28.0f);
  EXPECT_EQ(c.pick(), 1u);
  c.radius(27.9f);
  EXPECT_EQ(c.pick(), 0u);
}

TEST(DetailFor, FarVariantsHoldTheirChoiceBetweenFortyTwoAndFortyEight) {
  Choice c;
  c.library.far_variants[0] = 2;
  c.radius(22.5f);  // 45 pixels
  EXPECT_EQ(c.pick(true, kChoseModel), 0u);
  EXPECT_EQ(c.pick(true, kChoseFar), 2u);
  EXPECT_EQ(c.pick(true, kChoseNone), 2u);
  c.radius(20.0f);
  EXPECT_EQ(c.pick(true, kChoseModel), 2u);
  EXPECT_EQ(c.library.detail_for(0, glm::mat4(1.0f), nullptr, true, 1, true), 0u);
  EXPECT_EQ(c.library.detail_for(0, c.behind(), &c.camera, true, 0, true), 2u);
  // A model with neither: itself.
  EXPECT_EQ(c.library.detail_for(1, glm::mat4(1.0f), &c.camera, true, 0, true), 1u);
}

}  // namespace
}  // namespace zarn_render::model
