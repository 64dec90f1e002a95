// The terrain's pipelines: chunk culling, the modules and pipelines in every variant, the shared
// terrain and water functions evaluated on the software device against ports written here, and
// small frames drawn through the real pipelines.
#include "zarn_render/terrain_pipeline.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "zarn_render/building.hpp"
#include "zarn_render/frame.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/reflection.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/terrain_gpu.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"
#include "zarn_render/testing/terrain_scene.hpp"

namespace zarn_render::terrain {
namespace {

using testing::headless_gpu;
using testing::Rgba;

// ---- Culling ----

TEST(TerrainCull, ChunkRangesOfCameraRectangles) {
  struct Case {
    const char* what;
    std::array<float, 4> rect;
    uint32_t across, down;
    std::vector<ChunkIndex> chunks;
  };
  const Case cases[] = {
      {"one chunk square on a 64-cell map", {0, 0, 512, 512}, 2, 2, {{0, 0}, {0, 1}}},
      {"rows grow by one each way", {600, 600, 700, 700}, 4, 4, {{1, 0}, {1, 1}, {1, 2}}},
      {"clamped to the map", {-5000, -5000, 99999, 99999}, 2, 1, {{0, 0}, {1, 0}}},
      {"off the map to the east", {5000, 0, 6000, 512}, 2, 2, {}},
      {"off the map to the north", {0, -5000, 512, -2000}, 2, 2, {}},
      {"a point still covers its chunk", {300, 300, 300, 300}, 2, 2, {{0, 0}, {0, 1}}},
      {"not a number", {NAN, 0, NAN, 512}, 2, 2, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cull_chunks(c.across, c.down, c.rect[0], c.rect[1], c.rect[2], c.rect[3]), c.chunks) << c.what;
  }
}

TEST(TerrainCull, ReflectionKeepsOnlyChunksAboveTheSea) {
  const std::vector<uint8_t> tops = {10, 60, 50, 200};  // 2 x 2 chunks
  EXPECT_EQ(cull_reflection_chunks(2, 2, tops, 50.0F, 0, 0, 1024, 1024), (std::vector<ChunkIndex>{{1, 0}, {1, 1}}));
  const std::vector<uint8_t> sunk = {10, 20, 30, 50};
  EXPECT_TRUE(cull_reflection_chunks(2, 2, sunk, 50.0F, 0, 0, 1024, 1024).empty()) << "a map wholly below the sea";
  EXPECT_TRUE(cull_reflection_chunks(2, 2, tops, 50.0F, 4000, 4000, 5000, 5000).empty());
}

// ---- Modules and pipelines ----

TEST(TerrainModules, CompileWithAndWithoutFarLandAndRayTracing) {
  for (const bool far_land : {false, true}) {
    for (const bool traced : {false, true}) {
      const auto module = testing::compile_wgsl(headless_gpu(), "terrain", terrain_module_source(far_land, traced));
      EXPECT_TRUE(module) << "far land " << far_land << ", ray traced " << traced << ": "
                          << (module ? "" : module.error());
    }
  }
}

TEST(TerrainPipelines, BuiltForBothSampleCountsWithThePrepassOnlyWhenRayTraced) {
  const gpu::Gpu& gpu = headless_gpu();
  const terrain_detail::TerrainDetail detail(gpu.device(), gpu.queue());
  const auto layout = TerrainPipeline::bind_group_layout(gpu.device());
  for (const bool traced : {false, true}) {
    for (const uint32_t samples : {1U, 4U}) {
      util::RAY_TRACED.store(traced);
      const auto frame_layout = make_frame_layout(gpu.device(), traced);
      wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
      const TerrainPipeline pipeline = TerrainPipeline::create(gpu.device(), frame_layout, layout, detail.layout(),
                                                               detail.bind_group(), WGPUTextureFormat_RGBA16Float,
                                                               samples);
      const auto error = gpu::pop_error_scope(gpu.instance(), gpu.device());
      EXPECT_FALSE(error) << "traced " << traced << ", samples " << samples << ": " << (error ? error->description : "");
      EXPECT_TRUE(pipeline.terrain() && pipeline.skirt() && pipeline.reflection() && pipeline.skirt_reflection());
      EXPECT_EQ(pipeline.has_prepass(), traced);
    }
  }
  util::RAY_TRACED.store(false);
}

// ---- The shared functions, evaluated over a terrain bind group ----

// Evaluates `fn case_value(index: u32) -> vec4<f32>` with the terrain text of `far_land` over the
// terrain's bind group and `frame`.
std::vector<Rgba> evaluate(TerrainGpu& terrain, const Frame& frame, std::string_view cases, uint32_t count,
                           bool far_land = false) {
  auto values = testing::evaluate_terrain_cases(headless_gpu(), terrain, frame, cases, count, far_land);
  EXPECT_TRUE(values) << (values ? "" : values.error());
  return values ? *values : std::vector<Rgba>(count);
}

float half_to_float(uint16_t h) {
  const uint32_t sign = (h >> 15U) & 1U;
  const uint32_t exponent = (h >> 10U) & 0x1FU;
  const uint32_t mantissa = h & 0x3FFU;
  float value = 0;
  if (exponent == 0) {
    value = std::ldexp(float(mantissa), -24);
  } else {
    value = std::ldexp(float(mantissa | 0x400U), int(exponent) - 25);
  }
  return sign != 0 ? -value : value;
}

// A 32 x 32 hilly map whose steep cells are split both ways.
testing::TerrainFixture steep_map() {
  return testing::make_terrain({.width = 32,
                                .height = 32,
                                .sea_level = 0,
                                .ground = [](uint32_t x, uint32_t z) {
                                  return 60.0 + 40.0 * std::sin(x * 0.9) * std::cos(z * 0.7) + ((x * 7 + z * 3) % 5) * 9;
                                }});
}

struct TerrainHarness {
  testing::TerrainFixture fixture;
  std::optional<TerrainGpu> terrain;

  explicit TerrainHarness(testing::TerrainFixture made) : fixture(std::move(made)) {
    const gpu::Gpu& gpu = headless_gpu();
    const auto layout = TerrainPipeline::bind_group_layout(gpu.device());
    auto built = TerrainGpu::create(gpu.device(), gpu.queue(), layout, fixture.map, fixture.palette);
    EXPECT_TRUE(built) << (built ? "" : built.error());
    if (built) terrain.emplace(std::move(*built));
  }
};

TEST(TerrainText, MeshHeightIsTheCpuSampleAndHeightAtClampsToTheLastColumn) {
  TerrainHarness h(steep_map());
  ASSERT_TRUE(h.terrain);
  // The heights as the card holds them (halves of h / 255).
  const auto texels = testing::read_texels(headless_gpu(), h.terrain->heightmap(), 4);
  ASSERT_TRUE(texels);
  HeightField field = h.terrain->field();
  std::vector<float> drawn(size_t{field.width} * field.height);
  bool any_flipped = false;
  for (size_t k = 0; k < drawn.size(); ++k) {
    uint16_t r = 0;
    std::memcpy(&r, texels->data() + k * 4, 2);
    drawn[k] = half_to_float(r) * 255.0F;
  }
  field.drawn = drawn;
  std::vector<std::array<float, 2>> points;
  for (uint32_t i = 0; i < 60; ++i) {
    const float x = 7.3F + float(i) * 8.1F;
    const float z = 3.9F + float((i * 37) % 60) * 8.3F;
    points.push_back({x, z});
    const size_t cx = size_t(x / 16), cz = size_t(z / 16);
    const size_t w = field.width;
    any_flipped |= split_flipped(drawn[cz * w + cx], drawn[cz * w + cx + 1], drawn[(cz + 1) * w + cx],
                                 drawn[(cz + 1) * w + cx + 1]);
  }
  ASSERT_TRUE(any_flipped) << "the probe points cross flipped cells";
  std::string cases = "const POINTS = array<vec2<f32>, 60>(";
  for (const auto& p : points) cases += "vec2<f32>(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + "),";
  cases += R"();
fn case_value(i: u32) -> vec4<f32> {
  var points = POINTS;
  let last = i32(params.cells.x) - 1;
  return vec4<f32>(mesh_height(points[i]), height_at(vec2<i32>(last + 5, 3)), height_at(vec2<i32>(last, 3)), 0.0);
}
)";
  const auto values = evaluate(*h.terrain, Frame{}, cases, 60);
  for (size_t i = 0; i < points.size(); ++i) {
    // std::to_string keeps six decimals: sample where the shader does.
    const float x = std::stof(std::to_string(points[i][0]));
    const float z = std::stof(std::to_string(points[i][1]));
    EXPECT_NEAR(values[i][0], field.sample(x, z), 1e-3) << "point " << i;
  }
  EXPECT_EQ(values[0][1], values[0][2]) << "past the last column reads the last column";
}

TEST(TerrainText, ShoreDistanceAndTheFarLand) {
  TerrainHarness h(testing::make_terrain({.width = 32, .height = 32, .ground = [](uint32_t, uint32_t) { return 40.0; }}));
  ASSERT_TRUE(h.terrain);
  Frame frame{};
  frame.sky = {0, 0, 100000, 1};  // the ground beyond the map is drawn
  const std::string cases = R"(
fn case_value(i: u32) -> vec4<f32> {
  let size = map_size();
  switch i {
    case 0u: {
      // A skirt vertex on the edge is the heightmap's vertex.
      let v = skirt_vertex(vec2<f32>(size.x, 160.0));
      let n = vertex_normal(vec2<i32>(i32(params.cells.x), 10));
      return vec4<f32>(v.height - height_at(vec2<i32>(i32(params.cells.x), 10)), length(v.normal - n), v.beyond, 0.0);
    }
    case 1u: {
      return vec4<f32>(far_mix(vec2<f32>(-100.0, 100.0), 100.0), far_mix(vec2<f32>(-1600.0, 100.0), 1600.0), 0.0, 0.0);
    }
    case 2u: {
      let m = mirror_point(vec2<f32>(-10.0, 200.0), 10.0);
      return vec4<f32>(m.at, m.flip);
    }
    default: {
      return vec4<f32>(beyond_distance(vec2<f32>(-30.0, -40.0)), beyond_distance(vec2<f32>(10.0, 10.0)), 0.0, 0.0);
    }
  }
}
)";
  const auto v = evaluate(*h.terrain, frame, cases, 4, true);
  EXPECT_NEAR(v[0][0], 0.0F, 1e-4) << "edge vertex height";
  EXPECT_NEAR(v[0][1], 0.0F, 1e-4) << "edge vertex normal";
  EXPECT_FLOAT_EQ(v[1][0], 0.0F);
  EXPECT_FLOAT_EQ(v[1][1], 1.0F);
  EXPECT_NEAR(v[2][0], 10.0F, 0.2F) << "mirrored 10 units inside";
  EXPECT_NEAR(v[2][1], 200.0F, 0.2F);
  EXPECT_EQ(v[2][2], -1.0F);
  EXPECT_EQ(v[2][3], 1.0F);
  EXPECT_FLOAT_EQ(v[3][0], 50.0F);
  EXPECT_FLOAT_EQ(v[3][1], 0.0F);
}

// The art the picture shows, its tile blocks and the unpainted strip.
TEST(TerrainText, ArtSamplingAcrossTilesAndMips) {
  TerrainHarness h(testing::make_terrain({.width = 32, .height = 32, .sea_level = 50, .ground = [](uint32_t x, uint32_t) {
                                            return x < 16 ? 20.0 : 120.0;  // sea west, rock east
                                          }}));
  ASSERT_TRUE(h.terrain);
  const std::string cases = R"(
fn case_value(i: u32) -> vec4<f32> {
  switch i {
    case 0u: {
      // lod 5 reads tile averages level 0; 4.5 mixes levels 4 and 5 half and half.
      let p = vec2<f32>(8.0 * 32.0 + 5.0, 40.0);
      let five = art_sample(p, 5.0, 0.0);
      let mixed = art_sample(p, 4.5, 0.0);
      let expect = 0.5 * (art_bilinear(p, 4u, 0.0) + textureSampleLevel(tile_avg, linear_clamp,
                                                   p / (vec2<f32>(params.tiles) * 32.0), 0.0).rgb);
      let avg = textureSampleLevel(tile_avg, linear_clamp, p / (vec2<f32>(params.tiles) * 32.0), 0.0).rgb;
      return vec4<f32>(length(five - avg), length(mixed - expect), 0.0, 0.0);
    }
    case 1u: {
      // A bilinear read across the border of tiles 7 and 8 (art pixels 255 and 256) uses both slots.
      let across = art_bilinear(vec2<f32>(256.0, 40.5), 0u, 0.0);
      let west = art_block_texel(art_block(vec2<i32>(255, 40), 0, 0u), vec2<i32>(255, 40));
      let east = art_block_texel(art_block(vec2<i32>(256, 40), 0, 0u), vec2<i32>(256, 40));
      let b = art_block(vec2<i32>(255, 40), 1, 0u);
      return vec4<f32>(length(across - 0.5 * (west + east)), f32(any(b.s10 != b.s00)), length(west - east), 0.0);
    }
    case 2u: {
      // The strip one pixel deep north of the picture.
      let s = shown_art(vec2<f32>(100.0, -1.0), vec2<f32>(100.0, 20.0), 0.0);
      return vec4<f32>(s.keep, s.flip.y, s.px.y, 0.0);
    }
    default: {
      return vec4<f32>(0.0);
    }
  }
}
)";
  Frame frame{};
  frame.sky = {0, 0, 100000, 1};
  const auto v = evaluate(*h.terrain, frame, cases, 3);
  EXPECT_LT(v[0][0], 1e-5) << "lod 5 is the tile averages";
  EXPECT_LT(v[0][1], 1e-4) << "lod 4.5 is half of each level";
  EXPECT_LT(v[1][0], 1e-4) << "the border texel pair mixes the two tiles' art";
  EXPECT_EQ(v[1][1], 1.0F);
  EXPECT_GT(v[1][2], 0.01F) << "the sea and the rock tiles differ";
  const double k = [] {
    const double t = 1.0 / 8.0;
    return t * t * (3 - 2 * t);
  }();
  EXPECT_NEAR(v[2][0], 1.0 - 0.5 * k, 1e-5) << "keep = mix(1, 0.5, smoothstep(0, 8, 1))";
  EXPECT_EQ(v[2][1], -1.0F);
  EXPECT_EQ(v[2][2], 1.0F);
}

TEST(TerrainText, ShoreDistanceDecodesTheBakedBytes) {
  // The bytes as baked: every texel the same, so the spline reads that byte.
  for (const auto& [byte, expected] : {std::pair{128, 0.0F}, std::pair{255, 31.75F}}) {
    testing::TerrainFixture fixture = testing::make_terrain({.width = 8, .height = 8});
    TerrainHarness h(std::move(fixture));
    ASSERT_TRUE(h.terrain);
    std::vector<uint8_t> texels(8 * 8 * 2);
    for (size_t k = 0; k < 64; ++k) {
      texels[k * 2] = 255;
      texels[k * 2 + 1] = uint8_t(byte);
    }
    const gpu::Gpu& gpu = headless_gpu();
    WGPUTexelCopyTextureInfo destination{};
    destination.texture = h.terrain->occlusion().get();
    destination.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferLayout layout{};
    layout.bytesPerRow = 16;
    layout.rowsPerImage = 8;
    const WGPUExtent3D size{8, 8, 1};
    wgpuQueueWriteTexture(gpu.queue().get(), &destination, texels.data(), texels.size(), &layout, &size);
    const auto v = evaluate(*h.terrain, Frame{},
                            "fn case_value(i: u32) -> vec4<f32> { return vec4<f32>(shore_distance_at(vec2<f32>(37.0, "
                            "51.0)), shore_distance(vec2<f32>(60.0, 20.0)), 0.0, 0.0); }",
                            1);
    EXPECT_NEAR(v[0][0], expected, 1e-3) << "byte " << byte;
    EXPECT_NEAR(v[0][1], expected, 1e-3) << "byte " << byte;
  }
}

TEST(TerrainCull, CountsFollowTheLastCullOfTheMap) {
  // 64 x 64 cells wholly under a sea at 50: two chunks each way, none above the sea.
  TerrainHarness h(testing::make_terrain(
      {.width = 64, .height = 64, .sea_level = 50, .ground = [](uint32_t, uint32_t) { return 10.0; }}));
  ASSERT_TRUE(h.terrain);
  const gpu::Queue& queue = headless_gpu().queue();
  EXPECT_EQ(h.terrain->scene_count(), 0U) << "nothing drawn before the first cull";
  h.terrain->cull(queue, 0, 0, 512, 512);
  EXPECT_EQ(h.terrain->scene_count(), 2U);
  h.terrain->cull_reflection(queue, 0, 0, 1024, 1024);
  EXPECT_EQ(h.terrain->reflection_count(), 0U) << "an all-sea map reflects nothing";
  h.terrain->cull(queue, 5000, 5000, 6000, 6000);
  EXPECT_EQ(h.terrain->scene_count(), 0U) << "a rectangle off the map draws nothing";
}

TEST(TerrainCull, TheMirrorPassCullsTheMirroredSlabOnlyWhenItRuns) {
  // 64 x 64 cells of land at 80 over a sea at 40.
  TerrainHarness h(testing::make_terrain(
      {.width = 64, .height = 64, .sea_level = 40, .ground = [](uint32_t, uint32_t) { return 80.0; }}));
  ASSERT_TRUE(h.terrain);
  const gpu::Gpu& gpu = headless_gpu();
  const auto frame_layout = make_frame_layout(gpu.device(), false);
  auto reflections = reflection::Reflections::create(gpu.device(), frame_layout, false);
  camera::Camera camera = camera::Camera::first({640, 480});
  camera.target = {512, 0, 512};
  camera.pitch = 0.8F;
  reflection::MirrorInputs in;
  in.setting = zarn_config::Reflections::Half;
  in.width = 640;
  in.height = 480;
  in.water_surface = true;
  in.terrain_loaded = true;
  in.sea_level = 40;
  in.view_bounds = {300, 300, 700, 700};
  in.map_size = {1024, 1024};

  // No water in view: no pass, nothing culled for it.
  EXPECT_FALSE(prepare_reflections(reflections, gpu.device(), gpu.queue(), camera, in, &*h.terrain).run);
  EXPECT_EQ(h.terrain->reflection_count(), 0U);

  in.water_chunks_in_view = 1;
  const auto decision = prepare_reflections(reflections, gpu.device(), gpu.queue(), camera, in, &*h.terrain);
  ASSERT_TRUE(decision.run);
  const uint32_t culled = h.terrain->reflection_count();
  EXPECT_GT(culled, 0U);
  // The same as culling the decision's slab by hand.
  const camera::GroundRect& r = decision.mirror_bounds;
  h.terrain->cull_reflection(gpu.queue(), r.min_x, r.min_z, r.max_x, r.max_z);
  EXPECT_EQ(h.terrain->reflection_count(), culled);
}

// ---- Waves and foam ----

TEST(WaterText, BandLimitsWhitecapsAndFoamThresholds) {
  TerrainHarness h(testing::make_terrain({.width = 8, .height = 8}));
  ASSERT_TRUE(h.terrain);
  const std::string cases = R"(
fn pixel(step: f32) -> FoamPixel {
  var px: FoamPixel;
  px.dx = vec2<f32>(step, 0.0);
  px.dy = vec2<f32>(0.0, step);
  px.band = step;
  px.above = 1.0;
  return px;
}
fn case_value(i: u32) -> vec4<f32> {
  let xz = vec2<f32>(123.4, 56.7);
  switch i {
    case 0u: {
      // A chop of wavelength 19 at a footprint of 7 (under 3 pixels a wavelength): all to lost_var.
      var w: Waves;
      w.slope = vec2<f32>(0.0);
      w.lost_var = 0.0;
      w.crest = 0.0;
      add_chop(&w, xz, 3.0, 7.0, 19.0, 0.085, vec2<f32>(0.966, 0.259), vec2<f32>(0.21, 0.09), 0.0);
      return vec4<f32>(length(w.slope), w.lost_var, w.crest, 0.0);
    }
    case 1u: {
      var most = 0.0;
      for (var k = 0u; k < 16u; k = k + 1u) {
        let p = xz + vec2<f32>(f32(k) * 3.7, f32(k) * 5.1);
        most = max(most, turning_whitecaps(p, f32(k), pixel(0.5), vec2<f32>(0.34, 0.0), 0.15, 1.3));
      }
      return vec4<f32>(most, 0.0, 0.0, 0.0);
    }
    default: {
      let n = foam_noise(xz, 2.0, 0.5);
      let high = foam_cover(n, 40.0, pixel(0.5));
      let low = foam_cover(n, -40.0, pixel(0.5));
      return vec4<f32>(high.x, low.x, n.lost, 0.0);
    }
  }
}
)";
  const auto v = evaluate(*h.terrain, Frame{}, cases, 3);
  EXPECT_EQ(v[0][0], 0.0F);
  EXPECT_NEAR(v[0][1], 0.52 * 0.085 * 0.085, 1e-7);
  EXPECT_EQ(v[0][2], 0.0F);
  EXPECT_EQ(v[1][0], 0.0F) << "no whitecaps below wind 0.35";
  EXPECT_EQ(v[2][0], 0.0F);
  EXPECT_EQ(v[2][1], 1.0F);
}

TEST(WaterText, CausticsLavaAndRainRings) {
  TerrainHarness h(testing::make_terrain({.width = 8, .height = 8}));
  ASSERT_TRUE(h.terrain);
  const std::string cases = R"(
fn case_value(i: u32) -> vec4<f32> {
  switch i {
    case 0u: {
      // Caustics at a footprint of 1.5 and more: none; over a bed: the mean and the mean size.
      var most = 0.0;
      var sum = 0.0;
      var size = 0.0;
      for (var k = 0u; k < 1024u; k = k + 1u) {
        let p = vec2<f32>(f32(k % 32u), f32(k / 32u)) * 7.3 + vec2<f32>(11.0, 5.0);
        most = max(most, abs(caustics(p, 3.0, 1.5, 5.0)) + abs(caustics(p, 3.0, 4.0, 5.0)));
        let c = caustics(p, 3.0 + f32(k % 7u), 0.1, 5.0);
        sum = sum + c;
        size = size + abs(c);
      }
      return vec4<f32>(most, sum / 1024.0, size / 1024.0, 0.0);
    }
    case 1u: {
      // Rain rings: none at rain 0, some at rain 1.
      var none = 0.0;
      var some = 0.0;
      for (var k = 0u; k < 256u; k = k + 1u) {
        let p = vec2<f32>(f32(k % 16u), f32(k / 16u)) * 1.3;
        none = max(none, length(rain_ripples(p, 2.5, 0.0, 0.05)));
        some = max(some, length(rain_ripples(p, 2.5, 1.0, 0.05)));
      }
      return vec4<f32>(none, some, rain_roughness(0.0, 1.0), rain_roughness(1.0, 1.0));
    }
    case 2u: {
      // Lava 2 units from its bank: the mean crust.
      var crust = 0.0;
      for (var k = 0u; k < 256u; k = k + 1u) {
        let p = vec2<f32>(f32(k % 16u), f32(k / 16u)) * 9.1;
        crust = crust + lava_surface(p, 4.0, 0.5, 2.0).crust;
      }
      return vec4<f32>(crust / 256.0, 0.0, 0.0, 0.0);
    }
    default: {
      // Without a painted beach the melt is the wetness alone.
      let a = vec2<f32>(100.0, 40.0);
      return vec4<f32>(lava_melt(a, 1.0, 0.5), lava_melt(a, 3.0, 0.5), lava_melt(a, -1.0, 0.5), 0.0);
    }
  }
}
)";
  const auto v = evaluate(*h.terrain, Frame{}, cases, 4);
  EXPECT_EQ(v[0][0], 0.0F) << "caustics at a footprint of 1.5";
  EXPECT_GT(v[0][2], 0.01F);
  EXPECT_LT(std::abs(v[0][1]), 0.35F * v[0][2]) << "the caustics average to about zero";
  EXPECT_EQ(v[1][0], 0.0F);
  EXPECT_GT(v[1][1], 0.0F);
  EXPECT_EQ(v[1][2], 0.0F);
  EXPECT_NEAR(v[1][3], 0.02F, 1e-6F);
  EXPECT_GT(v[2][0], 0.5F) << "mostly crust";
  EXPECT_NEAR(v[3][0], 0.5F, 1e-6F);
  EXPECT_EQ(v[3][1], 1.0F);
  EXPECT_EQ(v[3][2], 0.0F);
}

// ---- Frames ----

float srgb_to_linear(uint8_t v) {
  const double c = v / 255.0;
  return float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

TEST(TerrainDraw, ClassicFrameOfAFlatMapIsItsArt) {
  const auto fixture = testing::make_terrain(
      {.width = 64, .height = 64, .ground = [](uint32_t, uint32_t) { return 60.0; }, .textured = false});
  auto scene = testing::TerrainScene::make(headless_gpu(), fixture);
  ASSERT_TRUE(scene) << scene.error();
  const auto camera = testing::classic_camera(64, 64, {512, 60, 512}, 0.25F);
  (*scene)->set_frame(testing::terrain_frame(camera));
  const auto pixels = (*scene)->render(64, 64, camera.scene_bounds(false, std::nullopt, 255, 0));
  ASSERT_TRUE(pixels) << pixels.error();
  EXPECT_GT((*scene)->terrain().scene_count(), 0U);
  const auto rgb = fixture.palette.colours[testing::plain_index(testing::TileKind::Grass)];
  for (const auto& p : *pixels) {
    for (size_t c = 0; c < 3; ++c) ASSERT_NEAR(p[c], srgb_to_linear(rgb[c]), 2e-3);
    ASSERT_EQ(p[3], 1.0F);
  }
}

TEST(TerrainDraw, InSpaceAVoidCellIsClippedWhileItsNeighbourDraws) {
  const auto fixture = testing::make_terrain({.width = 32,
                                              .height = 32,
                                              .ground = [](uint32_t, uint32_t) { return 60.0; },
                                              .void_cell = [](uint32_t x, uint32_t) { return x < 16; },
                                              .textured = false});
  auto scene = testing::TerrainScene::make(headless_gpu(), fixture);
  ASSERT_TRUE(scene) << scene.error();
  (*scene)->terrain().set_space(true);
  (*scene)->terrain().redraw(headless_gpu().queue());
  const auto camera = testing::classic_camera(64, 64, {256, 60, 256}, 0.125F);
  Frame frame = testing::terrain_frame(camera);
  frame.liquid = {0.0F, 1.0F, 0.0F, 0.0F};
  (*scene)->set_frame(frame);
  const auto pixels = (*scene)->render(64, 64, camera.scene_bounds(false, std::nullopt, 255, 0));
  ASSERT_TRUE(pixels) << pixels.error();
  const auto at = [&](float x, float z) {
    const auto screen = camera.to_screen({x, 60.0F, z});
    EXPECT_TRUE(screen);
    return (*pixels)[size_t(screen->y) * 64 + size_t(screen->x)];
  };
  EXPECT_EQ(at(100, 256)[3], 0.0F) << "the void's cells show the sky";
  EXPECT_EQ(at(400, 256)[3], 1.0F) << "ground next to it draws";
}

}  // namespace
}  // namespace zarn_render::terrain
