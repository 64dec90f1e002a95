#include "zarn_render/model_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_formats/testing/dds_writer.hpp"
#include "zarn_render/frame.hpp"
#include "zarn_render/model/far_models.hpp"
#include "zarn_render/testing/model_stage.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/unit_fixture.hpp"

namespace zarn_render::model {
namespace {

using testing::headless_gpu;

// A library whose model m has counts[m] pieces of one triangle each (no vertices needed by the
// CPU half).
ModelLibrary library_of(std::vector<std::uint32_t> counts) {
  ModelLibrary library;
  for (const std::uint32_t count : counts) {
    ModelInfo info;
    info.first_index = static_cast<std::uint32_t>(library.indices.size());
    for (std::uint32_t p = 0; p < count; ++p) {
      info.pieces.push_back({std::nullopt, "p", {}, static_cast<std::uint32_t>(library.indices.size()), 3});
      library.indices.insert(library.indices.end(), {0, 1, 2});
    }
    info.index_count = static_cast<std::uint32_t>(library.indices.size()) - info.first_index;
    library.models.push_back(info);
  }
  library.kinds.resize(library.models.size(), 0);
  return library;
}

glm::mat4 at(float x, float z = 0.0f) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, 0.0f, z)); }

DrawInstance instance(ModelId model, std::span<const glm::mat4> pieces, std::uint32_t flags = 0, float build = 1.0f) {
  DrawInstance out;
  out.model = model;
  out.pieces = pieces;
  out.flags = flags;
  out.build = build;
  return out;
}

TEST(ModelRendererPlan, GroupsRecordsAndSlots) {
  const ModelLibrary library = library_of({1, 1, 1, 1, 1, 3, 1, 1, 9});
  const std::vector<glm::mat4> three = {at(1), at(2), at(3)};
  const std::vector<glm::mat4> one = {at(7)};
  std::vector<DrawInstance> instances(10, instance(99, one));  // unknown models: never drawn
  instances[2] = instance(5, three);
  instances[8] = instance(5, three);
  instances[8].team = 4;
  PreparedModels prepared;
  prepared.plan(instances, library);
  ASSERT_EQ(prepared.draws.size(), 1u);
  EXPECT_EQ(prepared.draws[0], (ModelDraw{DrawKind::Whole, 0, 5, 0, 2}));
  ASSERT_EQ(prepared.records.size(), 2u);
  EXPECT_EQ(prepared.records[0].matrix_base, 0u);
  EXPECT_EQ(prepared.records[1].matrix_base, 3u);
  EXPECT_EQ(prepared.records[1].team, 4u);
  EXPECT_EQ(prepared.running, 6u);
  EXPECT_EQ(prepared.casters.size(), 2u);  // unknown models cast nothing

  // A first one-piece instance of piece 7: slot 7, base 0, slots 0-6 zero.
  std::vector<DrawInstance> debris = {instance(8, one)};
  debris[0].only_piece = 7;
  prepared.plan(debris, library);
  ASSERT_EQ(prepared.records.size(), 1u);
  EXPECT_EQ(prepared.records[0].matrix_base, 0u);
  EXPECT_EQ(prepared.draws[0], (ModelDraw{DrawKind::Piece, 7, 8, 0, 1}));
  EXPECT_EQ(prepared.running, 8u);
  std::vector<Affine> slots(prepared.running, to_affine(at(5)));
  batching::write_matrices(slots, prepared.groups.order, debris, prepared.one_piece, prepared.grouped,
                           prepared.slot_counts);
  for (std::size_t s = 0; s < 7; ++s) {
    EXPECT_EQ(slots[s], Affine{}) << s;
  }
  EXPECT_EQ(slots[7], to_affine(at(7)));

  // An empty list draws nothing.
  prepared.plan({}, library);
  EXPECT_TRUE(prepared.records.empty());
  EXPECT_TRUE(prepared.draws.empty());
  EXPECT_EQ(prepared.running, 0u);
}

TEST(ModelRendererPlan, EachInstanceTakesItsModelsPieceCount) {
  const ModelLibrary library = library_of({3, 2});
  const std::vector<glm::mat4> short_list = {at(1)};
  const std::vector<glm::mat4> long_list = {at(1), at(2), at(3), at(4)};
  const std::vector<glm::mat4> one = {at(9)};
  std::vector<DrawInstance> instances = {instance(0, short_list), instance(0, long_list), instance(1, one),
                                         instance(1, one), instance(1, one)};
  instances[3].only_piece = 2;           // the model has two pieces: dropped
  instances[4].only_piece = 0xFFFFFFFFu;  // likewise, without growing anything
  PreparedModels prepared;
  prepared.plan(instances, library);
  ASSERT_EQ(prepared.records.size(), 3u);
  EXPECT_EQ(prepared.records[0].matrix_base, 0u);
  EXPECT_EQ(prepared.records[1].matrix_base, 3u);  // not 1: the short list keeps its three slots
  EXPECT_EQ(prepared.records[2].matrix_base, 6u);
  EXPECT_EQ(prepared.running, 8u);
  std::vector<Affine> slots(prepared.running, to_affine(at(5)));
  batching::write_matrices(slots, prepared.groups.order, instances, prepared.one_piece, prepared.grouped,
                           prepared.slot_counts);
  EXPECT_EQ(slots[0], to_affine(at(1)));
  EXPECT_EQ(slots[1], Affine{});
  EXPECT_EQ(slots[2], Affine{});
  EXPECT_EQ(slots[5], to_affine(at(3)));  // the fourth matrix is ignored
  EXPECT_EQ(slots[6], to_affine(at(9)));
  EXPECT_EQ(slots[7], Affine{});  // the two-piece model's missing second matrix
}

TEST(ModelRendererPlan, ContactCastersByFlags) {
  const ModelLibrary library = library_of({1});
  const std::vector<glm::mat4> one = {at(3)};
  struct Case {
    const char* what;
    std::uint32_t flags;
    float build;
    std::optional<float> coverage;
  };
  for (const Case& c : {Case{"whole", 0, 0.3f, 1.0f}, Case{"ghost", kFlagHologram, 0.0f, std::nullopt},
                        Case{"half built", kFlagHologram, 0.4f, 0.4f}, Case{"overbuilt", kFlagHologram, 2.0f, 1.0f},
                        Case{"cloaked", kFlagCloaked, 1.0f, std::nullopt},
                        Case{"remembered", kFlagRemembered, 1.0f, std::nullopt}}) {
    SCOPED_TRACE(c.what);
    const std::vector<DrawInstance> instances = {instance(0, one, c.flags, c.build)};
    PreparedModels prepared;
    prepared.plan(instances, library);
    EXPECT_EQ(prepared.draws.size(), 1u);  // drawn in every case
    ASSERT_EQ(prepared.casters.size(), c.coverage ? 1u : 0u);
    if (c.coverage) {
      EXPECT_FLOAT_EQ(prepared.casters[0].coverage, *c.coverage);
      EXPECT_EQ(prepared.casters[0].matrix, at(3));
    }
  }
}

TEST(ModelRendererPlan, BuffersGrowByPowersOfTwo) {
  EXPECT_EQ(grown_size(kFirstPieceBytes, 1024, 48), kFirstPieceBytes);
  EXPECT_EQ(grown_size(kFirstPieceBytes, 1025, 48), 98304u);
  EXPECT_EQ(grown_size(kFirstInstanceBytes, 256, 36), kFirstInstanceBytes);
  EXPECT_EQ(grown_size(kFirstInstanceBytes, 257, 36), 18432u);
  EXPECT_EQ(grown_size(0, 1, 48), 48u);
  EXPECT_EQ(grown_size(98304, 5, 48), 98304u);  // never shrinks
}

TEST(ModelRendererPlan, DrawRanges) {
  ModelLibrary library = library_of({2, 2, 0});
  library.models[1].base_vertex = 40;
  library.detail_bases[1] = 0;
  EXPECT_EQ(draw_range(library, {DrawKind::Whole, 0, 1, 0, 1}, false), (IndexRange{6, 6, 40}));
  EXPECT_EQ(draw_range(library, {DrawKind::Whole, 0, 1, 0, 1}, true), (IndexRange{0, 6, 0}));
  EXPECT_EQ(draw_range(library, {DrawKind::Piece, 1, 1, 0, 1}, false), (IndexRange{9, 3, 40}));
  EXPECT_EQ(draw_range(library, {DrawKind::Piece, 2, 1, 0, 1}, false), std::nullopt);
  EXPECT_EQ(draw_range(library, {DrawKind::Whole, 0, 2, 0, 1}, false), std::nullopt);
  EXPECT_EQ(draw_range(library, {DrawKind::Whole, 0, 3, 0, 1}, false), std::nullopt);
}

TEST(ModelRendererPlan, PaintIsAskedOncePerModelAndFrame) {
  ModelLibrary library = library_of({1, 1, 1});
  library.materials[1] = {4, 9};
  const std::vector<glm::mat4> one = {at(0)};
  const std::vector<DrawInstance> instances = {instance(1, one), instance(0, one), instance(1, one),
                                               instance(7, one)};
  PaintStamps stamps;
  std::vector<std::uint32_t> asked;
  const auto want = [&](std::uint32_t slot) { asked.push_back(slot); };
  stamps.request(instances, library, want);
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{4, 9}));
  EXPECT_EQ(stamps.frame, 1u);
  stamps.frame = 0xFFFFFFFFu;
  stamps.request(instances, library, want);
  EXPECT_EQ(stamps.frame, 1u);  // 0 is never used
  EXPECT_EQ(asked.size(), 4u);
  // The wrap forgets the stamps from before it; later frames ask again.
  stamps.request(instances, library, want);
  EXPECT_EQ(asked.size(), 6u);
  // Without surfaced models nothing advances.
  const ModelLibrary plain = library_of({1});
  PaintStamps quiet;
  quiet.request(instances, plain, want);
  EXPECT_EQ(quiet.frame, 0u);
}

TEST(ModelRendererPlan, DetailOnThePoolDecidesAsOnTheCallingThread) {
  ModelLibrary library = library_of({1, 1, 1, 1});
  library.models[0].radius = 2.0f;
  library.models[0].height = 2.0f;
  library.detail_variants[0] = 1;
  library.detail_bases[1] = 0;
  library.far_variants[2] = 3;
  library.kinds[2] = kHasFarModel;
  library.kinds[3] = kIsFarModel;
  camera::Camera camera;
  camera.viewport = {1280.0f, 720.0f};
  std::vector<glm::mat4> places;
  for (int i = 0; i < 512; ++i) {
    places.push_back(at(static_cast<float>(i % 40) * 30.0f - 600.0f, static_cast<float>(i / 40) * 40.0f - 200.0f));
  }
  std::vector<DrawInstance> instances;
  for (std::size_t i = 0; i < places.size(); ++i) {
    DrawInstance d = instance(i % 3 == 0 ? 2 : 0, std::span(places).subspan(i, 1));
    d.key = i + 1;
    instances.push_back(d);
  }
  std::unordered_map<std::uint64_t, bool> memory = {{3, true}, {6, false}};
  std::vector<DrawInstance> pooled = instances;
  choose_detail(pooled, library, &camera, true, memory);
  std::vector<DrawInstance> alone = instances;
  choose_detail(std::span(alone).first(511), library, &camera, true, memory);
  choose_detail(std::span(alone).subspan(511), library, &camera, true, memory);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < instances.size(); ++i) {
    EXPECT_EQ(pooled[i].model, alone[i].model) << i;
    changed += pooled[i].model != instances[i].model ? 1 : 0;
  }
  EXPECT_GT(changed, 0u);
  remember_detail(memory, pooled, library);
  for (const DrawInstance& d : pooled) {
    if (d.model == 3 || d.model == 2) {
      EXPECT_EQ(memory.at(d.key), d.model == 3);
    } else {
      EXPECT_FALSE(memory.contains(d.key));
    }
  }
}

// --- On the software device ---

testing::ModelStage make_stage(ModelRenderer::Switches switches = {}, std::uint32_t side = 64) {
  auto stage = testing::ModelStage::make(headless_gpu(), side, side, switches);
  EXPECT_TRUE(stage) << stage.error();
  return std::move(*stage);
}

TEST(ModelRendererGpu, PipelinesBySwitches) {
  struct Case {
    ModelRenderer::Switches switches;
    bool backs;
    bool prepass;
  };
  WGPULimits limits{};
  wgpuDeviceGetLimits(headless_gpu().device().get(), &limits);
  for (const Case& c : {Case{{false, false}, false, false}, Case{{false, true}, true, false},
                        Case{{true, false}, false, true}}) {
    SCOPED_TRACE(::testing::Message() << "ray traced " << c.switches.ray_traced << ", backs " << c.switches.show_backs);
    auto stage = testing::ModelStage::make(headless_gpu(), 8, 8, c.switches);
    // With ray tracing the fragment stage samples 18 textures, more than some adapters allow: the
    // renderer then fails with the GPU layer's message.
    if (c.switches.ray_traced && limits.maxSampledTexturesPerShaderStage < 18) {
      ASSERT_FALSE(stage);
      EXPECT_NE(stage.error().find("sampled textures"), std::string::npos) << stage.error();
      continue;
    }
    ASSERT_TRUE(stage) << stage.error();
    const ModelPipelines& p = stage->renderer().pipelines();
    EXPECT_TRUE(p.scene);
    EXPECT_TRUE(p.reflection);
    EXPECT_TRUE(p.shadow);
    EXPECT_EQ(p.backs.has_value(), c.backs);
    EXPECT_EQ(p.depth_prepass.has_value(), c.prepass);
    EXPECT_EQ(wgpuBufferGetSize(stage->renderer().piece_buffer().get()), kFirstPieceBytes);
    EXPECT_EQ(wgpuBufferGetSize(stage->renderer().instance_buffer().get()), kFirstInstanceBytes);
    EXPECT_EQ(stage->renderer().library().footprint_of, &occlusion::Footprint::of);
  }
}

TEST(ModelRendererGpu, UploadReplacesBothBuffersAndLogsEachTime) {
  testing::ModelStage stage = make_stage();
  ModelRenderer& renderer = stage.renderer();
  zarn_base::testing::LogCapture log;
  const std::vector<glm::mat4> one = {at(0)};
  // Empty: no buffer, still dirty.
  renderer.library().dirty = true;
  renderer.prepare({}, nullptr, false);
  EXPECT_FALSE(renderer.buffers().vertices);
  EXPECT_TRUE(renderer.library().dirty);
  const std::array<testing::FlatQuad, 1> quad = {
      testing::FlatQuad{{glm::vec3(-1, 0, 1), glm::vec3(1, 0, 1), glm::vec3(1, 0, -1), glm::vec3(-1, 0, -1)}}};
  testing::add_flat_model(renderer.library(), "a", quad);
  renderer.prepare({}, nullptr, false);
  const WGPUBuffer first_vertices = renderer.buffers().vertices.get();
  const WGPUBuffer first_indices = renderer.buffers().indices.get();
  ASSERT_TRUE(first_vertices);
  EXPECT_EQ(wgpuBufferGetSize(first_vertices), 4u * 52u);
  EXPECT_FALSE(renderer.library().dirty);
  testing::add_flat_model(renderer.library(), "b", quad);
  renderer.prepare({}, nullptr, false);
  EXPECT_NE(renderer.buffers().vertices.get(), first_vertices);
  EXPECT_NE(renderer.buffers().indices.get(), first_indices);
  EXPECT_EQ(wgpuBufferGetSize(renderer.buffers().indices.get()), 12u * 4u);
  const auto lines = log.texts("zarn_render::model", spdlog::level::info);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            "model library: 2 models, 8 vertices, 4 triangles; 0 halves made whole and 0 sheets given backs (0 faces "
            "mirrored), 0 holes closed with 0 caps (0 triangles), 0 faces turned round; built in 0 ms with Solvane's "
            "detail");
}

TEST(ModelRendererGpu, GrowthReplacesTheBuffersAndTheBindGroup) {
  testing::ModelStage stage = make_stage();
  ModelRenderer& renderer = stage.renderer();
  const std::array<testing::FlatQuad, 1> quad = {
      testing::FlatQuad{{glm::vec3(-1, 0, 1), glm::vec3(1, 0, 1), glm::vec3(1, 0, -1), glm::vec3(-1, 0, -1)}}};
  const ModelId id = testing::add_flat_model(renderer.library(), "a", quad);
  std::vector<glm::mat4> places(1025, at(0));
  std::vector<DrawInstance> instances;
  for (std::size_t i = 0; i < 256; ++i) {
    instances.push_back(instance(id, std::span(places).subspan(i, 1)));
  }
  renderer.prepare(instances, nullptr, false);
  EXPECT_EQ(renderer.instance_bytes(), kFirstInstanceBytes);
  const WGPUBindGroup group = renderer.bind_group().get();
  instances.push_back(instance(id, std::span(places).subspan(256, 1)));
  renderer.prepare(instances, nullptr, true);
  EXPECT_EQ(renderer.instance_bytes(), 18432u);
  EXPECT_EQ(wgpuBufferGetSize(renderer.instance_buffer().get()), 18432u);
  EXPECT_EQ(renderer.bind_group().get(), group);
  EXPECT_EQ(renderer.kept_matrices().size(), 257u);
  // The 1,025th matrix: one debris instance on a slot past the rest.
  DrawInstance debris = instance(id, std::span(places).subspan(0, 1));
  debris.only_piece = 0;
  instances.resize(1024 - 257 + 257, instances.front());
  instances.push_back(debris);
  renderer.prepare(instances, nullptr, false);
  EXPECT_EQ(renderer.prepared().running, 1025u);
  EXPECT_EQ(renderer.piece_bytes(), 98304u);
  EXPECT_EQ(wgpuBufferGetSize(renderer.piece_buffer().get()), 98304u);
  EXPECT_NE(renderer.bind_group().get(), group);
  EXPECT_TRUE(renderer.kept_matrices().empty());
}

// Whether the pixel centre (px, py) of a side x side top-down view over -half..half lies inside the
// world-space quad (x, z corners in order).
bool covers(std::span<const glm::vec2> quad, std::uint32_t px, std::uint32_t py, std::uint32_t side, float half) {
  const float x = ((static_cast<float>(px) + 0.5f) / static_cast<float>(side) * 2.0f - 1.0f) * half;
  const float z = ((static_cast<float>(py) + 0.5f) / static_cast<float>(side) * 2.0f - 1.0f) * half;
  bool positive = false;
  bool negative = false;
  for (std::size_t i = 0; i < quad.size(); ++i) {
    const glm::vec2 a = quad[i];
    const glm::vec2 b = quad[(i + 1) % quad.size()];
    const float cross = (b.x - a.x) * (z - a.y) - (b.y - a.y) * (x - a.x);
    positive = positive || cross > 1e-4f;
    negative = negative || cross < -1e-4f;
  }
  return !(positive && negative);
}

// Distance in pixels from the pixel centre to the nearest quad edge (to skip edge pixels).
float edge_distance(std::span<const glm::vec2> quad, std::uint32_t px, std::uint32_t py, std::uint32_t side,
                    float half) {
  const glm::vec2 p(((static_cast<float>(px) + 0.5f) / static_cast<float>(side) * 2.0f - 1.0f) * half,
                    ((static_cast<float>(py) + 0.5f) / static_cast<float>(side) * 2.0f - 1.0f) * half);
  float best = 1e9f;
  for (std::size_t i = 0; i < quad.size(); ++i) {
    const glm::vec2 a = quad[i];
    const glm::vec2 b = quad[(i + 1) % quad.size()];
    const float t = std::clamp(glm::dot(p - a, b - a) / glm::dot(b - a, b - a), 0.0f, 1.0f);
    best = std::min(best, glm::length(p - (a + t * (b - a))));
  }
  return best / (2.0f * half) * static_cast<float>(side);
}

TEST(ModelRendererGpu, FixtureCoversItsProjectedSilhouetteAndIsFlatLit) {
  constexpr std::uint32_t kSide = 64;
  constexpr float kHalf = 24.0f;
  testing::ModelStage stage = make_stage({}, kSide);
  stage.set_frame(testing::top_down_frame(kHalf));
  ModelRenderer& renderer = stage.renderer();
  // Two pieces: a plate and a smaller plate above it, offset by the second piece's matrix.
  const std::array<testing::FlatQuad, 2> pieces = {
      testing::FlatQuad{{glm::vec3(-6, 0, 4), glm::vec3(6, 0, 4), glm::vec3(6, 0, -4), glm::vec3(-6, 0, -4)}},
      testing::FlatQuad{{glm::vec3(-2, 1, 2), glm::vec3(2, 1, 2), glm::vec3(2, 1, -2), glm::vec3(-2, 1, -2)},
                        {40, 160, 90}}};
  const ModelId id = testing::add_flat_model(renderer.library(), "fixture", pieces);
  // Two instances: one turned a quarter round about y, its second piece moved along its own x.
  const glm::mat4 first = glm::rotate(at(-10.0f, 8.0f), 0.5f, glm::vec3(0, 1, 0));
  const glm::mat4 second = at(9.0f, -9.0f);
  const std::vector<glm::mat4> matrices = {first, first * at(3.0f), second, second};
  const std::vector<DrawInstance> instances = {instance(id, std::span(matrices).first(2)),
                                               instance(id, std::span(matrices).subspan(2, 2))};
  const auto texels = stage.render(instances);
  ASSERT_TRUE(texels) << texels.error();
  const auto projected = [&](const glm::mat4& m, const testing::FlatQuad& quad) {
    std::vector<glm::vec2> out;
    for (const glm::vec3& c : quad.corners) {
      const glm::vec4 w = m * glm::vec4(c, 1.0f);
      out.emplace_back(w.x, w.z);
    }
    return out;
  };
  const std::array<std::vector<glm::vec2>, 4> quads = {projected(first, pieces[0]), projected(first * at(3.0f), pieces[1]),
                                                       projected(second, pieces[0]), projected(second, pieces[1])};
  const glm::vec3 eye = testing::kTopDownEye;
  const Frame frame = testing::top_down_frame(kHalf).frame;
  const glm::vec3 base = testing::classic_lit(frame, testing::srgb_to_linear(200, 60, 40), {0, 1, 0}, eye);
  const glm::vec3 top = testing::classic_lit(frame, testing::srgb_to_linear(40, 160, 90), {0, 1, 0}, eye);
  std::size_t checked = 0;
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      bool near_edge = false;
      bool inside = false;
      std::optional<std::size_t> shown;
      for (std::size_t q = 0; q < quads.size(); ++q) {
        near_edge = near_edge || edge_distance(quads[q], x, y, kSide, kHalf) < 0.75f;
        if (covers(quads[q], x, y, kSide, kHalf)) {
          inside = true;
          shown = q;  // the top plates lie above and come later
        }
      }
      if (near_edge) {
        continue;
      }
      const testing::Rgba& t = (*texels)[y * kSide + x];
      ASSERT_EQ(t[3] > 0.0f, inside) << x << ", " << y;
      if (shown) {
        const glm::vec3 want = *shown % 2 == 0 ? base : top;
        EXPECT_NEAR(t[0], want.r, 2.0f / 255.0f);
        EXPECT_NEAR(t[1], want.g, 2.0f / 255.0f);
        EXPECT_NEAR(t[2], want.b, 2.0f / 255.0f);
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, kSide * kSide / 2);
}

TEST(ModelRendererGpu, ReflectionDrawsTheDetailVariantsBaseModel) {
  constexpr std::uint32_t kSide = 32;
  testing::ModelStage stage = make_stage({}, kSide);
  ModelRenderer& renderer = stage.renderer();
  // The base model lies left of the origin, its variant right; both face down (seen from below
  // after the mirror), wound for the mirrored view.
  const std::array<testing::FlatQuad, 1> left = {
      testing::FlatQuad{{glm::vec3(-0.9f, 0, 0.5f), glm::vec3(-0.9f, 0, -0.5f), glm::vec3(-0.1f, 0, -0.5f),
                         glm::vec3(-0.1f, 0, 0.5f)}}};
  const std::array<testing::FlatQuad, 1> right = {
      testing::FlatQuad{{glm::vec3(0.1f, 0, 0.5f), glm::vec3(0.1f, 0, -0.5f), glm::vec3(0.9f, 0, -0.5f),
                         glm::vec3(0.9f, 0, 0.5f)}}};
  const ModelId base = testing::add_flat_model(renderer.library(), "base", left);
  const ModelId variant = testing::add_flat_model(renderer.library(), "variant", right);
  renderer.library().detail_variants[base] = variant;
  renderer.library().detail_bases[variant] = base;
  const std::vector<glm::mat4> one = {glm::mat4(1.0f)};
  const std::vector<DrawInstance> instances = {instance(variant, one)};
  for (const bool reflection : {false, true}) {
    SCOPED_TRACE(reflection ? "reflection" : "scene");
    const auto texels =
        stage.render(instances, reflection ? testing::ModelPass::Reflection : testing::ModelPass::Scene);
    ASSERT_TRUE(texels) << texels.error();
    const auto drawn_at = [&](std::uint32_t x) { return (*texels)[kSide / 2 * kSide + x][3] > 0.0f; };
    // The scene culls these downward faces; the mirrored pass shows the base model only.
    EXPECT_EQ(drawn_at(kSide / 4), reflection);
    EXPECT_FALSE(drawn_at(3 * kSide / 4));
  }
}

TEST(ModelRendererGpu, SurfacedFaceShowsItsAverageColourThenItsPaint) {
  constexpr std::uint32_t kSide = 16;
  testing::ModelStage stage = make_stage({}, kSide);
  ModelRenderer& renderer = stage.renderer();
  surfaced::SurfaceTextures& store = renderer.surface_textures();
  // One material whose three pictures are flat: a blue colour, a black specular, a flat normal.
  const auto flat_dds = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> texels;
    for (int i = 0; i < 16 * 16; ++i) {
      texels.insert(texels.end(), {b, g, r, 255});
    }
    return zarn_formats::testing::write_dds(16, 16, 1, zarn_formats::dds::Uncompressed{32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                                            zarn_base::Bytes(reinterpret_cast<const std::byte*>(texels.data()),
                                                             reinterpret_cast<const std::byte*>(texels.data()) + texels.size()));
  };
  const std::map<std::string, zarn_base::Bytes, std::less<>> files = {
      {"c.dds", flat_dds(20, 40, 230)}, {"s.dds", flat_dds(0, 0, 0)}, {"n.dds", flat_dds(128, 128, 255)}};
  store.set_reader([files](std::string_view path) -> std::optional<zarn_base::Bytes> {
    const auto found = files.find(path);
    return found == files.end() ? std::nullopt : std::optional(found->second);
  });
  zarn_formats::surface::Surface surface;
  surface.materials.push_back({{"hull", "c.dds", "s.dds", "n.dds"}, {180, 150, 60}});
  const std::uint32_t slot = store.register_material(surface.materials[0]);
  zarn_formats::model3do::Model3do model;
  zarn_formats::model3do::Piece piece;
  piece.name = "base";
  const auto fixed = [](float x, float z) {
    return zarn_formats::model3do::Vec3{static_cast<std::int32_t>(x * 65536), 0, static_cast<std::int32_t>(-z * 65536)};
  };
  // Wound as 3DO faces are (the build reverses them): seen from above after the build.
  piece.vertices = {fixed(-1, -1), fixed(1, -1), fixed(1, 1), fixed(-1, 1)};
  piece.primitives.push_back({0, {0, 1, 2, 3}, std::string("hull")});
  model.pieces.push_back(piece);
  std::vector<zarn_formats::surface::VertexRecord> records(4);
  for (auto& r : records) {
    r.halves = {0, 100, 0};
  }
  surface.pieces.push_back({records});
  const std::array<std::uint32_t, 1> slots = {slot};
  const ModelId id = surfaced::add_surfaced(renderer.library(), "conv", model, surface, slots,
                                            renderer.textures().by_name, zarn_formats::image::Palette{});
  // The same face in the plain vertex colour of the material's average.
  const std::array<testing::FlatQuad, 1> plain = {testing::FlatQuad{
      {glm::vec3(-1, 0, 1), glm::vec3(1, 0, 1), glm::vec3(1, 0, -1), glm::vec3(-1, 0, -1)}, {180, 150, 60}}};
  const ModelId reference = testing::add_flat_model(renderer.library(), "reference", plain);
  stage.set_frame(testing::top_down_frame(2.0f));
  const std::vector<glm::mat4> left = {at(-1.0f)};
  const std::vector<glm::mat4> right = {at(1.0f)};
  const std::vector<DrawInstance> instances = {instance(id, left), instance(reference, right)};
  const auto before = stage.render(instances);
  ASSERT_TRUE(before) << before.error();
  const std::size_t row = kSide / 2 * kSide;
  const testing::Rgba surfaced_before = (*before)[row + kSide / 4];
  const testing::Rgba plain_colour = (*before)[row + 3 * kSide / 4];
  ASSERT_GT(surfaced_before[3], 0.0f);
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_NEAR(surfaced_before[c], plain_colour[c], 0.02f) << c;
  }
  EXPECT_TRUE(store.requested(slot));
  renderer.wait_for_paint(std::chrono::seconds(10));
  ASSERT_NE(store.words(slot)[0], surfaced::kNotLoaded);
  const auto after = stage.render(instances);
  ASSERT_TRUE(after) << after.error();
  const testing::Rgba painted = (*after)[row + kSide / 4];
  EXPECT_GT(painted[2], painted[0] * 2.0f);  // blue paint
  EXPECT_GT(std::abs(painted[2] - surfaced_before[2]), 0.05f);
}

}  // namespace
}  // namespace zarn_render::model
