// The water surface and the wakes: wet chunks, culling, the body's colour and opacity cap, the
// module text for the scene's samples, the wake ribbons and their buffers, and every water and wake
// pipeline built on the software device.
#include "zarn_render/water_surface.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/glm.hpp>
#include <string>

#include "zarn_render/colour.hpp"
#include "zarn_render/frame.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/reflection.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/terrain_pipeline.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"
#include "zarn_render/testing/terrain_scene.hpp"
#include "zarn_render/testing/water_scene.hpp"
#include "zarn_render/wakes.hpp"

namespace zarn_render::water {
namespace {

using testing::headless_gpu;

terrain::HeightField flat_field(uint32_t width, uint32_t height, uint8_t ground, float sea_level) {
  terrain::HeightField f;
  f.width = width;
  f.height = height;
  f.raw.assign(size_t{width} * height, ground);
  f.sea_level = sea_level;
  return f;
}

// ---- Wet chunks and culling ----

TEST(WetChunks, GridSharedBordersAndTheStrictSeaLevel) {
  // 33 x 33 vertices: 2 x 2 chunks; a dip at (32, 32) is seen by all four (borders are shared and
  // the last chunks see only the clamped border).
  auto f = flat_field(33, 33, 100, 50.0F);
  f.raw[size_t{32} * 33 + 32] = 10;
  EXPECT_EQ(chunk_grid(33, 33), (ChunkGrid{2, 2}));
  EXPECT_EQ(wet_chunks(f), (std::vector<uint8_t>{1, 1, 1, 1}));

  // A dip at (5, 5) wets only the first chunk.
  f.raw[size_t{32} * 33 + 32] = 100;
  f.raw[size_t{5} * 33 + 5] = 10;
  EXPECT_EQ(wet_chunks(f), (std::vector<uint8_t>{1, 0, 0, 0}));

  // The drawn height is preferred over the raw byte.
  f.drawn.assign(f.raw.size(), 100.0F);
  EXPECT_FALSE(wet_chunks(f));

  // Lowest vertex exactly at the sea level, a sea level of 0, an empty grid: no water.
  EXPECT_FALSE(wet_chunks(flat_field(33, 33, 50, 50.0F)));
  EXPECT_FALSE(wet_chunks(flat_field(33, 33, 0, 0.0F)));
  EXPECT_FALSE(wet_chunks(flat_field(0, 0, 0, 50.0F)));
}

TEST(WaterCull, RectanglesAndTheWidenedRows) {
  const ChunkGrid grid{4, 4};
  std::vector<uint8_t> wet(16, 1);
  wet[1] = 0;  // chunk (1, 0) dry
  // Entirely left of the map: nothing.
  EXPECT_TRUE(visible_wet_chunks(wet, grid, -2000, 0, -10, 2048).empty());
  // A top edge inside the first row: rows 0 and 1 (the one above clamps at 0), columns 0..1 with the
  // dry chunk skipped.
  EXPECT_EQ(visible_wet_chunks(wet, grid, 0, 100, 1000, 400),
            (std::vector<terrain::ChunkIndex>{{0, 0}, {0, 1}, {1, 1}}));
  // The rows widen by one on each side, the columns do not.
  EXPECT_EQ(visible_wet_chunks(wet, grid, 600, 1100, 1000, 1500),
            (std::vector<terrain::ChunkIndex>{{1, 1}, {1, 2}, {1, 3}}));
}

// ---- Colour and opacity ----

float decode(float v) { return v <= 0.04045F ? v / 12.92F : std::pow((v + 0.055F) / 1.055F, 2.4F); }

// A painted sea of sRGB bytes (30, 200, 230): bright and saturated, vividness 1.
PaintedSea vivid_sea() {
  return {.sea = {decode(30 / 255.0F), decode(200 / 255.0F), decode(230 / 255.0F)}};
}

TEST(WaterBody, ColourWithoutAndWithAPaintedSea) {
  WaterSettings settings;
  const Linear water = body_color(std::nullopt, settings);
  EXPECT_NEAR(water[0], 0.012F, 1e-6F);
  EXPECT_NEAR(water[1], 0.066F, 1e-6F);
  EXPECT_NEAR(water[2], 0.16F, 1e-6F);
  settings.liquid_override = uint8_t(Fluid::Lava);
  const Linear lava = body_color(std::nullopt, settings);
  EXPECT_NEAR(lava[0], 1.0F, 1e-6F);
  EXPECT_NEAR(lava[1], 0.026087F, 1e-6F);
  EXPECT_NEAR(lava[2], 0.0F, 1e-6F);

  // The vivid sea is lifted to value 0.45, saturation 0.72 at its hue of 189 degrees, then 0.8 x.
  settings.liquid_override = kLiquidOfMap;
  const double c = 0.72 * 0.45;
  const double h = 60.0 * ((30.0 - 200.0) / 200.0 + 4.0) / 60.0;
  const std::array<double, 3> n{5, 3, 1};
  const Linear lifted = body_color(vivid_sea(), settings);
  for (size_t i = 0; i < 3; ++i) {
    const double k = std::fmod(h + n[i], 6.0);
    const double channel = 0.45 - c * std::clamp(std::min(k, 4 - k), 0.0, 1.0);
    const double expected = 0.8 * decode(float(std::round(channel * 255.0) / 255.0));
    EXPECT_NEAR(lifted[i], expected, 1e-5) << "channel " << i;
  }
  // A given colour is taken as it is.
  settings.body_color = glm::vec3(0.1F, 0.2F, 0.3F);
  EXPECT_EQ(body_color(vivid_sea(), settings), (Linear{0.1F, 0.2F, 0.3F}));
}

TEST(WaterBody, OpacityCap) {
  WaterSettings settings;
  settings.opacity = 0.9F;
  EXPECT_FLOAT_EQ(opacity(vivid_sea(), settings), 0.9F);
  settings.opacity = 0.3F;
  EXPECT_FLOAT_EQ(vividness(vivid_sea()), 1.0F);
  EXPECT_FLOAT_EQ(opacity(vivid_sea(), settings), 0.75F);
  EXPECT_FLOAT_EQ(opacity(std::nullopt, settings), 0.3F);
  PaintedSea lava = vivid_sea();
  lava.fluid = Fluid::Lava;
  EXPECT_FLOAT_EQ(opacity(lava, settings), 0.3F);
}

// ---- The scene's samples and the wake map ----

TEST(WaterScene, SourceForTheSamplesAndTheWakeMapSize) {
  const std::string text = water_module_source(false, false);
  EXPECT_EQ(scene_source(text, 1).find("texture_depth_multisampled_2d"), std::string::npos);
  EXPECT_NE(scene_source(text, 4).find("texture_depth_multisampled_2d"), std::string::npos);
  EXPECT_EQ(wake_map_size(1279, 719), (std::array<uint32_t, 2>{640, 360}));
  EXPECT_EQ(wake_map_size(0, 1), (std::array<uint32_t, 2>{1, 1}));
}

// ---- Wake ribbons ----

using wakes::WakePoint;
using wakes::WakeTrack;
using wakes::WakeVertex;

TEST(WakeRibbons, OnePointGivesHeadBowAndOnePair) {
  const std::vector<WakePoint> points{{.x = 100, .z = 200, .heading = 0, .age = 0, .speed = 20, .travelled = 50}};
  const std::vector<WakeTrack> tracks{{.first = 0, .count = 1, .bow_ahead = 10, .stern_behind = 20, .beam = 4}};
  std::vector<WakeVertex> v;
  std::vector<uint32_t> idx;
  wakes::build_ribbons(points, tracks, v, idx);
  ASSERT_EQ(v.size(), 6U);
  EXPECT_EQ(idx, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}));
  // Heading 0: forward is +z, the side vector +x. G = 1.5 x 4 + 4 = 10, I = max(3.2, 4) = 4.
  EXPECT_FLOAT_EQ(v[0].x, 90);
  EXPECT_FLOAT_EQ(v[0].z, 214);
  EXPECT_FLOAT_EQ(v[0].l, -10);
  EXPECT_FLOAT_EQ(v[0].s, -4);
  EXPECT_FLOAT_EQ(v[0].travelled, 64);
  EXPECT_FLOAT_EQ(v[1].x, 110);
  EXPECT_FLOAT_EQ(v[3].z, 210);
  EXPECT_FLOAT_EQ(v[3].s, 0);
  EXPECT_FLOAT_EQ(v[2].length, 30);
  // The point's pair: s = E, age = 10 / 20, reach from the Kelvin spread.
  const float age = 0.5F;
  const float k = 20 * age * 0.354F;
  const float size = 0.6F;
  const float reach = std::max(0.3F * std::max(0.35F * 30, 8.0F) + 4 + k + 3 * size * (1.6F + 0.08F * k),
                               1.2F * 4 * std::min(0.07F * age + 1.1F, 1.8F)) + 2;
  EXPECT_FLOAT_EQ(v[4].s, 10);
  EXPECT_FLOAT_EQ(v[4].age, age);
  EXPECT_NEAR(v[4].l, -reach, 1e-4);
  EXPECT_NEAR(v[5].x, 100 + reach, 1e-4);
}

TEST(WakeRibbons, SamePlaceFallsBackToTheHeading) {
  const float heading = 1.0F;
  const std::vector<WakePoint> points{{.x = 5, .z = 5, .heading = heading, .speed = 20},
                                      {.x = 5, .z = 5, .heading = heading, .speed = 20}};
  const std::vector<WakeTrack> tracks{{.first = 0, .count = 2, .bow_ahead = 5, .stern_behind = 5, .beam = 3}};
  std::vector<WakeVertex> v;
  std::vector<uint32_t> idx;
  wakes::build_ribbons(points, tracks, v, idx);
  ASSERT_EQ(v.size(), 8U);
  for (size_t i = 4; i < 8; ++i) {
    EXPECT_NEAR(v[i].side_x, std::cos(heading), 1e-6);
    EXPECT_NEAR(v[i].side_z, -std::sin(heading), 1e-6);
  }
}

TEST(WakeRibbons, SharpTurnKeepsTheInnerSideClear) {
  // A right-angle turn with a short arm: the circle through the three points is small.
  const std::vector<WakePoint> points{{.x = 4, .z = 10, .speed = 30},
                                      {.x = 0, .z = 10, .speed = 30},
                                      {.x = 0, .z = 6, .speed = 30}};
  const float beam = 6;
  const std::vector<WakeTrack> tracks{{.first = 0, .count = 3, .bow_ahead = 8, .stern_behind = 8, .beam = beam}};
  std::vector<WakeVertex> v;
  std::vector<uint32_t> idx;
  wakes::build_ribbons(points, tracks, v, idx);
  ASSERT_EQ(v.size(), 10U);
  const WakeVertex& left = v[6];
  const WakeVertex& right = v[7];
  const float inner = std::min(-left.l, right.l);
  const float outer = std::max(-left.l, right.l);
  EXPECT_GE(inner, 1.1F * beam - 1e-4F);
  EXPECT_LE(inner, outer);
  EXPECT_LT(inner, outer);  // the turn did shorten the inner side
  // The inner side is the one towards the midpoint of the neighbours, (2, 8).
  const WakeVertex& inner_vertex = -left.l < right.l ? left : right;
  EXPECT_LT(std::hypot(inner_vertex.x - 2, inner_vertex.z - 8), std::hypot(v[6].x + v[7].x - inner_vertex.x - 2,
                                                                            v[6].z + v[7].z - inner_vertex.z - 8));
}

TEST(WakeRibbons, TracksOutsideThePointsAreSkipped) {
  const std::vector<WakePoint> points(4, WakePoint{.speed = 10});
  std::vector<WakeVertex> v;
  std::vector<uint32_t> idx;
  for (const WakeTrack& track : {WakeTrack{.first = 0, .count = 0}, WakeTrack{.first = 0, .count = -1},
                                 WakeTrack{.first = 2, .count = 3}, WakeTrack{.first = 0xFFFFFFFFU, .count = 2},
                                 WakeTrack{.first = 1, .count = INT32_MAX}}) {
    wakes::build_ribbons(points, std::span(&track, 1), v, idx);
    EXPECT_TRUE(v.empty() && idx.empty()) << track.first << " + " << track.count;
  }
}

TEST(WakeBuffers, GrowToPowersOfTwo) {
  EXPECT_EQ(wakes::grown_capacity(49152, 49152), 49152U);
  EXPECT_EQ(wakes::grown_capacity(49152, 49153), 65536U);
  EXPECT_EQ(wakes::grown_capacity(65536, 300000), 524288U);
}

// ---- On the software device ----

TEST(WaterPipelines, BuiltForBothSampleCountsAndRayTracing) {
  const gpu::Gpu& gpu = headless_gpu();
  const auto terrain_layout = terrain::TerrainPipeline::bind_group_layout(gpu.device());
  const auto reflection_layout = reflection::Reflections::water_layout(gpu.device());
  for (const bool traced : {false, true}) {
    util::RAY_TRACED.store(traced);
    const auto frame_layout = make_frame_layout(gpu.device(), traced);
    for (const uint32_t samples : {1U, 4U}) {
      const auto scene_layout = make_water_scene_layout(gpu.device(), samples);
      for (const bool far : {false, true}) {
        const auto module = testing::compile_wgsl(gpu, "water", scene_source(water_module_source(far, traced), samples));
        EXPECT_TRUE(module) << "far " << far << ", traced " << traced << ", samples " << samples << ": "
                            << (module ? "" : module.error());
      }
      // With the ray-traced results the fragment stage samples 19 textures: a device that takes
      // fewer (the software device takes 16) cannot lay the pipelines out.
      WGPULimits limits{};
      wgpuDeviceGetLimits(gpu.device().get(), &limits);
      if (traced && limits.maxSampledTexturesPerShaderStage < 19) continue;
      wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
      const WaterPipeline pipeline = WaterPipeline::create(gpu.device(), frame_layout, terrain_layout, reflection_layout,
                                                           scene_layout, WGPUTextureFormat_RGBA16Float, samples);
      const auto error = gpu::pop_error_scope(gpu.instance(), gpu.device());
      EXPECT_FALSE(error) << "traced " << traced << ", samples " << samples << ": " << (error ? error->description : "");
      for (const auto& p : pipeline.pipelines()) EXPECT_TRUE(p);
    }
    wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
    const wakes::WakeRenderer wakes(gpu.device(), frame_layout);
    const auto error = gpu::pop_error_scope(gpu.instance(), gpu.device());
    EXPECT_FALSE(error) << "wakes, traced " << traced << ": " << (error ? error->description : "");
    EXPECT_TRUE(wakes.pipeline());
  }
  util::RAY_TRACED.store(false);
}

// ---- Pixels ----

// A 64 x 64 cell map: land at 80 on the left half, a flat bed at 30 on the right, sea level 50.
struct FlatSea {
  static constexpr uint32_t kSide = 64;
  static constexpr uint32_t kPixels = 64;
  static constexpr float kUnits = kSide * 16.0F;
  testing::TerrainFixture fixture = testing::make_terrain(
      {.width = kSide, .height = kSide, .sea_level = 50, .ground = [](uint32_t x, uint32_t) {
         return x < kSide / 2 ? 80.0 : 30.0;
       }});
  camera::Camera view = testing::classic_camera(kPixels, kPixels, {kUnits / 2, 50.0F, kUnits / 2},
                                                float(kPixels) / kUnits);

  Frame frame() const {
    Frame f = testing::terrain_frame(view);
    f.world = {0.0F, 50.0F, kUnits, kUnits};
    f.screen = {float(kPixels), float(kPixels), 1.0F / kPixels, 1.0F / kPixels};
    f.sun_color = {1.0F, 1.0F, 1.0F, 1.0F};
    f.ambient = {0.3F, 0.3F, 0.3F, 0.0F};
    f.water = {0.0F, 0.0F, 0.8F, 0.0F};  // no waves, no foam, opacity cap 0.8
    f.water_color = {0.012F, 0.066F, 0.16F, 0.03F};
    return f;
  }
  camera::GroundRect rect() const { return view.scene_bounds(false, std::nullopt, 255.0F, 50.0F); }

  // The point on the sea plane at the centre of pixel (x, y).
  glm::vec3 sea_point(uint32_t x, uint32_t y) const {
    const glm::mat4 inverse = glm::inverse(view.view_proj());
    const glm::vec2 ndc((x + 0.5F) / kPixels * 2.0F - 1.0F, 1.0F - (y + 0.5F) / kPixels * 2.0F);
    glm::vec4 a = inverse * glm::vec4(ndc, 0.0F, 1.0F);
    glm::vec4 b = inverse * glm::vec4(ndc, 1.0F, 1.0F);
    const glm::vec3 near = glm::vec3(a) / a.w;
    const glm::vec3 far = glm::vec3(b) / b.w;
    return near + (far - near) * ((50.0F - near.y) / (far.y - near.y));
  }
};

TEST(WaterPixels, DryGroundIsDiscardedAndTheAlphaIsTheBodyThenTheFresnelShare) {
  FlatSea sea;
  auto water = testing::WaterFixture::make(headless_gpu(), sea.fixture);
  ASSERT_TRUE(water) << water.error();
  const auto pixels = (*water)->render(FlatSea::kPixels, FlatSea::kPixels, sea.frame(), sea.rect(), {}, {}, 0, true);
  ASSERT_TRUE(pixels) << pixels.error();
  const auto at = [&](uint32_t x, uint32_t y) { return (*pixels)[size_t{y} * FlatSea::kPixels + x]; };
  for (const uint32_t x : {4U, 12U, 24U}) EXPECT_EQ(at(x, 32)[3], 0.0F) << "dry pixel " << x;

  for (const auto& [x, y] : {std::pair{44U, 32U}, std::pair{50U, 24U}, std::pair{48U, 40U}}) {
    const glm::vec3 p = sea.sea_point(x, y);
    const glm::vec3 v = glm::normalize(sea.view.eye() - p);
    const float down = std::max(std::sqrt(1.0F - 0.75F * 0.75F * (1.0F - v.y * v.y)), 0.3F);
    const float travel = 20.0F / down;
    const float body = (1.0F - std::exp(-travel * 0.03F)) * 0.8F;
    const float fresnel = 0.02F + 0.98F * std::pow(1.0F - std::clamp(v.y, 0.0F, 1.0F), 5.0F);
    EXPECT_NEAR(at(x, y)[3], body + (1.0F - body) * fresnel, 0.01F) << "pixel " << x << ", " << y;
  }
}

TEST(WaterPixels, LavaDrawsNoFoam) {
  FlatSea sea;
  auto water = testing::WaterFixture::make(headless_gpu(), sea.fixture);
  ASSERT_TRUE(water) << water.error();
  Frame frame = sea.frame();
  frame.water_extra = {0.0F, 1.0F, 0.0F, 0.0F};
  frame.water_color = {1.0F, 0.026087F, 0.0F, 0.03F};
  const auto plain = (*water)->render(FlatSea::kPixels, FlatSea::kPixels, frame, sea.rect(), {}, {}, 0, true);
  frame.water = {1.0F, 4.0F, 0.8F, 0.0F};
  const auto foamy = (*water)->render(FlatSea::kPixels, FlatSea::kPixels, frame, sea.rect(), {}, {}, 0, true);
  ASSERT_TRUE(plain && foamy);
  EXPECT_EQ(*plain, *foamy);
  EXPECT_EQ((*plain)[32 * FlatSea::kPixels + 4][3], 0.0F) << "dry ground";
  EXPECT_GT((*plain)[32 * FlatSea::kPixels + 48][3], 0.0F) << "the lava's crust";
}

TEST(WaterPixels, LavaHeatChangesOnlyAlpha) {
  FlatSea sea;
  auto water = testing::WaterFixture::make(headless_gpu(), sea.fixture);
  ASSERT_TRUE(water) << water.error();
  Frame frame = sea.frame();
  frame.water_extra = {0.0F, 1.0F, 0.0F, 0.0F};
  frame.heat = {0.0F, 0.0F, 0.0F, 0.0F};
  const auto calm = (*water)->render(FlatSea::kPixels, FlatSea::kPixels, frame, sea.rect(), {}, {}, 2);
  frame.heat = {1.0F, 0.0F, 0.0F, 0.0F};
  const auto hot = (*water)->render(FlatSea::kPixels, FlatSea::kPixels, frame, sea.rect(), {}, {}, 2);
  ASSERT_TRUE(calm && hot);
  float most = 0.0F;
  for (size_t k = 0; k < calm->size(); ++k) {
    for (size_t c = 0; c < 3; ++c) ASSERT_EQ((*calm)[k][c], (*hot)[k][c]) << "texel " << k;
    most = std::max(most, (*hot)[k][3] - (*calm)[k][3]);
  }
  EXPECT_GT(most, 0.0F);
  EXPECT_EQ((*hot)[32 * FlatSea::kPixels + 4][3], (*calm)[32 * FlatSea::kPixels + 4][3]) << "dry ground";
}

TEST(WakePixels, TheWakeMapIsClearedInAFrameWithoutTracks) {
  FlatSea sea;
  auto water = testing::WaterFixture::make(headless_gpu(), sea.fixture);
  ASSERT_TRUE(water) << water.error();
  std::vector<wakes::WakePoint> points;
  for (int i = 0; i < 16; ++i) {
    points.push_back({.x = 768, .z = 600.0F - i * 10.0F, .age = i * 0.3F, .speed = 40, .travelled = 400.0F - i * 10});
  }
  const std::vector<wakes::WakeTrack> tracks{{.first = 0, .count = 16, .bow_ahead = 10, .stern_behind = 10, .beam = 6}};
  const auto sum = [&] {
    const auto map = (*water)->read_wake_map();
    EXPECT_TRUE(map) << (map ? "" : map.error());
    float total = 0.0F;
    if (map) {
      for (const auto& t : *map) total += std::abs(t[0]) + std::abs(t[1]) + std::abs(t[2]) + std::abs(t[3]);
    }
    return total;
  };
  ASSERT_TRUE((*water)->render(FlatSea::kPixels, FlatSea::kPixels, sea.frame(), sea.rect(), points, tracks));
  EXPECT_GT(sum(), 0.0F);
  ASSERT_TRUE((*water)->render(FlatSea::kPixels, FlatSea::kPixels, sea.frame(), sea.rect()));
  EXPECT_EQ(sum(), 0.0F);
}

TEST(WakeRenderer, BuffersGrowToPowersOfTwoAndKeepTheirSize) {
  const gpu::Gpu& gpu = headless_gpu();
  wakes::WakeRenderer renderer(gpu.device(), make_frame_layout(gpu.device(), false));
  EXPECT_EQ(renderer.vertex_capacity(), 49152U);
  EXPECT_EQ(renderer.index_capacity(), 12288U);
  // 100 hulls of 64 points: 13,200 vertices (633,600 bytes) and 39,000 indices (156,000 bytes).
  const std::vector<wakes::WakePoint> points(6400, wakes::WakePoint{.speed = 20});
  std::vector<wakes::WakeTrack> tracks;
  for (uint32_t h = 0; h < 100; ++h) tracks.push_back({.first = h * 64, .count = 64, .beam = 5});
  renderer.prepare(gpu.device(), gpu.queue(), points, tracks);
  EXPECT_EQ(renderer.vertex_capacity(), 1048576U);
  EXPECT_EQ(renderer.index_capacity(), 262144U);
  EXPECT_EQ(renderer.index_count(), 39000U);
  renderer.prepare(gpu.device(), gpu.queue(), {}, {});
  EXPECT_EQ(renderer.index_count(), 0U);
  EXPECT_EQ(renderer.vertex_capacity(), 1048576U);
}

TEST(WaterScene, PrepareKeepsTargetsForTheSameSizeAndDepthView) {
  const gpu::Gpu& gpu = headless_gpu();
  WaterScene scene(make_water_scene_layout(gpu.device(), 1));
  EXPECT_FALSE(scene.prepared());
  const util::Target depth(gpu.device(), "depth", 1279, 719, WGPUTextureFormat_Depth32Float, 1,
                           WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding);
  scene.prepare(gpu.device(), depth.view(), 1279, 719);
  ASSERT_TRUE(scene.prepared());
  EXPECT_EQ(scene.wake_map().width(), 640U);
  EXPECT_EQ(scene.wake_map().height(), 360U);
  const WGPUTexture first = scene.scene().texture().get();
  scene.prepare(gpu.device(), depth.view(), 1279, 719);
  EXPECT_EQ(scene.scene().texture().get(), first);
  const util::Target other(gpu.device(), "depth", 1279, 719, WGPUTextureFormat_Depth32Float, 1,
                           WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding);
  scene.prepare(gpu.device(), other.view(), 1279, 719);
  EXPECT_NE(scene.scene().texture().get(), first);
}

}  // namespace
}  // namespace zarn_render::water
