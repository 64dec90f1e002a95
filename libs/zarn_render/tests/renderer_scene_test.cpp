// The renderer's per-frame scene steps, cockpit, unit models and ray-tracing decision on the software
// device with recording stand-ins: what each step hands the sub-renderers, the effect bytes, the
// mirror pass's and the translucent layer's draw sequences, the cockpit's kit and depth target, and
// what a failed frame undoes.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/renderer.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/standins.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"

namespace zarn_render {
namespace {

using testing::headless_gpu;
using testing::Journal;

// An environment variable set (or unset) for one test.
class EnvSwitch {
 public:
  EnvSwitch(const char* name, const char* value) : name_(name) {
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvSwitch() { unsetenv(name_); }
  EnvSwitch(const EnvSwitch&) = delete;
  EnvSwitch& operator=(const EnvSwitch&) = delete;

 private:
  const char* name_;
};

// A renderer of stand-ins with a small map with sea, the extended ground and the unit models.
struct Stage {
  explicit Stage(testing::StandinOptions options = {}) {
    renderer.emplace(Renderer::with_gpu(headless_gpu(), 64, 48, 4, testing::standin_parts(journal, std::move(options)),
                                        {.watch = false}));
    testing::MapPlan plan;
    plan.width = 16;
    plan.height = 16;
    plan.sea_level = 20;
    plan.ground = [](uint32_t x, uint32_t z) { return double((x * 7 + z * 3) % 60); };
    const testing::TerrainFixture map = testing::make_terrain(plan);
    r().lighting.ground_reach = 2000.0F;
    EXPECT_TRUE(r().load_map(map.map, map.palette).has_value());
    r().init_models_with_skins({});
    journal->clear();
  }
  Renderer& r() { return *renderer; }
  testing::StandinModels& models() { return dynamic_cast<testing::StandinModels&>(*r().models); }
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  std::optional<Renderer> renderer;
};

camera::Camera camera_of(camera::CameraMode mode) {
  camera::Camera camera = camera::Camera::first({64.0F, 48.0F});
  camera.mode = mode;
  camera.target = {400.0F, 0.0F, 300.0F};
  return camera;
}

template <typename Record>
std::vector<std::byte> bytes_of(const std::vector<Record>& records, std::size_t extra = 0) {
  std::vector<std::byte> bytes(records.size() * sizeof(Record) + extra);
  std::memcpy(bytes.data(), records.data(), records.size() * sizeof(Record));
  return bytes;
}

TEST(RendererScene, ForeignListsAreReadOnlyAsFarAsTheirBytesGo) {
  Stage stage;
  Renderer& r = stage.r();
  foliage::FoliageInstance tree;
  tree.pos = {10.0F, 0.0F, 20.0F};
  tree.fade = 1.0F;
  const std::vector<std::byte> trees = bytes_of(std::vector{tree, tree}, 60);
  r.prepare_foliage({trees, 9}, std::nullopt);
  EXPECT_EQ(stage.journal->starting("FoliageRenderer::prepare"), std::vector<std::string>{"FoliageRenderer::prepare 2"});
  EXPECT_EQ(r.foliage_occluders.size(), 2U);

  sprites::SpriteInstance sprite;
  sprite.params = {1.0F, 30.0F, 1.0F, 0.0F};
  const std::vector<std::byte> billboards = bytes_of(std::vector{sprite}, 47);
  r.prepare_sprites({.billboards = {billboards, 3}});
  EXPECT_EQ(stage.journal->starting("SpriteRenderer::prepare"),
            std::vector<std::string>{"SpriteRenderer::prepare 0 1 0 0 0"});
  EXPECT_EQ(r.sprite_occluders.size(), 1U);
}

TEST(RendererScene, ModelsGetTheFramesSwitches) {
  Stage stage;
  Renderer& r = stage.r();
  stage.models().surfaced = true;
  r.lighting.surface_detail = 1.0F;
  r.lighting.ray_tracing = true;
  r.prepare_models_for_view(camera_of(camera::CameraMode::Perspective), std::vector<model::DrawInstance>(3));
  r.prepare_models_for_view(camera_of(camera::CameraMode::Classic), {});
  EXPECT_EQ(stage.journal->lines(), (std::vector<std::string>{
                                        "ModelRenderer::set_art_style false",
                                        "ModelRenderer::release_surfaced",
                                        "ModelRenderer::prepare 3 surfaced true traced true perspective true",
                                        "ModelRenderer::set_art_style false",
                                        "ModelRenderer::prepare 0 surfaced true traced true perspective false",
                                    }))
      << "the surfaced textures are released once, when the switch changes";
}

TEST(RendererScene, EffectBytes) {
  using scene_prep::effect_byte;
  struct Case {
    const char* name;
    std::function<void(Renderer&)> set;
    camera::CameraMode mode;
    uint64_t effects;
    std::vector<std::string> lines;
  };
  const auto heat = effect_byte(scene_prep::kEffectHeat);
  const Case cases[] = {
      {"classic", [](Renderer&) {}, camera::CameraMode::Classic, 0, {}},
      {"heat", [](Renderer&) {}, camera::CameraMode::Perspective, heat, {"HeatRenderer::prepare 2"}},
      {"no bloom", [](Renderer& r) { r.post->look().no_bloom = true; }, camera::CameraMode::Perspective, 0, {}},
      {"no haze", [](Renderer& r) { r.post->look().haze = 0.0F; }, camera::CameraMode::Perspective, 0, {}},
      {"lava", [](Renderer& r) { r.lighting.water.liquid_override = 2; }, camera::CameraMode::Perspective,
       heat | effect_byte(scene_prep::kEffectLava), {"HeatRenderer::prepare 2"}},
      {"lava hidden",
       [](Renderer& r) {
         r.lighting.water.liquid_override = 2;
         r.lighting.water.show = false;
       },
       camera::CameraMode::Perspective, heat,
       {"HeatRenderer::prepare 2"}},
      {"clouds",
       [](Renderer& r) {
         r.post->look().no_haze = true;
         r.lighting.sky = true;
         r.lighting.cloud_cover = 1.0F;
         r.lighting.cloud_shadow_strength = 1.0F;
         r.world_sky.cloud_cover = 0.4F;
       },
       camera::CameraMode::Perspective, effect_byte(scene_prep::kEffectClouds), {"CloudShadows::prepare"}},
      {"overcast without cover",
       [](Renderer& r) {
         r.post->look().no_haze = true;
         r.lighting.sky = true;
         r.lighting.overcast = 1.0F;
         r.lighting.cloud_cover = 1.0F;
         r.lighting.cloud_shadow_strength = 1.0F;
         r.world_sky.cloud_cover = 0.0F;
       },
       camera::CameraMode::Perspective, 0, {}},
      {"occlusion",
       [](Renderer& r) {
         r.post->look().no_haze = true;
         r.lighting.ambient_occlusion = true;
         r.lighting.contact_occlusion = 0.5F;
         r.sprite_occluders.resize(3);
         r.foliage_occluders.resize(2);
       },
       camera::CameraMode::Perspective, effect_byte(scene_prep::kEffectOcclusion),
       {"OcclusionMap::upload_masks 0", "OcclusionMap::prepare 5"}},
  };
  for (const Case& c : cases) {
    Stage stage;
    Renderer& r = stage.r();
    r.heat_sources.resize(2);
    c.set(r);
    EXPECT_EQ(r.prepare_effects(camera_of(c.mode)), c.effects) << c.name;
    EXPECT_EQ(stage.journal->lines(), c.lines) << c.name;
    EXPECT_TRUE(r.heat_sources.empty()) << c.name;
  }
}

TEST(RendererScene, OccludersTakeTheStrength) {
  Stage stage;
  Renderer& r = stage.r();
  r.post->look().no_haze = true;
  r.lighting.ambient_occlusion = true;
  r.lighting.contact_occlusion = 3.0F;  // taken at most 1
  r.sprite_occluders.resize(1);
  r.sprite_occluders[0].shape = {2.0F, 0.5F};
  // A model whose footprint is a 20 x 20 box standing on flat ground.
  std::vector<std::vector<occlusion::Point>> box{{{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}},
                                                 {{-10, 8, -10}, {10, 8, -10}, {10, 8, 10}, {-10, 8, 10}}};
  stage.models().footprint_list = {occlusion::Footprint::of(box, {})};
  stage.models().caster_list = {{.matrix = glm::mat4(1.0F), .model = 0, .coverage = 0.5F},
                                {.matrix = glm::mat4(1.0F), .model = 7, .coverage = 1.0F}};
  r.prepare_effects(camera_of(camera::CameraMode::Perspective));
  ASSERT_EQ(r.model_occluders.size(), 1U) << "a model without footprint casts nothing";
  EXPECT_EQ(r.frame_occluders.size(), 2U);
  EXPECT_FLOAT_EQ(r.frame_occluders[1].shape[1], 0.5F);
  EXPECT_LE(r.model_occluders[0].shape[1], 0.5F) << "the coverage scales the model's strength";
}

// Draws the translucent layer into a 4 x 4 pass and gives the journal's lines.
std::vector<std::string> translucent(Stage& stage, uint64_t effects, bool sky_shown, bool water_group) {
  Renderer& r = stage.r();
  const gpu::Gpu& gpu = r.gpu;
  const util::Target colour(gpu.device(), "translucent test", 4, 4, parts::kSceneColourFormat, 1,
                            WGPUTextureUsage_RenderAttachment);
  WGPUBindGroupLayoutDescriptor layout_descriptor{};
  const auto layout = gpu::BindGroupLayout::adopt(wgpuDeviceCreateBindGroupLayout(gpu.device().get(), &layout_descriptor));
  WGPUBindGroupDescriptor group_descriptor{};
  group_descriptor.layout = layout.get();
  const auto group = gpu::BindGroup::adopt(wgpuDeviceCreateBindGroup(gpu.device().get(), &group_descriptor));
  const gpu::CommandEncoder encoder = testing::make_encoder(gpu, "translucent test");
  WGPURenderPassColorAttachment attachment{};
  attachment.view = colour.view().get();
  attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  attachment.loadOp = WGPULoadOp_Clear;
  attachment.storeOp = WGPUStoreOp_Store;
  WGPURenderPassDescriptor descriptor{};
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &attachment;
  stage.journal->clear();
  {
    const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
    r.draw_translucent(pass, effects, sky_shown, water_group ? &group : nullptr);
    wgpuRenderPassEncoderEnd(pass.get());
  }
  testing::submit(gpu, encoder);
  return stage.journal->lines();
}

TEST(RendererScene, TranslucentLayerInItsOrder) {
  using scene_prep::effect_byte;
  const std::vector<std::string> effects_lines{"ShieldRenderer::draw",       "SpriteRenderer::draw 4",
                                               "GpuParticles::draw_with 0", "SpriteRenderer::draw 3",
                                               "GpuParticles::draw_with 1", "BeamRenderer::draw"};
  const auto with = [&](std::vector<std::string> before, std::vector<std::string> after) {
    before.insert(before.end(), effects_lines.begin(), effects_lines.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
  };
  const std::vector<std::string> water{"Reflections::water_group false", "WaterSurface::draw_with 0",
                                       "WaterSurface::draw_skirt 1"};
  const std::vector<std::string> mirrored{"Reflections::water_group true", "WaterSurface::draw_with 0",
                                          "WaterSurface::draw_skirt 1"};
  const uint64_t heat = effect_byte(scene_prep::kEffectHeat);
  const uint64_t lava = effect_byte(scene_prep::kEffectLava);
  const uint64_t mirror = effect_byte(scene_prep::kEffectMirror);
  struct Case {
    const char* name;
    uint64_t effects;
    bool sky;
    bool water;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"plain", 0, true, true, with(water, {})},
      {"no sky: no skirt", 0, false, true,
       with({"Reflections::water_group false", "WaterSurface::draw_with 0"}, {})},
      {"no water group", heat | lava, true, false, with({}, {"HeatRenderer::draw"})},
      {"lava without heat", lava | mirror, true, true, with(mirrored, {})},
      {"heat without lava", heat, true, true, with(water, {"HeatRenderer::draw"})},
      {"lava heat", heat | lava | mirror, true, true,
       with(mirrored, {"HeatRenderer::draw", "Reflections::water_group true", "WaterSurface::draw_with 2",
                       "WaterSurface::draw_skirt 3"})},
  };
  Stage stage;
  for (const Case& c : cases) {
    EXPECT_EQ(translucent(stage, c.effects, c.sky, c.water), c.lines) << c.name;
  }
}

TEST(RendererScene, MirrorPassInItsOrder) {
  Stage stage;
  Renderer& r = stage.r();
  const gpu::CommandEncoder encoder = testing::make_encoder(r.gpu, "reflection test");
  r.draw_reflection(encoder, true, nullptr);
  testing::submit(r.gpu, encoder);
  EXPECT_EQ(stage.journal->lines(), (std::vector<std::string>{
                                        "ModelRenderer::draw_with 3 1",
                                        "FoliageRenderer::draw_with 1",
                                        "SpriteRenderer::draw_reflection 2",
                                        "TerrainGpu::draw_reflection",
                                        "TerrainGpu::draw_skirt reflection",
                                        "SpriteRenderer::draw_reflection 4",
                                        "GpuParticles::draw_with 0 reflection",
                                        "SpriteRenderer::draw_reflection 3",
                                        "GpuParticles::draw_with 1 reflection",
                                        "BeamRenderer::draw_reflection",
                                    }));
}

TEST(RendererScene, ForgettingAFrame) {
  Stage stage;
  Renderer& r = stage.r();
  r.forget_frame(false);
  EXPECT_TRUE(stage.journal->lines().empty());
  r.ray_tracing = r.makers.ray_tracing(r.gpu);
  stage.journal->clear();
  r.forget_frame(true);
  EXPECT_EQ(stage.journal->lines(), (std::vector<std::string>{"RayTracing::forget_frame", "TerrainShadow::invalidate"}));
}

TEST(RendererCockpit, KitMadeOncePerSampleCountUnlessShadersFolderSet) {
  const parts::CockpitModel walker{.kind = "walker", .glb = {}};
  for (const auto& [folder, kits] : {std::pair<const char*, std::size_t>{nullptr, 1}, {"", 2}, {"/tmp", 2}}) {
    const EnvSwitch env("ZARN_COCKPITS", folder);
    Stage stage;
    Renderer& r = stage.r();
    r.set_cockpit(&walker);
    r.set_cockpit(&walker);
    EXPECT_EQ(stage.journal->starting("CockpitKit::new").size(), kits) << (folder ? folder : "unset");
    EXPECT_EQ(stage.journal->starting("CockpitRenderer::new walker").size(), 2U);
    ASSERT_TRUE(r.cockpit);
  }
}

TEST(RendererCockpit, RemovalResizeAndSampleChange) {
  const parts::CockpitModel walker{.kind = "walker", .glb = {}};
  Stage stage;
  Renderer& r = stage.r();
  EXPECT_FALSE(r.prepare_cockpit()) << "no cockpit yet";
  r.set_cockpit(&walker);
  r.cockpit_state = parts::CockpitState{};
  ASSERT_TRUE(r.prepare_cockpit());
  ASSERT_TRUE(r.cockpit_depth);
  EXPECT_EQ(r.cockpit_depth->width(), 64U);
  EXPECT_EQ(r.cockpit_depth->sample_count(), r.samples);
  const gpu::Texture first = r.cockpit_depth->texture();
  EXPECT_TRUE(r.prepare_cockpit());
  EXPECT_EQ(r.cockpit_depth->texture().get(), first.get()) << "the same size keeps the depth";

  r.resize(80, 40);
  EXPECT_TRUE(r.prepare_cockpit());
  EXPECT_EQ(r.cockpit_depth->width(), 80U);
  EXPECT_EQ(r.cockpit_depth->height(), 40U);
  EXPECT_TRUE(r.cockpit);

  r.set_cockpit(nullptr);
  EXPECT_FALSE(r.cockpit);
  EXPECT_FALSE(r.cockpit_state);
  EXPECT_TRUE(r.cockpit_kit) << "the kit waits for the next cockpit";
  r.set_cockpit(&walker);
  EXPECT_EQ(stage.journal->starting("CockpitKit::new").size(), 1U);

  r.samples = 1;
  EXPECT_FALSE(r.prepare_cockpit());
  EXPECT_FALSE(r.cockpit) << "a new sample count drops the cockpit until it is set again";
}

TEST(RendererCockpit, AScopeErrorLeavesNoCockpit) {
  const zarn_base::testing::LogCapture log;
  const parts::CockpitModel walker{.kind = "walker", .glb = {}};
  Stage stage({.cockpit_kit_invalid = true});
  Renderer& r = stage.r();
  r.set_cockpit(&walker);
  EXPECT_FALSE(r.cockpit);
  EXPECT_FALSE(r.cockpit_kit);
  const auto errors = log.texts("zarn_render", spdlog::level::err);
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_TRUE(errors[0].starts_with("cockpit: ")) << errors[0];
}

TEST(RendererModels, UnitsPipelinesAreOneBuildStep) {
  const zarn_base::testing::LogCapture log;
  Stage stage;
  Renderer& r = stage.r();
  const parts::ModelRenderer* before = r.models.get();
  r.init_models_with_skins({});
  EXPECT_EQ(stage.journal->lines(),
            std::vector<std::string>{"ModelRenderer::new [the units' pipelines] 4 samples"});
  EXPECT_NE(r.models.get(), before) << "replaced whole";
  EXPECT_TRUE(log.contains("zarn_render", spdlog::level::info, "the units' pipelines built in"));
}

TEST(RendererRayTracing, WhetherAFrameIsTraced) {
  const zarn_base::testing::LogCapture log;
  const raytrace::Matrix34 shown{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const std::vector<raytrace::TracedModel> models{{.first_vertex = 0, .pieces = {{0, 3, 3}}}};
  const std::vector<raytrace::InstanceGroup> groups{{.model = 0, .first = 0, .count = 1}};
  const std::vector<raytrace::SourceInstance> instances(1);
  const std::vector<raytrace::Matrix34> matrices{shown};
  const camera::Camera perspective = camera_of(camera::CameraMode::Perspective);

  Stage stage;
  Renderer& r = stage.r();
  r.lighting.ray_tracing = true;
  stage.models().traced = {groups, instances, matrices, models, true};
  EXPECT_FALSE(r.prepare_ray_tracing(perspective)) << "this card has no ray tracer";
  r.ray_tracing = r.makers.ray_tracing(r.gpu);
  EXPECT_FALSE(r.prepare_ray_tracing(camera_of(camera::CameraMode::Classic)));
  {
    const EnvSwitch off("ZARN_RAY_TRACING", "0");
    EXPECT_FALSE(r.prepare_ray_tracing(perspective));
  }
  EXPECT_TRUE(r.prepare_ray_tracing(perspective));
  EXPECT_TRUE(r.prepare_ray_tracing(perspective));
  EXPECT_EQ(stage.journal->starting("RayTracing::make_targets"),
            (std::vector<std::string>{"RayTracing::make_targets 64x48 made", "RayTracing::make_targets 64x48 kept"}));

  stage.models().buffer_bytes = {uint64_t{1} << 40, 0};
  EXPECT_FALSE(r.prepare_ray_tracing(perspective));
  EXPECT_FALSE(r.prepare_ray_tracing(perspective));
  EXPECT_EQ(log.texts("zarn_render", spdlog::level::warn),
            std::vector<std::string>{"ray tracing: loaded model buffers exceed this GPU's storage binding limit; using "
                                     "raster shadows and reflections with the same artwork"});
  stage.models().buffer_bytes = {};
  stage.models().traced.matrices = {};
  EXPECT_FALSE(r.prepare_ray_tracing(perspective)) << "no piece in view";
}

}  // namespace
}  // namespace zarn_render

namespace zarn_render {
namespace {

TEST(RendererScene, OwnPartsRunTheSceneStepsWithoutDeviceErrors) {
  const gpu::Gpu& gpu = headless_gpu();
  Renderer r = Renderer::with_gpu(gpu, 64, 64, 4);
  testing::MapPlan plan;
  plan.width = 32;
  plan.height = 32;
  plan.sea_level = 20;
  plan.ground = [](uint32_t x, uint32_t z) { return double((x * 7 + z * 3) % 60); };
  const testing::TerrainFixture map = testing::make_terrain(plan);
  ASSERT_TRUE(r.load_map(map.map, map.palette).has_value());
  r.init_models_with_skins({});
  ASSERT_TRUE(r.models) << "the unit models are the renderer's own";
  r.lighting.ambient_occlusion = true;
  r.lighting.contact_occlusion = 1.0F;
  r.lighting.sky = true;
  r.lighting.cloud_cover = 1.0F;
  r.lighting.cloud_shadow_strength = 1.0F;
  r.world_sky.cloud_cover = 0.5F;
  r.heat_sources.resize(1);
  const camera::Camera camera = camera_of(camera::CameraMode::Perspective);
  foliage::FoliageInstance tree;
  tree.fade = 1.0F;
  const std::vector<std::byte> trees = bytes_of(std::vector{tree});
  uint64_t effects = 0;
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  r.prepare_models_for_view(camera, {});
  r.prepare_foliage({trees, 1}, std::nullopt);
  r.prepare_sprites({});
  effects = r.prepare_effects(camera);
  r.reflections->prepare(gpu.device(), 64, 64);
  const gpu::CommandEncoder encoder = testing::make_encoder(gpu, "scene steps");
  r.draw_reflection(encoder, true, nullptr);
  testing::submit(gpu, encoder);
  const std::optional<gpu::DeviceError> error = gpu::pop_error_scope(gpu.instance(), gpu.device());
  EXPECT_FALSE(error.has_value()) << error->description;
  EXPECT_TRUE(scene_prep::has_effect(effects, scene_prep::kEffectClouds));
  EXPECT_TRUE(scene_prep::has_effect(effects, scene_prep::kEffectHeat));
}

}  // namespace
}  // namespace zarn_render
