// Beams, rings, shields, heat haze and strategic icons: instance records and buffer growth, the
// modules and pipelines on the software device, and small frames read back against the shapes'
// formulas computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <limits>
#include <string>
#include <vector>

#include "zarn_render/beams.hpp"
#include "zarn_render/heat.hpp"
#include "zarn_render/icons.hpp"
#include "zarn_render/instance_buffer.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/rings.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/shields.hpp"
#include "zarn_render/testing/effects_fixture.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/world_text.hpp"

namespace zarn_render {
namespace {

constexpr uint32_t kSide = 64;
constexpr WGPUTextureFormat kFormat = WGPUTextureFormat_RGBA8Unorm;

float channel(const std::vector<uint8_t>& texels, uint32_t x, uint32_t y, uint32_t c) {
  return static_cast<float>(texels[(size_t{y} * kSide + x) * 4 + c]) / 255.0F;
}

// Looking straight down from 100 units up: one world unit a pixel, x to the right, z down the picture.
glm::mat4 top_down() {
  return glm::orthoRH_ZO(-32.0F, 32.0F, -32.0F, 32.0F, 1.0F, 200.0F) *
         glm::lookAtRH(glm::vec3(0, 100, 0), glm::vec3(0, 0, 0), glm::vec3(0, 0, -1));
}

// Looking along -z from 100 units away: one world unit a pixel, x to the right, y up.
glm::mat4 front_on() {
  return glm::orthoRH_ZO(-32.0F, 32.0F, -32.0F, 32.0F, 1.0F, 2000.0F) *
         glm::lookAtRH(glm::vec3(0, 0, 100), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
}

TEST(EffectInstances, BuffersGrowToThePowerOfTwoAtOrAboveTheCount) {
  struct Case {
    uint64_t room, count, grown;
  };
  for (const Case& c : {Case{64, 0, 64}, Case{64, 64, 64}, Case{64, 65, 128}, Case{16, 17, 32}, Case{1024, 3000, 4096},
                        Case{512, 3, 512}}) {
    EXPECT_EQ(effects::grown_room(c.room, c.count), c.grown) << c.room << " " << c.count;
  }
  // 17 shields: the buffer is replaced by one of 32 records, which a smaller frame keeps.
  const gpu::Gpu& gpu = testing::headless_gpu();
  const auto layout = make_frame_layout(gpu.device(), false);
  shields::ShieldRenderer shields(gpu.device(), layout, kFormat, 1);
  EXPECT_EQ(shields.room(), shields::kShieldFirstRoom);
  shields.prepare(gpu.device(), gpu.queue(), std::vector<shields::ShieldInstance>(17));
  EXPECT_EQ(shields.room(), 32U);
  shields.prepare(gpu.device(), gpu.queue(), std::vector<shields::ShieldInstance>(3));
  EXPECT_EQ(shields.room(), 32U);
  EXPECT_EQ(shields.count(), 3U);
}

// Every module and pipeline at 1 and 4 samples, with the ray-tracing text on and off.
TEST(EffectPipelines, BuildOnTheSoftwareDevice) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  for (const bool traced : {false, true}) {
    util::RAY_TRACED = traced;
    const auto layout = make_frame_layout(gpu.device(), traced);
    for (const uint32_t samples : {1U, 4U}) {
      SCOPED_TRACE(std::string(traced ? "traced" : "untraced") + ", samples " + std::to_string(samples));
      wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
      const beams::BeamRenderer beams(gpu.device(), layout, WGPUTextureFormat_RGBA16Float, samples);
      const rings::RingRenderer rings(gpu.device(), layout, WGPUTextureFormat_RGBA16Float, samples);
      const shields::ShieldRenderer shields(gpu.device(), layout, WGPUTextureFormat_RGBA16Float, samples);
      const heat::HeatRenderer heat(gpu.device(), layout, WGPUTextureFormat_RGBA16Float, samples);
      const world_text::WorldTextRenderer text(gpu.device(), gpu.queue(), layout, WGPUTextureFormat_RGBA16Float,
                                               samples);
      const auto error = gpu::pop_error_scope(gpu.instance(), gpu.device());
      EXPECT_FALSE(error.has_value()) << (error ? error->description : "");
    }
  }
  util::RAY_TRACED = false;
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  const icons::IconRenderer icons(gpu.device(), WGPUTextureFormat_BGRA8Unorm);
  const auto error = gpu::pop_error_scope(gpu.instance(), gpu.device());
  EXPECT_FALSE(error.has_value()) << (error ? error->description : "");
}

// A ring of line 2 and edge 4 round the origin, seen from above over white: rows across its line at
// its southernmost vertex against the line's and the edge's profiles.
TEST(Rings, LineAndEdgeHaveTheirPixelProfiles) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  testing::EffectScene scene(gpu, kSide, kSide, kFormat);
  scene.set_frame(testing::effect_frame(top_down(), glm::vec4(0, 100, 0, 0), kSide, kSide));
  rings::RingRenderer rings(gpu.device(), scene.frame_layout(), kFormat, 1);
  const constexpr float kRadius = 20.0F;
  const std::vector<rings::RingInstance> ring = {
      {{0.0F, 0.0F, 0.0F, kRadius}, {1.0F, 0.0F, 0.0F, 1.0F}, {-100.0F, 2.0F, 4.0F, 0.0F}}};
  rings.prepare(gpu.device(), gpu.queue(), ring);
  scene.pass([&](const gpu::RenderPass& pass) { rings.draw(pass); }, WGPUColor{1, 1, 1, 1});
  const auto texels = scene.colour();
  // Column 32 covers world x 0 to 1; its centre lies on the side from 86.25 to 90 degrees.
  const double a = 86.25 * M_PI / 180.0;
  const double x1 = kRadius * std::cos(a);
  const double z1 = kRadius * std::sin(a);
  const double z_line = kRadius + (z1 - kRadius) * (0.5 / x1);
  for (uint32_t row = 46; row < 59; ++row) {
    const double d = std::abs(row + 0.5 - 32.0 - z_line);
    const double core = std::clamp(1.5 - d, 0.0, 1.0);
    const double edge = std::clamp(2.5 - d, 0.0, 1.0) * 0.4;
    double alpha = core + edge * (1.0 - core);
    if (alpha < 0.02) alpha = 0.0;
    SCOPED_TRACE("row " + std::to_string(row) + " at " + std::to_string(d) + " pixels");
    // Over white: green is what the ring leaves of the background, red adds its line.
    EXPECT_NEAR(channel(texels, 32, row, 1), 1.0 - alpha, 0.02);
    EXPECT_NEAR(channel(texels, 32, row, 0) - channel(texels, 32, row, 1), alpha > 0 ? core : 0.0, 0.02);
  }
}

TEST(Beams, PointingAtTheEyeTheRibbonLiesAlongX) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  testing::EffectScene scene(gpu, kSide, kSide, kFormat);
  // Seen from above, the eye far along +z on the beam's own line.
  scene.set_frame(testing::effect_frame(top_down(), glm::vec4(0, 0, 1000, 1), kSide, kSide));
  beams::BeamRenderer beams(gpu.device(), scene.frame_layout(), kFormat, 1);
  const std::vector<beams::BeamInstance> beam = {
      {{0, 0, -10, 8.0F}, {0, 0, 10, 0.3F}, {0.0F, 1.0F, 0.0F, 1.0F}, {0.0F, 0.0F, 1.0F, 0.0F}}};
  beams.prepare(gpu.device(), gpu.queue(), beam);
  scene.pass([&](const gpu::RenderPass& pass) { beams.draw(pass); }, WGPUColor{0, 0, 0, 1});
  const auto texels = scene.colour();
  // 8 units wide across x, 20 long down the picture.
  uint32_t lit = 0;
  for (uint32_t x = 0; x < kSide; ++x) lit += channel(texels, x, 32, 1) > 0.0F ? 1 : 0;
  EXPECT_GE(lit, 6U);
  EXPECT_LE(lit, 8U);
  EXPECT_GT(channel(texels, 32, 32, 1), 0.9F);
  EXPECT_GT(channel(texels, 32, 24, 1), 0.9F);
  EXPECT_EQ(channel(texels, 32, 10, 1), 0.0F);
  EXPECT_EQ(channel(texels, 40, 32, 1), 0.0F);
}

TEST(Shields, OnlyHitsYoungerThanNineTenthsOfASecondRipple) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  testing::EffectScene scene(gpu, kSide, kSide, kFormat);
  scene.set_frame(testing::effect_frame(top_down(), glm::vec4(0, 100, 0, 0), kSide, kSide));
  shields::ShieldRenderer shields(gpu.device(), scene.frame_layout(), kFormat, 1);
  const auto render = [&](float hit_age) {
    shields::ShieldInstance shield{};
    shield.centre = {0, 0, 0, 24};
    shield.shape = {18, 0, 1, 0};
    shield.color = {0.2F, 0.5F, 1.0F, 0.6F};
    for (auto& hit : shield.hits) hit = {1, 0, 0, -1};
    shield.hits[2] = {0, 1, 0, hit_age};
    shields.prepare(gpu.device(), gpu.queue(), std::vector<shields::ShieldInstance>{shield});
    scene.pass([&](const gpu::RenderPass& pass) { shields.draw(pass); }, WGPUColor{0, 0, 0, 1});
    return scene.colour();
  };
  const auto calm = render(-1.0F);
  EXPECT_GT(channel(calm, 32, 32, 2), 0.0F);
  EXPECT_EQ(render(0.95F), calm);
  EXPECT_EQ(render(0.9F), calm);
  EXPECT_NE(render(0.3F), calm);
}

TEST(Heat, ColumnsAreChosenByRadiusTimesStrength) {
  std::vector<heat::HeatSource> sources;
  for (int i = 0; i < 600; ++i) {
    // Radius x strength runs 1 .. 600, shuffled by the stride.
    const int weight = (i * 7) % 600 + 1;
    sources.push_back({{float(i), 0, 0}, float(weight), 1.0F});
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  sources.push_back({{nan, 0, 0}, 1000, 1});
  sources.push_back({{0, 0, inf}, 1000, 1});
  sources.push_back({{0, 0, 0}, 0, 1000});
  sources.push_back({{0, 0, 0}, 1000, 0});
  sources.push_back({{0, 0, 0}, inf, 1});
  sources.push_back({{0, 0, 0}, 1000, nan});
  sources.push_back({{0, 0, 0}, -5, -5});
  const auto columns = heat::heat_columns(sources);
  ASSERT_EQ(columns.size(), heat::kMostColumns);
  std::vector<float> weights;
  for (const auto& c : columns) weights.push_back(c.pos_radius[3] * c.params[0]);
  std::ranges::sort(weights);
  EXPECT_EQ(weights.front(), 89.0F);
  EXPECT_EQ(weights.back(), 600.0F);
  // Few sources are all kept, the broken ones dropped.
  const std::vector<heat::HeatSource> few = {{{1, 2, 3}, 4, 5}, {{nan, 0, 0}, 1, 1}, {{0, 0, 0}, 0, 1}};
  const auto kept = heat::heat_columns(few);
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_EQ(kept[0].pos_radius, (Vec4{1, 2, 3, 4}));
  EXPECT_EQ(kept[0].params, (Vec4{5, 0, 0, 0}));
}

// A column seen from the front, one radius over its source, written only into the alpha channel at
// the strength its distance from the eye leaves.
TEST(Heat, WritesOnlyAlphaAndFadesBeyond900Units) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  testing::EffectScene scene(gpu, kSide, kSide, kFormat);
  heat::HeatRenderer heat(gpu.device(), scene.frame_layout(), kFormat, 1);
  const std::vector<heat::HeatSource> source = {{{0.0F, -10.0F, 0.0F}, 10.0F, 0.5F}};
  heat.prepare(gpu.device(), gpu.queue(), source);
  struct Case {
    float distance, alpha;
  };
  for (const Case& c : {Case{450, 0.5F}, Case{900, 0.5F}, Case{1800, 0.25F}}) {
    SCOPED_TRACE(c.distance);
    Frame frame = testing::effect_frame(front_on(), glm::vec4(0, -10, c.distance, 1), kSide, kSide);
    frame.billboard_right = {1, 0, 0, 0};
    frame.billboard_up = {0, 1, 0, 0};
    scene.set_frame(frame);
    scene.pass([&](const gpu::RenderPass& pass) { heat.draw(pass); }, WGPUColor{0.2, 0.4, 0.6, 0.0});
    const auto texels = scene.colour();
    // World (0.5, 0.5): row 31, column 32.
    EXPECT_NEAR(channel(texels, 32, 31, 3), c.alpha, 0.01);
    for (size_t i = 0; i < texels.size(); i += 4) {
      ASSERT_EQ(texels[i], 51);
      ASSERT_EQ(texels[i + 1], 102);
      ASSERT_EQ(texels[i + 2], 153);
    }
  }
}

// The shapes' signed distances, in units of half the icon's size.
float box(float x, float y, float half) {
  const float qx = std::abs(x) - half;
  const float qy = std::abs(y) - half;
  return std::hypot(std::max(qx, 0.0F), std::max(qy, 0.0F)) + std::min(std::max(qx, qy), 0.0F);
}

float sign_of(float v) { return v > 0.0F ? 1.0F : (v < 0.0F ? -1.0F : 0.0F); }

float triangle(float x, float y, float r) {
  const float k = std::sqrt(3.0F);
  float px = std::abs(x) - r;
  float py = y + r / k;
  if (px + k * py > 0.0F) {
    const float nx = (px - k * py) / 2.0F;
    const float ny = (-k * px - py) / 2.0F;
    px = nx;
    py = ny;
  }
  px -= std::clamp(px, -2.0F * r, 0.0F);
  return -std::hypot(px, py) * sign_of(py);
}

float hexagon(float x, float y, float r) {
  const float kx = -0.866025404F, ky = 0.5F, kz = 0.577350269F;
  float px = std::abs(x), py = std::abs(y);
  const float fold = 2.0F * std::min(kx * px + ky * py, 0.0F);
  px -= fold * kx;
  py -= fold * ky;
  px -= std::clamp(px, -kz * r, kz * r);
  py -= r;
  return std::hypot(px, py) * sign_of(py);
}

float star(float x, float y, float r, float rf) {
  const float k1x = 0.809016994375F, k1y = -0.587785252292F;
  const float k2x = -k1x, k2y = k1y;
  float px = std::abs(x), py = y;
  float f = 2.0F * std::max(k1x * px + k1y * py, 0.0F);
  px -= f * k1x;
  py -= f * k1y;
  f = 2.0F * std::max(k2x * px + k2y * py, 0.0F);
  px -= f * k2x;
  py -= f * k2y;
  px = std::abs(px);
  py -= r;
  const float bax = rf * -k1y, bay = rf * k1x - 1.0F;
  const float h = std::clamp((px * bax + py * bay) / (bax * bax + bay * bay), 0.0F, r);
  return std::hypot(px - bax * h, py - bay * h) * sign_of(py * bax - px * bay);
}

float icon_distance(uint32_t shape, float x, float y) {
  const float len = std::hypot(x, y);
  switch (shape) {
    case 1:
      return box(x, y, 0.64F) - 0.12F;
    case 2:
      return triangle(x, y + 0.1F, 0.86F);
    case 3:
      return (std::abs(x) + std::abs(y) - 0.94F) * 0.7071F;
    case 4:
      return star(x, y + 0.06F, 0.98F, 0.46F);
    case 5:
      return hexagon(x, y, 0.8F);
    case 6:
      return std::abs(len - 0.84F) - 0.1F;
    case 7:
      return std::min(std::abs(box(x, y, 0.6F) - 0.1F) - 0.13F, len - 0.2F);
    case 8:
      return std::min(std::abs(len - 0.72F) - 0.15F, len - 0.2F);
    default:
      return len - 0.8F;
  }
}

// Each shape drawn round a pixel centre over black, every pixel's alpha and red against the
// distances above; a size-1 icon is drawn at the least half-size of a pixel in a 7-pixel quad.
TEST(Icons, ShapesMatchTheirSignedDistances) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  icons::IconRenderer icons(gpu.device(), kFormat);
  const testing::Target target = testing::make_target(gpu, kSide, kSide, kFormat);
  struct Case {
    uint32_t shape;
    float size;
  };
  for (const Case& c : {Case{0, 40}, Case{1, 40}, Case{2, 40}, Case{3, 40}, Case{4, 40}, Case{5, 40}, Case{6, 40},
                        Case{7, 40}, Case{8, 40}, Case{42, 40}, Case{0, 1}, Case{4, 11}}) {
    SCOPED_TRACE("shape " + std::to_string(c.shape) + " size " + std::to_string(c.size));
    // Identity view: pixel (32, 32)'s centre is at clip (1/64, -1/64).
    const std::vector<icons::IconInstance> icon = {
        {{0.5F / 32.0F, -0.5F / 32.0F, 0.5F, c.size}, {0.6F, 0.6F, 0.6F, 1.0F}, {c.shape, 0, 0, 0}}};
    Mat4 identity{};
    for (int i = 0; i < 4; ++i) identity[i * 5] = 1.0F;
    icons.prepare(gpu.device(), gpu.queue(), icon, identity, kSide, kSide);
    // Cleared to black, then the icons' own pass.
    WGPURenderPassColorAttachment colour{};
    colour.view = target.view.get();
    colour.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    colour.loadOp = WGPULoadOp_Clear;
    colour.storeOp = WGPUStoreOp_Store;
    WGPURenderPassDescriptor descriptor{};
    descriptor.colorAttachmentCount = 1;
    descriptor.colorAttachments = &colour;
    const auto encoder = testing::make_encoder(gpu, "icons");
    wgpuRenderPassEncoderEnd(
        gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor)).get());
    icons.draw(encoder, target.view);
    testing::submit(gpu, encoder);
    const auto texels = testing::read_texels(gpu, target.texture, 4);
    ASSERT_TRUE(texels.has_value()) << texels.error();
    const float half = std::max(c.size * 0.5F, 1.0F);
    const float reach = half + 2.5F;
    int misses = 0;
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        const float ox = static_cast<float>(x) - 32.0F;
        const float oy = 32.0F - static_cast<float>(y);
        float total = 0.0F;
        float red = 0.0F;
        if (std::abs(ox) < reach && std::abs(oy) < reach) {
          const float d = icon_distance(c.shape, ox / half, oy / half) * half;
          const float fill = std::clamp(0.5F - d, 0.0F, 1.0F);
          total = std::clamp(0.5F - (d - 1.5F), 0.0F, 1.0F);
          const float shade = 1.0F + 0.2F * std::clamp(oy / half, -1.0F, 1.0F);
          red = 0.6F * shade * fill + 0.012F * (total - fill);
        }
        if (std::abs(channel(*texels, x, y, 3) - total) > 0.02F || std::abs(channel(*texels, x, y, 0) - red) > 0.02F) {
          if (++misses < 5) {
            ADD_FAILURE() << "pixel (" << x << ", " << y << "): alpha " << channel(*texels, x, y, 3) << " red "
                          << channel(*texels, x, y, 0) << ", expected " << total << " and " << red;
          }
        }
      }
    }
    EXPECT_EQ(misses, 0);
  }
}

TEST(Icons, BehindTheCameraNothingIsDrawn) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  icons::IconRenderer icons(gpu.device(), kFormat);
  testing::EffectScene scene(gpu, kSide, kSide, kFormat);
  const glm::mat4 view_proj = glm::perspectiveRH_ZO(1.0F, 1.0F, 1.0F, 1000.0F) *
                              glm::lookAtRH(glm::vec3(0, 0, 0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
  Mat4 matrix{};
  std::memcpy(matrix.data(), &view_proj[0][0], sizeof matrix);
  const std::vector<icons::IconInstance> behind = {{{0, 0, 50, 60}, {1, 1, 1, 1}, {0, 0, 0, 0}}};
  const std::vector<icons::IconInstance> ahead = {{{0, 0, -50, 60}, {1, 1, 1, 1}, {0, 0, 0, 0}}};
  for (const auto* list : {&behind, &ahead}) {
    scene.pass([](const gpu::RenderPass&) {}, WGPUColor{0, 0, 0, 0});
    icons.prepare(gpu.device(), gpu.queue(), *list, matrix, kSide, kSide);
    const auto encoder = testing::make_encoder(gpu, "icons");
    icons.draw(encoder, scene.colour_target().view());
    testing::submit(gpu, encoder);
    const auto texels = scene.colour();
    const bool drawn = std::ranges::any_of(texels, [](uint8_t v) { return v != 0; });
    EXPECT_EQ(drawn, list == &ahead);
  }
}

}  // namespace
}  // namespace zarn_render
