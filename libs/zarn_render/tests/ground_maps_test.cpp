// The ground maps on the software device: the detail texture, the relief-shadow compute pass against
// a reference march on the CPU, and the contact occlusion map's multiplied footprints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/occlusion_gpu.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/terrain_detail_gpu.hpp"
#include "zarn_render/terrain_shadow_gpu.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/heightmap.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render {
namespace {

using testing::headless_gpu;

// Runs `make` under a validation scope and fails the test with the GPU layer's message.
template <typename Make>
auto validated(Make make) {
  const gpu::Gpu& gpu = headless_gpu();
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  auto made = make();
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) {
    ADD_FAILURE() << error->description;
  }
  return made;
}

using testing::HeightmapTexture;

HeightmapTexture make_heightmap(uint32_t width, uint32_t height, const std::function<float(uint32_t, uint32_t)>& ground) {
  std::vector<float> heights;
  for (uint32_t z = 0; z < height; ++z) {
    for (uint32_t x = 0; x < width; ++x) heights.push_back(ground(x, z));
  }
  return testing::make_heightmap(headless_gpu(), width, height, heights);
}

// The march of the relief shadow on the CPU, over the stored heights with bilinear filtering.
struct ReferenceMarch {
  const std::vector<float>& heights;
  uint32_t width;
  uint32_t height;

  float at(float x, float z) const {
    const float u = std::clamp(x / 16.0F, 0.0F, float(width - 1));
    const float v = std::clamp(z / 16.0F, 0.0F, float(height - 1));
    const auto x0 = uint32_t(u);
    const auto z0 = uint32_t(v);
    const uint32_t x1 = std::min(x0 + 1, width - 1);
    const uint32_t z1 = std::min(z0 + 1, height - 1);
    const float fx = u - float(x0);
    const float fz = v - float(z0);
    const auto h = [&](uint32_t i, uint32_t j) { return heights[j * width + i]; };
    return std::lerp(std::lerp(h(x0, z0), h(x1, z0), fx), std::lerp(h(x0, z1), h(x1, z1), fx), fz);
  }

  float clearance(const terrain_shadow::Params& p, uint32_t tx, uint32_t tz) const {
    const float x = (float(tx) + 0.5F) * p.texel;
    const float z = (float(tz) + 0.5F) * p.texel;
    const float ground = at(x, z);
    float clear = 0.0F;
    float s = p.texel * 0.5F;
    for (int i = 0; i < 200; ++i) {
      const float rise = s * p.tan_elevation;
      if (ground + rise >= p.max_height) break;
      const float qx = x + p.dir[0] * s;
      const float qz = z + p.dir[1] * s;
      if (qx < 0 || qz < 0 || qx > float(width) * 16 || qz > float(height) * 16) break;
      clear = std::max(clear, at(qx, qz) - ground - rise);
      s += std::max(p.texel * 0.5F, s * 0.045F);
    }
    return clear;
  }
};

constexpr uint32_t kCells = 32;
constexpr float kRidgeTop = 120.0F;

float ridge(uint32_t x, uint32_t z) {
  const float across = (float(x) - 18.0F) / 3.0F;
  return 10.0F + kRidgeTop * std::exp(-across * across) * (0.6F + 0.4F * std::sin(float(z) * 0.3F));
}

std::vector<uint8_t> fill_ground_map(terrain_shadow::TerrainShadow& shadow, const HeightmapTexture& heights,
                                     terrain_shadow::Light light, float max_height) {
  const gpu::Gpu& gpu = headless_gpu();
  shadow.set_map(gpu.device(), heights.texture.view(), kCells, kCells, max_height);
  std::vector<uint8_t> sea(kCells * kCells, 255);
  shadow.set_sea_near(gpu.device(), gpu.queue(), kCells, kCells, sea);
  const auto encoder = testing::make_encoder(gpu, "ground map");
  EXPECT_TRUE(shadow.update(gpu.queue(), encoder, light, true));
  testing::submit(gpu, encoder);
  auto texels = testing::read_texels(gpu, shadow.ground_map().texture(), 4);
  EXPECT_TRUE(texels) << texels.error();
  return texels ? *texels : std::vector<uint8_t>();
}

TEST(GroundMaps, ShadersAndPipelinesValidate) {
  const gpu::Gpu& gpu = headless_gpu();
  for (const char* name : {"terrain_shadow.wgsl", "occlusion.wgsl"}) {
    const auto text = shaders::builtin(name);
    ASSERT_TRUE(text) << name;
    const auto module = testing::compile_wgsl(gpu, name, *text);
    EXPECT_TRUE(module) << name << ": " << module.error();
  }
  validated([&] { return terrain_shadow::TerrainShadow(gpu.device()); });
  validated([&] { return occlusion::OcclusionMap(gpu.device()); });
  zarn_base::testing::LogCapture log;
  validated([&] { return terrain_detail::TerrainDetail(gpu.device(), gpu.queue()); });
  EXPECT_TRUE(log.texts("zarn_render::terrain_detail", spdlog::level::warn).empty()) << "the built-in set is whole";
  EXPECT_TRUE(log.contains("zarn_render::terrain_detail", spdlog::level::info, "world \"\": land key 0.0500"));
}

TEST(GroundMaps, BrokenDetailPicturesGiveFlatLayers) {
  const gpu::Gpu& gpu = headless_gpu();
  zarn_base::testing::LogCapture log;
  const std::vector<uint8_t> junk = {1, 2, 3};
  const std::span<const uint8_t> pictures[] = {junk};
  validated([&] { return terrain_detail::TerrainDetail(gpu.device(), gpu.queue(), pictures); });
  EXPECT_EQ(log.texts("zarn_render::terrain_detail", spdlog::level::warn).size(), terrain_detail::kMaterials);
}

TEST(TerrainShadowPass, MatchesTheReferenceMarchOnARidge) {
  const gpu::Gpu& gpu = headless_gpu();
  const HeightmapTexture heights = make_heightmap(kCells, kCells, ridge);
  terrain_shadow::TerrainShadow shadow = validated([&] { return terrain_shadow::TerrainShadow(gpu.device()); });
  const terrain_shadow::Light light = {1.0F, 0.35F, 0.25F};  // low, from the east
  const auto texels = validated([&] { return fill_ground_map(shadow, heights, light, kRidgeTop + 10.0F); });
  const auto& size = shadow.plan().map();
  ASSERT_EQ(size.size, (std::array<uint32_t, 2>{64, 64}));
  ASSERT_EQ(texels.size(), 64U * 64U * 4U);

  terrain_shadow::ShadowPlan plan;
  plan.set_map(kCells, kCells, kRidgeTop + 10.0F);
  const terrain_shadow::Params params = plan.update(light, true)->params;
  const ReferenceMarch reference{heights.stored, kCells, kCells};
  int shadowed = 0;
  for (uint32_t z = 0; z < 64; ++z) {
    for (uint32_t x = 0; x < 64; ++x) {
      const uint8_t* t = &texels[(z * 64 + x) * 4];
      const float ground = reference.at((float(x) + 0.5F) * 8.0F, (float(z) + 0.5F) * 8.0F);
      const float clear = reference.clearance(params, x, z);
      ASSERT_NEAR(t[0], ground, 1.5F) << "height at texel " << x << ", " << z;
      // Filtering on the card weighs neighbours to 1/256: a clearance within two units.
      ASSERT_NEAR(t[1], std::min(clear, 255.0F), 2.5F) << "clearance at texel " << x << ", " << z;
      ASSERT_EQ(t[2], 0) << "no ore";
      ASSERT_EQ(t[3], 255) << "all sea near";
      if (clear > 20.0F) ++shadowed;
    }
  }
  EXPECT_GT(shadowed, 200) << "the ridge casts a long shadow west";
}

TEST(TerrainShadowPass, FlatGroundAndAnOverheadLightClearAtOnce) {
  const gpu::Gpu& gpu = headless_gpu();
  terrain_shadow::TerrainShadow shadow(gpu.device());
  struct Case {
    const char* what;
    std::function<float(uint32_t, uint32_t)> ground;
    terrain_shadow::Light light;
  };
  const Case cases[] = {
      {"flat ground", [](uint32_t, uint32_t) { return 40.0F; }, {1.0F, 0.1F, 0.0F}},
      {"overhead light", ridge, {0.0F, 1.0F, 0.0F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HeightmapTexture heights = make_heightmap(kCells, kCells, c.ground);
    const auto texels = fill_ground_map(shadow, heights, c.light, kRidgeTop + 10.0F);
    ASSERT_FALSE(texels.empty());
    for (std::size_t i = 1; i < texels.size(); i += 4) ASSERT_EQ(texels[i], 0) << "texel " << i / 4;
  }
}

// ---- Contact occlusion ----

std::vector<uint8_t> draw_occluders(occlusion::OcclusionMap& map, std::vector<occlusion::Occluder> occluders,
                                    const occlusion::Region& region) {
  const gpu::Gpu& gpu = headless_gpu();
  map.prepare(gpu.device(), gpu.queue(), region, occluders);
  const auto encoder = testing::make_encoder(gpu, "contact occlusion");
  map.draw(encoder);
  testing::submit(gpu, encoder);
  auto texels = testing::read_texels(gpu, map.map().texture(), 1);
  EXPECT_TRUE(texels) << texels.error();
  return texels ? *texels : std::vector<uint8_t>();
}

TEST(OcclusionMapPass, OverlappingOccludersMultiply) {
  const gpu::Gpu& gpu = headless_gpu();
  occlusion::OcclusionMap map = validated([&] { return occlusion::OcclusionMap(gpu.device()); });
  const occlusion::Region region{0.0F, 0.0F, 512.0F};  // half a unit per texel
  const occlusion::Occluder box{{256, 256}, {1, 0}, {20, 20}, {4, 0.5F}, {}};
  occlusion::Occluder shifted = box;
  shifted.centre = {280, 256};
  const auto texels = validated([&] { return draw_occluders(map, {box, shifted}, region); });
  ASSERT_EQ(texels.size(), std::size_t{1024} * 1024);
  const auto at = [&](float x, float z) { return int(texels[std::size_t(z * 2) * 1024 + std::size_t(x * 2)]); };
  // Each rounded box leaves 1 - 0.5 well inside it; where both lie, 0.25.
  EXPECT_NEAR(at(240, 256), 128, 2) << "inside the first only";
  EXPECT_NEAR(at(268, 256), 64, 2) << "inside both";
  EXPECT_EQ(at(100, 100), 255) << "open ground";
  EXPECT_EQ(at(256, 256 + 20 + 1.6F * 4 + 1), 255) << "past the falloff";
  EXPECT_EQ(draw_occluders(map, {}, region), std::vector<uint8_t>(std::size_t{1024} * 1024, 255)) << "cleared to 1";
}

TEST(OcclusionMapPass, MasksDrawTheirFootprint) {
  const gpu::Gpu& gpu = headless_gpu();
  occlusion::OcclusionMap map(gpu.device());
  // A hollow square of walls 20 units a side, 12 high, standing at (200, 0, 300).
  std::vector<std::vector<occlusion::Point>> walls;
  const std::array<std::array<float, 2>, 4> corners = {{{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto a = corners[i];
    const auto b = corners[(i + 1) % 4];
    walls.push_back({{a[0], 0, a[1]}, {b[0], 0, b[1]}, {b[0], 12, b[1]}, {a[0], 12, a[1]}});
  }
  const std::vector<occlusion::Footprint> footprints(3, occlusion::Footprint::of(walls, {}));
  validated([&] {
    map.upload_masks(gpu.queue(), footprints);
    return 0;
  });
  ASSERT_EQ(map.slots().size(), 3U);
  glm::mat4 transform(1.0F);
  transform[3] = glm::vec4(200.0F, 0.0F, 300.0F, 1.0F);
  const auto placed = footprints[2].occluder(transform, nullptr, map.slots()[2], 1.0F);
  ASSERT_TRUE(placed);
  const auto texels = validated([&] { return draw_occluders(map, {*placed}, {0.0F, 0.0F, 512.0F}); });
  const auto at = [&](float x, float z) { return int(texels[std::size_t(z * 2) * 1024 + std::size_t(x * 2)]); };
  EXPECT_LE(at(200, 300), 1) << "the enclosed middle is fully occluded";
  EXPECT_GE(at(200 + 17, 300 + 17), 240) << "the square's corner is open";
  EXPECT_EQ(at(100, 100), 255);
}

}  // namespace
}  // namespace zarn_render
