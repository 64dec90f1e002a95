// The renderer record on the software device: its construction from recording stand-ins (the order
// of the constructors and steps, the foliage's failure, the size), the construction with its own
// sub-renderers, map loading, the ground world, the fog of war and resizing.
#include "zarn_render/renderer.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_render/frame.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/standins.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"

namespace zarn_render {
namespace {

using testing::headless_gpu;
using testing::Journal;

// ZARN_STRANDS set (or unset) for one test.
class StrandsSwitch {
 public:
  explicit StrandsSwitch(const char* value) {
    if (value != nullptr) {
      setenv("ZARN_STRANDS", value, 1);
    } else {
      unsetenv("ZARN_STRANDS");
    }
  }
  ~StrandsSwitch() { unsetenv("ZARN_STRANDS"); }
  StrandsSwitch(const StrandsSwitch&) = delete;
  StrandsSwitch& operator=(const StrandsSwitch&) = delete;
};

// The device's validation and out-of-memory errors caught while `work` runs.
template <typename Work>
std::optional<gpu::DeviceError> errors_of(const gpu::Gpu& gpu, Work&& work) {
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_OutOfMemory);
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  work();
  std::optional<gpu::DeviceError> validation = gpu::pop_error_scope(gpu.instance(), gpu.device());
  std::optional<gpu::DeviceError> memory = gpu::pop_error_scope(gpu.instance(), gpu.device());
  return validation ? validation : memory;
}

struct Built {
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  std::optional<Renderer> renderer;
};

Built build_standins(uint32_t width = 64, uint32_t height = 48, testing::StandinOptions options = {}) {
  Built built;
  built.renderer.emplace(Renderer::with_gpu(headless_gpu(), width, height, 4,
                                            testing::standin_parts(built.journal, std::move(options)),
                                            {.watch = false}));
  return built;
}

const std::vector<std::string> kConstructors{
    "OcclusionMap::new [the contact occlusion's pipelines]",
    "CloudShadows::new [the cloud shadows' pipelines]",
    "TerrainShadow::new [the relief's shadow pipelines]",
    "Reflections::new [the reflections' pipelines]",
    "Post::new [the post-processing pipelines] 64x48 4 samples",
    "TerrainDetail::new [the ground's detail materials]",
    "TerrainPipeline::bind_group_layout",
    "TerrainPipeline::new [the terrain's pipelines]",
    "WaterPipeline::new [the water's pipelines]",
    "SkyPipeline::new [the sky's pipelines]",
    "SpriteRenderer::new [the sprites' pipelines]",
    "FoliageRenderer::new [the trees' and rocks' pipelines]",
    "BeamRenderer::new [the beams' pipelines]",
    "RingRenderer::new [the rings' pipelines]",
    "ShieldRenderer::new [the shields' pipelines]",
    "WorldTextRenderer::new [the world text's pipelines]",
    "WakeRenderer::new [the wakes' pipelines]",
    "IconRenderer::new [the icons' pipelines]",
    "HeatRenderer::new [the heat haze's pipelines]",
    "GpuParticles::new [the particles' pipelines]",
};

std::vector<std::string> step_labels(const Renderer& renderer) {
  std::vector<std::string> labels;
  for (const auto& [label, seconds] : renderer.build_steps) labels.emplace_back(label);
  return labels;
}

const std::vector<std::string> kSteps{
    "the contact occlusion's pipelines", "the cloud shadows' pipelines", "the relief's shadow pipelines",
    "the reflections' pipelines",        "the post-processing pipelines", "the ground's detail materials",
    "the terrain's pipelines",           "the water's pipelines",         "the sky's pipelines",
    "the sprites' pipelines",            "the trees' and rocks' pipelines", "the beams' pipelines",
    "the rings' pipelines",              "the shields' pipelines",        "the world text's pipelines",
    "the wakes' pipelines",              "the icons' pipelines",          "the heat haze's pipelines",
    "the particles' pipelines",
};

TEST(RendererBuild, ConstructsInTheTablesOrderOneStepEach) {
  std::optional<Built> built;
  const std::optional<gpu::DeviceError> error =
      errors_of(headless_gpu(), [&] { built.emplace(build_standins()); });
  EXPECT_FALSE(error.has_value()) << error->description;
  const Renderer& r = *built->renderer;
  EXPECT_EQ(built->journal->lines(), kConstructors);
  // Without ray tracing: no ray-tracing step, no feature shadow map, and the groups fit the ten-entry
  // layout (the error scope above caught nothing).
  EXPECT_EQ(step_labels(r), kSteps);
  EXPECT_FALSE(r.feature_shadow_map.has_value());
  EXPECT_FALSE(r.ray_tracing);
  EXPECT_TRUE(r.groups.frame && r.groups.shadow_pass && r.groups.reflection);
  // The requested 4 samples are what this GPU layer can do; the shared objects have their sizes.
  EXPECT_EQ(r.samples, 4U);
  EXPECT_EQ(wgpuBufferGetSize(r.frame_uniform.get()), kFrameBytes);
  EXPECT_EQ(wgpuBufferGetSize(r.reflection_uniform.get()), kFrameBytes);
  EXPECT_EQ(r.shadow_map.width(), kShadowMapSide);
  EXPECT_EQ(r.fog_of_war.width(), 1U);
  EXPECT_EQ(r.fog, (std::array<float, 4>{}));
  EXPECT_EQ(r.render_size, (std::array<uint32_t, 2>{64, 48}));
  EXPECT_FALSE(r.terrain || r.water_surface || r.skirt || r.models || r.room || r.space || r.cockpit);
  EXPECT_TRUE(r.foliage && r.particles && r.heat);
}

TEST(RendererBuild, FoliageFailureIsLoggedAndTheRestIsBuilt) {
  zarn_base::testing::LogCapture log;
  testing::StandinOptions options;
  options.foliage_error = "the foliage library cannot be read\ncaused by: no models";
  Built built = build_standins(0, 0, options);
  const Renderer& r = *built.renderer;
  EXPECT_FALSE(r.foliage);
  EXPECT_TRUE(log.contains("zarn_render", spdlog::level::err,
                           "foliage: the foliage library cannot be read\ncaused by: no models"));
  EXPECT_EQ(step_labels(r), kSteps);
  EXPECT_TRUE(r.beams && r.particles);
  // A size of 0 is recorded as 1.
  EXPECT_EQ(r.render_size, (std::array<uint32_t, 2>{1, 1}));
}

TEST(RendererBuild, SamplesFallBackWithTheInfoLine) {
  struct Case {
    uint32_t requested;
    uint32_t count;
    const char* line;
  };
  for (const Case& c : std::vector<Case>{{0, 1, nullptr},
                                         {2, 1, "2x antialiasing is not supported here: using 1x"},
                                         {8, 4, "8x antialiasing is not supported here: using 4x"}}) {
    zarn_base::testing::LogCapture log;
    auto journal = std::make_shared<Journal>();
    const Renderer r = Renderer::with_gpu(headless_gpu(), 8, 8, c.requested, testing::standin_parts(journal),
                                          {.watch = false});
    EXPECT_EQ(r.samples, c.count) << c.requested;
    const std::vector<std::string> infos = log.texts("zarn_render", spdlog::level::info);
    const bool logged = std::ranges::any_of(infos, [](const std::string& t) { return t.contains("antialiasing"); });
    EXPECT_EQ(logged, c.line != nullptr) << c.requested;
    if (c.line != nullptr) {
      EXPECT_TRUE(log.contains("zarn_render", spdlog::level::info, c.line));
    }
  }
}

testing::TerrainFixture small_map(uint32_t side, int32_t sea_level) {
  testing::MapPlan plan;
  plan.width = side;
  plan.height = side;
  plan.sea_level = sea_level;
  plan.ground = [](uint32_t x, uint32_t z) { return double((x * 7 + z * 3) % 60); };
  return testing::make_terrain(plan);
}

TEST(RendererBuild, BuiltOnAnotherThreadIsUsedOnThisOne) {
  auto journal = std::make_shared<Journal>();
  std::optional<Renderer> renderer;
  std::thread loader([&] {
    renderer.emplace(Renderer::with_gpu(headless_gpu(), 32, 32, 1, testing::standin_parts(journal), {.watch = false}));
  });
  loader.join();
  ASSERT_TRUE(renderer.has_value());
  const testing::TerrainFixture fixture = small_map(16, 20);
  ASSERT_TRUE(renderer->load_map(fixture.map, fixture.palette).has_value());
  renderer->set_fog_of_war({});
  EXPECT_TRUE(renderer->terrain);
}

// The renderer with its own sub-renderers on the software device: every module, pipeline, layout and
// group is accepted, and a map loads.
TEST(RendererBuild, OwnSubRenderersBuildAndLoadAMap) {
  std::optional<Renderer> renderer;
  const std::optional<gpu::DeviceError> built = errors_of(headless_gpu(), [&] {
    renderer.emplace(Renderer::with_gpu(headless_gpu(), 64, 64, 4));
  });
  EXPECT_FALSE(built.has_value()) << built->description;
  EXPECT_TRUE(renderer->foliage && renderer->sprites && renderer->post && renderer->terrain_pipeline && renderer->particles);
  const testing::TerrainFixture fixture = small_map(32, 20);
  const std::optional<gpu::DeviceError> loaded = errors_of(headless_gpu(), [&] {
    ASSERT_TRUE(renderer->load_map(fixture.map, fixture.palette).has_value());
    renderer->set_ground_world("grassland", true);
    const std::vector<uint8_t> cells(16 * 8 * 4, 255);
    renderer->set_fog_of_war({cells, 16, 8, 32});
    renderer->resize(100, 50);
  });
  EXPECT_FALSE(loaded.has_value()) << loaded->description;
  EXPECT_EQ(renderer->terrain->width(), 32U);
  EXPECT_TRUE(renderer->terrain->below_sea());
  EXPECT_EQ(renderer->fog_size, (std::array<uint32_t, 2>{16, 8}));
}

TEST(RendererMap, LoadingRecordsTheMapsValuesAndRebuilds) {
  Built built = build_standins();
  Renderer& r = *built.renderer;
  r.lighting.ground_reach = 2000.0F;
  const gpu::BindGroup groups_before = r.groups.frame;
  // 14 x 7 cells: 98 height bytes, the first and the 98th hashed (values of tests/tools/cloud_offset.py).
  testing::TerrainFixture fixture = small_map(14, 20);
  fixture.map.height = 7;
  fixture.map.heights.resize(98);
  for (std::size_t i = 0; i < 98; ++i) fixture.map.heights[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
  built.journal->clear();
  ASSERT_TRUE(r.load_map(fixture.map, fixture.palette).has_value());

  EXPECT_EQ(r.cloud_offset, glm::vec2(99432, 75234));
  uint32_t below = 0;
  uint8_t top = 0;
  for (uint8_t b : fixture.map.heights) {
    below += float(b) < 19.0F ? 1 : 0;
    top = std::max(top, b);
  }
  EXPECT_FLOAT_EQ(r.below_sea_share, float(below) / 98.0F);
  EXPECT_EQ(r.painted_ground, glm::vec3(0.25F, 0.5F, 0.75F));
  EXPECT_FLOAT_EQ(r.detail_measures.land_key, 0.5F);
  EXPECT_TRUE(r.water_surface);
  EXPECT_EQ(built.journal->lines(),
            (std::vector<std::string>{"TerrainGpu::fits", "TerrainGpu::new 14x7", "WaterSurface::new",
                                      "WakeRenderer::clear", "GpuParticles::set_ground 14x7 98 heights",
                                      "TerrainShadow::set_map 14x7 top " + std::to_string(top),
                                      "TerrainShadow::set_sea_near 14x7 98 bytes"}));
  EXPECT_FALSE(r.groups.frame == groups_before);
  ASSERT_TRUE(r.skirt.has_value());
  EXPECT_EQ(r.skirt->size(), (sky::SkirtSize{14 * 16, 7 * 16, 2000}));

  // A second map without sea: no sea-near map, no water, share 0, the skirt made for its size.
  const testing::TerrainFixture dry = small_map(16, 0);
  built.journal->clear();
  ASSERT_TRUE(r.load_map(dry.map, dry.palette).has_value());
  EXPECT_FLOAT_EQ(r.below_sea_share, 0.0F);
  EXPECT_FALSE(r.water_surface);
  EXPECT_TRUE(built.journal->starting("TerrainShadow::set_sea_near").empty());
  EXPECT_EQ(r.skirt->size(), (sky::SkirtSize{256, 256, 2000}));
  EXPECT_EQ(r.terrain->width(), 16U);
}

TEST(RendererMap, AMapTheCardCannotHoldChangesNothing) {
  testing::StandinOptions options;
  options.fits_message = "the map is 40000 x 40000 cells, and this graphics card draws ground of at most 8192 cells a side";
  Built built = build_standins(64, 48, options);
  Renderer& r = *built.renderer;
  zarn_base::testing::LogCapture log;
  const testing::TerrainFixture fixture = small_map(16, 20);
  const auto loaded = r.load_map(fixture.map, fixture.palette);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), *options.fits_message);
  EXPECT_TRUE(log.contains("zarn_render", spdlog::level::err, *options.fits_message));
  EXPECT_FALSE(r.terrain);
  EXPECT_EQ(r.cloud_offset, glm::vec2(0.0F));
  EXPECT_TRUE(built.journal->starting("TerrainGpu::new").empty());
}

TEST(RendererWorld, StrandsFollowTheWorldAndTheSwitch) {
  struct Case {
    const char* world;
    const char* env;
    bool allowed;
    bool strands;
  };
  for (const Case& c : std::vector<Case>{{"grassland", nullptr, true, true},
                                         {"grassland", "0", true, false},
                                         {"grassland", "1", true, true},
                                         {"grassland", nullptr, false, false},
                                         {"lunar", nullptr, true, false}}) {
    SCOPED_TRACE(::testing::Message() << c.world << " " << (c.env ? c.env : "unset") << " " << c.allowed);
    const StrandsSwitch strands(c.env);
    Built built = build_standins();
    Renderer& r = *built.renderer;
    r.perspective = true;
    r.art_style = true;
    const testing::TerrainFixture fixture = small_map(16, 0);
    ASSERT_TRUE(r.load_map(fixture.map, fixture.palette).has_value());
    built.journal->clear();
    r.set_ground_world(c.world, c.allowed);
    EXPECT_EQ(r.world_strands, c.strands);
    EXPECT_EQ(built.journal->starting("TerrainGpu::set_strands"),
              (std::vector<std::string>{c.strands ? "TerrainGpu::set_strands true" : "TerrainGpu::set_strands false"}));
    EXPECT_EQ(built.journal->starting("TerrainDetail::set_world"),
              (std::vector<std::string>{std::string("TerrainDetail::set_world \"") + c.world + "\" 0.5"}));
  }
}

TEST(RendererWorld, SpaceGroundRedrawsAndRaisesTheShadowsTop) {
  Built built = build_standins();
  Renderer& r = *built.renderer;
  testing::TerrainFixture fixture = small_map(16, 0);
  fixture.map.marks.assign(16 * 16, 0);
  fixture.map.marks[5] = 1;
  ASSERT_TRUE(r.load_map(fixture.map, fixture.palette).has_value());
  built.journal->clear();
  r.set_ground_world("asteroid field", true);
  EXPECT_TRUE(r.terrain->space_ground());
  EXPECT_GT(r.world_sky.space, 0.0F);
  const std::vector<std::string> lines = built.journal->lines();
  const auto redraw = std::ranges::find(lines, "TerrainGpu::redraw");
  ASSERT_NE(redraw, lines.end());
  EXPECT_FALSE(built.journal->starting("TerrainShadow::set_top_height").empty());
  // Back to a ground world: the space ground is undone; without marks nothing is redrawn in space.
  built.journal->clear();
  r.set_ground_world("", true);
  EXPECT_FALSE(r.terrain->space_ground());
  EXPECT_FALSE(built.journal->starting("TerrainGpu::redraw").empty());
}

TEST(RendererFog, MalformedSameSizeAndMean) {
  Built built = build_standins();
  Renderer& r = *built.renderer;
  const std::vector<uint8_t> cells = [] {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 8 * 4; ++i) bytes.insert(bytes.end(), {0, 255, 0, 0});
    return bytes;
  }();
  r.set_fog_of_war({cells, 8, 4, 32});
  EXPECT_EQ(r.fog, (std::array<float, 4>{1.0F / 256, 1.0F / 128, 1, 0.5F}));
  EXPECT_EQ(r.fog_size, (std::array<uint32_t, 2>{8, 4}));
  EXPECT_EQ(r.fog_of_war.width(), 8U);
  const gpu::Texture texture = r.fog_of_war.texture();
  const gpu::BindGroup group = r.groups.frame;

  // The same size again: texture and groups stay.
  r.set_fog_of_war({cells, 8, 4, 32});
  EXPECT_TRUE(r.fog_of_war.texture() == texture);
  EXPECT_TRUE(r.groups.frame == group);
  EXPECT_FLOAT_EQ(r.fog[3], 0.5F);

  // One byte short: the fog is off and the texture is kept.
  r.set_fog_of_war({std::span<const uint8_t>(cells).first(cells.size() - 1), 8, 4, 32});
  EXPECT_EQ(r.fog, (std::array<float, 4>{}));
  EXPECT_TRUE(r.fog_of_war.texture() == texture);
  // Beyond the card's texture side: off as well, and no texture is made.
  const std::vector<uint8_t> none;
  r.set_fog_of_war({none, 1U << 20, 1, 32});
  EXPECT_EQ(r.fog, (std::array<float, 4>{}));
  EXPECT_TRUE(r.fog_of_war.texture() == texture);

  // Another size: a new texture and new groups.
  r.set_fog_of_war({cells, 4, 8, 32});
  EXPECT_FALSE(r.fog_of_war.texture() == texture);
  EXPECT_FALSE(r.groups.frame == group);
  EXPECT_EQ(r.fog_size, (std::array<uint32_t, 2>{4, 8}));
}

TEST(RendererResize, ZeroIgnoredScaleRounded) {
  Built built = build_standins();
  Renderer& r = *built.renderer;
  built.journal->clear();
  r.resize(0, 100);
  r.resize(100, 0);
  EXPECT_TRUE(built.journal->lines().empty());
  EXPECT_EQ(r.window_size, (std::array<uint32_t, 2>{64, 48}));

  r.render_scale = 0.5F;
  r.resize(1, 1);
  r.resize(1280, 720);
  r.fixed_render_size = std::array<uint32_t, 2>{320, 200};
  r.resize(1280, 720);
  EXPECT_EQ(built.journal->lines(),
            (std::vector<std::string>{"Post::resize 1x1", "Post::resize 640x360", "Post::resize 320x200"}));
  EXPECT_EQ(r.window_size, (std::array<uint32_t, 2>{1280, 720}));
}

TEST(RendererSteps, LiquidAndSkyGroundFollowTheMapAndTheLighting) {
  testing::StandinOptions options;
  options.water_liquid = 2;
  Built built = build_standins(64, 48, options);
  Renderer& r = *built.renderer;
  EXPECT_EQ(r.sky_ground().liquid, sky::kGroundUnmeasured);  // no map yet

  const testing::TerrainFixture sea = small_map(16, 20);
  ASSERT_TRUE(r.load_map(sea.map, sea.palette).has_value());
  EXPECT_EQ(r.liquid_in_force(), 2);  // the map's own
  r.lighting.water.liquid_override = 1;
  EXPECT_EQ(r.liquid_in_force(), 1);
  EXPECT_EQ(r.sky_ground().liquid, 1);
  EXPECT_EQ(r.sky_ground().color, glm::vec3(0.25F, 0.5F, 0.75F));

  const testing::TerrainFixture dry = small_map(16, 0);
  ASSERT_TRUE(r.load_map(dry.map, dry.palette).has_value());
  EXPECT_EQ(r.sky_ground().liquid, 4);  // no water surface
  r.lighting.water.liquid_override = kLiquidOfMap;
  EXPECT_EQ(r.liquid_in_force(), 0);

  // Reflections switched off: the target is dropped.
  built.journal->clear();
  camera::Camera camera;
  r.prepare_reflections(camera, {.setting = zarn_config::Reflections::Off});
  EXPECT_EQ(built.journal->lines(), (std::vector<std::string>{"Reflections::drop"}));
}

}  // namespace
}  // namespace zarn_render
