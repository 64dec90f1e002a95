// The sky pass and the extended ground on the software device: the sky module with and without the
// ray-tracing text, sky pixels of a 64 x 64 frame over the horizon compared with the gradient and
// glows computed here from each pixel's ray (and geometry left alone), the sun and moon discs, what
// stars, clouds, the void and space add, and the skirt's GPU mesh, its upkeep and its draw.
#include "zarn_render/sky_pass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "zarn_render/frame.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/sky_fixture.hpp"

namespace zarn_render::sky {
namespace {

using testing::headless_gpu;
using testing::pixel_ray;

constexpr uint32_t kSide = 64;
constexpr float kSkyMarker = -16.0F;

glm::vec4 v(const Vec4& value) { return {value[0], value[1], value[2], value[3]}; }
Vec4 v4(glm::vec3 value, float w) { return {value.x, value.y, value.z, w}; }

float lum(glm::vec3 c) { return glm::dot(c, glm::vec3(0.2126F, 0.7152F, 0.0722F)); }

float smoothstep(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0F, 1.0F);
  return t * t * (3.0F - 2.0F * t);
}

// The clear sky along a ray: the haze rising to the zenith colour, the sun's glow and the dusk's.
glm::vec3 expected_gradient(const Frame& f, glm::vec3 ray) {
  const glm::vec3 sun = glm::vec3(v(f.sun_dir));
  const float s = std::clamp(glm::dot(ray, sun), 0.0F, 1.0F);
  const glm::vec3 glow = glm::vec3(v(f.sun_color)) * f.sun_dir[3] *
                         (0.45F * std::pow(s, 300.0F) + 0.12F * std::pow(s, 24.0F) + 0.04F * std::pow(s, 4.0F));
  glm::vec3 dusk{0.0F};
  if (f.daylight[3] > 0.0F) {
    const glm::vec2 flat_ray = glm::vec2(ray.x, ray.z) / std::max(glm::length(glm::vec2(ray.x, ray.z)), 1e-4F);
    const glm::vec2 flat_sun =
        glm::vec2(f.celestial[0], f.celestial[2]) / std::max(glm::length(glm::vec2(f.celestial[0], f.celestial[2])), 1e-4F);
    const float side = 0.5F + 0.5F * glm::dot(flat_ray, flat_sun);
    dusk = glm::vec3(1.0F, 0.42F, 0.18F) * f.daylight[3] * std::exp(-6.0F * std::max(ray.y, 0.0F)) *
           (0.08F + 0.9F * side * side * side);
  }
  const float up = 1.0F - std::exp(-4.0F * std::max(ray.y, 0.0F));
  return glm::mix(glm::vec3(v(f.fog)), glm::vec3(v(f.sky_zenith)), up) + glow + dusk;
}

// A camera low over the horizon looking north with a wide view, and a day sky without disc.
struct Fixture {
  camera::Camera camera;
  Frame frame;
};

Fixture day_sky(float pitch = 0.05F, float fov = 1.2F) {
  const camera::Camera camera = testing::horizon_camera(kSide, kSide, {1024.0F, 0.0F, 1024.0F}, pitch, fov, 4000.0F);
  Frame f = testing::sky_frame(camera);
  f.fog = {0.5F, 0.55F, 0.62F, 0.0F};
  f.sky_zenith = {0.12F, 0.25F, 0.65F, 0.0F};
  f.sun_dir = v4(glm::normalize(glm::vec3(0.25F, 0.12F, -1.0F)), 1.4F);
  f.sun_color = {1.0F, 0.85F, 0.7F, 0.0F};
  f.daylight = {1.0F, 1.0F, 1.0F, 0.7F};
  f.celestial = v4(glm::normalize(glm::vec3(0.4F, -0.02F, -1.0F)), 0.0F);
  f.world = {12.0F, 0.0F, 2048.0F, 2048.0F};
  return {camera, f};
}

using Pixels = std::vector<std::array<float, 4>>;

Pixels render(const Frame& frame, const testing::SkyDraw& draw = {}) {
  auto scene = testing::SkyScene::make(headless_gpu(), WGPUTextureFormat_RGBA32Float);
  EXPECT_TRUE(scene.has_value()) << scene.error();
  if (!scene) return {};
  scene->set_frame(frame);
  auto pixels = scene->render_floats(kSide, kSide, draw);
  EXPECT_TRUE(pixels.has_value()) << pixels.error();
  return pixels.value_or(Pixels{});
}

glm::vec3 rgb(const std::array<float, 4>& p) { return {p[0], p[1], p[2]}; }

float gap(glm::vec3 a, glm::vec3 b) {
  const glm::vec3 d = glm::abs(a - b);
  return std::max({d.x, d.y, d.z});
}

TEST(SkyModule, CompilesWithAndWithoutRayTracing) {
  for (const bool traced : {false, true}) {
    const auto module = testing::compile_wgsl(headless_gpu(), "sky", sky_module_source(traced));
    EXPECT_TRUE(module.has_value()) << (traced ? "traced: " : "plain: ") << module.error();
  }
  const gpu::BindGroupLayout layout = make_frame_layout(headless_gpu().device(), false);
  for (const uint32_t samples : {1U, 4U}) {
    wgpuDevicePushErrorScope(headless_gpu().device().get(), WGPUErrorFilter_Validation);
    const SkyPipeline pipeline = SkyPipeline::create(headless_gpu().device(), layout, WGPUTextureFormat_RGBA16Float, samples);
    const auto error = gpu::pop_error_scope(headless_gpu().instance(), headless_gpu().device());
    EXPECT_FALSE(error.has_value()) << samples << " samples: " << error->description;
  }
}

TEST(SkyPass, ClearSkyIsTheGradientWithGlowsAndGeometryIsLeftAlone) {
  const Fixture fx = day_sky();
  const Pixels pixels = render(fx.frame, {.block = true});
  ASSERT_EQ(pixels.size(), kSide * kSide);
  int below_horizon = 0;
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const auto& p = pixels[y * kSide + x];
      if (x < kSide / 2 && y >= kSide / 2) {
        EXPECT_EQ(p, (std::array<float, 4>{0.1F, 0.2F, 0.3F, 1.0F})) << "block pixel " << x << ", " << y;
        continue;
      }
      const glm::vec3 ray = pixel_ray(fx.frame, kSide, kSide, x, y);
      below_horizon += ray.y < 0.0F ? 1 : 0;
      const glm::vec3 want = expected_gradient(fx.frame, ray);
      ASSERT_LT(gap(rgb(p), want), 2e-3F * (1.0F + lum(want))) << "pixel " << x << ", " << y;
      ASSERT_EQ(p[3], kSkyMarker) << "pixel " << x << ", " << y;
    }
  }
  EXPECT_GT(below_horizon, 100) << "the view should show the haze below the horizon too";
}

// The sine of the angle between a ray and the sun's direction.
float sine_to(glm::vec3 ray, glm::vec3 sun) { return glm::length(glm::cross(ray, sun)); }

TEST(SkyPass, SunDiscIsCentredOnTheSunLimbDarkenedAndSinks) {
  Fixture fx = day_sky();
  const float r = 0.15F;
  const glm::vec3 sun = glm::normalize(glm::vec3(-0.1F, 0.05F, -1.0F));
  fx.frame.sky[0] = r;
  fx.frame.sun_dir = v4(sun, 1.4F);
  const Pixels pixels = render(fx.frame);
  ASSERT_EQ(pixels.size(), kSide * kSide);
  const float pixel = 1.2F / kSide * 1.5F;
  int inside = 0;
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const glm::vec3 ray = pixel_ray(fx.frame, kSide, kSide, x, y);
      const float a = sine_to(ray, sun);
      const glm::vec3 got = rgb(pixels[y * kSide + x]);
      const glm::vec3 gradient = expected_gradient(fx.frame, ray);
      if (a > r + 2.0F * pixel) {
        ASSERT_LT(gap(got, gradient), 2e-3F * (1.0F + lum(gradient))) << "outside the disc at " << x << ", " << y;
      } else if (a < r - 2.0F * pixel) {
        ++inside;
        const float q = a / r;
        const float limb = 0.55F + 0.45F * std::sqrt(1.0F - q * q);
        const glm::vec3 disc = glm::vec3(v(fx.frame.sun_color)) * 1.4F * 14.0F * limb * smoothstep(-r, r, ray.y);
        ASSERT_LT(gap(got, gradient + disc), 0.01F * (1.0F + lum(disc))) << "inside the disc at " << x << ", " << y;
      }
    }
  }
  EXPECT_GT(inside, 20);

  // Further below the horizon than its radius: no disc anywhere.
  fx.frame.sun_dir = v4(glm::normalize(glm::vec3(-0.1F, -1.2F * r, -1.0F)), 1.4F);
  const Pixels set = render(fx.frame);
  ASSERT_EQ(set.size(), kSide * kSide);
  for (uint32_t i = 0; i < set.size(); ++i) {
    const glm::vec3 gradient = expected_gradient(fx.frame, pixel_ray(fx.frame, kSide, kSide, i % kSide, i / kSide));
    ASSERT_LT(gap(rgb(set[i]), gradient), 2e-3F * (1.0F + lum(gradient))) << "pixel " << i % kSide << ", " << i / kSide;
  }
}

TEST(SkyPass, NightDiscIsAPaleMoonWithGreySeas) {
  Fixture fx = day_sky();
  const float r = 0.15F;
  const glm::vec3 moon = glm::normalize(glm::vec3(0.05F, 0.14F, -1.0F));
  fx.frame.sky[0] = r;
  fx.frame.sun_dir = v4(moon, 0.24F);
  fx.frame.sun_color = {0.62F, 0.72F, 1.0F, 0.0F};
  fx.frame.fog = {0.011F, 0.014F, 0.026F, 0.0F};
  fx.frame.sky_zenith = {0.002F, 0.0035F, 0.01F, 0.0F};
  fx.frame.daylight[3] = 0.0F;
  fx.frame.night = {0.03F, 0.035F, 0.06F, 1.0F};
  const Pixels pixels = render(fx.frame);
  ASSERT_EQ(pixels.size(), kSide * kSide);
  float least = 2.0F;
  float most = 0.0F;
  int inside = 0;
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const glm::vec3 ray = pixel_ray(fx.frame, kSide, kSide, x, y);
      const float a = sine_to(ray, moon);
      if (a > 0.7F * r) continue;
      ++inside;
      const glm::vec3 disc = rgb(pixels[y * kSide + x]) - expected_gradient(fx.frame, ray);
      // Pale whatever the moonlight's blue: (1, 0.97, 0.9) times the seas.
      EXPECT_NEAR(disc.g / disc.r, 0.97F, 0.02F) << x << ", " << y;
      EXPECT_NEAR(disc.b / disc.r, 0.9F, 0.02F) << x << ", " << y;
      const float q = a / r;
      const float seas = disc.r / (0.24F * 14.0F * (0.55F + 0.45F * std::sqrt(1.0F - q * q)) * smoothstep(-r, r, ray.y));
      least = std::min(least, seas);
      most = std::max(most, seas);
    }
  }
  EXPECT_GT(inside, 40);
  EXPECT_GE(least, 0.76F);
  EXPECT_LE(most, 1.02F);
  EXPECT_GT(most - least, 0.05F) << "the seas should grey parts of the disc";
}

// Stars need darkness or a world without air; clouds need cover. Neither shows below the horizon.
TEST(SkyPass, StarsAndCloudsShowOnlyAboveTheHorizonAndOnlyWhenCalledFor) {
  struct Case {
    std::string name;
    float darkness;
    float airless;
    float cover;
    bool changes;
  };
  const Case cases[] = {
      {"clear day", 0.0F, 0.0F, 0.0F, false},
      {"stars in the dark", 1.0F, 0.0F, 0.0F, true},
      {"stars without air", 0.0F, 1.0F, 0.0F, true},
      {"clouds", 0.0F, 0.0F, 0.7F, true},
  };
  for (const Case& c : cases) {
    // A narrower view looking up: at 64 pixels a wide one crowds many star cells into each pixel.
    Fixture fx = day_sky(-0.2F, 0.5F);
    fx.frame.night[3] = c.darkness;
    fx.frame.celestial[3] = c.airless;
    fx.frame.sky_zenith[3] = c.cover;
    fx.frame.sky[1] = 25.0F;
    const Pixels pixels = render(fx.frame);
    ASSERT_EQ(pixels.size(), kSide * kSide) << c.name;
    int high = 0;
    int changed = 0;
    for (uint32_t i = 0; i < pixels.size(); ++i) {
      const glm::vec3 ray = pixel_ray(fx.frame, kSide, kSide, i % kSide, i / kSide);
      const glm::vec3 gradient = expected_gradient(fx.frame, ray);
      const float off = gap(rgb(pixels[i]), gradient);
      if (ray.y <= 0.0F) {
        ASSERT_LT(off, 2e-3F * (1.0F + lum(gradient))) << c.name << ": pixel " << i % kSide << ", " << i / kSide;
      } else if (ray.y > 0.25F) {
        ++high;
        changed += off > 0.02F ? 1 : 0;
      }
    }
    ASSERT_GT(high, 100) << c.name;
    if (c.changes) {
      EXPECT_GT(changed, high / 50) << c.name;
    } else {
      EXPECT_EQ(changed, 0) << c.name;
    }
  }
}

TEST(SkyPass, VoidReplacesTheSkyBelowTheHorizon) {
  Fixture fx = day_sky();
  fx.frame.liquid[2] = 1.0F;
  fx.frame.fog[3] = 0.0002F;
  const Pixels pixels = render(fx.frame);
  ASSERT_EQ(pixels.size(), kSide * kSide);
  int below = 0;
  for (uint32_t i = 0; i < pixels.size(); ++i) {
    const glm::vec3 ray = pixel_ray(fx.frame, kSide, kSide, i % kSide, i / kSide);
    const glm::vec3 gradient = expected_gradient(fx.frame, ray);
    const glm::vec3 got = rgb(pixels[i]);
    if (ray.y < -0.015F) {
      ++below;
      ASSERT_LT(lum(got), 0.1F * lum(gradient)) << "pixel " << i % kSide << ", " << i / kSide;
    } else if (ray.y > 0.08F) {
      ASSERT_LT(gap(got, gradient), 2e-3F * (1.0F + lum(gradient))) << "pixel " << i % kSide << ", " << i / kSide;
    }
  }
  EXPECT_GT(below, 100);
}

TEST(SkyPass, SpaceShowsItsBackdropInPlaceOfTheGradient) {
  Fixture fx = day_sky();
  fx.frame.liquid[1] = 1.0F;
  fx.frame.sun_dir = v4(glm::normalize(glm::vec3(0.0F, 0.3F, 1.0F)), 1.0F);
  const Pixels pixels = render(fx.frame);
  ASSERT_EQ(pixels.size(), kSide * kSide);
  float least = 1.0F;
  float most = 0.0F;
  for (uint32_t i = 0; i < pixels.size(); ++i) {
    const glm::vec3 ray = pixel_ray(fx.frame, kSide, kSide, i % kSide, i / kSide);
    const float l = lum(rgb(pixels[i]));
    ASSERT_LT(l, 0.25F * lum(expected_gradient(fx.frame, ray))) << "pixel " << i % kSide << ", " << i / kSide;
    least = std::min(least, l);
    most = std::max(most, l);
  }
  EXPECT_GT(most, least * 2.0F) << "the galaxy and veils should vary the backdrop";
}

TEST(SkirtMesh, EmptyWithoutPositiveSizesAndFilledOtherwise) {
  const gpu::Gpu& gpu = headless_gpu();
  const SkirtMesh none = SkirtMesh::create(gpu, 32.0F, 32.0F, 0.0F);
  EXPECT_EQ(none.index_count(), 0U);
  EXPECT_FALSE(none.vertices());
  EXPECT_FALSE(none.indices());
  const SkirtMesh small = SkirtMesh::create(gpu, 32.0F, 32.0F, 8.0F);
  EXPECT_EQ(small.vertex_count(), 24U);
  EXPECT_EQ(small.index_count(), 72U);
  ASSERT_TRUE(small.vertices() && small.indices());
  EXPECT_GE(wgpuBufferGetSize(small.vertices().get()), 24U * 8U);
  EXPECT_GE(wgpuBufferGetSize(small.indices().get()), 72U * 4U);
}

TEST(SkirtMesh, UpkeepRebuildsOnlyWhenTheMapOrTheReachChanges) {
  const gpu::Gpu& gpu = headless_gpu();
  std::optional<SkirtMesh> held;
  const glm::uvec2 map{64, 32};
  update_skirt(gpu, held, std::nullopt, 5000.0F, false, false);
  EXPECT_FALSE(held.has_value()) << "no terrain";
  update_skirt(gpu, held, map, 5000.0F, false, false);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->size(), (SkirtSize{1024.0F, 512.0F, 5000.0F}));
  const gpu::Buffer first = held->vertices();
  update_skirt(gpu, held, map, 5000.0F, false, false);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->vertices(), first) << "nothing changed: the same buffers";
  update_skirt(gpu, held, map, 6000.0F, false, false);
  ASSERT_TRUE(held.has_value());
  EXPECT_NE(held->vertices(), first) << "a new reach: a new mesh";
  EXPECT_EQ(held->size().reach, 6000.0F);
  update_skirt(gpu, held, glm::uvec2{64, 64}, 6000.0F, false, false);
  EXPECT_EQ(held->size().height, 1024.0F);
  update_skirt(gpu, held, map, 6000.0F, true, false);
  EXPECT_FALSE(held.has_value()) << "space";
  update_skirt(gpu, held, map, 6000.0F, false, false);
  update_skirt(gpu, held, map, 6000.0F, false, true);
  EXPECT_FALSE(held.has_value()) << "the void";
  update_skirt(gpu, held, map, 6000.0F, false, false);
  update_skirt(gpu, held, map, 0.0F, false, false);
  EXPECT_FALSE(held.has_value()) << "reach 0";
}

// Ground beyond the map's edge shows the skirt, drawn with the flat stand-in pipeline, where the
// sky would show without it.
TEST(SkirtMesh, DrawsTheGroundBeyondTheMapsEdge) {
  Fixture fx = day_sky();
  const glm::vec2 map{2048.0F, 2048.0F};
  const float reach = 100000.0F;
  const SkirtMesh skirt = SkirtMesh::create(headless_gpu(), map.x, map.y, reach);
  const Pixels with = render(fx.frame, {.map_size = map, .skirt = &skirt});
  const Pixels without = render(fx.frame, {.map_size = map});
  ASSERT_EQ(with.size(), kSide * kSide);
  ASSERT_EQ(without.size(), kSide * kSide);
  const glm::vec3 eye = glm::vec3(v(fx.frame.camera_pos));
  int beyond = 0;
  int on_map = 0;
  for (uint32_t i = 0; i < with.size(); ++i) {
    const glm::vec3 ray = pixel_ray(fx.frame, kSide, kSide, i % kSide, i / kSide);
    if (ray.y >= -0.01F) continue;
    const glm::vec3 hit = eye + ray * (-eye.y / ray.y);
    const float outside = glm::length(glm::max(glm::max(-glm::vec2(hit.x, hit.z), glm::vec2(hit.x, hit.z) - map), glm::vec2(0.0F)));
    if (outside > 50.0F && outside < 0.9F * reach) {
      ++beyond;
      EXPECT_EQ(with[i][3], 1.0F) << "skirt at pixel " << i % kSide << ", " << i / kSide;
      EXPECT_EQ(without[i][3], kSkyMarker) << "sky at pixel " << i % kSide << ", " << i / kSide;
    } else if (outside == 0.0F && hit.z > 50.0F) {
      ++on_map;
      EXPECT_EQ(with[i][3], 1.0F);
      EXPECT_EQ(without[i][3], 1.0F);
    }
  }
  EXPECT_GT(beyond, 100);
  EXPECT_GT(on_map, 20);
}

}  // namespace
}  // namespace zarn_render::sky
